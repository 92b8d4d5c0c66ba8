#include "wallpaper/wallpaper.h"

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

void SetDefaultFromSelection(const TTheme &theme, const QString &selection)
{
    if (selection.isEmpty()) {
        ShowMessage(QStringLiteral("Vous devez sélectionner une image."));
        return;
    }
    if (!theme.Images)
        return;
    const std::unique_ptr<Timg> image = theme.Images->Find(selection);
    if (image->FileName == TWalp::NotFound)
        return;
    WriteSetting(GeneralSection, DefaultKey, image->Folder + image->FileName);
}
