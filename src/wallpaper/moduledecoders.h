// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// WebP, HEIF/AVIF and JPEG XL. Their libraries bring a dozen more (video
// codecs, colour management, compression) that a start-up never uses: on
// Linux the program loads them from a module at the first such picture;
// Windows, the tests, the benchmarks and the fuzzers link them in.

#include "wallpaper/picturedecoder.h"

#include <QString>

#include <cstddef>
#include <cstdint>

// forWriting: as decodePictureForWriting(), the picture may come in RGB
// order or as rows.
using ModuleDecodeFunction = void (*)(DecodedPicture &picture, const unsigned char *data, std::size_t size,
                                      std::uint64_t pixelBudget, bool forWriting);

struct ModuleDecoders {
    // Checked when the module is loaded: one from another build is refused.
    std::size_t size = sizeof(ModuleDecoders);
    ModuleDecodeFunction webp = nullptr;
    ModuleDecodeFunction heif = nullptr; // HEIC and AVIF
    ModuleDecodeFunction jxl = nullptr;
};

// The decoders; null when their module cannot be loaded. Safe to call from
// any thread; the module is loaded at the first call.
const ModuleDecoders *moduleDecoders();

// Where the decoders are loaded (decoderloader.cpp), the module's file:
// by default the installed place relative to the executable, else next to
// it (the build tree). The next call to moduleDecoders() loads from the
// path given; an empty one restores the default. For the tests.
void setDecoderModulePath(const QString &path);
