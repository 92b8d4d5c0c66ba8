// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reading an image file for the main window's preview.

#include <QImage>
#include <QSize>
#include <QString>

// Loads a picture for the preview, its kind chosen by the extension; a
// large one comes reduced (see PreviewReadEdge), its own size in
// *originalSize. Throws AppError with a French sentence when it cannot be loaded.
QImage loadPicture(const QString &path, QSize *originalSize = nullptr);
// Pictures above this many pixels are read reduced to fit a square of
// PreviewReadEdge pixels: Qt refuses to read more than its allocation limit
// (128 MB, some 33 million pixels) and the preview is far smaller anyway.
inline constexpr qint64 PreviewFullReadPixels = 16 * 1000 * 1000;
inline constexpr int PreviewReadEdge = 2048;
