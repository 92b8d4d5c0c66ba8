// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

// A valid JPEG whose frame header announces another size (a huge one, for
// the tests of what a lying file does); empty when no frame header is found.
inline QByteArray WithFrameSize(QByteArray jpeg, int width, int height)
{
    for (qsizetype i = 0; i + 8 < jpeg.size(); ++i) {
        const auto m = static_cast<unsigned char>(jpeg[i + 1]);
        if (static_cast<unsigned char>(jpeg[i]) == 0xFF && (m == 0xC0 || m == 0xC1 || m == 0xC2)) {
            jpeg[i + 5] = char(height >> 8);
            jpeg[i + 6] = char(height & 0xFF);
            jpeg[i + 7] = char(width >> 8);
            jpeg[i + 8] = char(width & 0xFF);
            return jpeg;
        }
    }
    return {};
}
