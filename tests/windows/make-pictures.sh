#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the Windows decoders' test pictures into the folder given: a 64×64
# PNG of four coloured quarters, and the same picture as lossless WebP,
# HEIC, AVIF and lossless JPEG XL, each made by its format's Debian tool.
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"
# Must match imagelibs_win_tests.cpp.
python3 - <<'PY'
import struct, zlib
size = 64
quarters = [(200, 40, 40), (40, 200, 40), (40, 40, 200), (230, 230, 230)]
rows = b''
for y in range(size):
    row = b'\0'
    for x in range(size):
        row += bytes(quarters[(y >= size // 2) * 2 + (x >= size // 2)])
    rows += row
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
with open('quarters.png', 'wb') as f:
    f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 2, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))
PY
cwebp -quiet -lossless quarters.png -o quarters.webp
heif-enc -q 90 quarters.png -o quarters.heic >/dev/null
heif-enc -A -q 90 quarters.png -o quarters.avif >/dev/null
cjxl quarters.png quarters.jxl -d 0 --quiet
