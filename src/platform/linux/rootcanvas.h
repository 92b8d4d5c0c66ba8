// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The root-window picture laid out on a screen-sized canvas, read straight
// from uncompressed BMP files (the converted wallpaper is one): a general
// image reader spends most of the setter's time on them.

#include "platform/linux/linuxplatform.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

#include <optional>

namespace platform::detail {

// Where a picture of size `picture` goes for a monitor (Stretch, Center,
// Cover, Fit): its scaled size, centred on the monitor. Cover overflows
// the monitor evenly on both sides; an odd overflow leaves the extra
// pixel on the right or bottom.
QRect placedRect(QSize picture, const QRect &monitor, Fill fill);

// `path` laid out on a Format_RGB32 canvas of size `root`: Stretch,
// Center, Cover and Fit on each monitor's rectangle in turn (a later
// monitor is drawn over an earlier one where they overlap), Tile over the
// whole canvas from its top left. What no monitor shows is
// RootBackgroundRgb. Scaling is an area average when shrinking, bilinear
// when enlarging. nullopt when the file is not an uncompressed 8-, 24- or
// 32-bit BMP this reader takes, whole and with plain headers: the caller
// then uses a general reader. A null image when memory runs out.
std::optional<QImage> bmpCanvas(const QString &path, QSize root, const QList<QRect> &monitors, Fill fill);
// The whole canvas as one monitor.
std::optional<QImage> bmpCanvas(const QString &path, int width, int height, Fill fill);

// The same layout for a picture from a general reader (scaled with Qt's
// smooth scaling).
QImage composeCanvas(const QImage &picture, QSize root, const QList<QRect> &monitors, Fill fill);
QImage composeCanvas(const QImage &picture, int width, int height, Fill fill);

} // namespace platform::detail
