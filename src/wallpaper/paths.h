// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "wallpaper/wallpaper.h"

#include <QString>
#include <QStringList>

#include <optional>

class ImageCatalogue;
class Theme;

// The image an image list line names: its catalogue path, or why there is
// none (NothingSelected for an empty line, Unchanged for a line that names
// no catalogued image, such as the empty theme's line).
struct SelectedImage {
    QString path; // empty when refused
    ChangeOutcome refusal;
};
SelectedImage selectedImage(const Theme &theme, const QString &selection);

// A random image of the catalogue outside `excluded`: the clock-seeded
// source drawn again, then a direct draw among the others, so that it ends;
// nothing when every image is excluded.
std::optional<QString> pickOutside(const ImageCatalogue &images, const QStringList &excluded);
// `monitors` random images of a catalogue that is not empty, one per
// monitor: each outside `recent` and the ones picked before it, or, when
// the catalogue has too few, outside `recent` alone (then any).
QStringList picksForMonitors(const ImageCatalogue &images, int monitors, const QStringList &recent);
