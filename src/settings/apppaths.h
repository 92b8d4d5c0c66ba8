// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

inline const QString SettingsFileName = QStringLiteral("ShuffleBackdrop.ini");
inline const QString BitmapFileName = QStringLiteral("ShuffleBackdrop.bmp");

// Where the program's own files are. Worked out once at start-up and handed
// to whoever reads or writes them, so that none depends on the current
// directory.
struct AppPaths {
    QString dataFolder;   // absolute
    QString settingsFile; // SettingsFileName in dataFolder
    // BitmapFileName in dataFolder, in the system's separators: the desktop
    // setting stores it as it is.
    QString bitmapFile;

    static AppPaths inFolder(const QString &dataFolder);
};
