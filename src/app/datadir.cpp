// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/datadir.h"

#include <QDir>
#include <QTemporaryFile>

namespace {
const QString FolderName = QStringLiteral("ShuffleBackdrop");
}

QString ConfigHome(const QString &xdgConfigHome, const QString &homePath)
{
    // Relative values are invalid for XDG and must be ignored.
    if (!xdgConfigHome.isEmpty() && QDir::isAbsolutePath(xdgConfigHome))
        return QDir::cleanPath(xdgConfigHome);
    return QDir::cleanPath(homePath + QStringLiteral("/.config"));
}

QString ChooseDataFolder(const QString &exeDir, bool exeDirWritable, const QString &configHome)
{
    if (exeDirWritable)
        return exeDir;
    return QDir::cleanPath(configHome + QLatin1Char('/') + FolderName);
}

bool IsWritableFolder(const QString &dir)
{
    if (dir.isEmpty() || !QDir(dir).exists())
        return false;
    QTemporaryFile probe(QDir(dir).filePath(QStringLiteral(".ShuffleBackdrop-probe-XXXXXX")));
    return probe.open(); // removed again when probe goes out of scope
}

QString DataFolder(const QString &exeDir)
{
    const bool writable = IsWritableFolder(exeDir);
    const QString folder =
        ChooseDataFolder(exeDir, writable, ConfigHome(qEnvironmentVariable("XDG_CONFIG_HOME"), QDir::homePath()));
    if (!writable)
        QDir().mkpath(folder);
    return folder;
}
