// SPDX-License-Identifier: GPL-3.0-or-later
#include "harness.h"

#include "settings/apperror.h"
#include "settings/cp1252.h"
#include "settings/inifile.h"
#include "settings/settings.h"
#include "theme/theme.h"

#include <QFile>

#include <algorithm>

namespace {

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QString shown(const QString &s)
{
    QString out = s.left(60);
    out.replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n"));
    return u'"' + out + u'"';
}

// Names as the settings file compares them.
bool sameName(const QString &a, const QString &b)
{
    return cp1252::toUpperForLookup(a) == cp1252::toUpperForLookup(b);
}

QString trimmed(const QString &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s[b].unicode() <= 32)
        ++b;
    while (e > b && s[e - 1].unicode() <= 32)
        --e;
    return s.mid(b, e - b);
}

// What a theme keeps of one line of its section: the value of an entry or
// the whole other line, at most 255 UTF-16 units, never half a pair.
QString folderOf(const QString &line)
{
    const qsizetype eq = line.indexOf(u'=');
    QString folder = eq < 0 ? line : line.mid(eq + 1);
    if (folder.size() > 255) {
        folder.truncate(255);
        if (folder.back().isHighSurrogate())
            folder.chop(1);
    }
    return folder;
}

} // namespace

QString CheckThemeInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    if (!writeFile(SettingsFileName, input))
        return QStringLiteral("cannot prepare the scratch folder");

    const IniFile before(SettingsFileName);
    const QByteArray normalised = before.toBytes();
    const QStringList sections = before.readSections();

    QStringList names;
    for (const QString &s : sections) {
        if (names.size() < 6
            && std::none_of(names.begin(), names.end(), [&](const QString &n) { return sameName(n, s); }))
            names.append(s);
    }
    names << DefaultThemeName << QStringLiteral("Th\u00e8me absent");

    for (const QString &name : std::as_const(names)) {
        Theme theme(SettingsFileName);
        theme.name = name;
        theme.readFolders();
        QStringList expected;
        for (const QString &line : before.readSectionValues(name))
            expected.append(folderOf(line));
        if (theme.folders != expected)
            return QStringLiteral("folders of %1 are not its section's lines").arg(shown(name));
        // Reading writes the file back unchanged apart from the normal form.
        if (readFile(SettingsFileName) != normalised)
            return QStringLiteral("ReadDirectories of %1 changed the file").arg(shown(name));
    }

    // The theme list: sorted names without "General", the file still whole.
    const QStringList themes = readThemeNames(SettingsFileName);
    if (themes.contains(GeneralSection))
        return QStringLiteral("the theme list holds \"General\"");
    const IniFile afterList(SettingsFileName);
    QStringList sectionsAfter = afterList.readSections();
    if (sectionsAfter != sections) {
        // Only allowed change: the default theme appended to a lone section.
        if (sectionsAfter.size() != sections.size() + 1 || sectionsAfter.constLast() != DefaultThemeName)
            return QStringLiteral("building the theme list changed the sections");
        sectionsAfter.removeLast();
        if (sectionsAfter != sections)
            return QStringLiteral("building the theme list reordered the sections");
    }
    for (const QString &s : sections) {
        if (!sameName(s, DefaultThemeName) && afterList.readSectionValues(s) != before.readSectionValues(s))
            return QStringLiteral("building the theme list changed section %1").arg(shown(s));
    }

    // Saving a theme's folders and reading them again gives the same folders
    // (empty ones dropped) and leaves the other sections alone.
    for (const QString &name : std::as_const(names)) {
        if (sameName(name, GeneralSection))
            continue;
        // With two sections of that name the save lands in the earlier one
        // once the later is erased, as the stored format has it.
        const IniFile current(SettingsFileName);
        const QStringList all = current.readSections();
        if (std::count_if(all.begin(), all.end(), [&](const QString &s) { return sameName(s, name); }) > 1)
            continue;
        Theme theme(SettingsFileName);
        theme.name = name;
        theme.readFolders();
        const IniFile saved(SettingsFileName);
        try {
            theme.saveFolders(SettingsFileName, QStringLiteral("Rep"), theme.folders);
        } catch (const AppError &e) {
            return QStringLiteral("SaveDirectories of %1 failed: %2").arg(shown(name), e.message());
        }
        QStringList expected;
        for (const QString &f : std::as_const(theme.folders)) {
            if (!f.isEmpty())
                expected.append(trimmed(f));
        }
        Theme again(SettingsFileName);
        again.name = name;
        again.readFolders();
        if (again.folders != expected)
            return QStringLiteral("folders of %1 changed by saving them").arg(shown(name));
        const IniFile after(SettingsFileName);
        for (const QString &s : saved.readSections()) {
            if (!sameName(s, name) && after.readSectionValues(s) != saved.readSectionValues(s))
                return QStringLiteral("saving %1 changed section %2").arg(shown(name), shown(s));
        }
    }
    return QString();
}
