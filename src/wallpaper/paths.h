// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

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
// True for a file name whose extension is ".jpg" in any letter case.
bool isConvertedExtension(const QString &path);

// The catalogue path of the image named by an image list line; an empty
// string when that line names no catalogued image or is empty (nothing
// selected).
QString selectedImagePath(const Theme &theme, const QString &selection);
