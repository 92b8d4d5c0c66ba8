// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/rootcanvas.h"

#include <QFile>
#include <QRegion>

#include <algorithm>
#include <array>
#include <cmath>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <future>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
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
    explicit File(const QString &path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC))
    {
        struct stat st {
        };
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
quint16 le16(const uchar *p)
{
    return quint16(p[0] | p[1] << 8);
}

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
        : m_file(file)
        , m_bmp(bmp)
        , m_capacity(std::max(minRows, int(std::min<size_t>(size_t(bmp.height), (1u << 20) / bmp.stride + 1))))
        , m_buffer(size_t(m_capacity) * bmp.stride)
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

// For output positions lo..hi-1 (a window of the whole output, which may
// be far wider than what is shown), the source positions that make each
// and their weights (summing to One).
struct Axis {
    int lo = 0;
    std::vector<int> first, count;
    std::vector<quint32> weights; // taps per position, `stride` apart
    int stride = 1;
    int firstOf(int i) const { return first[size_t(i - lo)]; }
    int countOf(int i) const { return count[size_t(i - lo)]; }
    const quint32 *weightsOf(int i) const { return weights.data() + size_t(i - lo) * size_t(stride); }
};

Axis makeAxis(int from, int to, int lo, int hi)
{
    Axis a;
    a.lo = lo;
    const size_t n = size_t(hi - lo);
    a.first.resize(n);
    a.count.resize(n);
    if (to < from) {
        // Shrinking: each output pixel averages the source span it covers.
        const double scale = double(from) / to;
        a.stride = int(std::ceil(scale)) + 2;
        a.weights.assign(n * size_t(a.stride), 0);
        for (int i = lo; i < hi; ++i) {
            const double begin = i * scale, end = std::min(double(from), (i + 1) * scale);
            const int first = std::min(from - 1, int(begin));
            const int last = std::min(from - 1, std::max(first, int(std::ceil(end)) - 1));
            quint32 *out = a.weights.data() + size_t(i - lo) * size_t(a.stride);
            quint32 sum = 0;
            int largest = 0;
            for (int s = first; s <= last; ++s) {
                const double cover = std::min(end, s + 1.0) - std::max(begin, double(s));
                out[s - first] = quint32(std::lround(std::max(0.0, cover) / scale * One));
                sum += out[s - first];
                if (out[s - first] > out[largest])
                    largest = s - first;
            }
            out[largest] += One - sum; // rounding left-over
            a.first[size_t(i - lo)] = first;
            a.count[size_t(i - lo)] = last - first + 1;
        }
        return a;
    }
    // Enlarging (or the same size): linear between the two nearest centres.
    a.stride = 2;
    a.weights.assign(n * 2, 0);
    for (int i = lo; i < hi; ++i) {
        double x = (i + 0.5) * from / to - 0.5;
        x = std::clamp(x, 0.0, double(from - 1));
        const int x0 = int(x);
        const quint32 w1 = x0 + 1 < from ? quint32(std::lround((x - x0) * One)) : 0;
        quint32 *out = a.weights.data() + size_t(i - lo) * 2;
        out[0] = One - w1;
        out[1] = w1;
        a.first[size_t(i - lo)] = x0;
        a.count[size_t(i - lo)] = w1 ? 2 : 1;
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

// The picture stretched to `to`, of which only `part` (in the stretched
// picture's coordinates) is made, drawn at `at` on the canvas. Rows first
// (a multiply-add over the source columns the part needs, which
// vectorises), then along each summed row. False when the file cannot be
// read.
template <int N>
bool stretch(const File &file, const Bmp &bmp, QSize to, const QRect &part, QImage &canvas, QPoint at)
{
    const Axis ax = makeAxis(bmp.width, to.width(), part.left(), part.right() + 1);
    const Axis ay = makeAxis(bmp.height, to.height(), part.top(), part.bottom() + 1);
    const int sx0 = ax.firstOf(part.left());
    int sx1 = sx0;
    for (int x = part.left(); x <= part.right(); ++x)
        sx1 = std::max(sx1, ax.firstOf(x) + ax.countOf(x));
    const size_t rowLength = size_t(sx1 - sx0) * N;
    std::vector<quint32> acc(rowLength);
    std::vector<std::vector<uchar>> scratch(size_t(ay.stride));
    std::vector<const uchar *> rows(size_t(ay.stride));
    std::vector<qint16> wy(size_t(ay.stride));
    RowWindow window(file, bmp, ay.stride);

    for (int i = 0; i < part.height(); ++i) {
        // In file order, so that the file is read once, forwards.
        const int y = bmp.bottomUp ? part.bottom() - i : part.top() + i;
        const int first = ay.firstOf(y), taps = ay.countOf(y);
        const int a = bmp.fileRow(first), b = bmp.fileRow(first + taps - 1);
        if (!window.need(std::min(a, b), std::max(a, b)))
            return false;
        for (int t = 0; t < taps; ++t) {
            rows[size_t(t)] = bmp.channelRow(window.row(bmp.fileRow(first + t)), scratch[size_t(t)]) + size_t(sx0) * N;
            wy[size_t(t)] = qint16(ay.weightsOf(y)[t]); // at most One
        }
        const quint32 *sum = acc.data();
        sumRows(acc.data(), rows.data(), wy.data(), taps, rowLength);

        auto *out = reinterpret_cast<quint32 *>(canvas.scanLine(at.y() + y - part.top())) + at.x();
        for (int x = part.left(); x <= part.right(); ++x) {
            const quint32 *wx = ax.weightsOf(x);
            const quint32 *in = sum + size_t(ax.firstOf(x) - sx0) * N;
            quint32 c0 = 1u << (2 * WeightBits - 1), c1 = c0, c2 = c0;
            for (int t = 0, n = ax.countOf(x); t < n; ++t, in += N) {
                c0 += wx[t] * in[0];
                if constexpr (N > 1) {
                    c1 += wx[t] * in[1];
                    c2 += wx[t] * in[2];
                }
            }
            c0 >>= 2 * WeightBits;
            quint32 &pixel = out[x - part.left()];
            if constexpr (N == 1)
                pixel = 0xff000000u | c0 << 16 | c0 << 8 | c0;
            else
                pixel = 0xff000000u | (c2 >> (2 * WeightBits)) << 16 | (c1 >> (2 * WeightBits)) << 8 | c0;
        }
    }
    return true;
}

// ---- Layout ------------------------------------------------------------------

// `row(y, x0, count, out)` gives count pixels of picture row y from x0,
// or false.
template <typename Row>
bool tile(int sw, int sh, const Row &row, QImage &canvas)
{
    const int width = canvas.width(), height = canvas.height();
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

void fillRegion(QImage &canvas, const QRegion &region)
{
    for (const QRect &r : region) {
        for (int y = r.top(); y <= r.bottom(); ++y) {
            auto *out = reinterpret_cast<quint32 *>(canvas.scanLine(y));
            std::fill(out + r.left(), out + r.right() + 1, Background);
        }
    }
}

// `scaled(to, part, at)` draws `part` of the picture scaled to `to` at
// `at` on the canvas, or gives false.
template <typename Row, typename Scaled>
bool compose(QSize picture, const Row &row, const Scaled &scaled, QImage &canvas, const QList<QRect> &monitors,
             Fill fill)
{
    if (fill == Fill::Tile)
        return tile(picture.width(), picture.height(), row, canvas);

    struct Piece {
        QRect area, placed, shown;
    };
    std::vector<Piece> pieces;
    // Only what no picture covers is filled: the first write to each page
    // of a new canvas is what costs most here.
    QRegion background(canvas.rect());
    for (const QRect &monitor : monitors) {
        const QRect area = monitor & canvas.rect();
        const QRect placed = placedRect(picture, monitor, fill);
        const QRect shown = placed & area;
        if (shown.isEmpty())
            continue;
        pieces.push_back({area, placed, shown});
        background -= shown;
    }
    fillRegion(canvas, background);
    QRegion drawn;
    for (const Piece &p : pieces) {
        // Over an earlier monitor, this one's own background too.
        fillRegion(canvas, (QRegion(p.area) - p.shown) & drawn);
        drawn += p.shown;
        const QRect part = p.shown.translated(-p.placed.topLeft());
        if (p.placed.size() != picture) {
            if (!scaled(p.placed.size(), part, p.shown.topLeft()))
                return false;
            continue;
        }
        for (int y = part.top(); y <= part.bottom(); ++y) {
            auto *out = reinterpret_cast<quint32 *>(canvas.scanLine(p.shown.top() + y - part.top()));
            if (!row(y, part.left(), part.width(), out + p.shown.left()))
                return false;
        }
    }
    return true;
}

// ---- The canvas ---------------------------------------------------------------

struct Mapping {
    void *address;
    size_t length;
};

void unmapCanvas(void *info)
{
    const auto *m = static_cast<Mapping *>(info);
    ::munmap(m->address, m->length);
    delete m;
}

// A screen-sized canvas in 2 MiB pages where the system lends them: the
// first write to each of its 4 KiB pages otherwise costs more than all the
// drawing (some 2000 faults for a 1920×1080 screen).
QImage newCanvas(QSize size)
{
    constexpr size_t Huge = size_t(2) << 20;
    const size_t stride = size_t(size.width()) * 4;
    const size_t bytes = stride * size_t(size.height());
    if (size.isEmpty() || bytes < 2 * Huge)
        return QImage(size, QImage::Format_RGB32);
    const size_t length = (bytes + Huge - 1) / Huge * Huge;
    // Mapped with a huge page's worth to spare, then trimmed to an aligned start.
    void *mapped = ::mmap(nullptr, length + Huge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return QImage(size, QImage::Format_RGB32);
    auto *start = static_cast<uchar *>(mapped);
    auto *aligned = reinterpret_cast<uchar *>((reinterpret_cast<quintptr>(start) + Huge - 1) & ~quintptr(Huge - 1));
    if (aligned > start)
        ::munmap(start, size_t(aligned - start));
    if (const size_t tail = size_t(start + length + Huge - (aligned + length)))
        ::munmap(aligned + length, tail);
#ifdef MADV_HUGEPAGE
    ::madvise(aligned, length, MADV_HUGEPAGE); // a refusal only costs the small pages
#endif
    auto *mapping = new Mapping{aligned, length};
    QImage canvas(aligned, size.width(), size.height(), qsizetype(stride), QImage::Format_RGB32, unmapCanvas, mapping);
    if (canvas.isNull())
        unmapCanvas(mapping);
    return canvas;
}

void copyPart(const QImage &from, const QRect &part, QImage &canvas, QPoint at)
{
    for (int y = 0; y < part.height(); ++y)
        std::memcpy(reinterpret_cast<quint32 *>(canvas.scanLine(at.y() + y)) + at.x(),
                    reinterpret_cast<const quint32 *>(from.constScanLine(part.top() + y)) + part.left(),
                    sizeof(quint32) * size_t(part.width()));
}

} // namespace

QRect placedRect(QSize picture, const QRect &monitor, Fill fill)
{
    const qint64 pw = picture.width(), ph = picture.height(), mw = monitor.width(), mh = monitor.height();
    QSize size = picture;
    if (fill == Fill::Stretch) {
        size = monitor.size();
    } else if ((fill == Fill::Cover || fill == Fill::Fit) && pw > 0 && ph > 0) {
        // Bounded so that a sliver-thin picture cannot overflow the geometry.
        const auto scale = [](qint64 v, qint64 by, qint64 over) {
            return int(std::clamp<qint64>((v * by + over / 2) / over, 1, qint64(1) << 28));
        };
        // A picture wider than the monitor in proportion takes the
        // monitor's height when covering, its width when fitting.
        const bool wider = pw * mh >= ph * mw;
        if (wider == (fill == Fill::Cover))
            size = QSize(scale(pw, mh, ph), int(mh));
        else
            size = QSize(int(mw), scale(ph, mw, pw));
    }
    return QRect(monitor.x() + (monitor.width() - size.width()) / 2,
                 monitor.y() + (monitor.height() - size.height()) / 2, size.width(), size.height());
}

std::optional<QImage> bmpCanvas(const QString &path, QSize root, const QList<QRect> &monitors, Fill fill)
{
    const File file(path);
    Bmp bmp;
    if (!parseBmp(file, bmp))
        return std::nullopt;

    QImage canvas = newCanvas(root);
    if (canvas.isNull())
        return QImage();
    // A picture the size of the one screen it fills (the common case, the
    // converted wallpaper of a photo taken for it) is the canvas itself: its
    // rows are read in large reads and converted on two threads at once.
    if (monitors.size() == 1 && monitors.front() == canvas.rect() && root == QSize(bmp.width, bmp.height)) {
        uchar *const bits = canvas.bits(); // once: scanLine() is no call for two threads
        const auto copyRows = [&](int first, int end) {
            const int batch = std::max(1, int((size_t(1) << 20) / bmp.stride));
            std::vector<uchar> buffer(size_t(std::min(batch, end - first)) * bmp.stride);
            for (int y = first; y < end; y += batch) {
                const int rows = std::min(batch, end - y);
                // Stored bottom-up or top-down: either way a run of file rows.
                const int fileFirst = bmp.bottomUp ? bmp.fileRow(y + rows - 1) : y;
                if (!file.read(bmp.pixels + quint64(fileFirst) * bmp.stride, buffer.data(), size_t(rows) * bmp.stride))
                    return false;
                for (int i = 0; i < rows; ++i)
                    bmp.toRgb32(buffer.data() + size_t(bmp.fileRow(y + i) - fileFirst) * bmp.stride, 0, bmp.width,
                                reinterpret_cast<quint32 *>(bits + size_t(y + i) * size_t(canvas.bytesPerLine())));
            }
            return true;
        };
        const int half = bmp.height / 2;
        std::future<bool> top;
        try {
            top = std::async(std::launch::async, copyRows, 0, half);
        } catch (const std::system_error &) {
            top = std::async(std::launch::deferred, copyRows, 0, half); // no thread to spare
        }
        const bool bottom = copyRows(half, bmp.height);
        if (!top.get() || !bottom)
            return std::nullopt; // cut short since it was checked: the general reader decides
        return canvas;
    }
    std::vector<uchar> line(bmp.stride);
    const auto row = [&](int y, int x0, int n, quint32 *out) {
        if (!file.read(bmp.pixels + quint64(bmp.fileRow(y)) * bmp.stride, line.data(), line.size()))
            return false;
        bmp.toRgb32(line.data(), x0, n, out);
        return true;
    };
    const auto scaled = [&](QSize to, const QRect &part, QPoint at) {
        switch (bmp.channels()) {
        case 1:
            return stretch<1>(file, bmp, to, part, canvas, at);
        case 3:
            return stretch<3>(file, bmp, to, part, canvas, at);
        default:
            return stretch<4>(file, bmp, to, part, canvas, at);
        }
    };
    // Cut short since it was checked: the general reader decides.
    if (!compose(QSize(bmp.width, bmp.height), row, scaled, canvas, monitors, fill))
        return std::nullopt;
    return canvas;
}

std::optional<QImage> bmpCanvas(const QString &path, int width, int height, Fill fill)
{
    return bmpCanvas(path, QSize(width, height), {QRect(0, 0, width, height)}, fill);
}

QImage composeCanvas(const QImage &picture, QSize root, const QList<QRect> &monitors, Fill fill)
{
    const QImage src = picture.convertToFormat(QImage::Format_RGB32);
    if (src.isNull())
        return src;
    const QRect all(QPoint(0, 0), root);
    if (fill == Fill::Stretch && monitors.size() == 1 && monitors.front() == all)
        return src.scaled(root, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    QImage canvas = newCanvas(root);
    if (canvas.isNull())
        return canvas;
    const auto row = [&](int y, int x0, int n, quint32 *out) {
        std::memcpy(out, reinterpret_cast<const quint32 *>(src.constScanLine(y)) + x0, sizeof(quint32) * size_t(n));
        return true;
    };
    QImage last; // monitors of one size share their scaled copy
    const auto scaled = [&](QSize to, const QRect &part, QPoint at) {
        // Covering with a very long picture: scaling all of it could take
        // gigabytes, so only the source part shown (and a margin) is.
        if (qint64(to.width()) * to.height() > 4 * qint64(part.width()) * part.height() + (1 << 20)) {
            const double fx = double(to.width()) / src.width(), fy = double(to.height()) / src.height();
            const int sx0 = std::max(0, int(std::floor((part.left() - 2) / fx)));
            const int sy0 = std::max(0, int(std::floor((part.top() - 2) / fy)));
            const int sx1 = std::min(src.width(), int(std::ceil((part.right() + 3) / fx)));
            const int sy1 = std::min(src.height(), int(std::ceil((part.bottom() + 3) / fy)));
            const int w = std::max(part.width(), int(std::lround((sx1 - sx0) * fx)));
            const int h = std::max(part.height(), int(std::lround((sy1 - sy0) * fy)));
            const QImage piece = src.copy(sx0, sy0, sx1 - sx0, sy1 - sy0)
                                     .scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            if (piece.isNull())
                return false;
            const int x = std::clamp(int(std::lround(part.left() - sx0 * fx)), 0, w - part.width());
            const int y = std::clamp(int(std::lround(part.top() - sy0 * fy)), 0, h - part.height());
            copyPart(piece, QRect(QPoint(x, y), part.size()), canvas, at);
            return true;
        }
        if (last.size() != to)
            last = src.scaled(to, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (last.isNull())
            return false;
        copyPart(last, part, canvas, at);
        return true;
    };
    if (!compose(src.size(), row, scaled, canvas, monitors, fill))
        return QImage();
    return canvas;
}

QImage composeCanvas(const QImage &picture, int width, int height, Fill fill)
{
    return composeCanvas(picture, QSize(width, height), {QRect(0, 0, width, height)}, fill);
}

} // namespace platform::detail
