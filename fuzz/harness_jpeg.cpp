// SPDX-License-Identifier: GPL-3.0-or-later
#include "harness.h"

#include "conversioncheck.h"
#include "seeds.h"
#include "wallpaper/picturedecoder.h"
#include "wallpaper/wallpaper.h"

#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace {

const QString kInput = QStringLiteral("entr\u00e9e.jpg");

struct HeaderError {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

[[noreturn]] void headerErrorExit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<HeaderError *>(cinfo->err)->jump, 1);
}

void quiet(j_common_ptr, int) {}

struct Reference {
    unsigned width = 0;
    unsigned height = 0;
    bool grey = false;
    bool colour = false;               // decoded to BGR below (CMYK is left out)
    bool compared = false;             // small enough to decode here
    bool decoded = false;              // every row came out
    std::vector<unsigned char> pixels; // top-down, packed
};

// libjpeg's own reading of the same bytes with the same output format.
// Holds no C++ object with a destructor across setjmp.
void referenceDecode(const QByteArray &bytes, Reference *ref)
{
    jpeg_decompress_struct cinfo;
    HeaderError err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = headerErrorExit;
    err.pub.emit_message = quiet;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char *>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    ref->width = cinfo.image_width;
    ref->height = cinfo.image_height;
    ref->grey = cinfo.jpeg_color_space == JCS_GRAYSCALE;
    ref->colour = !ref->grey && cinfo.jpeg_color_space != JCS_CMYK && cinfo.jpeg_color_space != JCS_YCCK;
    // Only pictures small enough to hold twice in memory are compared.
    if (!(ref->grey || ref->colour) || quint64(ref->width) * ref->height > (quint64(1) << 22)) {
        jpeg_destroy_decompress(&cinfo);
        return;
    }
    ref->compared = true;
    cinfo.out_color_space = ref->grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    const std::size_t rowBytes = std::size_t(cinfo.output_width) * cinfo.output_components;
    ref->pixels.resize(rowBytes * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = ref->pixels.data() + rowBytes * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    ref->decoded = true;
    jpeg_destroy_decompress(&cinfo);
}

// A bottom-up BITMAPINFOHEADER file of the picture's size: 8 bits with a
// grey palette for greyscale, otherwise 24 bits.
// Its pixels are libjpeg's, rows bottom-up, padding zero.
QString checkBitmap(const QByteArray &jpeg, const QByteArray &bmp)
{
    Reference ref;
    referenceDecode(jpeg, &ref);
    const unsigned width = ref.width, height = ref.height;
    const bool grey = ref.grey;
    if (width == 0 || height == 0)
        return QStringLiteral("conversion succeeded although libjpeg cannot read the header");
    if (bmp.size() < 54 || !bmp.startsWith("BM"))
        return QStringLiteral("the bitmap has no BM header");
    const quint32 offset = LittleEndian32(bmp, 10);
    const int bits = LittleEndian16(bmp, 28);
    const int expectedBits = grey ? 8 : 24;
    const quint32 expectedOffset = 54 + (grey ? 1024 : 0);
    const quint64 stride = (quint64(width) * (expectedBits / 8) + 3) & ~quint64(3);
    if (LittleEndian32(bmp, 2) != quint64(bmp.size()) || offset != expectedOffset || LittleEndian32(bmp, 14) != 40)
        return QStringLiteral("bitmap header sizes are inconsistent");
    if (LittleEndian32(bmp, 18) != width || LittleEndian32(bmp, 22) != height || LittleEndian16(bmp, 26) != 1
        || bits != expectedBits)
        return QStringLiteral("bitmap is %1 x %2 x %3 bits, the JPEG %4 x %5 (%6)")
            .arg(LittleEndian32(bmp, 18))
            .arg(LittleEndian32(bmp, 22))
            .arg(bits)
            .arg(width)
            .arg(height)
            .arg(grey ? QStringLiteral("grey") : QStringLiteral("colour"));
    if (quint64(bmp.size()) != offset + stride * height || LittleEndian32(bmp, 34) != stride * height)
        return QStringLiteral("bitmap pixel data has the wrong size");
    if (!ref.compared)
        return QString();
    if (!ref.decoded)
        return QStringLiteral("conversion succeeded although libjpeg fails on the data");
    const std::size_t rowBytes = std::size_t(width) * (expectedBits / 8);
    for (unsigned y = 0; y < height; ++y) {
        const char *fileRow = bmp.constData() + offset + stride * (height - 1 - y);
        if (std::memcmp(fileRow, ref.pixels.data() + rowBytes * y, rowBytes) != 0)
            return QStringLiteral("row %1 of the bitmap differs from libjpeg's").arg(y);
        for (std::size_t p = rowBytes; p < stride; ++p) {
            if (fileRow[p] != 0)
                return QStringLiteral("row %1 has non-zero padding").arg(y);
        }
    }
    if (grey) {
        for (int i = 0; i < 256; ++i) {
            const char *entry = bmp.constData() + 54 + 4 * i;
            if (entry[0] != char(i) || entry[1] != char(i) || entry[2] != char(i) || entry[3] != 0)
                return QStringLiteral("grey palette entry %1 is wrong").arg(i);
        }
    }
    return QString();
}

// "SB" and a few bytes: a JPEG made by libjpeg, damaged as the bytes say,
// so that the fuzzer reaches sizes, strips and colour kinds that random
// bytes seldom do (libjpeg itself is not instrumented).
QByteArray fromRecipe(const QByteArray &in)
{
    JpegOptions o;
    JpegDamage damage;
    if (!ReadJpegRecipe(in, &o, &damage))
        return in;
    QByteArray jpeg = EncodeJpeg(o);
    if (jpeg.isEmpty())
        return in;
    const qsizetype at = damage.position % jpeg.size();
    switch (damage.kind) {
    case 1:
        jpeg.truncate(at);
        break;
    case 2:
        jpeg[at] = char(jpeg[at] ^ (damage.value | 1));
        break;
    case 3:
        // The rest of the input written over the picture from there on.
        for (qsizetype i = RecipeSize; i < in.size() && at + i - RecipeSize < jpeg.size(); ++i)
            jpeg[at + i - RecipeSize] = in[i];
        break;
    default:
        break;
    }
    return jpeg;
}

} // namespace

void LimitWrittenFileSize()
{
#ifdef Q_OS_UNIX
    const rlimit limit{MaxWrittenFileSize, MaxWrittenFileSize};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

QString CheckJpegInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input = fromRecipe(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    const ScratchConversion run = ConvertInScratch(kInput, input);
    if (!run.converted)
        return run.fault;
    // Bytes of another kind are that kind's check's; a turned JPEG is not
    // libjpeg's rows as they come.
    const auto *bytes = reinterpret_cast<const unsigned char *>(input.constData());
    const PictureKind kind = pictureKindOf(bytes, std::size_t(input.size()));
    if ((kind != PictureKind::Jpeg && kind != PictureKind::Unknown)
        || jpegOrientation(bytes, std::size_t(input.size())) != 1)
        return QString();
    return checkBitmap(input, ReadScratchFile(BitmapFileName));
}
