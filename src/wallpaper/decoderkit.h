// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What every decoder does with its picture, inline: the decoders of the
// module and those of the program each carry their own copy.

#include "wallpaper/picturedecoder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

namespace decoderkit {

// Records the header's size; TooLarge beyond the budget.
inline bool tooLarge(DecodedPicture &d, std::uint64_t width, std::uint64_t height, std::uint64_t budget)
{
    d.width = std::uint32_t(std::min<std::uint64_t>(width, 0xFFFFFFFFu));
    d.height = std::uint32_t(std::min<std::uint64_t>(height, 0xFFFFFFFFu));
    if (width * height <= budget)
        return false;
    d.failure = DecodedPicture::TooLarge;
    return true;
}

// A picture of the given size, or OutOfMemory.
inline bool allocate(DecodedPicture &d, int width, int height, QImage::Format format)
{
    d.image = QImage(width, height, format);
    if (d.image.isNull()) {
        d.failure = DecodedPicture::OutOfMemory;
        return false;
    }
    return true;
}

// The rows kept for the writer (forWriting), else made into the whole
// picture.
inline void deliverRows(DecodedPicture &d, std::shared_ptr<const BgrRowSource> rows, int width, int height,
                        bool forWriting)
{
    d.width = std::uint32_t(width);
    d.height = std::uint32_t(height);
    if (forWriting) {
        d.rows = std::move(rows);
        return;
    }
    if (!allocate(d, width, height, QImage::Format_BGR888))
        return;
    for (int y = 0; y < height; ++y)
        rows->readRow(y, d.image.scanLine(y));
}

// Colour times alpha: the picture laid on black.
inline unsigned char onBlack(unsigned colour, unsigned alpha)
{
    return static_cast<unsigned char>((colour * alpha + 127) / 255);
}

// One row of interleaved RGB as BGR.
inline void rgbRowToBgr(const unsigned char *in, unsigned char *out, std::size_t width)
{
    for (std::size_t x = 0; x < width; ++x, in += 3, out += 3) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
    }
}

// Interleaved RGB(A) rows into the picture's BGR rows.
inline void copyRgbRows(QImage &image, const unsigned char *pixels, std::size_t stride, bool alpha)
{
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const unsigned char *in = pixels + stride * std::size_t(y);
        unsigned char *out = image.scanLine(y);
        if (alpha) {
            for (int x = 0; x < width; ++x, in += 4, out += 3) {
                out[0] = onBlack(in[2], in[3]);
                out[1] = onBlack(in[1], in[3]);
                out[2] = onBlack(in[0], in[3]);
            }
        } else {
            rgbRowToBgr(in, out, std::size_t(width));
        }
    }
}

} // namespace decoderkit
