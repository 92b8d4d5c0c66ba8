// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "wallpaper/wallpaper.h"

#include <QString>

class Theme;

// The folder of the settings file and the converted bitmap, with its trailing
// separator: the executable's, unless start-up chose another with
// setDataFolder (a copy installed where the user cannot write).
QString executableFolder();
void setDataFolder(const QString &folder);
// Where the registry points after a JPEG was converted: the executable's
// folder followed by the bitmap's name.
QString convertedBitmapPath();
// True for a picture that is converted before it is set: every kind the
// catalogue lists but ".bmp", in any letter case.
bool isConvertedExtension(const QString &path);

// The image an image list line names: its catalogue path, or why there is
// none (NothingSelected for an empty line, Unchanged for a line that names
// no catalogued image, such as the empty theme's line).
struct SelectedImage {
    QString path; // empty when refused
    ChangeOutcome refusal;
};
SelectedImage selectedImage(const Theme &theme, const QString &selection);
