// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program's own pictures, drawn at run time so that nothing but code is
// needed to build them.

#include <QIcon>
#include <QImage>

// The preview's start picture, shown until the first image is previewed.
QImage startPicture(const QSize &size);
// The picture buttons of the main window, 32 x 32.
QImage helpPicture();      // resolutionHint: screen resolution hint
QImage removePicture();    // removeWallpaperButton: remove the wallpaper
QImage defaultPicture();   // defaultWallpaperButton: apply the default wallpaper
QImage slideshowPicture(); // slideshowButton: slideshow
// The application's icon (all sizes) and the tray icon (32 x 32).
QIcon applicationIcon();
QIcon trayIconPicture();
