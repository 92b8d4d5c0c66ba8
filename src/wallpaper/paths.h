// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "wallpaper/wallpaper.h"

#include <QString>

class Theme;

// The image an image list line names: its catalogue path, or why there is
// none (NothingSelected for an empty line, Unchanged for a line that names
// no catalogued image, such as the empty theme's line).
struct SelectedImage {
    QString path; // empty when refused
    ChangeOutcome refusal;
};
SelectedImage selectedImage(const Theme &theme, const QString &selection);
