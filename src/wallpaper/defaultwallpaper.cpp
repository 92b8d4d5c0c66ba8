// SPDX-License-Identifier: GPL-3.0-or-later
#include "wallpaper/wallpaper.h"
#include "wallpaper/paths.h"

#include "settings/options.h"
#include "theme/theme.h"

// Keeps one picture path as the default and applies it on request: a selection is resolved through
// the theme and stored in the option, and applying reads that option back, reporting an empty one
// as a missing default without touching the wallpaper.
QString noDefaultWallpaperMessage()
{
    return QStringLiteral("Vous n'avez pas définit de papier peint par défaut, faites un clic-droit sur "
                          "l'icone pour le définir.");
}

ChangeOutcome applyDefaultWallpaper(const AppPaths &paths, const WallpaperLayout &layout, const ChangeWarning &warn)
{
    const QString path = Options::DefaultWallpaper.value(paths);
    if (path.isEmpty())
        return {ChangeOutcome::NoDefaultWallpaper};
    // On every monitor: with a picture of their own, the same one on each.
    if (layout.screens == ScreenChoice::EachOwn)
        return setWallpaper(paths, path, WallpaperLayout(layout.mode), warn);
    return setWallpaper(paths, path, layout, warn);
}

ChangeOutcome setDefaultFromSelection(const AppPaths &paths, const Theme &theme, const QString &selection)
{
    const SelectedImage image = selectedImage(theme, selection);
    // An empty path is the sign of refusal; the default stored earlier then stays.
    if (image.path.isEmpty())
        return image.refusal;
    Options::DefaultWallpaper.setValue(paths, image.path);
    return {ChangeOutcome::Changed};
}
