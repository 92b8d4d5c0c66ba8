// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversioncheck.h"

#include "settings/apperror.h"
#include "wallpaper/wallpaper.h"

#include <QFile>

namespace {

// What stands in ShuffleBackdrop.bmp before each conversion: a failed one
// must leave it as it was.
const QByteArray kPrevious("bitmap precedent");

// Truncation matters because each input reuses the same names: without it the tail of a longer
// earlier input would remain. A write that takes fewer bytes than given counts as a failure.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

bool frenchSentence(const QString &message)
{
    static const char *const starts[] = {"L'image", "Le fichier", "Impossible", "M\u00e9moire"};
    for (const char *s : starts) {
        // Only the opening words are matched, case included, so a sentence with any other start is
        // reported as a fault.
        if (message.startsWith(QString::fromUtf8(s)))
            return true;
    }
    return false;
}

} // namespace

QByteArray ReadScratchFile(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

ScratchConversion ConvertInScratch(const QString &name, const QByteArray &bytes)
{
    if (!writeFile(name, bytes) || !writeFile(BitmapFileName, kPrevious))
        return {false, QStringLiteral("cannot prepare the scratch folder")};
    try {
        convertPictureToBitmap(name, BitmapFileName);
    } catch (const AppError &e) {
        if (!frenchSentence(e.message()))
            return {false, QStringLiteral("unexpected error text: %1").arg(e.message())};
        // Either file will do, since reading the picture or writing the bitmap may be what failed.
        if (!e.message().contains(name) && !e.message().contains(BitmapFileName))
            return {false, QStringLiteral("error text names no file: %1").arg(e.message())};
        if (ReadScratchFile(BitmapFileName) != kPrevious)
            return {false, QStringLiteral("a failed conversion changed the previous bitmap")};
        // False with an empty fault is a proper refusal: callers return the fault as their result,
        // so the input passes.
        return {false, QString()};
    }
    return {true, QString()};
}
