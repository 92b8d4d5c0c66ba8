#pragma once

#include <QString>

class TTheme;

// The executable's folder with its trailing separator.
QString ExecutableFolder();
// Where the registry points after a JPEG was converted: the executable's
// folder followed by the bitmap's name.
QString ConvertedBitmapPath();
// True for a file name whose extension is ".jpg" in any letter case.
bool IsConvertedExtension(const QString &path);

// The catalogue path of the image named by an image list line; an empty
// string when that line names no catalogued image. An empty line (nothing
// selected) shows "Vous devez sélectionner une image." and also gives "".
QString SelectedImagePath(const TTheme &theme, const QString &selection);
