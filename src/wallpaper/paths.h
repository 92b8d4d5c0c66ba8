#pragma once

#include <QString>

// The executable's folder with its trailing separator.
QString ExecutableFolder();
// Where the registry points after a JPEG was converted: the executable's
// folder followed by the bitmap's name.
QString ConvertedBitmapPath();
// True for a file name whose extension is ".jpg" in any letter case.
bool IsConvertedExtension(const QString &path);
