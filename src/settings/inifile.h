// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QList>

// In-memory copy of an INI file, loaded whole when created and written back
// whole by updateFile(). Never kept across operations: create, use, drop.
//
// Text is Windows-1252 with CR LF line ends; a file that starts with the
// UTF-8 byte-order mark is read as UTF-8, and a model holding characters that
// Windows-1252 cannot represent is written as UTF-8 with the mark.
// Section and entry names compare case-insensitively (Windows-1252 upper
// case, accented letters included); the last match wins.
class IniFile
{
public:
    // Loads fileName; a missing file gives an empty model.
    // Throws AppError("Impossible d'ouvrir le fichier \"%1\". %2") when the
    // file exists but cannot be read.
    explicit IniFile(const QString &fileName);

    QString readString(const QString &section, const QString &name, const QString &defaultValue) const;
    void writeString(const QString &section, const QString &name, const QString &value);
    void eraseSection(const QString &section);
    QStringList readSections() const;
    QStringList readSectionValues(const QString &section) const;

    // Replaces the file crash-safely (new file, then rename over the old one).
    // Throws AppError("Impossible de créer le fichier \"%1\". %2") or
    // AppError("Erreur d'écriture dans le flux"); the old file stays intact.
    void updateFile() const;

    const QString &fileName() const { return m_fileName; }

    // The name a section written as `name` has once the file is read back:
    // blanks and control characters at either end are lost. Null when no
    // section can be read back from it at all (a line break or NUL inside).
    static QString nameAsReadBack(const QString &name);
    // Whether two names find the same section (or entry) once read back.
    static bool sameName(const QString &a, const QString &b);

    // The model as the file would hold it, and the model built from bytes.
    QByteArray toBytes() const;
    void loadBytes(const QByteArray &bytes);

private:
    struct Section {
        QString name;
        QStringList lines; // entries as "name=value", other lines as read
    };

    int findSection(const QString &name) const;
    static int findEntry(const Section &section, const QString &name);

    QString m_fileName;
    QList<Section> m_sections;
};

// Whether the file at `path` holds exactly `bytes` now. A replacement
// written in full but identical to it need not be flushed or renamed over
// it: the disk's flush is most of a save's time and changes nothing then.
bool fileHolds(const QString &path, const QByteArray &bytes);
