// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/datadir.h"

#include "platform/platform.h"

#include <QDir>
#include <QTemporaryFile>

namespace {
const QString FolderName = QStringLiteral("ShuffleBackdrop");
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
        ChooseDataFolder(exeDir, writable, QString::fromStdString(platform::ConfigFolder()));
    if (!writable)
        QDir().mkpath(folder);
    return folder;
}
