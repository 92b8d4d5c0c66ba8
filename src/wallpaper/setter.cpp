// SPDX-License-Identifier: GPL-3.0-or-later
#include "wallpaper/wallpaper.h"
#include "wallpaper/activedesktop.h"
#include "wallpaper/paths.h"

#include "platform/platform.h"
#include "theme/picturekinds.h"

#include <string_view>

namespace {

ChangeOutcome broadcast(platform::PreparedWallpaper *prepared = nullptr)
{
    if (platform::broadcastWallpaperChange(prepared))
        return {ChangeOutcome::Changed};
    return {ChangeOutcome::NotShown};
}

} // namespace

QString notShownMessage()
{
    return QStringLiteral("Ce bureau n'affiche pas le fond d'\u00e9cran d\u00e9fini par le logiciel.");
}

OutcomeMessage activeDesktopRefusal()
{
    return {MessageKind::System, QStringLiteral("Gestion de fonds d'écran Ombrelune"),
            QStringLiteral("Active Desktop doit être désactivé pour que le logiciel fonctionne.")};
}

QList<OutcomeMessage> outcomeMessages(const ChangeOutcome &outcome)
{
    QList<OutcomeMessage> messages;
    switch (outcome.result) {
    case ChangeOutcome::Changed:
    case ChangeOutcome::Unchanged:
        break;
    case ChangeOutcome::ActiveDesktopOn:
        if (!outcome.toldBefore)
            messages.append(activeDesktopRefusal());
        break;
    case ChangeOutcome::NoImageInTheme:
        messages.append({MessageKind::Plain, QString(), QStringLiteral("Il n'y a aucune image dans le thème.")});
        break;
    case ChangeOutcome::NothingSelected:
        messages.append({MessageKind::Plain, QString(), QStringLiteral("Vous devez sélectionner une image.")});
        break;
    case ChangeOutcome::NoDefaultWallpaper:
        messages.append({MessageKind::Plain, QString(), noDefaultWallpaperMessage()});
        break;
    case ChangeOutcome::NotShown:
        messages.append({MessageKind::Plain, QString(), notShownMessage()});
        break;
    }
    return messages;
}

ChangeOutcome setWallpaper(const AppPaths &paths, QString path, DisplayMode mode, const ChangeWarning &warn)
{
    switch (activeDesktop()) {
    case platform::ActiveDesktopState::On: {
        // Told while nothing is written yet: the caller records the pick only
        // once the box is closed.
        ChangeOutcome refused{ChangeOutcome::ActiveDesktopOn};
        if (warn) {
            warn(activeDesktopRefusal());
            refused.toldBefore = true;
        }
        return refused;
    }
    case platform::ActiveDesktopState::Off:
        break;
    case platform::ActiveDesktopState::Unavailable:
        // Without an answer the wallpaper is still set: refusing would leave
        // the program useless on a shell that lacks the object.
        if (warn)
            warn({MessageKind::Plain, QString(),
                  QStringLiteral("Une erreur est apparue lors de\rl'utilisation de Active Desktop...")});
        break;
    }
    const char *tile = "0";
    const char *style = "0";
    switch (mode) {
    case DisplayMode::Stretch:
        style = "2";
        break;
    case DisplayMode::Tile:
        tile = "1";
        style = "2";
        break;
    // The values the desktop's own settings write for these two.
    case DisplayMode::Cover:
        style = "10";
        break;
    case DisplayMode::Fit:
        style = "6";
        break;
    case DisplayMode::Center:
        break;
    }
    std::shared_ptr<platform::PreparedWallpaper> prepared;
    const QByteArray name = path.toUtf8();
    if (isConvertedPicture(std::string_view(name.constData(), size_t(name.size())))) {
        const QString &bitmap = paths.bitmapFile;
        convertPictureToBitmap(path, bitmap, [&](int bitmapHandle) {
            // Only saves time: without it the desktop is told as usual.
            try {
                prepared = platform::prepareWallpaperChange(bitmapHandle, bitmap.toStdString(), tile, style);
            } catch (const std::exception &) {
                prepared.reset();
            }
        });
        path = bitmap;
    }
    platform::regWriteString(platform::DesktopKey, "WallPaper", path.toStdString());
    platform::regWriteString(platform::DesktopKey, "TileWallpaper", tile);
    platform::regWriteString(platform::DesktopKey, "WallpaperStyle", style);
    return broadcast(prepared.get());
}

ChangeOutcome removeWallpaper()
{
    platform::regWriteString(platform::DesktopKey, "WallPaper", std::string());
    return broadcast();
}
