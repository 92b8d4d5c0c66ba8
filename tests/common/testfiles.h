// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Files a test lays down before it runs the code, and reads back after.

#include <QByteArray>
#include <QFile>
#include <QString>

// False unless every byte went in (for QVERIFY).
inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Empty when the file cannot be read.
inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
