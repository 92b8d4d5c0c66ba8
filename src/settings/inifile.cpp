// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/inifile.h"

#include "settings/apperror.h"
#include "settings/cp1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF");

// Blanks, tabs and every other control character go, as in the INI reader
// the stored format comes from.
QString trimControls(const QString &s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && s[begin].unicode() <= 32)
        ++begin;
    while (end > begin && s[end - 1].unicode() <= 32)
        --end;
    return s.mid(begin, end - begin);
}

QString nativePath(const QString &fileName)
{
    return QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath());
}

QString openError(const QString &fileName, const QString &reason)
{
    return QStringLiteral("Impossible d'ouvrir le fichier \"%1\". %2").arg(nativePath(fileName), reason);
}

QString createError(const QString &fileName, const QString &reason)
{
    return QStringLiteral("Impossible de cr\u00e9er le fichier \"%1\". %2").arg(nativePath(fileName), reason);
}

QString writeError()
{
    return QStringLiteral("Erreur d'\u00e9criture dans le flux");
}

// The entry name of a line, or a null string for a line that is no entry.
QString entryName(const QString &line)
{
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? QString() : line.left(eq);
}

} // namespace

QString IniFile::nameAsReadBack(const QString &name)
{
    if (name.contains(u'\r') || name.contains(u'\n') || name.contains(QChar(0)))
        return QString();
    QString trimmed = trimControls(name);
    if (trimmed.isNull())
        trimmed = QStringLiteral("");
    return trimmed;
}

bool IniFile::sameName(const QString &a, const QString &b)
{
    return cp1252::toUpperForLookup(trimControls(a)) == cp1252::toUpperForLookup(trimControls(b));
}

IniFile::IniFile(const QString &fileName)
    : m_fileName(fileName)
{
    if (!QFileInfo::exists(fileName))
        return;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(openError(fileName, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw AppError(openError(fileName, file.errorString()));
    loadBytes(bytes);
}

void IniFile::loadBytes(const QByteArray &raw)
{
    m_sections.clear();

    QByteArray bytes = raw;
    const bool utf8 = bytes.startsWith(kUtf8Bom);
    if (utf8)
        bytes.remove(0, kUtf8Bom.size());
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    const QString text = utf8 ? QString::fromUtf8(bytes) : cp1252::decode(bytes);

    Section *current = nullptr;
    qsizetype pos = 0;
    const qsizetype n = text.size();
    while (pos < n) {
        qsizetype end = pos;
        while (end < n && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        const QString line = trimControls(text.mid(pos, end - pos));
        // CR, LF or CR LF end a line; LF CR is two line ends.
        pos = end;
        if (pos < n && text[pos] == u'\r')
            ++pos;
        if (pos < n && text[pos] == u'\n')
            ++pos;

        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.size() >= 2 && line.startsWith(u'[') && line.endsWith(u']')) {
            m_sections.append(Section{trimControls(line.mid(1, line.size() - 2)), {}});
            current = &m_sections.last();
            continue;
        }
        if (!current)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq >= 0)
            current->lines.append(trimControls(line.left(eq)) + u'=' + trimControls(line.mid(eq + 1)));
        else
            current->lines.append(line);
    }
}

int IniFile::findSection(const QString &name) const
{
    const QString key = cp1252::toUpperForLookup(name);
    for (int i = int(m_sections.size()) - 1; i >= 0; --i) {
        if (cp1252::toUpperForLookup(m_sections[i].name) == key)
            return i;
    }
    return -1;
}

int IniFile::findEntry(const Section &section, const QString &name)
{
    const QString key = cp1252::toUpperForLookup(name);
    for (int i = int(section.lines.size()) - 1; i >= 0; --i) {
        const QString entry = entryName(section.lines[i]);
        if (!entry.isNull() && cp1252::toUpperForLookup(entry) == key)
            return i;
    }
    return -1;
}

QString IniFile::readString(const QString &section, const QString &name, const QString &defaultValue) const
{
    const int s = findSection(section);
    if (s < 0)
        return defaultValue;
    const Section &sec = m_sections[s];
    const int e = findEntry(sec, name);
    if (e < 0)
        return defaultValue;
    const QString &line = sec.lines[e];
    return line.mid(line.indexOf(u'=') + 1);
}

void IniFile::writeString(const QString &section, const QString &name, const QString &value)
{
    // A line break would be read back as new lines, even a new [General]
    // that hides the real one, and a NUL would end the text there. Linux file
    // names may hold both, so such a text is refused rather than stored.
    for (const QString *text : {&section, &name, &value}) {
        if (text->contains(u'\r') || text->contains(u'\n') || text->contains(QChar(0))) {
            QString shown = *text;
            shown.replace(u'\r', u' ').replace(u'\n', u' ').replace(QChar(0), u' ');
            throw AppError(QStringLiteral("Impossible d'enregistrer le texte \"%1\" : il contient "
                                          "un saut de ligne ou un caract\u00e8re nul.")
                               .arg(shown));
        }
    }
    int s = findSection(section);
    if (s < 0) {
        m_sections.append(Section{section, {}});
        s = int(m_sections.size()) - 1;
    }
    Section &sec = m_sections[s];
    const QString line = name + u'=' + value;
    const int e = findEntry(sec, name);
    if (e >= 0)
        sec.lines[e] = line;
    else
        sec.lines.append(line);
}

void IniFile::eraseSection(const QString &section)
{
    const int s = findSection(section);
    if (s >= 0)
        m_sections.removeAt(s);
}

QStringList IniFile::readSections() const
{
    QStringList names;
    names.reserve(m_sections.size());
    for (const Section &sec : m_sections)
        names.append(sec.name);
    return names;
}

QStringList IniFile::readSectionValues(const QString &section) const
{
    const int s = findSection(section);
    return s < 0 ? QStringList() : m_sections[s].lines;
}

QByteArray IniFile::toBytes() const
{
    QString text;
    for (const Section &sec : m_sections) {
        text += u'[' + sec.name + QStringLiteral("]\r\n");
        for (const QString &line : sec.lines)
            text += line + QStringLiteral("\r\n");
        text += QStringLiteral("\r\n");
    }
    QByteArray bytes;
    if (cp1252::encode(text, &bytes))
        return bytes;
    // Something the code page cannot hold (a Greek or Japanese folder name):
    // the whole file goes UTF-8 rather than losing it as "?".
    return kUtf8Bom + text.toUtf8();
}

void IniFile::updateFile() const
{
    const QByteArray bytes = toBytes();

    // A new file beside the old one, renamed over it only once complete, so
    // a failure at any point leaves the previous settings in place.
    QSaveFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        QString reason = file.errorString();
        // For a read-only file QSaveFile gives its own sentence; opening the
        // file for appending (which changes nothing) yields the system's text.
        QFile probe(m_fileName);
        if (QFileInfo::exists(m_fileName) && !probe.open(QIODevice::WriteOnly | QIODevice::Append))
            reason = probe.errorString();
        throw AppError(createError(m_fileName, reason));
    }
    // QSaveFile buffers, and commit() renames even when the last flush
    // failed (a full disk): the flush is checked here, or the settings
    // would be replaced by a truncated or empty file.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        file.cancelWriting();
        throw AppError(writeError());
    }
    // Written in full, so a refusal was reported as for any write; bytes
    // already there are not flushed and renamed over themselves.
    if (fileHolds(m_fileName, bytes)) {
        file.cancelWriting();
        return;
    }
    if (!file.commit()) {
        if (file.error() == QFileDevice::RenameError)
            throw AppError(createError(m_fileName, file.errorString()));
        throw AppError(writeError());
    }
}

bool fileHolds(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.size() == bytes.size() && file.readAll() == bytes;
}
