// SPDX-License-Identifier: GPL-3.0-or-later
#include "harness.h"

#include "conversioncheck.h"
#include "wallpaper/picturedecoder.h"
#include "wallpaper/wallpaper.h"

namespace {

// The decoder of `kind` on the bytes as they are, then the whole
// conversion of a file named `name`: a bitmap of the decoded picture's
// size, or a French sentence naming the file and the previous bitmap whole.
QString checkPicture(const std::uint8_t *data, std::size_t size, PictureKind kind, const QString &name)
{
    // Decoded straight from memory first, so that the size of the picture is known independently
    // of the file conversion that follows.
    const DecodedPicture direct = decodePicture(data, size, kind);
    if (direct.failure == DecodedPicture::None) {
        const QImage::Format format = direct.image.format();
        if (format != QImage::Format_BGR888 && format != QImage::Format_Grayscale8)
            return QStringLiteral("decoded picture of format %1").arg(int(format));
        if (direct.image.isNull())
            return QStringLiteral("decoded picture is null without a failure");
    } else if (!direct.image.isNull()) {
        // Failure and picture exclude each other: a null image must come with a failure, and a
        // failure with a null image.
        return QStringLiteral("a failure that still hands out a picture");
    }

    const ScratchConversion run = ConvertInScratch(name,
                                                   QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    // A refused conversion ends the check here, even when the direct decoding succeeded; the fault
    // is empty if the refusal was well formed.
    if (!run.converted)
        return run.fault;
    const QByteArray bmp = ReadScratchFile(BitmapFileName);
    // 54 bytes are the 14 of the file header and the 40 of the info header, so the reads at
    // offsets 2, 18 and 22 below stay inside the array.
    if (bmp.size() < 54 || !bmp.startsWith("BM") || LittleEndian32(bmp, 2) != quint32(bmp.size()))
        return QStringLiteral("the bitmap is not a whole BMP file");
    // Decoded by its bytes: when those say `kind`, the same picture.
    if (pictureKindOf(data, size) == kind && kind != PictureKind::Jpeg) {
        // Bytes of another kind skip this block, since the conversion may then succeed with a
        // decoder other than the one tried above.
        if (direct.failure != DecodedPicture::None)
            return QStringLiteral("converted although the decoder fails");
        if (LittleEndian32(bmp, 18) != quint32(direct.image.width())
            || LittleEndian32(bmp, 22) != quint32(direct.image.height()))
            return QStringLiteral("bitmap of %1 x %2, picture of %3 x %4")
                .arg(LittleEndian32(bmp, 18))
                .arg(LittleEndian32(bmp, 22))
                .arg(direct.image.width())
                .arg(direct.image.height());
    }
    return QString();
}

} // namespace

void LimitPicturePixels()
{
    // 1 << 22 is 4194304 pixels, for instance 2048 x 2048. The fuzz entry point sets this once,
    // before its first check.
    setPixelBudget(MaxFuzzedPixels);
}

QString CheckPngInput(const std::uint8_t *data, std::size_t size)
{
    // The accented name also has to survive file creation and the error text, where
    // ConvertInScratch searches for it.
    return checkPicture(data, size, PictureKind::Png, QStringLiteral("entr\u00e9e.png"));
}

QString CheckWebpInput(const std::uint8_t *data, std::size_t size)
{
    return checkPicture(data, size, PictureKind::WebP, QStringLiteral("entr\u00e9e.webp"));
}

QString CheckHeifInput(const std::uint8_t *data, std::size_t size)
{
    return checkPicture(data, size, PictureKind::Heif, QStringLiteral("entr\u00e9e.heic"));
}

QString CheckJxlInput(const std::uint8_t *data, std::size_t size)
{
    return checkPicture(data, size, PictureKind::JpegXl, QStringLiteral("entr\u00e9e.jxl"));
}
