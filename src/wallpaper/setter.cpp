// SPDX-License-Identifier: GPL-3.0-or-later
#include "wallpaper/wallpaper.h"
#include "wallpaper/paths.h"

#include "platform/platform.h"
#include "settings/messages.h"

#include <QDir>

#include <algorithm>

namespace {

// The part of the file name from its last dot, lower-cased for A to Z only.
QString extensionOf(const QString &path)
{
    qsizetype nameStart = path.lastIndexOf(QLatin1Char('/')) + 1;
#ifdef Q_OS_WIN
    nameStart = std::max(nameStart, path.lastIndexOf(QLatin1Char('\\')) + 1);
#endif
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < nameStart)
        return QString();
    QString ext = path.mid(dot);
    for (QChar &c : ext) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    }
    return ext;
}

QString g_dataFolder;

} // namespace

void SetDataFolder(const QString &folder)
{
    g_dataFolder = folder;
}

QString ExecutableFolder()
{
    if (!g_dataFolder.isEmpty())
        return QDir::toNativeSeparators(g_dataFolder) + QDir::separator();
    const QString exe = QDir::toNativeSeparators(QString::fromStdString(platform::ExecutablePath()));
    return exe.left(exe.lastIndexOf(QDir::separator()) + 1);
}

QString ConvertedBitmapPath()
{
    return ExecutableFolder() + BitmapFileName;
}

bool IsConvertedExtension(const QString &path)
{
    return extensionOf(path) == QLatin1String(".jpg");
}

void SetWallpaper(QString path, int mode)
{
    if (IsActiveDesktopEnabled()) {
        ShowSystemMessage(QStringLiteral("Gestion de fonds d'écran Ombrelune"),
                          QStringLiteral("Active Desktop doit être désactivé pour que le logiciel fonctionne."));
        return;
    }
    if (IsConvertedExtension(path)) {
        ConvertJpegToBitmap(path);
        path = ConvertedBitmapPath();
    }

    const char *tile = "0";
    const char *style = "0";
    switch (mode) {
    case Stretch:
        style = "2";
        break;
    case Tile:
        tile = "1";
        style = "2";
        break;
    // The values the desktop's own settings write for these two.
    case Cover:
        style = "10";
        break;
    case Fit:
        style = "6";
        break;
    default: // Center
        break;
    }
    platform::RegWriteString(platform::DesktopKey, "WallPaper", path.toStdString());
    platform::RegWriteString(platform::DesktopKey, "TileWallpaper", tile);
    platform::RegWriteString(platform::DesktopKey, "WallpaperStyle", style);
    platform::BroadcastWallpaperChange();
}

void RemoveWallpaper()
{
    platform::RegWriteString(platform::DesktopKey, "WallPaper", std::string());
    platform::BroadcastWallpaperChange();
}
