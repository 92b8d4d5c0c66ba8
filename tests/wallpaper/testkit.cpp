// SPDX-License-Identifier: GPL-3.0-or-later
#include "testkit.h"

#include "platform/platform.h"
#include "settings/inifile.h"
#include "settings/settings.h"
#include "theme/theme.h"
#include "wallpaper/activedesktop.h"
#include "wallpaper/wallpaper.h"

#include <QDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

// ---- Sandbox -------------------------------------------------------------

Sandbox::Sandbox()
{
    // Every early return leaves m_valid false, and that one flag decides the rest: the destructor
    // then restores nothing, and SandboxedTest::init() fails the test before its body can run.
    if (!m_dir.isValid())
        return;
    const QDir root(m_dir.path());
    if (!root.mkpath(QStringLiteral("work")) || !root.mkpath(QStringLiteral("config"))
        || !root.mkpath(QStringLiteral("elsewhere")))
        return;
    // Read before setCurrent() changes it, since the destructor needs the former directory to go
    // back to.
    m_previousCwd = QDir::currentPath();
    if (!QDir::setCurrent(currentFolder()))
        return;
    qputenv("XDG_CONFIG_HOME", configHome().toLocal8Bit());
    // No desktop to show anything on: the broadcast only re-reads values.
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    qunsetenv("XDG_CURRENT_DESKTOP");
    // The handler captures this and appends to messages, so it must not outlive the object. That
    // is why the destructor puts the former one back, and why a Sandbox cannot be copied.
    m_previousHandler = setMessageHandler([this](MessageKind kind, const QString &caption, const QString &text) {
        messages.append({kind, caption, text});
    });
    setActiveDesktopQuery(nullptr);
    m_valid = true;
}

// The body runs before the members are destroyed, so the process has left the temporary folder and
// the handler is replaced by the time m_dir removes the tree.
Sandbox::~Sandbox()
{
    if (!m_valid)
        return;
    setActiveDesktopQuery(nullptr);
    setMessageHandler(m_previousHandler);
    QDir::setCurrent(m_previousCwd);
}

QString Sandbox::path(const QString &relative) const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("work/") + relative);
}

AppPaths Sandbox::paths() const
{
    return AppPaths::inFolder(QDir(m_dir.path()).filePath(QStringLiteral("work")));
}

QString Sandbox::currentFolder() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("elsewhere"));
}

QString Sandbox::configHome() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("config"));
}

QStringList Sandbox::messageTexts() const
{
    QStringList texts;
    for (const Message &m : messages)
        texts << m.text;
    return texts;
}

// Qt Test calls this before each test function, and once per data row when there is a table, so
// rows do not share files or messages.
void SandboxedTest::init()
{
    sandbox = std::make_unique<Sandbox>();
    QVERIFY(sandbox->isValid());
}

void SandboxedTest::cleanup()
{
    // Whatever landed in the current directory was named relatively instead
    // of in the data folder.
    const QStringList stray
        = QDir(sandbox->currentFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // The order matters: the listing needs the folder, so it is taken first, and QVERIFY2 returns
    // on failure, so the sandbox is undone before it. A failed check therefore cannot leave the
    // process in a deleted directory.
    sandbox.reset();
    QVERIFY2(stray.isEmpty(), qPrintable(QStringLiteral("written outside the data folder: ") + stray.join(u' ')));
}

// ---- Registry and settings -----------------------------------------------

QString desktopValue(const QString &name)
{
    // A missing value comes back as Absent and not as an empty string, so a test can tell "never
    // written" from "written empty".
    const auto value = platform::regReadString(platform::DesktopKey, name.toStdString());
    return value ? QString::fromStdString(*value) : Absent;
}

void setDesktopValue(const QString &name, const QString &value)
{
    platform::regWriteString(platform::DesktopKey, name.toStdString(), value.toStdString());
}

QString runValue()
{
    const auto value = platform::regReadString(platform::RunKey, "ShuffleBackdrop");
    return value ? QString::fromStdString(*value) : Absent;
}

QString SandboxedTest::setting(const QString &key) const
{
    return readSetting(sandbox->paths().settingsFile, GeneralSection, key, Absent);
}

QStringList SandboxedTest::historySlots() const
{
    const IniFile ini(sandbox->paths().settingsFile);
    QStringList values;
    // The keys count from 1 and the list from 0: NumImage1 is at index 0 and NumImage10 at index
    // 9. The result has ten entries whatever the file holds.
    for (int k = 1; k <= 10; ++k)
        values << ini.readString(GeneralSection, QStringLiteral("NumImage%1").arg(k), Absent);
    return values;
}

void SandboxedTest::setHistorySlots(const QStringList &values) const
{
    IniFile ini(sandbox->paths().settingsFile);
    // The list may be shorter than ten. With {"/x/a.bmp", ""} slot 1 gets the path, slot 2 is
    // written empty and slots 3 to 10 are left alone. An Absent entry is skipped, which does not
    // delete a value stored earlier.
    for (int k = 1; k <= values.size(); ++k) {
        if (values.at(k - 1) != Absent)
            ini.writeString(GeneralSection, QStringLiteral("NumImage%1").arg(k), values.at(k - 1));
    }
    ini.updateFile();
}

std::unique_ptr<Theme> makeTheme(const QStringList &fullPaths)
{
    auto theme = std::make_unique<Theme>();
    theme->name = QStringLiteral("Essai");
    theme->images = std::make_unique<ImageCatalogue>();
    for (const QString &path : fullPaths) {
        // The slash stays with the folder: "/images/img1.bmp" has its last one at index 7, so cut
        // is 8, the folder "/images/" and the name "img1.bmp". Without a slash lastIndexOf gives
        // -1, cut is 0 and the folder is empty.
        const qsizetype cut = path.lastIndexOf(QLatin1Char('/')) + 1;
        theme->images->add(path.mid(cut), path.left(cut));
    }
    return theme;
}

QStringList imagePaths(int count, const QString &folder)
{
    QStringList paths;
    for (int i = 1; i <= count; ++i)
        paths << QStringLiteral("%1/img%2.bmp").arg(folder).arg(i);
    return paths;
}

// ---- JPEG ----------------------------------------------------------------

Raster makePattern(int width, int height, int components)
{
    // The bytes start uninitialised because the loops below write each of them exactly once. At
    // most four components are possible, the size of the values table.
    Raster r{width, height, components, QByteArray(qsizetype(width) * height * components, Qt::Uninitialized)};
    auto *p = reinterpret_cast<unsigned char *>(r.pixels.data());
    // At least 1, so that a picture one pixel wide or high does not divide by zero.
    const int wx = qMax(1, width - 1), hy = qMax(1, height - 1);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Smooth ramps, distinct per channel; a fine checker for the
            // three-colour and grey pictures so that decoding has edges.
            const int checker = components < 4 && ((x / 3 + y / 3) % 2) ? 24 : 0;
            // The ramps stay within a byte: at the right edge the first gives 200, or 224 with the
            // checker, and the third reaches at most 180 + 40 + 24 = 244. The fourth runs from 128
            // to 255.
            const int values[4] = {x * 200 / wx + checker, y * 200 / hy + 20, (x + y) * 180 / (wx + hy) + 40 + checker,
                                   128 + x * 127 / wx};
            for (int c = 0; c < components; ++c)
                *p++ = static_cast<unsigned char>(qBound(0, components == 1 ? values[0] : values[c], 255));
        }
    }
    return r;
}

QByteArray encodeJpeg(const Raster &raster, JpegKind kind, bool progressive, int quality)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // libjpeg reports through this structure even while creating the object, so it is set first.
    // The standard handler ends the program on a fatal error, which is why no call below is
    // checked.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    // Given a null buffer, libjpeg allocates one with malloc and enlarges it as needed. It belongs
    // to the caller, hence the copy and the free() at the end.
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = raster.width;
    c.image_height = raster.height;
    c.input_components = raster.components;
    c.in_color_space = kind == JpegKind::Grey ? JCS_GRAYSCALE : kind == JpegKind::Colour ? JCS_RGB : JCS_CMYK;
    // The defaults depend on in_color_space, so they come after it, and they overwrite quality and
    // colour space, so those come later. CMYK input stays CMYK by default; only Ycck asks for a
    // conversion.
    jpeg_set_defaults(&c);
    if (kind == JpegKind::Ycck)
        jpeg_set_colorspace(&c, JCS_YCCK);
    jpeg_set_quality(&c, quality, TRUE);
    // The scan script is built from the colour space in force, so this has to follow
    // jpeg_set_colorspace.
    if (progressive)
        jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(raster.row(int(c.next_scanline)));
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    QByteArray out(reinterpret_cast<const char *>(buffer), qsizetype(size));
    std::free(buffer);
    return out;
}

Raster decodeJpeg(const QByteArray &jpeg, bool grey)
{
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, reinterpret_cast<const unsigned char *>(jpeg.constData()), jpeg.size());
    jpeg_read_header(&d, TRUE);
    // Reading the header fills in a default here, so the choice is made after it and before
    // decompression starts. libjpeg has no conversion from CMYK or YCCK to either of these two.
    d.out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&d);
    Raster r{int(d.output_width), int(d.output_height), int(d.output_components), {}};
    r.pixels.resize(qsizetype(r.width) * r.height * r.components);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(r.pixels.data())
            + qsizetype(d.output_scanline) * r.width * r.components;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return r;
}

QByteArray colourJpeg(int width, int height)
{
    return encodeJpeg(makePattern(width, height, 3), JpegKind::Colour);
}

// ---- BMP -----------------------------------------------------------------

namespace {
// Assembles little-endian bytes whatever the host's order: 36 00 00 00 in hexadecimal gives 54.
// The caller must make sure that four bytes exist at this offset.
quint32 u32(const QByteArray &b, int at)
{
    const auto *p = reinterpret_cast<const unsigned char *>(b.constData()) + at;
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}
quint16 u16(const QByteArray &b, int at)
{
    const auto *p = reinterpret_cast<const unsigned char *>(b.constData()) + at;
    return quint16(p[0] | p[1] << 8);
}
} // namespace

BmpImage readBmp(const QString &path)
{
    BmpImage bmp;
    const QByteArray b = readFile(path);
    // 54 bytes are the 14 of the file header and the 40 of the info header, so the fixed offsets
    // read below are all inside the array.
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') {
        bmp.error = QStringLiteral("no BMP signature");
        return bmp;
    }
    const quint32 fileSize = u32(b, 2), offset = u32(b, 10), infoSize = u32(b, 14);
    // Height is signed in the format, and a negative one means rows stored top-down. Such a file
    // is refused below, so the flip when copying is right for all that pass.
    const qint32 width = qint32(u32(b, 18)), height = qint32(u32(b, 22));
    const int planes = u16(b, 26), bits = u16(b, 28);
    const quint32 compression = u32(b, 30), imageSize = u32(b, 34), colours = u32(b, 46);
    if (fileSize != quint32(b.size()) || infoSize != 40 || planes != 1 || compression != 0 || width <= 0 || height <= 0
        || (bits != 24 && bits != 8)) {
        bmp.error = QStringLiteral("bad header: size %1/%2, info %3, planes %4, compression %5, %6x%7x%8")
                        .arg(fileSize)
                        .arg(b.size())
                        .arg(infoSize)
                        .arg(planes)
                        .arg(compression)
                        .arg(width)
                        .arg(height)
                        .arg(bits);
        return bmp;
    }
    const int bytes = bits / 8;
    // Rows are padded to a multiple of four bytes: three pixels at 24 bits take 9 bytes and a
    // stride of 12, eight pixels take 24 and need none.
    const qsizetype rowBytes = qsizetype(width) * bytes, stride = (rowBytes + 3) & ~qsizetype(3);
    const quint32 expectedOffset = bits == 8 ? 54 + 1024 : 54;
    // The pixel data must end exactly at the end of the file, which also keeps the palette and row
    // reads below in range. An image size of 0 is accepted, as the format allows it for
    // uncompressed data.
    if (offset != expectedOffset || qsizetype(offset) + stride * height != b.size()
        || (imageSize != 0 && imageSize != stride * height)) {
        bmp.error = QStringLiteral("bad layout: offset %1, image size %2").arg(offset).arg(imageSize);
        return bmp;
    }
    if (bits == 8) {
        if (colours != 256 && colours != 0) {
            bmp.error = QStringLiteral("palette of %1 colours").arg(colours);
            return bmp;
        }
        for (int i = 0; i < 256; ++i) {
            // Entries are blue, green, red and a reserved zero byte, so entry 5 must read
            // 0x00050505. This makes a pixel's index equal to its grey level and lets the copy
            // below skip the lookup.
            if (u32(b, 54 + 4 * i) != quint32(i | i << 8 | i << 16)) {
                bmp.error = QStringLiteral("palette entry %1 is not grey").arg(i);
                return bmp;
            }
        }
    }
    bmp.bits = bits;
    bmp.raster = Raster{width, height, bytes, QByteArray(rowBytes * height, Qt::Uninitialized)};
    auto *out = reinterpret_cast<unsigned char *>(bmp.raster.pixels.data());
    for (int y = 0; y < height; ++y) {
        // The file stores the bottom row first: y = 0 reads the last stored row, so the raster
        // comes out top-down.
        const auto *in = reinterpret_cast<const unsigned char *>(b.constData()) + offset
            + qsizetype(height - 1 - y) * stride;
        // A failure here leaves bits set and the raster partly filled, so callers have to look at
        // error before using the pixels.
        for (qsizetype pad = rowBytes; pad < stride; ++pad) {
            if (in[pad] != 0) {
                bmp.error = QStringLiteral("non-zero padding in row %1").arg(y);
                return bmp;
            }
        }
        for (int x = 0; x < width; ++x) {
            if (bytes == 3) { // stored B, G, R
                *out++ = in[3 * x + 2];
                *out++ = in[3 * x + 1];
                *out++ = in[3 * x];
            } else {
                *out++ = in[x];
            }
        }
    }
    return bmp;
}

QStringList said(const ChangeOutcome &outcome)
{
    QStringList texts;
    for (const OutcomeMessage &m : outcomeMessages(outcome))
        texts << m.text;
    return texts;
}
