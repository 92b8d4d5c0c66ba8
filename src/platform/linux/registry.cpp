// SPDX-License-Identifier: GPL-3.0-or-later
// The current user's registry on Linux: an INI file for the keys, and the
// XDG autostart folder for the Run key.

#include "platform/platform.h"
#include "platform/linux/linuxplatform.h"

#include "settings/apperror.h"
#include "settings/inifile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <unistd.h>

namespace platform {
namespace detail {

// Stores per-user registry strings on Linux in two places, chosen by isRunKey in each of the three
// reg functions: Run values become one .desktop file per name in the autostart folder, and other
// keys become sections of one INI file. Writing a Run value splits the Windows command line into
// arguments, quotes them for Exec and escapes the result; reading undoes those layers in reverse
// and builds a command line again. Names and values are checked before they reach a path or the
// INI model, since neither format can hold every string. Writes report failure by throwing, while
// reads give nullopt and deletes give false.
QString hivePath()
{
    return configHome() + QStringLiteral("/ShuffleBackdrop/HKEY_CURRENT_USER.ini");
}

// The name goes into the path as it stands, so the reg functions call isValidRunName before coming
// here.
QString autostartPath(const QString &name)
{
    return configHome() + QStringLiteral("/autostart/") + name + QStringLiteral(".desktop");
}

// ---- Desktop Entry quoting ------------------------------------------------

static bool needsQuotes(const QString &arg)
{
    // These characters force double quotes around the whole argument. An empty argument needs them
    // too, or it would vanish between two blanks.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    if (arg.isEmpty())
        return true;
    for (QChar c : arg)
        if (reserved.contains(c) || c.unicode() < 0x20)
            return true;
    return false;
}

// Builds the Exec text before string escaping, which escapeDesktopString adds afterwards. For
// example, the single argument /opt/My App/50% becomes "/opt/My App/50%%".
QString execFromArguments(const QStringList &args)
{
    QStringList out;
    for (const QString &arg : args) {
        QString a;
        const bool quoted = needsQuotes(arg);
        for (QChar c : arg) {
            // A percent sign starts a field code whether or not the argument is quoted, so it is
            // doubled in both cases. The backslash escapes below apply inside quotes only.
            if (c == u'%')
                a += QStringLiteral("%%");
            else if (quoted && (c == u'"' || c == u'`' || c == u'$' || c == u'\\'))
                a += QString(u'\\') + c;
            else
                a += c;
        }
        out << (quoted ? QChar(u'"') + a + QChar(u'"') : a);
    }
    return out.join(u' ');
}

namespace {
// Ends the word being read; a word counts once begun, even when nothing
// ended up in it ("").
void endWord(QStringList &words, QString &word, bool &begun)
{
    if (begun)
        words << word;
    word.clear();
    begun = false;
}
} // namespace

// Expects text already passed through unescapeDesktopString. One pass with two flags: quoted tells
// whether blanks are literal, and begun whether a word exists even if it is still empty.
QStringList argumentsFromExec(const QString &exec)
{
    QStringList args;
    QString word;
    bool begun = false, quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted) {
            // Inside quotes a backslash yields the next character, whatever it is. Outside quotes
            // it has no special meaning and is kept.
            if (c == u'\\' && i + 1 < exec.size()) {
                word += exec.at(++i);
            } else if (c == u'"') {
                // A closing quote does not end the word, a blank does: "a b"c gives the one word a
                // bc.
                quoted = false;
            } else if (c == u'%' && i + 1 < exec.size() && exec.at(i + 1) == u'%') {
                word += c;
                ++i;
            } else {
                word += c;
            }
        } else if (c == u' ' || c == u'\t') {
            endWord(args, word, begun);
        } else if (c == u'"') {
            quoted = begun = true;
        } else if (c == u'%' && i + 1 < exec.size()) {
            // "%%" is a literal percent sign; other field codes expand to
            // nothing for a program started without files.
            if (exec.at(i + 1) == u'%')
                word += c;
            begun = true;
            ++i;
        } else {
            word += c;
            begun = true;
        }
    }
    endWord(args, word, begun);
    return args;
}

// Windows command line: blank-separated, double quotes group. A Linux path
// may itself hold quotes: when the line starts with a quote and its last
// quote ends a word, everything between the two is the program.
QStringList splitCommandLine(const QString &commandLine)
{
    QStringList args;
    QString rest = commandLine;
    // For "/opt/a"b" /min the last quote is at index 9 and a blank follows it, so the program is
    // the 8 characters /opt/a"b and the loop below splits what is left. The blank at the front of
    // that rest adds no word, because begun is still false.
    const qsizetype last = rest.lastIndexOf(u'"');
    if (rest.startsWith(u'"') && last > 0 && (last + 1 == rest.size() || rest.at(last + 1) == u' ')) {
        args << rest.mid(1, last - 1);
        rest = rest.mid(last + 1);
    }
    QString word;
    bool begun = false, quoted = false;
    for (QChar c : rest) {
        if (c == u'"') {
            // Quotes only toggle grouping and are dropped. Setting begun makes "" count as an
            // empty argument.
            quoted = !quoted;
            begun = true;
        } else if (!quoted && (c == u' ' || c == u'\t')) {
            endWord(args, word, begun);
        } else {
            word += c;
            begun = true;
        }
    }
    endWord(args, word, begun);
    return args;
}

// Arguments other than the first are quoted only when empty or holding a blank or tab: /opt/app,
// -x and a b give "/opt/app" -x "a b".
QString joinCommandLine(const QStringList &args)
{
    QStringList out;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        // The program is always quoted, as the Run value has it.
        if (i == 0 || a.isEmpty() || a.contains(u' ') || a.contains(u'\t'))
            out << QChar(u'"') + a + QChar(u'"');
        else
            out << a;
    }
    return out.join(u' ');
}

// String-type value escapes of the Desktop Entry format.
static QString escapeDesktopString(const QString &s)
{
    QString out;
    for (QChar c : s) {
        switch (c.unicode()) {
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        default:
            out += c;
        }
    }
    // Readers trim blanks after the equals sign. Escaping the first one is enough, since the value
    // then starts with a backslash and the blanks behind it are no longer leading.
    if (out.startsWith(u' '))
        out.replace(0, 1, QStringLiteral("\\s"));
    return out;
}

// Consumes escapes in pairs from left to right, so two backslashes followed by n give a backslash
// and an n, not a newline. Chained replacements would get this wrong.
static QString unescapeDesktopString(const QString &s)
{
    QString out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        // A lone backslash at the very end has nothing to escape and is kept.
        if (c != u'\\' || i + 1 == s.size()) {
            out += c;
            continue;
        }
        const QChar n = s.at(++i);
        switch (n.unicode()) {
        case 's':
            out += u' ';
            break;
        case 'n':
            out += u'\n';
            break;
        case 't':
            out += u'\t';
            break;
        case 'r':
            out += u'\r';
            break;
        case '\\':
            out += u'\\';
            break;
        // An unknown escape keeps both characters, so no text is lost.
        default:
            out += c;
            out += n;
        }
    }
    return out;
}

} // namespace detail

using namespace detail;

static QString q(const std::string &s)
{
    return QString::fromStdString(s);
}

static Error keyError(const std::string &keyPath)
{
    return Error(QStringLiteral("Echec à la création de la clé %1").arg(q(keyPath)).toStdString());
}

static Error valueError(const std::string &name)
{
    return Error(QStringLiteral("Echec à la définition des données pour '%1'").arg(q(name)).toStdString());
}

// Registry key paths ignore case, so any spelling of the Run key must lead to the autostart folder
// and not to the INI file.
static bool isRunKey(const std::string &keyPath)
{
    return q(keyPath).compare(QLatin1String(RunKey), Qt::CaseInsensitive) == 0;
}

// A Run value name becomes a file name: nothing that leaves the folder.
static bool isValidRunName(const QString &name)
{
    // A NUL is refused because a C path would end there, cutting off the rest of the name and the
    // suffix.
    return !name.isEmpty() && !name.contains(u'/') && name != u"." && name != u".." && !name.contains(QChar(0));
}

// Fsynced new file renamed over the old one, so a crash leaves either.
static bool writeFileAtomic(const QString &path, const QByteArray &bytes)
{
    // QSaveFile writes to a temporary file; the target stays as it was until commit() renames it.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // The flush must come before the fsync below: fsync covers what the kernel has, not what still
    // sits in Qt's buffer.
    if (f.write(bytes) != bytes.size() || !f.flush()) {
        f.cancelWriting();
        return false;
    }
    // When fileHolds says yes, the temporary file is dropped and the call still counts as a
    // success, without replacing the target.
    if (fileHolds(path, bytes)) {
        f.cancelWriting();
        return true;
    }
    if (::fsync(f.handle()) != 0) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

// Gives nullopt when the file cannot be opened or its [Desktop Entry] group has no Exec line; an
// empty Exec gives an empty string instead. If there are several Exec lines, the last one wins.
static std::optional<QString> readDesktopExec(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    bool inEntry = false;
    std::optional<QString> exec;
    for (QString line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QString t = line.trimmed();
        if (t.startsWith(u'[')) {
            // Any other group header switches matching off, so an Exec belonging to a desktop
            // action is not taken for the main one.
            inEntry = t == u"[Desktop Entry]";
            continue;
        }
        if (!inEntry)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0 || line.left(eq).trimmed() != u"Exec")
            continue;
        // Trimming has to come before unescaping, or a leading blank kept as \s would be lost.
        exec = unescapeDesktopString(line.mid(eq + 1).trimmed());
    }
    return exec;
}

// ---- Hive -----------------------------------------------------------------

// The INI dialect ends a line at CR, LF or NUL and trims blanks around
// values: refuse what it could not give back as written.
static bool storableInHive(const QString &s)
{
    for (QChar c : s)
        if (c == u'\r' || c == u'\n' || c.unicode() == 0)
            return false;
    // Only the two ends matter: a b passes, while a string with a blank or control character at
    // either end does not. Empty passes here, so callers that need a name test for that
    // themselves.
    return s.isEmpty() || (s.front().unicode() > 32 && s.back().unicode() > 32);
}

// Passed as the default to readString, so that a missing entry can be told from one stored empty.
// U+FFFF is a Unicode noncharacter, not expected in real text.
static const QString &missingMarker()
{
    static const QString m(QChar(0xFFFF));
    return m;
}

// For the Run key createKey is not consulted: the autostart folder is made when needed. Elsewhere
// it decides whether a missing section may be created.
void regWriteString(const std::string &keyPath, const std::string &name, const std::string &value, bool createKey)
{
    const QString qName = q(name), qValue = q(value);

    if (isRunKey(keyPath)) {
        if (!isValidRunName(qName))
            throw valueError(name);
        const QString file = autostartPath(qName);
        if (!QDir().mkpath(QFileInfo(file).path()))
            throw valueError(name);
        // Two layers of escaping meet in Exec: the argument a$b is first quoted as "a\$b", then
        // its backslash is doubled, so the file holds "a\\$b". Reading must unescape the string
        // before it splits the arguments.
        QByteArray text = "[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name="
            + escapeDesktopString(qName).toUtf8()
            + "\n"
              "Exec="
            + escapeDesktopString(execFromArguments(splitCommandLine(qValue))).toUtf8() + "\n";
        if (!writeFileAtomic(file, text))
            throw valueError(name);
        return;
    }

    const QString section = q(keyPath);
    // A closing bracket would end the section header early.
    if (section.isEmpty() || !storableInHive(section) || section.contains(u']'))
        throw keyError(keyPath);
    // An equals sign would move the split between name and value, and a leading [ or ; would make
    // the line read as a header or a comment.
    if (qName.isEmpty() || !storableInHive(qName) || qName.contains(u'=') || qName.startsWith(u'[')
        || qName.startsWith(u';') || !storableInHive(qValue))
        throw valueError(name);

    const QString hive = hivePath();
    try {
        IniFile ini(hive);
        if (!ini.readSections().contains(section, Qt::CaseInsensitive)) {
            // Without createKey the key must already be there, as on Windows
            // where opening fails quietly and the write then does.
            if (!createKey)
                throw valueError(name);
            // Needed only for a new section: one that was read from the file proves that its
            // folder exists.
            if (!QDir().mkpath(QFileInfo(hive).path()))
                throw keyError(keyPath);
        }
        ini.writeString(section, qName, qValue);
        try {
            ini.updateFile();
        } catch (const AppError &) {
            throw valueError(name);
        }
    } catch (const AppError &) {
        throw keyError(keyPath);
    }
}

std::optional<std::string> regReadString(const std::string &keyPath, const std::string &name)
{
    if (isRunKey(keyPath)) {
        if (!isValidRunName(q(name)))
            return std::nullopt;
        const auto exec = readDesktopExec(autostartPath(q(name)));
        if (!exec)
            return std::nullopt;
        // The result is rebuilt from the arguments, so it can differ from the text written:
        // /opt/app  -x comes back as "/opt/app" -x.
        return joinCommandLine(argumentsFromExec(*exec)).toStdString();
    }
    try {
        const IniFile ini(hivePath());
        const QString v = ini.readString(q(keyPath), q(name), missingMarker());
        if (v == missingMarker())
            return std::nullopt;
        return v.toStdString();
    } catch (const AppError &) {
        return std::nullopt;
    }
}

bool regDeleteValue(const std::string &keyPath, const std::string &name)
{
    const QString qName = q(name);
    if (isRunKey(keyPath)) {
        if (!isValidRunName(qName))
            return false;
        return QFile::remove(autostartPath(qName));
    }
    try {
        IniFile ini(hivePath());
        const QString section = q(keyPath);
        // Tested before anything is changed, so deleting a missing value returns false and leaves
        // the file alone.
        if (ini.readString(section, qName, missingMarker()) == missingMarker())
            return false;
        // The model has no single-entry removal: rewrite the section without
        // it (a section left with no entries goes away with it).
        QString sectionName = section;
        // Finds the section's stored spelling, so that writing it back does not rename it to the
        // caller's upper or lower case.
        for (const QString &s : ini.readSections())
            if (s.compare(section, Qt::CaseInsensitive) == 0)
                sectionName = s;
        // The entries must be copied out before eraseSection drops them.
        const QStringList lines = ini.readSectionValues(section);
        ini.eraseSection(section);
        for (const QString &line : lines) {
            // Splits at the first equals sign, so a value may contain more of them: a=b=c is the
            // name a with the value b=c.
            const qsizetype eq = line.indexOf(u'=');
            if (eq < 0 || line.left(eq).compare(qName, Qt::CaseInsensitive) == 0)
                continue;
            ini.writeString(sectionName, line.left(eq), line.mid(eq + 1));
        }
        ini.updateFile();
        return true;
    } catch (const AppError &) {
        return false;
    }
}

} // namespace platform
