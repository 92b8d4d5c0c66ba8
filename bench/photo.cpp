// SPDX-License-Identifier: GPL-3.0-or-later
#include "photo.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace bench {

namespace {

// Draws a synthetic photo and compresses it row by row, so the uncompressed picture is never held
// whole. A single Rng feeds the three noise grids, then the shapes, then the per-pixel noise.
// Adding, removing or reordering draws therefore changes the picture that a given seed produces.
struct Rng {
    std::uint32_t s;
    // A 32-bit xorshift step. The state must not be zero, because zero maps to itself and the
    // sequence would stay there.
    std::uint32_t next()
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    // Keeps the top 24 bits, which a float holds exactly, so the result lies in [0, 1) and cannot
    // round up to 1.
    float unit() { return float(next() >> 8) / float(1 << 24); }
};

// Random values on a coarse grid, read back with bilinear interpolation.
struct ValueNoise {
    int cell, cols, rows;
    std::vector<float> v;
    ValueNoise(int width, int height, int cellSize, Rng &rng)
        : cell(cellSize)
        , cols(width / cellSize + 2)
        , rows(height / cellSize + 2)
        , v(size_t(cols) * rows)
    {
        for (float &x : v)
            x = rng.unit() * 2 - 1;
    }
    // Needs x and y inside the picture. With cells of 8, x = 20 gives column 2 and fx = 0.5,
    // halfway between grid columns 2 and 3.
    float at(int x, int y) const
    {
        const int cx = x / cell, cy = y / cell;
        const float fx = float(x % cell) / float(cell), fy = float(y % cell) / float(cell);
        const float *r0 = &v[size_t(cy) * cols + cx];
        const float *r1 = r0 + cols;
        const float top = r0[0] + (r0[1] - r0[0]) * fx;
        const float bottom = r1[0] + (r1[1] - r1[0]) * fx;
        return top + (bottom - top) * fy;
    }
};

// The box is half-open: x1 and y1 lie just outside. A round shape is the ellipse that fits the
// box.
struct Shape {
    int x0, y0, x1, y1;
    bool round;
    float r, g, b;
};

// Clamping comes before the cast because converting an out-of-range float to unsigned char is
// undefined.
unsigned char clamp8(float v)
{
    return static_cast<unsigned char>(std::clamp(v, 0.0f, 255.0f));
}

} // namespace

bool WritePhotoJpeg(const std::string &path, int width, int height, int quality, unsigned seed)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    Rng rng{seed * 2654435761u + 1};
    // The lower bounds keep cells from shrinking to zero on small pictures. A width of 6000 gives
    // cells of 500, 60 and 2 pixels.
    const ValueNoise coarse(width, height, std::max(8, width / 12), rng);
    const ValueNoise medium(width, height, std::max(4, width / 100), rng);
    const ValueNoise fine(width, height, 2, rng);

    std::vector<Shape> shapes;
    for (int i = 0; i < 40; ++i) {
        const int w = int(rng.unit() * width / 4) + 4, h = int(rng.unit() * height / 4) + 4;
        const int x = int(rng.unit() * width), y = int(rng.unit() * height);
        shapes.push_back({x, y, x + w, y + h, (i % 3) == 0, rng.unit() * 255, rng.unit() * 255, rng.unit() * 255});
    }

    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = JDIMENSION(width);
    c.image_height = JDIMENSION(height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first; the quality follows because
    // this call would overwrite it.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    jpeg_start_compress(&c, TRUE);

    std::vector<unsigned char> row(size_t(width) * 3);
    for (int y = 0; y < height; ++y) {
        const float v = float(y) / float(height);
        // Sky above, ground below.
        const float baseR = 90 + 80 * v, baseG = 140 + 20 * v, baseB = 220 - 150 * v;
        for (int x = 0; x < width; ++x) {
            const float light = 40 * coarse.at(x, y) + 18 * medium.at(x, y) + 16 * fine.at(x, y);
            float r = baseR + light, g = baseG + light * 0.9f, b = baseB + light * 0.7f;
            // Later shapes paint over earlier ones.
            for (const Shape &s : shapes) {
                if (x < s.x0 || x >= s.x1 || y < s.y0 || y >= s.y1)
                    continue;
                if (s.round) {
                    // Offsets from the centre, scaled so that the box spans -0.5 to 0.5; 0.25 is
                    // the squared radius.
                    const float dx = float(x - s.x0) / float(s.x1 - s.x0) - 0.5f;
                    const float dy = float(y - s.y0) / float(s.y1 - s.y0) - 0.5f;
                    if (dx * dx + dy * dy > 0.25f)
                        continue;
                }
                r = s.r + light * 0.5f;
                g = s.g + light * 0.5f;
                b = s.b + light * 0.5f;
            }
            // Sensor noise, partly shared by the channels, partly not.
            const std::uint32_t n = rng.next();
            const float common = float(int(n & 15) - 8);
            row[size_t(x) * 3 + 0] = clamp8(r + common + float(int((n >> 8) & 7) - 4));
            row[size_t(x) * 3 + 1] = clamp8(g + common + float(int((n >> 16) & 7) - 4));
            row[size_t(x) * 3 + 2] = clamp8(b + common + float(int((n >> 24) & 7) - 4));
        }
        JSAMPROW rp = row.data();
        jpeg_write_scanlines(&c, &rp, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // Closing flushes buffered data, so a full disk can still surface here.
    return std::fclose(f) == 0;
}

} // namespace bench
