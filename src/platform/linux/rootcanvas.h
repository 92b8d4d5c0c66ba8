// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The root-window picture laid out on a screen-sized canvas, read straight
// from uncompressed BMP files (the converted wallpaper is one): a general
// image reader spends most of the setter's time on them.

#include "platform/linux/linuxplatform.h"

#include <QImage>
#include <QString>

#include <optional>

namespace platform::detail {

// `path` laid out on a width×height Format_RGB32 canvas: stretched (area
// average when shrinking, bilinear when enlarging), tiled from the top
// left, or centred on RootBackgroundRgb. nullopt when the file is not an
// uncompressed 8-, 24- or 32-bit BMP this reader takes, whole and with
// plain headers: the caller then uses a general reader.
std::optional<QImage> BmpCanvas(const QString &path, int width, int height, Fill fill);

// The same layout for a picture from a general reader (stretched with
// Qt's smooth scaling).
QImage ComposeCanvas(const QImage &picture, int width, int height, Fill fill);

} // namespace platform::detail
