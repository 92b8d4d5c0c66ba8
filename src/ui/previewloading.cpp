// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/previewloading.h"

#include "settings/apperror.h"

#include <QByteArray>
#include <QFileInfo>
#include <QImageReader>

QImage loadPicture(const QString &path, QSize *originalSize)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    QByteArray format;
    if (ext == QLatin1String("bmp"))
        format = "bmp";
    else if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))
        format = "jpeg";
    else if (ext == QLatin1String("png"))
        format = "png";
    else
        throw AppError(QStringLiteral("Extension de fichier image inconnue (.%1)").arg(QFileInfo(path).suffix()));

    if (!QFileInfo(path).isFile())
        throw AppError(QStringLiteral("Le fichier \"%1\" est introuvable.").arg(path));
    QImageReader reader(path, format);
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > PreviewFullReadPixels)
        reader.setScaledSize(size.scaled(PreviewReadEdge, PreviewReadEdge, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    if (image.isNull())
        throw AppError(QStringLiteral("L'image \"%1\" ne peut pas \u00eatre lue.").arg(path));
    if (originalSize)
        *originalSize = size.isValid() ? size : image.size();
    return image;
}
