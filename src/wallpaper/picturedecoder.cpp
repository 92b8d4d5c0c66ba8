// SPDX-License-Identifier: GPL-3.0-or-later
#include "wallpaper/picturedecoder.h"
#include "wallpaper/decoderkit.h"
#include "wallpaper/jpegerrors.h"
#include "wallpaper/moduledecoders.h"

#include <QTransform>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <jerror.h>

#if SB_EXTRA_FORMATS
#include <png.h>
#endif

namespace {

// Turns a picture file's bytes into a DecodedPicture, and holds the helpers that tell a picture's
// kind and its orientation. Both public decode functions end in decodeAnyKind(), which picks a
// decoder by the kind its caller passes, normally the answer of pictureKindOf(). JPEG and PNG are
// decoded here, while WebP, HEIF, AVIF and JPEG XL go to the functions moduleDecoders() hands out.
// Decoders report trouble through the failure field, and decodeAnyKind() then drops any half-made
// picture. This budget is shared by all the decoders and is a plain variable, so set it before
// decoding starts on other threads.
std::uint64_t g_pixelBudget = MaxPicturePixels;

// The count is passed explicitly because some signatures contain zero bytes, which would end a C
// string early. The size test comes first, so short input gives false without being read.
bool startsWith(const unsigned char *data, std::size_t size, std::size_t at, const char *bytes, std::size_t count)
{
    return size >= at + count && std::memcmp(data + at, bytes, count) == 0;
}

bool tooLarge(DecodedPicture &d, std::uint64_t width, std::uint64_t height)
{
    return decoderkit::tooLarge(d, width, height, g_pixelBudget);
}

using decoderkit::allocate;
using decoderkit::onBlack;

// ---- JPEG -----------------------------------------------------------------

DecodedPicture::Failure jpegFailure(int code)
{
    // The codes come from libjpeg's message table, errors and warnings alike. Its memory source
    // reports running out of data as the warning JWRN_JPEG_EOF, which is why that stands beside
    // the error for a cut-off file.
    switch (code) {
    case JERR_INPUT_EMPTY:
        return DecodedPicture::Empty;
    case JERR_INPUT_EOF:
    case JWRN_JPEG_EOF:
        return DecodedPicture::Truncated;
    case JERR_OUT_OF_MEMORY:
        return DecodedPicture::OutOfMemory;
    default:
        return DecodedPicture::Corrupt;
    }
}

// Holds no C++ object with a destructor across setjmp: the picture is made
// by the caller once the header is known.
struct JpegJob {
    jpeg_decompress_struct cinfo;
    JpegErrorJump err;
    // Points at the caller's d.image, and is set only after allocate() has succeeded, so
    // jpegPixels() must not run before that.
    QImage *image = nullptr;
    DecodedPicture *result = nullptr;
    // One row of four-byte samples, used for CMYK output only. It belongs to libjpeg's image pool,
    // so it must not be freed by hand.
    JSAMPARRAY cmykRow = nullptr;
};

// Reads the header and chooses the output colours, without touching pixels. decodeJpeg() needs
// both the size and out_color_space before it can allocate the image.
bool jpegHeader(JpegJob *job, const unsigned char *data, std::size_t size)
{
    jpeg_decompress_struct *cinfo = &job->cinfo;
    // An error inside libjpeg jumps back here with a nonzero result. The locals read after the
    // jump are not changed after setjmp, so their values still hold.
    if (setjmp(job->err.jump)) {
        job->result->failure = jpegFailure(job->err.pub.msg_code);
        return false;
    }
    jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(cinfo, TRUE);
    // This has to follow jpeg_read_header(), which fills in a default out_color_space, and precede
    // jpeg_start_decompress(), which acts on it. libjpeg turns YCCK into CMYK but not into RGB, so
    // both take the CMYK path and are converted row by row later.
    switch (cinfo->jpeg_color_space) {
    case JCS_GRAYSCALE:
        cinfo->out_color_space = JCS_GRAYSCALE;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        cinfo->out_color_space = JCS_CMYK;
        break;
    default:
        cinfo->out_color_space = JCS_EXT_BGR;
        break;
    }
    return true;
}

bool jpegPixels(JpegJob *job)
{
    jpeg_decompress_struct *cinfo = &job->cinfo;
    // The jump target is set again because the one from jpegHeader() died when that function
    // returned; jumping to it would be undefined.
    if (setjmp(job->err.jump)) {
        job->result->failure = jpegFailure(job->err.pub.msg_code);
        return false;
    }
    jpeg_start_decompress(cinfo);
    const bool cmyk = cinfo->out_color_space == JCS_CMYK;
    // The row can only be sized now, as output_width is worked out by jpeg_start_decompress().
    // Taking it from the pool rather than from a C++ container means a jump out of libjpeg leaks
    // nothing.
    if (cmyk)
        job->cmykRow = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                                   cinfo->output_width * 4, 1);
    // jpeg_read_scanlines() advances output_scanline itself, so the row address must be fetched
    // before the call. Grey and BGR rows are written straight into the image.
    while (cinfo->output_scanline < cinfo->output_height) {
        unsigned char *line = job->image->scanLine(int(cinfo->output_scanline));
        if (!cmyk) {
            JSAMPROW row = line;
            jpeg_read_scanlines(cinfo, &row, 1);
        } else {
            jpeg_read_scanlines(cinfo, job->cmykRow, 1);
            cmykRowToBgr(job->cmykRow[0], line, cinfo->output_width, cinfo->saw_Adobe_marker);
        }
    }
    return true;
}

void decodeJpeg(DecodedPicture &d, const unsigned char *data, std::size_t size)
{
    // The job lives on the heap, so its fields keep their values across a longjmp, and the pointer
    // to it stays in this frame, which no jump skips.
    auto job = std::make_unique<JpegJob>();
    std::memset(&job->cinfo, 0, sizeof job->cinfo);
    // jpeg_std_error() fills the whole handler table, so the two replacements must come after it.
    // All of this precedes jpeg_create_decompress(), which may already report errors through the
    // table.
    job->cinfo.err = jpeg_std_error(&job->err.pub);
    job->err.pub.error_exit = jpegJumpOnError;
    job->err.pub.emit_message = jpegFailOnDamage;
    job->result = &d;
    jpeg_create_decompress(&job->cinfo);
    // The order matters: the header gives the size, the budget is checked against it, and only
    // then is memory taken. CMYK also gets a BGR image, since jpegPixels() converts it on the way.
    if (jpegHeader(job.get(), data, size) && !tooLarge(d, job->cinfo.image_width, job->cinfo.image_height)
        && allocate(d, int(job->cinfo.image_width), int(job->cinfo.image_height),
                    job->cinfo.out_color_space == JCS_GRAYSCALE ? QImage::Format_Grayscale8 : QImage::Format_BGR888)) {
        job->image = &d.image;
        // The pixels come out as stored, so the turn is made last and only on a complete picture.
        // The orientation is read from the raw bytes, as libjpeg is not asked to keep the EXIF
        // marker.
        if (jpegPixels(job.get()))
            d.image = orientedPicture(d.image, jpegOrientation(data, size));
    }
    // Reached after success and after a reported failure alike; it also releases the pool that
    // holds cmykRow.
    jpeg_destroy_decompress(&job->cinfo);
}

#if SB_EXTRA_FORMATS

// ---- PNG ------------------------------------------------------------------

// libpng's simplified reader: 16 bits come down to 8, a palette is
// expanded, gamma is sRGB's.
void decodePng(DecodedPicture &d, const unsigned char *data, std::size_t size)
{
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    // The simplified reader gives its reason only as text, so the kind of failure is found by
    // searching the message. A failure that is already set is kept when the text matches nothing.
    const auto failed = [&d, &png] {
        const char *message = png.message;
        if (std::strstr(message, "end of data") || std::strstr(message, "Not enough image data")
            || std::strstr(message, "unexpected end"))
            d.failure = DecodedPicture::Truncated;
        else if (std::strstr(message, "out of memory") || std::strstr(message, "Out of memory"))
            d.failure = DecodedPicture::OutOfMemory;
        else if (d.failure == DecodedPicture::None)
            d.failure = DecodedPicture::Corrupt;
        png_image_free(&png);
    };
    // This reads only the header, so the size can be checked before any pixel memory is taken.
    if (!png_image_begin_read_from_memory(&png, data, size))
        return failed();
    if (tooLarge(d, png.width, png.height)) {
        png_image_free(&png);
        return;
    }
    // Until it is overwritten below, format describes the file; afterwards it tells libpng what to
    // deliver. Both flags must therefore be read first.
    const bool colour = png.format & PNG_FORMAT_FLAG_COLOR;
    const bool alpha = png.format & PNG_FORMAT_FLAG_ALPHA;
    if (!allocate(d, int(png.width), int(png.height), colour ? QImage::Format_BGR888 : QImage::Format_Grayscale8)) {
        png_image_free(&png);
        return;
    }
    if (!alpha) {
        png.format = colour ? PNG_FORMAT_BGR : PNG_FORMAT_GRAY;
        // QImage pads each row to a multiple of four bytes, so its own stride is passed: a BGR row
        // 5 pixels wide has 15 bytes but takes 16. png_image_finish_read() releases libpng's state
        // itself, hence the plain return below.
        if (!png_image_finish_read(&png, nullptr, d.image.bits(), png_int_32(d.image.bytesPerLine()), nullptr)) {
            d.image = QImage();
            return failed();
        }
        return;
    }
    // libpng would lay alpha on the background in linear light; the other
    // kinds do it on the stored values, and so does this.
    png.format = colour ? PNG_FORMAT_BGRA : PNG_FORMAT_GA;
    const std::size_t channels = colour ? 4 : 2;
    // These rows are packed without padding. Even a single row of 2^28 pixels with 4 channels is
    // 2^30 bytes, which still fits the png_int_32 stride.
    const std::size_t rowBytes = std::size_t(png.width) * channels;
    // A throwing new would leave the function without png_image_free(), so the allocation returns
    // null instead and is handled here.
    std::unique_ptr<unsigned char[]> pixels(new (std::nothrow) unsigned char[rowBytes * png.height]);
    if (!pixels) {
        d.image = QImage();
        d.failure = DecodedPicture::OutOfMemory;
        png_image_free(&png);
        return;
    }
    if (!png_image_finish_read(&png, nullptr, pixels.get(), png_int_32(rowBytes), nullptr)) {
        d.image = QImage();
        return failed();
    }
    for (int y = 0; y < d.image.height(); ++y) {
        const unsigned char *in = pixels.get() + rowBytes * std::size_t(y);
        unsigned char *out = d.image.scanLine(y);
        if (colour) {
            // Four bytes are read for every three written: alpha is the fourth and is used up
            // here, while the B, G, R order stays.
            for (int x = 0; x < d.image.width(); ++x, in += 4, out += 3) {
                out[0] = onBlack(in[0], in[3]);
                out[1] = onBlack(in[1], in[3]);
                out[2] = onBlack(in[2], in[3]);
            }
        } else {
            for (int x = 0; x < d.image.width(); ++x, in += 2)
                out[x] = onBlack(in[0], in[1]);
        }
    }
}

// ---- WebP, HEIF, AVIF, JPEG XL --------------------------------------------

void decodeInModule(DecodedPicture &d, const unsigned char *data, std::size_t size, PictureKind kind, bool forWriting)
{
    const ModuleDecoders *decoders = moduleDecoders();
    if (!decoders) {
        d.failure = DecodedPicture::DecoderMissing;
        return;
    }
    // Heif and Avif share one decoder, so whatever is neither WebP nor JPEG XL falls to it. A new
    // kind sent here needs its own branch.
    const ModuleDecodeFunction decode = kind == PictureKind::WebP ? decoders->webp
        : kind == PictureKind::JpegXl                             ? decoders->jxl
                                                                  : decoders->heif;
    decode(d, data, size, g_pixelBudget, forWriting);
}

#endif // SB_EXTRA_FORMATS

std::uint16_t exifShort(const unsigned char *p, bool bigEndian)
{
    return bigEndian ? std::uint16_t(p[0] << 8 | p[1]) : std::uint16_t(p[1] << 8 | p[0]);
}

std::uint32_t exifLong(const unsigned char *p, bool bigEndian)
{
    // Each byte is widened before the shift, because a byte of 0x80 or more shifted by 24 would
    // not fit a signed int.
    return bigEndian ? std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3]
                     : std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}

// The orientation tag of the first IFD of an EXIF block (TIFF layout).
int exifOrientation(const unsigned char *tiff, std::size_t size)
{
    // Eight bytes hold the byte order, the number 42 and the IFD's offset. The test also keeps
    // size - 2 below from wrapping round.
    if (size < 8)
        return 1;
    bool bigEndian;
    if (tiff[0] == 'I' && tiff[1] == 'I')
        bigEndian = false;
    else if (tiff[0] == 'M' && tiff[1] == 'M')
        bigEndian = true;
    else
        return 1;
    if (exifShort(tiff + 2, bigEndian) != 42)
        return 1;
    const std::uint32_t ifd = exifLong(tiff + 4, bigEndian);
    if (ifd > size - 2)
        return 1;
    const unsigned entries = exifShort(tiff + ifd, bigEndian);
    for (unsigned i = 0; i < entries; ++i) {
        // The IFD is a two-byte count followed by entries of 12 bytes. With the IFD at offset 8,
        // the first entry starts at 10 and the second at 22. The count comes from the file, so
        // each entry is checked against the size before it is read.
        const std::size_t at = std::size_t(ifd) + 2 + 12 * std::size_t(i);
        if (at + 12 > size)
            return 1;
        const unsigned char *entry = tiff + at;
        if (exifShort(entry, bigEndian) != 0x0112)
            continue;
        // SHORT, one value, held in the entry itself.
        if (exifShort(entry + 2, bigEndian) != 3 || exifLong(entry + 4, bigEndian) != 1)
            return 1;
        // A short sits in the first two bytes of the four-byte value field in either byte order.
        // Big-endian 00 06 00 00 is therefore 6, where reading a long would give 393216.
        const int orientation = exifShort(entry + 8, bigEndian);
        return orientation >= 1 && orientation <= 8 ? orientation : 1;
    }
    return 1;
}

} // namespace

void cmykRowToBgr(const unsigned char *in, unsigned char *out, unsigned width, bool inverted)
{
    // Works on the amount of light let through, which is 255 minus the ink; inverted samples are
    // stored that way already. Adding 127 rounds to the nearest value: 128 * 128 is 16384, and
    // (16384 + 127) / 255 gives 64. Plain ink 0, 255, 255, 0 becomes B 0, G 0, R 255.
    for (unsigned x = 0; x < width; ++x, in += 4, out += 3) {
        unsigned c = in[0], m = in[1], y = in[2], k = in[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        out[0] = static_cast<unsigned char>((y * k + 127) / 255);
        out[1] = static_cast<unsigned char>((m * k + 127) / 255);
        out[2] = static_cast<unsigned char>((c * k + 127) / 255);
    }
}

void setPixelBudget(std::uint64_t pixels)
{
    // The budget can be lowered but never raised past MaxPicturePixels; passing that value or more
    // restores the full bound.
    g_pixelBudget = std::min(pixels, MaxPicturePixels);
}

PictureKind pictureKindOf(const unsigned char *data, std::size_t size)
{
    if (startsWith(data, size, 0, "\xFF\xD8\xFF", 3))
        return PictureKind::Jpeg;
    if (startsWith(data, size, 0, "\x89PNG\r\n\x1A\n", 8))
        return PictureKind::Png;
    // Bytes 4 to 7 hold the RIFF length, which varies, so they are skipped.
    if (startsWith(data, size, 0, "RIFF", 4) && startsWith(data, size, 8, "WEBP", 4))
        return PictureKind::WebP;
    // JPEG XL comes either as a bare codestream, with the two-byte mark, or in a container that
    // opens with a 12-byte signature box.
    if (startsWith(data, size, 0, "\xFF\x0A", 2)
        || startsWith(data, size, 0, "\x00\x00\x00\x0CJXL \x0D\x0A\x87\x0A", 12))
        return PictureKind::JpegXl;
    if (startsWith(data, size, 0, "BM", 2))
        return PictureKind::Bitmap;
    // Only the major brand, bytes 8 to 11, is looked at. An AVIF file whose major brand is the
    // general mif1 is thus called Heif, which changes the name shown but not the decoder used.
    if (startsWith(data, size, 4, "ftyp", 4) && size >= 12) {
        static const char *const avif[] = {"avif", "avis"};
        static const char *const heif[] = {"heic", "heix", "hevc", "hevx", "heim", "heis", "mif1", "msf1", "mif2"};
        for (const char *brand : avif) {
            if (startsWith(data, size, 8, brand, 4))
                return PictureKind::Avif;
        }
        for (const char *brand : heif) {
            if (startsWith(data, size, 8, brand, 4))
                return PictureKind::Heif;
        }
    }
    return PictureKind::Unknown;
}

PictureKind pictureKindOfName(const QString &path)
{
    // The last dot of the whole path is taken, so a dot in a folder name can be the one found:
    // "a.b/pic" yields "b/pic", which matches nothing and gives Unknown.
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot < 0)
        return PictureKind::Unknown;
    const QString ext = path.mid(dot + 1).toLower();
    if (ext == u"bmp")
        return PictureKind::Bitmap;
    if (ext == u"jpg" || ext == u"jpeg" || ext == u"jpe" || ext == u"jfif")
        return PictureKind::Jpeg;
    if (ext == u"png")
        return PictureKind::Png;
    if (ext == u"webp")
        return PictureKind::WebP;
    if (ext == u"heic" || ext == u"heif")
        return PictureKind::Heif;
    if (ext == u"avif")
        return PictureKind::Avif;
    if (ext == u"jxl")
        return PictureKind::JpegXl;
    return PictureKind::Unknown;
}

QString pictureKindName(PictureKind kind)
{
    switch (kind) {
    case PictureKind::Bitmap:
        return QStringLiteral("BMP");
    case PictureKind::Jpeg:
        return QStringLiteral("JPEG");
    case PictureKind::Png:
        return QStringLiteral("PNG");
    case PictureKind::WebP:
        return QStringLiteral("WebP");
    case PictureKind::Heif:
        return QStringLiteral("HEIF");
    case PictureKind::Avif:
        return QStringLiteral("AVIF");
    case PictureKind::JpegXl:
        return QStringLiteral("JPEG XL");
    case PictureKind::Unknown:
        break;
    }
    return QString();
}

namespace {

// forWriting: the picture may stay in RGB order or come as rows
// (decodePictureForWriting).
DecodedPicture decodeAnyKind(const unsigned char *data, std::size_t size, PictureKind kind, bool forWriting)
{
    DecodedPicture d;
    d.kind = kind;
    if (size == 0) {
        d.failure = DecodedPicture::Empty;
        return d;
    }
    // Running out of memory in C++ code becomes an ordinary failure here, so callers need not
    // catch std::bad_alloc.
    try {
        switch (kind) {
        case PictureKind::Jpeg:
            decodeJpeg(d, data, size);
            break;
#if SB_EXTRA_FORMATS
        case PictureKind::Png:
            decodePng(d, data, size);
            break;
        case PictureKind::WebP:
        case PictureKind::Heif:
        case PictureKind::Avif:
        case PictureKind::JpegXl:
            decodeInModule(d, data, size, kind, forWriting);
            break;
#else
        case PictureKind::Png:
        case PictureKind::WebP:
        case PictureKind::Heif:
        case PictureKind::Avif:
        case PictureKind::JpegXl:
            d.failure = DecodedPicture::Unsupported;
            break;
#endif
        case PictureKind::Bitmap:
        case PictureKind::Unknown:
            d.failure = DecodedPicture::Corrupt;
            break;
        }
    } catch (const std::bad_alloc &) {
        d.failure = DecodedPicture::OutOfMemory;
    }
    // A decoder may fail with part of the picture written. Clearing both forms means a failed
    // result never carries pixels.
    if (d.failure != DecodedPicture::None) {
        d.image = QImage();
        d.rows.reset();
    } else if (d.image.isNull() && !d.rows) {
        // Qt reports a failed allocation as a null image rather than an exception, for instance
        // when orientedPicture() turns a large JPEG. Without this test such a result would pass
        // for a success.
        d.failure = DecodedPicture::OutOfMemory;
    }
    return d;
}

} // namespace

DecodedPicture decodePicture(const unsigned char *data, std::size_t size, PictureKind kind)
{
    return decodeAnyKind(data, size, kind, false);
}

DecodedPicture decodePictureForWriting(const unsigned char *data, std::size_t size, PictureKind kind)
{
    return decodeAnyKind(data, size, kind, true);
}

int jpegOrientation(const unsigned char *data, std::size_t size)
{
    if (!startsWith(data, size, 0, "\xFF\xD8", 2))
        return 1;
    std::size_t at = 2;
    // Walks the segments from just after the start marker. Four bytes must remain, for the marker
    // and its length.
    while (at + 4 <= size) {
        if (data[at] != 0xFF)
            return 1;
        const unsigned marker = data[at + 1];
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) // the first scan, or the end
            return 1;
        // The length is big-endian and counts its own two bytes but not the marker. With at = 2
        // and length 16, the payload is 14 bytes from offset 6, and the next marker is at 20. A
        // length under 2 would make segmentSize wrap.
        const std::size_t length = std::size_t(data[at + 2]) << 8 | data[at + 3];
        if (length < 2 || at + 2 + length > size)
            return 1;
        const unsigned char *segment = data + at + 4;
        const std::size_t segmentSize = length - 2;
        // APP1 also carries other data such as XMP, so the Exif prefix is required and other
        // segments are passed over. The first Exif block decides, even when it yields 1.
        if (marker == 0xE1 && segmentSize >= 6 && std::memcmp(segment, "Exif\0\0", 6) == 0)
            return exifOrientation(segment + 6, segmentSize - 6);
        at += 2 + length;
    }
    return 1;
}

QImage orientedPicture(const QImage &image, int orientation)
{
    // Remembered because transformed() may choose another format, while users of the result rely
    // on the grey or BGR layout they passed in.
    const QImage::Format format = image.format();
    QImage turned;
    switch (orientation) {
    case 2:
        return image.mirrored(true, false);
    case 3:
        return image.mirrored(true, true);
    case 4:
        return image.mirrored(false, true);
    case 5: // transposed
        // A quarter turn clockwise moves (x, y) to (h - 1 - y, x), with h the stored height; the
        // left-right flip then gives (y, x), the transpose. Case 7 flips top to bottom instead and
        // mirrors across the other diagonal.
        turned = image.transformed(QTransform().rotate(90)).mirrored(true, false);
        break;
    case 6:
        turned = image.transformed(QTransform().rotate(90));
        break;
    case 7: // transversed
        turned = image.transformed(QTransform().rotate(90)).mirrored(false, true);
        break;
    case 8:
        turned = image.transformed(QTransform().rotate(270));
        break;
    default:
        return image;
    }
    return turned.format() == format ? turned : turned.convertToFormat(format);
}
