// SPDX-License-Identifier: GPL-3.0-or-later
// JPEG -> BMP conversion for the wallpaper.
//
// Rows are decoded into a strip buffer that stays in the processor's cache,
// already in the bitmap's bottom-up order, and each strip goes to its place in
// the file with one write. A buffer for the whole picture costs more in page
// faults and memory traffic than the decoding itself.

#include "wallpaper/wallpaper.h"
#include "wallpaper/picturedecoder.h"
#include "wallpaper/decoderkit.h"
#include "wallpaper/jpegerrors.h"

#include "platform/platform.h"
#include "settings/apperror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <csetjmp>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <future>
#include <system_error>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <jerror.h>

namespace {

// Far beyond any screen; keeps a forged header from asking for gigabytes.
constexpr std::uint64_t MaxPixels = MaxPicturePixels;
constexpr int FileHeaderSize = 14;
constexpr int InfoHeaderSize = 40;
constexpr int GreyPaletteSize = 256 * 4;
// Rows handed to libjpeg per call; at least its largest MCU row (16).
constexpr int RowBatch = 16;
// About half a megabyte per strip: large writes, small enough for the cache.
constexpr std::uint64_t StripBytes = 512 * 1024;

enum class Failure {
    None,
    NotJpeg,
    Empty,
    Truncated,
    Corrupt,
    TooLarge,
    OutOfMemory,
    Unsupported,
    DecoderMissing, // the module holding the kind's decoder cannot be loaded
    CannotWrite,    // the bitmap file; its reason is the file's errorString()
};

using ErrorManager = JpegErrorJump;

struct Decoder {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    Failure failure = Failure::None;
    unsigned width = 0;
    unsigned height = 0;
    int writeErrno = 0;                    // a short write leaves QFile without an error, errno has it
    QString kind = QStringLiteral("JPEG"); // as the messages name it
};

Failure failureFor(int code)
{
    switch (code) {
    case JERR_NO_SOI:
        return Failure::NotJpeg;
    case JERR_INPUT_EMPTY:
        return Failure::Empty;
    case JERR_INPUT_EOF:
    case JWRN_JPEG_EOF:
        return Failure::Truncated;
    case JERR_OUT_OF_MEMORY:
        return Failure::OutOfMemory;
    default:
        return Failure::Corrupt;
    }
}

void put16(unsigned char *p, std::uint16_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void put32(unsigned char *p, std::uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

void writeHeaders(unsigned char *p, unsigned width, unsigned height, int bitsPerPixel, std::uint32_t pixelOffset,
                  std::uint32_t imageSize)
{
    std::memset(p, 0, pixelOffset);
    p[0] = 'B';
    p[1] = 'M';
    put32(p + 2, pixelOffset + imageSize);
    put32(p + 10, pixelOffset);
    unsigned char *info = p + FileHeaderSize;
    put32(info + 0, InfoHeaderSize);
    put32(info + 4, width);
    put32(info + 8, height); // positive: rows bottom-up
    put16(info + 12, 1);
    put16(info + 14, static_cast<std::uint16_t>(bitsPerPixel));
    put32(info + 20, imageSize);
    if (bitsPerPixel == 8) {
        put32(info + 32, 256);
        unsigned char *palette = info + InfoHeaderSize;
        for (int i = 0; i < 256; ++i) {
            palette[4 * i + 0] = static_cast<unsigned char>(i);
            palette[4 * i + 1] = static_cast<unsigned char>(i);
            palette[4 * i + 2] = static_cast<unsigned char>(i);
        }
    }
}

// Holds no C++ object with a destructor: errors leave it by longjmp. The
// caller discards the unfinished file when this fails.
bool decodeToBmp(Decoder *d, const unsigned char *data, unsigned long size, QSaveFile *out)
{
    jpeg_decompress_struct *cinfo = &d->cinfo;
    std::memset(cinfo, 0, sizeof *cinfo); // destroy is safe even if create fails
    cinfo->err = jpeg_std_error(&d->err.pub);
    d->err.pub.error_exit = jpegJumpOnError;
    d->err.pub.emit_message = jpegFailOnDamage;
    if (setjmp(d->err.jump)) {
        d->failure = failureFor(d->err.pub.msg_code);
        jpeg_destroy_decompress(cinfo);
        return false;
    }
    jpeg_create_decompress(cinfo);
    jpeg_mem_src(cinfo, data, size);
    jpeg_read_header(cinfo, TRUE);

    d->width = cinfo->image_width;
    d->height = cinfo->image_height;
    if (std::uint64_t(d->width) * d->height > MaxPixels) {
        d->failure = Failure::TooLarge;
        jpeg_destroy_decompress(cinfo);
        return false;
    }

    bool cmyk = false;
    switch (cinfo->jpeg_color_space) {
    case JCS_GRAYSCALE:
        cinfo->out_color_space = JCS_GRAYSCALE;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        cinfo->out_color_space = JCS_CMYK;
        cmyk = true;
        break;
    default:
        cinfo->out_color_space = JCS_EXT_BGR;
        break;
    }
    jpeg_start_decompress(cinfo);

    const unsigned width = cinfo->output_width;
    const unsigned height = cinfo->output_height;
    const int bitsPerPixel = cinfo->out_color_space == JCS_GRAYSCALE ? 8 : 24;
    const std::uint64_t rowBytes = std::uint64_t(width) * (bitsPerPixel / 8);
    const std::uint64_t stride = (rowBytes + 3) & ~std::uint64_t(3);
    const std::uint32_t pixelOffset = FileHeaderSize + InfoHeaderSize + (bitsPerPixel == 8 ? GreyPaletteSize : 0);
    const std::uint64_t imageSize = stride * height;
    if (pixelOffset + imageSize > 0xFFFFFFFFu) {
        d->failure = Failure::TooLarge;
        jpeg_destroy_decompress(cinfo);
        return false;
    }

    // Freed with the decoder, also when an error jumps out.
    const auto pool = [cinfo](std::uint64_t bytes) {
        return static_cast<unsigned char *>(
            (*cinfo->mem->alloc_large)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, bytes));
    };
    const unsigned stripRows = unsigned(
        std::min<std::uint64_t>(std::max<std::uint64_t>(StripBytes / stride, RowBatch), height));
    unsigned char *strip = pool(stride * stripRows);
    if (stride != rowBytes) {
        for (unsigned y = 0; y < stripRows; ++y)
            std::memset(strip + y * stride + rowBytes, 0, stride - rowBytes);
    }
    JSAMPARRAY cmykRows = nullptr;
    if (cmyk)
        cmykRows = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, width * 4, RowBatch);
    const bool inverted = cinfo->saw_Adobe_marker;

    unsigned char *headers = pool(pixelOffset);
    writeHeaders(headers, width, height, bitsPerPixel, pixelOffset, static_cast<std::uint32_t>(imageSize));
    // Unbuffered: each write reaches the system at once, so a full disk is
    // seen where it happens, not in commit(), which ignores a failed flush.
    // The space for every row is asked for before the first is decoded: a
    // full disk refuses a large picture at once, not after decoding it.
    if (!out->open(QIODevice::WriteOnly | QIODevice::Unbuffered)
        || !platform::reserveFileSpace(out->handle(), qint64(pixelOffset) + qint64(imageSize))
        || out->write(reinterpret_cast<const char *>(headers), pixelOffset) != pixelOffset) {
        d->failure = Failure::CannotWrite;
        d->writeErrno = errno;
        jpeg_destroy_decompress(cinfo);
        return false;
    }

    JSAMPROW rows[RowBatch];
    while (cinfo->output_scanline < height) {
        // Picture rows [first, first + count) are file rows counted from the
        // bottom: the strip holds them last row first.
        const unsigned first = cinfo->output_scanline;
        const unsigned count = std::min(stripRows, height - first);
        while (cinfo->output_scanline < first + count) {
            const unsigned done = cinfo->output_scanline - first;
            const unsigned wanted = std::min<unsigned>(RowBatch, count - done);
            if (!cmyk) {
                for (unsigned i = 0; i < wanted; ++i)
                    rows[i] = strip + std::uint64_t(count - 1 - done - i) * stride;
                jpeg_read_scanlines(cinfo, rows, wanted);
            } else {
                const JDIMENSION got = jpeg_read_scanlines(cinfo, cmykRows, wanted);
                for (JDIMENSION i = 0; i < got; ++i)
                    cmykRowToBgr(cmykRows[i], strip + std::uint64_t(count - 1 - done - i) * stride, width, inverted);
            }
        }
        const qint64 bytes = qint64(count) * qint64(stride);
        const qint64 at = qint64(pixelOffset) + qint64(height - first - count) * qint64(stride);
        if (!out->seek(at) || out->write(reinterpret_cast<const char *>(strip), bytes) != bytes) {
            d->failure = Failure::CannotWrite;
            d->writeErrno = errno;
            jpeg_destroy_decompress(cinfo);
            return false;
        }
        // On its way to the disk while the next strip is decoded: the flush
        // before the rename then waits for little more than the last one.
        platform::startWritingToDisk(out->handle(), at, bytes);
    }
    // Every row is decoded; what may follow the last scan is of no interest.
    jpeg_destroy_decompress(cinfo);
    return true;
}

QString cannotCreate(const QString &bitmapFile, const QString &reason)
{
    return QStringLiteral("Impossible de créer le fichier \"%1\". %2")
        .arg(QDir::toNativeSeparators(QFileInfo(bitmapFile).absoluteFilePath()), reason);
}

QString messageFor(const Decoder &d, const QString &shown, const QSaveFile &out)
{
    switch (d.failure) {
    case Failure::CannotWrite:
        return cannotCreate(out.fileName(),
                            out.error() == QFileDevice::NoError && d.writeErrno != 0 ? qt_error_string(d.writeErrno)
                                                                                     : out.errorString());
    case Failure::NotJpeg:
        return QStringLiteral("Le fichier \"%1\" n'est pas une image %2.").arg(shown, d.kind);
    case Failure::Empty:
        return QStringLiteral("Le fichier \"%1\" est vide.").arg(shown);
    case Failure::Truncated:
        return QStringLiteral("L'image %2 \"%1\" est incomplète (fichier tronqué).").arg(shown, d.kind);
    case Failure::TooLarge:
        return QStringLiteral("L'image \"%1\" est trop grande pour être convertie (%2 x %3 pixels).")
            .arg(shown)
            .arg(d.width)
            .arg(d.height);
    case Failure::OutOfMemory:
        return QStringLiteral("Mémoire insuffisante pour convertir l'image \"%1\".").arg(shown);
    case Failure::Unsupported:
        return QStringLiteral("L'image %2 \"%1\" est d'une variante non prise en charge.").arg(shown, d.kind);
    case Failure::DecoderMissing:
        return QStringLiteral("Le fichier \"%1\" ne peut pas être ouvert : le décodeur des images %2 est introuvable.")
            .arg(shown, d.kind);
    case Failure::Corrupt:
    case Failure::None:
        break;
    }
    return QStringLiteral("L'image %2 \"%1\" est endommagée ou d'un format non pris en charge.").arg(shown, d.kind);
}

Failure failureFor(DecodedPicture::Failure failure)
{
    switch (failure) {
    case DecodedPicture::Empty:
        return Failure::Empty;
    case DecodedPicture::Truncated:
        return Failure::Truncated;
    case DecodedPicture::TooLarge:
        return Failure::TooLarge;
    case DecodedPicture::OutOfMemory:
        return Failure::OutOfMemory;
    case DecodedPicture::Unsupported:
        return Failure::Unsupported;
    case DecodedPicture::DecoderMissing:
        return Failure::DecoderMissing;
    case DecodedPicture::Corrupt:
    case DecodedPicture::None:
        break;
    }
    return Failure::Corrupt;
}

// A decoded picture as the same bitmap a JPEG becomes: 8 bits with a grey
// palette for a grey one, 24 bits otherwise, rows bottom-up, in strips.
// Rows in RGB order (the decoder's own buffer) are turned to BGR on the way;
// a picture given as rows is made strip by strip, never whole.
bool writeBmp(Decoder *d, const DecodedPicture &picture, QSaveFile *out)
{
    const QImage &image = picture.image;
    const BgrRowSource *rows = picture.rows.get();
    const bool grey = !rows && image.format() == QImage::Format_Grayscale8;
    const bool rgb = !rows && image.format() == QImage::Format_RGB888;
    const int bitsPerPixel = grey ? 8 : 24;
    const unsigned width = rows ? picture.width : unsigned(image.width());
    const unsigned height = rows ? picture.height : unsigned(image.height());
    const std::uint64_t rowBytes = std::uint64_t(width) * (bitsPerPixel / 8);
    const std::uint64_t stride = (rowBytes + 3) & ~std::uint64_t(3);
    const std::uint32_t pixelOffset = FileHeaderSize + InfoHeaderSize + (grey ? GreyPaletteSize : 0);
    const std::uint64_t imageSize = stride * height;
    d->width = width;
    d->height = height;
    if (pixelOffset + imageSize > 0xFFFFFFFFu) {
        d->failure = Failure::TooLarge;
        return false;
    }
    const unsigned stripRows = unsigned(
        std::min<std::uint64_t>(std::max<std::uint64_t>(StripBytes / stride, 1), height));
    QByteArray strip(qsizetype(std::max<std::uint64_t>(stride * stripRows, pixelOffset)), '\0');
    unsigned char *buffer = reinterpret_cast<unsigned char *>(strip.data());
    writeHeaders(buffer, width, height, bitsPerPixel, pixelOffset, static_cast<std::uint32_t>(imageSize));
    if (!out->open(QIODevice::WriteOnly | QIODevice::Unbuffered)
        || !platform::reserveFileSpace(out->handle(), qint64(pixelOffset) + qint64(imageSize))
        || out->write(strip.constData(), pixelOffset) != pixelOffset) {
        d->failure = Failure::CannotWrite;
        d->writeErrno = errno;
        return false;
    }
    std::memset(buffer, 0, size_t(strip.size()));
    // File rows from the bottom: picture row height - 1 first.
    for (unsigned fileRow = 0; fileRow < height; fileRow += stripRows) {
        const unsigned count = std::min(stripRows, height - fileRow);
        for (unsigned i = 0; i < count; ++i) {
            const int y = int(height - 1 - fileRow - i);
            unsigned char *to = buffer + std::uint64_t(i) * stride;
            if (rows)
                rows->readRow(y, to);
            else if (rgb)
                decoderkit::rgbRowToBgr(image.constScanLine(y), to, width);
            else
                std::memcpy(to, image.constScanLine(y), rowBytes);
        }
        const qint64 bytes = qint64(count) * qint64(stride);
        const qint64 at = qint64(pixelOffset) + qint64(fileRow) * qint64(stride);
        if (out->write(strip.constData(), bytes) != bytes) {
            d->failure = Failure::CannotWrite;
            d->writeErrno = errno;
            return false;
        }
        platform::startWritingToDisk(out->handle(), at, bytes);
    }
    return true;
}

// Puts the complete bitmap in place of the old one.
void commitBitmap(QSaveFile &out, const QString &bitmapFile,
                  const std::function<void(int bitmapHandle)> &whileCommitting)
{
    // commit() would rename a file whose last buffered bytes never reached
    // the disk (a full disk): the flush is checked first, should anything
    // ever be buffered.
    if (!out.flush()) {
        const QString reason = out.errorString();
        out.cancelWriting();
        throw AppError(cannotCreate(bitmapFile, reason));
    }
    // The old bitmap is freed after the new one is in place, off this
    // thread: the desktop is told meanwhile.
    const platform::HeldFile previous(QFile::encodeName(QFileInfo(bitmapFile).absoluteFilePath()).toStdString());
    // The flush waits for the disk: what needs only the new bitmap's bytes
    // is done meanwhile, through a handle of its own, since the commit
    // closes the file's.
    const platform::FileView view(whileCommitting ? out.handle() : -1);
    std::future<bool> committed;
    if (view.handle() >= 0) {
        try {
            committed = std::async(std::launch::async, [&out] { return out.commit(); });
        } catch (const std::system_error &) {
            // No thread to spare: one after the other.
        }
    }
    if (committed.valid()) {
        whileCommitting(view.handle());
        if (!committed.get())
            throw AppError(cannotCreate(bitmapFile, out.errorString()));
        return;
    }
    if (!out.commit())
        throw AppError(cannotCreate(bitmapFile, out.errorString()));
    if (view.handle() >= 0)
        whileCommitting(view.handle());
}

void openPicture(QFile &file, const QString &shown)
{
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Impossible d'ouvrir le fichier \"%1\". %2").arg(shown, file.errorString()));
}

} // namespace

void convertPictureToBitmap(const QString &path, const QString &bitmapFile,
                            const std::function<void(int bitmapHandle)> &whileCommitting)
{
    const QString shown = QDir::toNativeSeparators(path);
    QFile file(path);
    openPicture(file, shown);
    // A new file renamed over the old one at the end: the desktop never sees
    // half a bitmap, and a failure leaves the old one as it was.
    QSaveFile out(bitmapFile);
    Decoder d;
    const qint64 size = file.size();
    if (size == 0 || static_cast<std::uint64_t>(size) > 0xFFFFFFFFu) {
        d.failure = size == 0 ? Failure::Empty : Failure::Corrupt;
        throw AppError(messageFor(d, shown, out));
    }

    QByteArray copy;
    const unsigned char *data = file.map(0, size);
    if (!data) {
        copy = file.readAll();
        if (copy.size() != size)
            throw AppError(QStringLiteral("Impossible de lire le fichier \"%1\". %2").arg(shown, file.errorString()));
        data = reinterpret_cast<const unsigned char *>(copy.constData());
    }

    // The kind is read from the bytes: a PNG named ".jpg" is still a PNG.
    // Bytes of no known kind are reported as not being what the name says.
    const PictureKind kind = pictureKindOf(data, std::size_t(size));
    const PictureKind named = pictureKindOfName(path);
    if (kind == PictureKind::Unknown || kind == PictureKind::Bitmap) {
        if (named != PictureKind::Jpeg && named != PictureKind::Unknown) {
            d.failure = Failure::NotJpeg;
            d.kind = pictureKindName(named);
            throw AppError(messageFor(d, shown, out));
        }
    } else if (kind != PictureKind::Jpeg || jpegOrientation(data, std::size_t(size)) != 1) {
        // Whole in memory, turned upright, then written.
        d.kind = pictureKindName(kind);
        {
            DecodedPicture picture = decodePictureForWriting(data, std::size_t(size), kind);
            if (picture.failure != DecodedPicture::None) {
                d.failure = failureFor(picture.failure);
                d.width = picture.width;
                d.height = picture.height;
                throw AppError(messageFor(d, shown, out));
            }
            copy = QByteArray();
            if (!writeBmp(&d, picture, &out))
                throw AppError(messageFor(d, shown, out));
        }
        commitBitmap(out, bitmapFile, whileCommitting);
        return;
    }
    // An upright JPEG streams from the decoder to the file.
    if (!decodeToBmp(&d, data, static_cast<unsigned long>(size), &out))
        throw AppError(messageFor(d, shown, out));
    commitBitmap(out, bitmapFile, whileCommitting);
}

void convertPictureLaidOut(const QString &path, const QString &bitmapFile,
                           const std::function<QImage(const QImage &picture)> &layOut)
{
    const QString shown = QDir::toNativeSeparators(path);
    QFile file(path);
    openPicture(file, shown);
    QSaveFile out(bitmapFile);
    Decoder d;
    const QByteArray bytes = file.size() > 0 && file.size() <= 0xFFFFFFFF ? file.readAll() : QByteArray();
    if (bytes.isEmpty()) {
        d.failure = file.size() == 0 ? Failure::Empty : Failure::Corrupt;
        throw AppError(messageFor(d, shown, out));
    }
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    const std::size_t size = std::size_t(bytes.size());
    const PictureKind kind = pictureKindOf(data, size);
    QImage picture;
    if (kind == PictureKind::Bitmap) {
        d.kind = QStringLiteral("BMP");
        if (!picture.loadFromData(bytes, "BMP")) {
            d.failure = Failure::Corrupt;
            throw AppError(messageFor(d, shown, out));
        }
    } else {
        const PictureKind named = pictureKindOfName(path);
        if (kind == PictureKind::Unknown) {
            d.failure = Failure::NotJpeg;
            d.kind = named == PictureKind::Unknown ? pictureKindName(PictureKind::Jpeg) : pictureKindName(named);
            throw AppError(messageFor(d, shown, out));
        }
        d.kind = pictureKindName(kind);
        DecodedPicture decoded = decodePicture(data, size, kind);
        if (decoded.failure != DecodedPicture::None) {
            d.failure = failureFor(decoded.failure);
            d.width = decoded.width;
            d.height = decoded.height;
            throw AppError(messageFor(d, shown, out));
        }
        picture = std::move(decoded.image);
    }
    DecodedPicture laid;
    laid.image = layOut(picture).convertToFormat(QImage::Format_BGR888);
    picture = QImage();
    if (laid.image.isNull()) {
        d.failure = Failure::OutOfMemory;
        throw AppError(messageFor(d, shown, out));
    }
    if (!writeBmp(&d, laid, &out))
        throw AppError(messageFor(d, shown, out));
    commitBitmap(out, bitmapFile, {});
}
