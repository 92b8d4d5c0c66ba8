// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/datadir.h"

#include "platform/platform.h"

#include <QDir>
#include <QTemporaryFile>

namespace {
const QString FolderName = QStringLiteral("ShuffleBackdrop");
}

QString chooseDataFolder(const QString &exeDir, bool exeDirWritable, const QString &configHome)
{
    if (exeDirWritable)
        return exeDir;
    return QDir::cleanPath(configHome + QLatin1Char('/') + FolderName);
}

bool isWritableFolder(const QString &dir)
{
    // QDir takes an empty path for the current folder, which would then be probed instead.
    if (dir.isEmpty() || !QDir(dir).exists())
        return false;
    // QTemporaryFile replaces the X's with a unique ending, so existing files are not touched.
    QTemporaryFile probe(QDir(dir).filePath(QStringLiteral(".ShuffleBackdrop-probe-XXXXXX")));
    return probe.open(); // removed again when probe goes out of scope
}

QString dataFolder(const QString &exeDir)
{
    const bool writable = isWritableFolder(exeDir);
    const QString folder = chooseDataFolder(exeDir, writable, QString::fromStdString(platform::configFolder()));
    // Only the fallback folder may need creating; exeDir was just found to exist when it is the
    // one chosen.
    if (!writable)
        QDir().mkpath(folder);
    return folder;
}
