// SPDX-License-Identifier: GPL-3.0-or-later
#include "wallpaper/wallpaper.h"
#include "wallpaper/paths.h"

#include "settings/messages.h"
#include "settings/settings.h"
#include "theme/theme.h"

namespace {
const QString DefaultKey = QStringLiteral("PPDefaut");
}

QString NoDefaultWallpaperMessage()
{
    return QStringLiteral("Vous n'avez pas définit de papier peint par défaut, faites un clic-droit sur "
                          "l'icone pour le définir.");
}

void ApplyDefaultWallpaper(int mode)
{
    const QString path = ReadSetting(GeneralSection, DefaultKey, QString());
    if (path.isEmpty()) {
        ShowMessage(NoDefaultWallpaperMessage());
        return;
    }
    SetWallpaper(path, mode);
}

void SetDefaultFromSelection(const Theme &theme, const QString &selection)
{
    const QString path = SelectedImagePath(theme, selection);
    if (!path.isEmpty())
        WriteSetting(GeneralSection, DefaultKey, path);
}
