// SPDX-License-Identifier: GPL-3.0-or-later
#include "harness.h"

#include "settings/apperror.h"
#include "settings/inifile.h"

#include <QFile>

namespace {

// Nothing here creates this file, so a model built on the name gets its content from loadBytes
// alone.
const QString kNoFile = QStringLiteral("fichier-absent.ini");
const QString kDiskFile = QStringLiteral("aller-retour.ini");
// Passed as the default to readString, it tells a name that is not found from one whose value is
// empty.
const QString kMissing = QStringLiteral("\uFFFF<absent>");

IniFile fromBytes(const QByteArray &bytes)
{
    IniFile ini(kNoFile);
    ini.loadBytes(bytes);
    return ini;
}

QString shown(const QString &s)
{
    // Fuzzed names can be long and hold line breaks; cutting and escaping them keeps a report on
    // one line.
    QString out = s.left(60);
    out.replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n"));
    return u'"' + out + u'"';
}

// Everything a reader can see of a model: sections in order, and what each
// name finds.
QString compareModels(const IniFile &a, const IniFile &b, const char *what)
{
    // Compared as lists, so order and repeated names count as well.
    const QStringList sections = a.readSections();
    if (sections != b.readSections())
        return QStringLiteral("%1: section list differs").arg(QLatin1String(what));
    for (const QString &s : sections) {
        const QStringList lines = a.readSectionValues(s);
        if (lines != b.readSectionValues(s))
            return QStringLiteral("%1: lines of section %2 differ").arg(QLatin1String(what), shown(s));
        for (const QString &line : lines) {
            // Cut at the first equals sign: "a=b=c" is looked up as "a". A line without one has no
            // name to look up and was already compared as text.
            const qsizetype eq = line.indexOf(u'=');
            if (eq < 0)
                continue;
            const QString name = line.left(eq);
            // Lines being equal does not show that lookup by name agrees, so each name is also
            // asked of both models.
            if (a.readString(s, name, kMissing) != b.readString(s, name, kMissing))
                return QStringLiteral("%1: value of %2 in %3 differs").arg(QLatin1String(what), shown(name), shown(s));
        }
    }
    return QString();
}

// The writer's shape: nothing for no sections, otherwise CR LF lines and one
// empty line after each section.
QString checkShape(const IniFile &ini, const QByteArray &bytes)
{
    // Both sides are booleans, so this fails when exactly one of the two is empty.
    if (ini.readSections().isEmpty() != bytes.isEmpty())
        return QStringLiteral("an empty model must give an empty file and only then");
    if (bytes.isEmpty())
        return QString();
    QByteArray body = bytes;
    // The byte order mark is optional; its three bytes go first so that the tests below see the
    // bracket of the first section.
    if (body.startsWith("\xEF\xBB\xBF"))
        body.remove(0, 3);
    if (!body.startsWith('[') || !body.endsWith("\r\n\r\n"))
        return QStringLiteral("written file does not start with a section or end with an empty line");
    if (body.contains('\0'))
        return QStringLiteral("written file holds a NUL byte");
    for (qsizetype i = 0; i < body.size(); ++i) {
        const bool cr = body[i] == '\r';
        const bool lf = body[i] == '\n';
        // Each CR needs an LF after it and each LF a CR before it. In "a\n" the LF at index 1
        // follows "a" and is reported. The bounds are tested first, so neither neighbour is read
        // outside the array.
        if ((cr && (i + 1 == body.size() || body[i + 1] != '\n')) || (lf && (i == 0 || body[i - 1] != '\r')))
            return QStringLiteral("written file has a line end other than CR LF at byte %1").arg(i);
    }
    return QString();
}

// Names as the reader gives them back: what a caller can store and find again.
bool storableName(const QString &name)
{
    if (name.isEmpty() || name.contains(u'=') || name.startsWith(u';') || name.startsWith(u'['))
        return false;
    // Spaces and control characters are refused at either end but allowed inside: "a b" passes, "a
    // " does not. The empty name was turned away above, which front and back rely on.
    return name.front().unicode() > 32 && name.back().unicode() > 32;
}

} // namespace

// The input is first brought to the written form, which then serves as the reference for the
// second load and for the file on disk. The later steps each build a fresh model from the same
// input, so a change made in one cannot affect the next.
QString CheckSettingsInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));

    IniFile first = fromBytes(input);
    const QByteArray written = first.toBytes();
    if (QString e = checkShape(first, written); !e.isEmpty())
        return e;
    const IniFile second = fromBytes(written);
    if (QString e = compareModels(first, second, "after one write"); !e.isEmpty())
        return e;
    // The raw input may differ from what is written, but a written file must be a fixed point:
    // loading and writing it again gives the same bytes.
    if (second.toBytes() != written)
        return QStringLiteral("writing the model read from a written file changes its bytes");

    // The same through the file on disk, as the program does it.
    {
        IniFile onDisk(kDiskFile);
        // The file stays in the scratch folder between inputs, so the constructor may have read
        // the previous one; any leftover in the model would show in the byte comparison below.
        onDisk.loadBytes(input);
        onDisk.updateFile();
        QFile f(kDiskFile);
        if (!f.open(QIODevice::ReadOnly) || f.readAll() != written)
            return QStringLiteral("updateFile wrote other bytes than toBytes");
        // Here the constructor itself does the loading, from the file just written.
        const IniFile reread(kDiskFile);
        if (QString e = compareModels(first, reread, "after updateFile"); !e.isEmpty())
            return e;
    }

    // Changes land where a reader finds them, and survive a round trip.
    const QStringList sections = first.readSections();
    IniFile changed = fromBytes(input);
    QList<std::pair<QString, QString>> stored;
    // At most eight sections are changed, which bounds the work on inputs with many of them.
    for (qsizetype i = 0; i < sections.size() && i < 8; ++i) {
        const QString &s = sections.at(i);
        const QStringList lines = first.readSectionValues(s);
        QString name = QStringLiteral("Cl\u00e9Fuzz");
        // Also an existing name of the section, which must be replaced in place.
        if (!lines.isEmpty() && lines.constFirst().contains(u'=')) {
            // Only the first line is considered; if its name could not be found again once stored,
            // the fixed accented name is used instead.
            const QString existing = lines.constFirst().left(lines.constFirst().indexOf(u'='));
            if (storableName(existing))
                name = existing;
        }
        // The value holds an equals sign and non-ASCII characters on purpose: a reader must split
        // at the first sign only and bring the characters back. The index makes it differ per
        // section.
        const QString value = QStringLiteral("valeur %1 = \u00e9\u20ac").arg(i);
        changed.writeString(s, name, value);
        if (changed.readString(s, name, kMissing) != value)
            return QStringLiteral("value written in section %1 under %2 is not read back").arg(shown(s), shown(name));
        stored.append({s, name});
    }
    // Each write named a section that exists, so none may be added, dropped or moved.
    if (changed.readSections() != sections)
        return QStringLiteral("writing into existing sections changed the section list");
    const IniFile changedAgain = fromBytes(changed.toBytes());
    if (QString e = compareModels(changed, changedAgain, "after changes"); !e.isEmpty())
        return e;
    for (const auto &[s, name] : stored) {
        // Compared with what the changed model holds now, not with the value first written: when a
        // section name occurs twice, a later write may have replaced an earlier one.
        if (changedAgain.readString(s, name, kMissing) != changed.readString(s, name, kMissing))
            return QStringLiteral("value under %1 lost by the round trip").arg(shown(name));
    }

    // Erasing removes exactly one section, the last of that name.
    if (!sections.isEmpty()) {
        IniFile erased = fromBytes(input);
        // With sections A, B, A the name erased is A and the list must become A, B, so the earlier
        // A stays.
        erased.eraseSection(sections.constLast());
        QStringList expected = sections;
        expected.removeLast();
        if (erased.readSections() != expected)
            return QStringLiteral("eraseSection of the last section removed something else");
    }

    // Text that would break the file is refused, and the model is unchanged.
    try {
        IniFile refused = fromBytes(input);
        // Stored as it stands, this value would be read back as a second General section with an
        // entry of its own.
        refused.writeString(QStringLiteral("General"), QStringLiteral("nom"),
                            QStringLiteral("a\r\n[General]\r\nnom=b"));
        return QStringLiteral("a value with a line break was accepted");
    } catch (const AppError &) {
    }
    return QString();
}
