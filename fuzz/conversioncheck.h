// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the picture checks share: one conversion in the scratch folder and
// the properties a failed conversion must keep.

#include <QByteArray>
#include <QString>

struct ScratchConversion {
    bool converted = false; // ShuffleBackdrop.bmp holds the new bitmap
    QString fault;          // a property that does not hold; empty otherwise
};

// Writes `bytes` as `name` and a stand-in as ShuffleBackdrop.bmp, then
// converts the one into the other. A failure must be an AppError with a
// French sentence naming a file, the stand-in left as it was.
ScratchConversion ConvertInScratch(const QString &name, const QByteArray &bytes);

QByteArray ReadScratchFile(const QString &name); // empty when unreadable

// A field of a bitmap's headers.
inline quint32 LittleEndian32(const QByteArray &bytes, int at)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData()) + at;
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

inline quint16 LittleEndian16(const QByteArray &bytes, int at)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData()) + at;
    return quint16(p[0] | p[1] << 8);
}
