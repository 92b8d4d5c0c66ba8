// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/rootcanvas.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cmath>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::detail {

namespace {

constexpr QRgb Background = 0xff000000u | RootBackgroundRgb;

// ---- The file ---------------------------------------------------------------

// Rows are read with pread into small buffers: on this kind of machine,
// walking a mapping of the page cache costs three times as much.
class File
{
public:
    explicit File(const QString &path) : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC))
    {
        struct stat st{};
        if (m_fd >= 0 && ::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode))
            m_size = quint64(st.st_size);
    }
    ~File()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    File(const File &) = delete;
    File &operator=(const File &) = delete;

    quint64 size() const { return m_size; }

    // Exactly `count` bytes from `offset`, or false.
    bool read(quint64 offset, void *to, size_t count) const
    {
        auto *out = static_cast<uchar *>(to);
        while (count > 0) {
            const ssize_t n = ::pread(m_fd, out, count, off_t(offset));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            out += n;
            offset += quint64(n);
            count -= size_t(n);
        }
        return true;
    }

private:
    int m_fd;
    quint64 m_size = 0;
};

quint32 le32(const uchar *p)
{
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}
quint16 le16(const uchar *p) { return quint16(p[0] | p[1] << 8); }

// An uncompressed BMP's layout. Rows are numbered in picture order (top
// row first); "file rows" in the order they are stored.
struct Bmp {
    quint64 pixels = 0; // offset of the first stored row
    size_t stride = 0;
    int width = 0, height = 0;
    bool bottomUp = true;
    int bits = 0;
    std::array<QRgb, 256> palette{};
    bool greyRamp = false; // palette entry i is (i, i, i)

    int fileRow(int y) const { return bottomUp ? height - 1 - y : y; }

    // Bytes per pixel the scaler works on: the stored ones, or BGR for a
    // colour palette.
    int channels() const { return bits == 32 ? 4 : bits == 24 || !greyRamp ? 3 : 1; }

    // A stored row in the scaler's layout; `scratch` holds expanded
    // palette rows.
    const uchar *channelRow(const uchar *in, std::vector<uchar> &scratch) const
    {
        if (bits != 8 || greyRamp)
            return in;
        scratch.resize(size_t(width) * 3);
        uchar *out = scratch.data();
        for (int x = 0; x < width; ++x, out += 3) {
            const QRgb c = palette[in[x]];
            out[0] = uchar(qBlue(c));
            out[1] = uchar(qGreen(c));
            out[2] = uchar(qRed(c));
        }
        return scratch.data();
    }

    void toRgb32(const uchar *in, int x0, int count, quint32 *out) const
    {
        switch (bits) {
        case 8:
            for (int i = 0; i < count; ++i)
                out[i] = palette[in[x0 + i]];
            break;
        case 24:
            in += size_t(x0) * 3;
            for (int i = 0; i < count; ++i, in += 3)
                out[i] = 0xff000000u | quint32(in[2]) << 16 | quint32(in[1]) << 8 | in[0];
            break;
        default:
            in += size_t(x0) * 4;
            for (int i = 0; i < count; ++i, in += 4)
                out[i] = 0xff000000u | quint32(in[2]) << 16 | quint32(in[1]) << 8 | in[0];
            break;
        }
    }
};

// Only the plain layouts are taken; anything unusual (compression, bit
// fields, OS/2 headers, a short file) is left to the general reader.
bool parseBmp(const File &file, Bmp &bmp)
{
    constexpr size_t FileHeader = 14;
    uchar d[FileHeader + 124 + 256 * 4];
    const quint64 size = file.size();
    if (size < FileHeader + 40 || !file.read(0, d, FileHeader + 40) || d[0] != 'B' || d[1] != 'M')
        return false;
    const quint32 offset = le32(d + 10);
    const uchar *info = d + FileHeader;
    const quint32 infoSize = le32(info);
    const qint32 width = qint32(le32(info + 4));
    const qint32 height = qint32(le32(info + 8));
    const int planes = le16(info + 12);
    const int bits = le16(info + 14);
    const quint32 compression = le32(info + 16);
    quint32 colours = le32(info + 32);

    if (infoSize != 40 && infoSize != 108 && infoSize != 124)
        return false;
    // A V4/V5 header may give 32-bit pixels an alpha channel.
    if (planes != 1 || compression != 0 || !(bits == 8 || bits == 24 || (bits == 32 && infoSize == 40)))
        return false;
    if (width <= 0 || width > 65535 || height == 0 || height < -65535 || height > 65535)
        return false;

    quint64 paletteEnd = FileHeader + infoSize;
    if (bits == 8) {
        if (colours == 0)
            colours = 256;
        if (colours > 256 || !file.read(paletteEnd, d, size_t(colours) * 4))
            return false;
        paletteEnd += quint64(colours) * 4;
        bmp.palette.fill(0xff000000u);
        bmp.greyRamp = colours == 256;
        for (quint32 i = 0; i < colours; ++i) {
            const uchar *e = d + 4 * i;
            bmp.palette[i] = qRgb(e[2], e[1], e[0]);
            bmp.greyRamp = bmp.greyRamp && e[0] == i && e[1] == i && e[2] == i;
        }
    }

    bmp.width = width;
    bmp.height = height < 0 ? -height : height;
    bmp.bottomUp = height > 0;
    bmp.bits = bits;
    bmp.stride = (size_t(width) * size_t(bits) + 31) / 32 * 4;
    if (offset < paletteEnd || offset > size || (size - offset) / bmp.stride < quint64(bmp.height))
        return false;
    bmp.pixels = offset;
    return true;
}

// File rows read ahead in ~1 MiB batches, for a reader whose first needed
// row never goes back.
class RowWindow
{
public:
    RowWindow(const File &file, const Bmp &bmp, int minRows)
        : m_file(file), m_bmp(bmp),
          m_capacity(std::max(minRows, int(std::min<size_t>(size_t(bmp.height), (1u << 20) / bmp.stride + 1)))),
          m_buffer(size_t(m_capacity) * bmp.stride)
    {
    }

    // File rows first..last (at most the capacity) are in the buffer.
    bool need(int first, int last)
    {
        if (first >= m_lo && last < m_hi)
            return true;
        if (first < m_lo || first >= m_hi) {
            m_lo = m_hi = first;
        } else if (first > m_lo) {
            std::memmove(m_buffer.data(), row(first), size_t(m_hi - first) * m_bmp.stride);
            m_lo = first;
        }
        const int count = std::min(m_capacity - (m_hi - m_lo), m_bmp.height - m_hi);
        if (m_hi + count <= last
            || !m_file.read(m_bmp.pixels + quint64(m_hi) * m_bmp.stride, row(m_hi), size_t(count) * m_bmp.stride))
            return false;
        m_hi += count;
        return true;
    }
    const uchar *row(int fileRow) const { return m_buffer.data() + size_t(fileRow - m_lo) * m_bmp.stride; }
    uchar *row(int fileRow) { return m_buffer.data() + size_t(fileRow - m_lo) * m_bmp.stride; }

private:
    const File &m_file;
    const Bmp &m_bmp;
    int m_capacity;
    std::vector<uchar> m_buffer;
    int m_lo = 0, m_hi = 0; // file rows [m_lo, m_hi) are buffered
};

// ---- Stretching -------------------------------------------------------------

// Fixed-point weights: two passes of 12 bits keep 255 * 2^24 in 32 bits.
constexpr int WeightBits = 12;
constexpr quint32 One = 1u << WeightBits;

// For each output position, the source positions that make it and their
// weights (summing to One).
struct Axis {
    std::vector<int> first, count;
    std::vector<quint32> weights; // taps per position, `stride` apart
    int stride = 1;
    const quint32 *weightsOf(int i) const { return weights.data() + size_t(i) * size_t(stride); }
};

Axis makeAxis(int from, int to)
{
    Axis a;
    a.first.resize(size_t(to));
    a.count.resize(size_t(to));
    if (to < from) {
        // Shrinking: each output pixel averages the source span it covers.
        const double scale = double(from) / to;
        a.stride = int(std::ceil(scale)) + 2;
        a.weights.assign(size_t(to) * size_t(a.stride), 0);
        for (int i = 0; i < to; ++i) {
            const double lo = i * scale, hi = std::min(double(from), (i + 1) * scale);
            const int first = std::min(from - 1, int(lo));
            const int last = std::min(from - 1, std::max(first, int(std::ceil(hi)) - 1));
            quint32 *out = a.weights.data() + size_t(i) * size_t(a.stride);
            quint32 sum = 0;
            int largest = 0;
            for (int s = first; s <= last; ++s) {
                const double cover = std::min(hi, s + 1.0) - std::max(lo, double(s));
                out[s - first] = quint32(std::lround(std::max(0.0, cover) / scale * One));
                sum += out[s - first];
                if (out[s - first] > out[largest])
                    largest = s - first;
            }
            out[largest] += One - sum; // rounding left-over
            a.first[size_t(i)] = first;
            a.count[size_t(i)] = last - first + 1;
        }
        return a;
    }
    // Enlarging (or the same size): linear between the two nearest centres.
    a.stride = 2;
    a.weights.assign(size_t(to) * 2, 0);
    for (int i = 0; i < to; ++i) {
        double x = (i + 0.5) * from / to - 0.5;
        x = std::clamp(x, 0.0, double(from - 1));
        const int x0 = int(x);
        const quint32 w1 = x0 + 1 < from ? quint32(std::lround((x - x0) * One)) : 0;
        quint32 *out = a.weights.data() + size_t(i) * 2;
        out[0] = One - w1;
        out[1] = w1;
        a.first[size_t(i)] = x0;
        a.count[size_t(i)] = w1 ? 2 : 1;
    }
    return a;
}

// sum[k] = sum over t of w[t] * rows[t][k]. Each 16-column block adds up
// all its rows in registers (one store per block); fixed-size blocks let
// the compiler use vector instructions even at -O2, and 16-bit factors its
// widening multiplies (32-bit ones are slow without SSE4.1).
void sumBlock(quint32 *__restrict sum, const uchar *const *rows, const qint16 *w, int taps, size_t k)
{
    quint32 s[16] = {};
    for (int t = 0; t < taps; ++t) {
        const uchar *__restrict in = rows[t] + k;
        const qint32 wt = w[t];
        for (int j = 0; j < 16; ++j)
            s[j] += quint32(wt * qint16(in[j]));
    }
    for (int j = 0; j < 16; ++j)
        sum[k + j] = s[j];
}
void sumRows(quint32 *__restrict sum, const uchar *const *rows, const qint16 *w, int taps, size_t n)
{
    size_t k = 0;
    for (; k + 16 <= n; k += 16)
        sumBlock(sum, rows, w, taps, k);
    for (; k < n; ++k) {
        quint32 s = 0;
        for (int t = 0; t < taps; ++t)
            s += quint32(w[t] * rows[t][k]);
        sum[k] = s;
    }
}

// Rows first (a multiply-add over whole rows, which vectorises), then
// along each summed row. False when the file cannot be read.
template<int N>
bool stretch(const File &file, const Bmp &bmp, QImage &canvas)
{
    const int width = canvas.width(), height = canvas.height();
    const Axis ax = makeAxis(bmp.width, width);
    const Axis ay = makeAxis(bmp.height, height);
    const size_t rowLength = size_t(bmp.width) * N;
    std::vector<quint32> acc(rowLength);
    std::vector<std::vector<uchar>> scratch(size_t(ay.stride));
    std::vector<const uchar *> rows(size_t(ay.stride));
    std::vector<qint16> wy(size_t(ay.stride));
    RowWindow window(file, bmp, ay.stride);

    for (int i = 0; i < height; ++i) {
        // In file order, so that the file is read once, forwards.
        const int y = bmp.bottomUp ? height - 1 - i : i;
        const int first = ay.first[size_t(y)], taps = ay.count[size_t(y)];
        const int a = bmp.fileRow(first), b = bmp.fileRow(first + taps - 1);
        if (!window.need(std::min(a, b), std::max(a, b)))
            return false;
        for (int t = 0; t < taps; ++t) {
            rows[size_t(t)] = bmp.channelRow(window.row(bmp.fileRow(first + t)), scratch[size_t(t)]);
            wy[size_t(t)] = qint16(ay.weightsOf(y)[t]); // at most One
        }
        const quint32 *sum = acc.data();
        sumRows(acc.data(), rows.data(), wy.data(), taps, rowLength);

        auto *out = reinterpret_cast<quint32 *>(canvas.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const quint32 *wx = ax.weightsOf(x);
            const quint32 *in = sum + size_t(ax.first[size_t(x)]) * N;
            quint32 c0 = 1u << (2 * WeightBits - 1), c1 = c0, c2 = c0;
            for (int t = 0, n = ax.count[size_t(x)]; t < n; ++t, in += N) {
                c0 += wx[t] * in[0];
                if constexpr (N > 1) {
                    c1 += wx[t] * in[1];
                    c2 += wx[t] * in[2];
                }
            }
            c0 >>= 2 * WeightBits;
            if constexpr (N == 1)
                out[x] = 0xff000000u | c0 << 16 | c0 << 8 | c0;
            else
                out[x] = 0xff000000u | (c2 >> (2 * WeightBits)) << 16 | (c1 >> (2 * WeightBits)) << 8 | c0;
        }
    }
    return true;
}

// ---- Tiling and centring ------------------------------------------------------

// `row(y, x0, count, out)` gives count pixels of picture row y from x0,
// or false.
template<typename Row>
bool place(int sw, int sh, const Row &row, QImage &canvas, Fill fill)
{
    const int width = canvas.width(), height = canvas.height();
    canvas.fill(Background);
    if (fill == Fill::Tile) {
        std::vector<quint32> line(static_cast<size_t>(sw));
        for (int sy = 0; sy < std::min(sh, height); ++sy) {
            if (!row(sy, 0, sw, line.data()))
                return false;
            for (int y = sy; y < height; y += sh) {
                auto *out = reinterpret_cast<quint32 *>(canvas.scanLine(y));
                for (int x = 0; x < width; x += sw)
                    std::memcpy(out + x, line.data(), sizeof(quint32) * size_t(std::min(sw, width - x)));
            }
        }
        return true;
    }
    // Centred; a picture larger than the screen shows its middle.
    const int dx = (width - sw) / 2, dy = (height - sh) / 2;
    const int x0 = std::max(0, dx), y0 = std::max(0, dy);
    const int x1 = std::min(width, dx + sw), y1 = std::min(height, dy + sh);
    for (int y = y0; y < y1; ++y)
        if (!row(y - dy, x0 - dx, x1 - x0, reinterpret_cast<quint32 *>(canvas.scanLine(y)) + x0))
            return false;
    return true;
}

} // namespace

std::optional<QImage> BmpCanvas(const QString &path, int width, int height, Fill fill)
{
    const File file(path);
    Bmp bmp;
    if (!parseBmp(file, bmp))
        return std::nullopt;

    QImage canvas(width, height, QImage::Format_RGB32);
    if (canvas.isNull())
        return QImage();
    bool ok = false;
    // A picture of the screen's size is stretched by copying it.
    if (fill == Fill::Stretch && bmp.width == width && bmp.height == height)
        fill = Fill::Center;
    if (fill != Fill::Stretch) {
        std::vector<uchar> line(bmp.stride);
        const auto row = [&](int y, int x0, int n, quint32 *out) {
            if (!file.read(bmp.pixels + quint64(bmp.fileRow(y)) * bmp.stride, line.data(), line.size()))
                return false;
            bmp.toRgb32(line.data(), x0, n, out);
            return true;
        };
        ok = place(bmp.width, bmp.height, row, canvas, fill);
    } else if (bmp.channels() == 1) {
        ok = stretch<1>(file, bmp, canvas);
    } else if (bmp.channels() == 3) {
        ok = stretch<3>(file, bmp, canvas);
    } else {
        ok = stretch<4>(file, bmp, canvas);
    }
    // Cut short since it was checked: the general reader decides.
    if (!ok)
        return std::nullopt;
    return canvas;
}

QImage ComposeCanvas(const QImage &picture, int width, int height, Fill fill)
{
    const QImage src = picture.convertToFormat(QImage::Format_RGB32);
    if (fill == Fill::Stretch)
        return src.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage canvas(width, height, QImage::Format_RGB32);
    if (canvas.isNull())
        return canvas;
    const auto row = [&](int y, int x0, int n, quint32 *out) {
        std::memcpy(out, reinterpret_cast<const quint32 *>(src.constScanLine(y)) + x0, sizeof(quint32) * size_t(n));
        return true;
    };
    place(src.width(), src.height(), row, canvas, fill);
    return canvas;
}

} // namespace platform::detail
