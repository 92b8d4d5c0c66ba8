// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/previewloading.h"

#include "settings/apperror.h"
#include "wallpaper/picturedecoder.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace {

QString unreadable(const QString &path)
{
    return QStringLiteral("L'image \"%1\" ne peut pas \u00eatre lue.").arg(path);
}

// A kind beyond BMP and JPEG, through the wallpaper's own decoder.
QImage decodeForPreview(const QString &path, QSize *originalSize)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(unreadable(path));
    std::size_t length = std::size_t(file.size());
    QByteArray copy;
    const unsigned char *data = length > 0 ? file.map(0, file.size()) : nullptr;
    if (!data) {
        copy = file.readAll();
        data = reinterpret_cast<const unsigned char *>(copy.constData());
        length = std::size_t(copy.size());
    }
    DecodedPicture picture = decodePicture(data, length, pictureKindOf(data, length));
    if (picture.failure != DecodedPicture::None)
        throw AppError(unreadable(path));
    if (originalSize)
        *originalSize = picture.image.size();
    if (qint64(picture.image.width()) * picture.image.height() > PreviewFullReadPixels)
        return picture.image.scaled(PreviewReadEdge, PreviewReadEdge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return std::move(picture.image);
}

// The first bytes of the file, to tell its kind.
PictureKind kindOfFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return PictureKind::Unknown;
    const QByteArray head = file.read(16);
    return pictureKindOf(reinterpret_cast<const unsigned char *>(head.constData()), std::size_t(head.size()));
}

// The EXIF orientation of a JPEG file, from its markers before the first
// scan (a few kilobytes; the EXIF block is at most 64 KB).
int orientationOfJpeg(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray head = file.read(256 * 1024);
    return jpegOrientation(reinterpret_cast<const unsigned char *>(head.constData()), std::size_t(head.size()));
}

} // namespace

QImage loadPicture(const QString &path, QSize *originalSize)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    const PictureKind named = pictureKindOfName(path);
    if (named == PictureKind::Unknown)
        throw AppError(QStringLiteral("Extension de fichier image inconnue (.%1)").arg(QFileInfo(path).suffix()));

    if (!QFileInfo(path).isFile())
        throw AppError(QStringLiteral("Le fichier \"%1\" est introuvable.").arg(path));
    // The bytes tell the kind, as for the wallpaper; a bitmap by its name
    // and bytes of no known kind are left to Qt's reader, as before.
    PictureKind kind = named == PictureKind::Bitmap ? PictureKind::Bitmap : kindOfFile(path);
    if (kind == PictureKind::Bitmap && named != PictureKind::Bitmap)
        kind = PictureKind::Unknown; // the wallpaper takes a bitmap by its name only
    if (kind != PictureKind::Bitmap && kind != PictureKind::Jpeg && kind != PictureKind::Unknown)
        return decodeForPreview(path, originalSize);
    const QByteArray format = kind == PictureKind::Bitmap         ? QByteArray("bmp")
        : kind == PictureKind::Jpeg || named == PictureKind::Jpeg ? QByteArray("jpeg")
                                                                  : QByteArray(ext.toLatin1());

    QImageReader reader(path, format);
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > PreviewFullReadPixels)
        reader.setScaledSize(size.scaled(PreviewReadEdge, PreviewReadEdge, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        throw AppError(unreadable(path));
    QSize shownSize = size.isValid() ? size : image.size();
    if (format == "jpeg") {
        // Upright, as the wallpaper will be.
        const int orientation = orientationOfJpeg(path);
        image = orientedPicture(image, orientation);
        if (orientation > 4)
            shownSize.transpose();
    }
    if (originalSize)
        *originalSize = shownSize;
    return image;
}
