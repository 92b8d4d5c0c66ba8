// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/apppaths.h"

#include <QDir>

// Derives the settings and bitmap paths from dataFolder, without checking that the folder exists.
AppPaths AppPaths::inFolder(const QString &dataFolder)
{
    return {dataFolder, QDir(dataFolder).filePath(SettingsFileName),
            QDir::toNativeSeparators(dataFolder) + QDir::separator() + BitmapFileName};
}
