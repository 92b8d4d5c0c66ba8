// SPDX-License-Identifier: GPL-3.0-or-later
#include "harness.h"

#include "settings/apperror.h"
#include "wallpaper/picturedecoder.h"
#include "wallpaper/wallpaper.h"

#include <QFile>

namespace {

// What stands in ShuffleBackdrop.bmp before each conversion: a failed one
// must leave it as it was.
const QByteArray kPrevious("bitmap precedent");

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

quint32 le32(const QByteArray &b, int at)
{
    const auto *p = reinterpret_cast<const unsigned char *>(b.constData()) + at;
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

bool frenchSentence(const QString &message)
{
    static const char *const starts[] = {"L'image", "Le fichier", "Impossible", "M\u00e9moire"};
    for (const char *s : starts) {
        if (message.startsWith(QString::fromUtf8(s)))
            return true;
    }
    return false;
}

// The decoder of `kind` on the bytes as they are, then the whole
// conversion of a file named `name`: a bitmap of the decoded picture's
// size, or a French sentence naming the file and the previous bitmap whole.
QString checkPicture(const std::uint8_t *data, std::size_t size, PictureKind kind, const QString &name)
{
    const DecodedPicture direct = decodePicture(data, size, kind);
    if (direct.failure == DecodedPicture::None) {
        const QImage::Format format = direct.image.format();
        if (format != QImage::Format_BGR888 && format != QImage::Format_Grayscale8)
            return QStringLiteral("decoded picture of format %1").arg(int(format));
        if (direct.image.isNull())
            return QStringLiteral("decoded picture is null without a failure");
    } else if (!direct.image.isNull()) {
        return QStringLiteral("a failure that still hands out a picture");
    }

    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    if (!writeFile(name, input) || !writeFile(BitmapFileName, kPrevious))
        return QStringLiteral("cannot prepare the scratch folder");
    try {
        convertPictureToBitmap(name, BitmapFileName);
    } catch (const AppError &e) {
        if (!frenchSentence(e.message()))
            return QStringLiteral("unexpected error text: %1").arg(e.message());
        if (!e.message().contains(name) && !e.message().contains(BitmapFileName))
            return QStringLiteral("error text names no file: %1").arg(e.message());
        if (readFile(BitmapFileName) != kPrevious)
            return QStringLiteral("a failed conversion changed the previous bitmap");
        return QString();
    }
    const QByteArray bmp = readFile(BitmapFileName);
    if (bmp.size() < 54 || !bmp.startsWith("BM") || le32(bmp, 2) != quint32(bmp.size()))
        return QStringLiteral("the bitmap is not a whole BMP file");
    // Decoded by its bytes: when those say `kind`, the same picture.
    if (pictureKindOf(data, size) == kind && kind != PictureKind::Jpeg) {
        if (direct.failure != DecodedPicture::None)
            return QStringLiteral("converted although the decoder fails");
        if (le32(bmp, 18) != quint32(direct.image.width()) || le32(bmp, 22) != quint32(direct.image.height()))
            return QStringLiteral("bitmap of %1 x %2, picture of %3 x %4")
                .arg(le32(bmp, 18))
                .arg(le32(bmp, 22))
                .arg(direct.image.width())
                .arg(direct.image.height());
    }
    return QString();
}

} // namespace

void LimitPicturePixels()
{
    setPixelBudget(MaxFuzzedPixels);
}

QString CheckPngInput(const std::uint8_t *data, std::size_t size)
{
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
