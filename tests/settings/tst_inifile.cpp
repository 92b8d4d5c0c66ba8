// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/apperror.h"
#include "settings/inifile.h"
#include "settings/settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Builds a model from bytes alone, so parsing and output can be tested with no settings file. The
// name is relative and init() has just made an empty folder current, so there is nothing to load
// before loadBytes() supplies the content.
IniFile fromBytes(const QByteArray &bytes)
{
    IniFile ini(QStringLiteral("unused-name.ini")); // missing: empty model
    ini.loadBytes(bytes);
    return ini;
}

// A failed open gives a marker text instead of empty bytes, because 0 bytes is a valid result in
// several tests and would hide the failure.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return f.readAll();
}

// When a check fails here, the macro records the failure and returns from this helper only; the
// calling test carries on.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

bool runningAsRoot()
{
#ifdef Q_OS_UNIX
    // File permissions are checked against the effective user, not the one who started the
    // process.
    return ::geteuid() == 0;
#else
    return false;
#endif
}

// These bytes at the start make the reader take a file as UTF-8; without them the same content is
// read as 1252.
const QByteArray kBom("\xEF\xBB\xBF");

// A canonical file as the program writes it: "Défaut" with E9.
const QByteArray kTypical = QByteArrayLiteral("[General]\r\nnom=D\xE9"
                                              "faut\r\nIntervalle=3600000\r\n"
                                              "TimerNumber=60\r\n\r\n[D\xE9"
                                              "faut]\r\nRep0=\r\n\r\n");

} // namespace

// Holds IniFile, readSetting() and writeSetting() to byte-exact results. A test either builds a
// model with fromBytes() and looks at its answers or its toBytes() output, or it puts a file in
// the temporary folder, goes through the settings functions and compares the bytes on disk. Qt
// Test calls init() and cleanup() around every data row, so no row sees a file left by another.
class TestIniFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // Reading and look-up
    void readString_data();
    void readString();
    void readSections_data();
    void readSections();
    void readSectionValues_data();
    void readSectionValues();

    // The bytes written back
    void normalisedOnWrite_data();
    void normalisedOnWrite();
    void canonicalRoundTrip_data();
    void canonicalRoundTrip();

    // Changing the model
    void writeString_data();
    void writeString();
    void eraseSection_data();
    void eraseSection();
    void erasedAndWrittenAgainMovesToTheEnd();
    void blankSectionNameReadsBackTrimmed();
    void nameAsReadBackIsWhatTheReaderSees_data();
    void nameAsReadBackIsWhatTheReaderSees();
    void lineBreaksAndNulRefused_data();
    void lineBreaksAndNulRefused();

    // The file itself
    void missingFileReadsEmptyAndFirstWriteCreatesIt();
    void typicalFirstRun();
    void updateReplacesWholeFileAndLeavesNoTemporary();
    void unchangedBytesStayInPlace_data();
    void unchangedBytesStayInPlace();
    void unreadableFileThrows();
    void createFailureThrowsAndKeepsOldFile_data();
    void createFailureThrowsAndKeepsOldFile();
    void writeStoppingPartWayKeepsOldFile();

private:
    // Created by init() and deleted by cleanup(); a pointer, so that each row gets a new folder.
    QTemporaryDir *m_dir = nullptr;
    QString m_oldCwd;
};

void TestIniFile::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    m_oldCwd = QDir::currentPath();
    // The tests pass SettingsFileName as a relative name, so the current folder decides which file
    // they touch.
    QVERIFY(QDir::setCurrent(m_dir->path()));
}

void TestIniFile::cleanup()
{
    // Leave the folder before it is deleted: Windows does not remove a directory that is some
    // process's current one.
    QDir::setCurrent(m_oldCwd);
    // Give back the rights taken away so that everything can be removed.
    const auto rw = QFile::ReadOwner | QFile::WriteOwner;
    // The folder comes first. Its write right is needed to delete what it holds, and its execute
    // right to reach the file changed on the next line.
    QFile::setPermissions(m_dir->path(), rw | QFile::ExeOwner);
    // Fails when the test left no settings file, which does not matter, so the result is ignored.
    QFile::setPermissions(m_dir->filePath(SettingsFileName), rw);
    delete m_dir;
    m_dir = nullptr;
}

void TestIniFile::readString_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    // Must stay the same text that readString() passes as default, since rows expect it wherever
    // the look-up finds nothing.
    const QString def = QStringLiteral("<default>");
    const QByteArray general = QByteArrayLiteral("[General]\r\nnom=Arbres\r\nNumImage1=\r\nPPDefaut=/a.jpg\r\n");

    // clang-format off
    QTest::newRow("present") << general << "General" << "nom" << "Arbres";
    // The default stands in for an absent key only; a key with nothing after its = gives an empty
    // string.
    QTest::newRow("empty value is not the default") << general << "General" << "NumImage1" << "";
    QTest::newRow("missing key") << general << "General" << "NumImage2" << def;
    QTest::newRow("missing section") << general << "Arbres" << "nom" << def;
    QTest::newRow("key case") << general << "General" << "PPdefaut" << "/a.jpg";
    QTest::newRow("section upper case") << general << "GENERAL" << "NOM" << "Arbres";
    QTest::newRow("section lower case") << general << "general" << "nom" << "Arbres";
    QTest::newRow("empty file") << QByteArray() << "General" << "nom" << def;
    // clang-format on

    const QByteArray defaut = QByteArrayLiteral("[D\xE9"
                                                "faut]\r\nRep0=/img\r\n");
    // clang-format off
    QTest::newRow("D\u00e9faut as stored") << defaut << QStringLiteral("D\u00e9faut") << "Rep0" << "/img";
    QTest::newRow("D\u00c9FAUT") << defaut << QStringLiteral("D\u00c9FAUT") << "rep0" << "/img";
    QTest::newRow("d\u00e9faut") << defaut << QStringLiteral("d\u00e9faut") << "REP0" << "/img";
    // Matching ignores case but not accents.
    QTest::newRow("DEFAUT without accent is another name") << defaut << "DEFAUT" << "Rep0" << def;
    // The file holds the lower-case letters as bytes 9C 9A 9E FF and the look-up uses the
    // capitals, so case matching has to work on decoded characters, not on bytes.
    QTest::newRow("1252 letters outside Latin-1")
        << QByteArrayLiteral("[\x9C\x9A\x9E\xFF]\r\nx=1\r\n") << QStringLiteral("\u0152\u0160\u017d\u0178") << "X" << "1";
    // Full upper-casing would turn sharp s into SS and make these two names equal, so the look-up
    // must not use it.
    QTest::newRow("sharp s has no upper case")
        << QByteArrayLiteral("[Stra\xDF" "e]\r\nx=1\r\n") << "STRASSE" << "x" << def;

    QTest::newRow("blanks around name, = and value")
        << QByteArrayLiteral("[General]\r\n  nom \t=\t Arbres  \r\n") << "General" << "nom" << "Arbres";
    // Control characters at the edges are trimmed as blanks are. The literal is split after 02
    // because the A of "Arbres" would be read as part of the hex escape.
    QTest::newRow("control characters trimmed")
        << QByteArrayLiteral("[General]\r\n\x01nom\x1F=\x02" "Arbres\x1F\r\n") << "General" << "nom" << "Arbres";
    QTest::newRow("inner blanks kept")
        << QByteArrayLiteral("[General]\r\nnom=Mes  arbres \xE0 moi\r\n") << "General" << "nom"
        << QStringLiteral("Mes  arbres \u00e0 moi");
    QTest::newRow("blanks inside the brackets")
        << QByteArrayLiteral("  [ \tGeneral  ]  \r\nnom=Arbres\r\n") << "General" << "nom" << "Arbres";
    // The first = ends the name; later ones and the blanks around them belong to the value.
    QTest::newRow("value holding =")
        << QByteArrayLiteral("[General]\r\nnom=a = b=c\r\n") << "General" << "nom" << "a = b=c";
    // A line that begins with = is an entry whose name is empty, and asking for the empty name
    // finds it.
    QTest::newRow("empty name")
        << QByteArrayLiteral("[General]\r\n=x\r\n") << "General" << "" << "x";

    QTest::newRow("comment line")
        << QByteArrayLiteral("[General]\r\n;nom=Arbres\r\n  ; nom=Mer\r\n") << "General" << "nom" << def;
    QTest::newRow("semicolon inside a value")
        << QByteArrayLiteral("[General]\r\nnom=a;b\r\n") << "General" << "nom" << "a;b";
    // A line above the first header belongs to no section, so no look-up can reach it.
    QTest::newRow("line before the first section")
        << QByteArrayLiteral("nom=Arbres\r\n[General]\r\n") << "General" << "nom" << def;
    QTest::newRow("line without = is no entry")
        << QByteArrayLiteral("[General]\r\nnom\r\n") << "General" << "nom" << def;
    // Without a closing bracket the line opens no section, so the nom=x after it still falls under
    // General.
    QTest::newRow("half bracket is no section")
        << QByteArrayLiteral("[General]\r\n[Arbres\r\nnom=x\r\n") << "General" << "nom" << "x";
    // clang-format on

    const QByteArray twice = QByteArrayLiteral("[General]\r\nnom=first\r\nNOM=second\r\n");
    // clang-format off
    QTest::newRow("repeated key: last one") << twice << "General" << "nom" << "second";
    // clang-format on
    const QByteArray sections = QByteArrayLiteral("[General]\r\nnom=first\r\nonlyFirst=1\r\n"
                                                  "[GENERAL]\r\nnom=second\r\n");
    // clang-format off
    QTest::newRow("repeated section: last one") << sections << "General" << "nom" << "second";
    // Only the last section of that name is searched. There is no falling back to the first one,
    // although it does hold onlyFirst.
    QTest::newRow("repeated section: earlier one not searched") << sections << "General" << "onlyFirst" << def;

    // QByteArrayLiteral takes its length from the array, so the text after the NUL is really in
    // the input. A QByteArray built from a plain char pointer would stop there and test nothing.
    QTest::newRow("NUL ends the text")
        << QByteArrayLiteral("[General]\r\nnom=Arb\0res\r\nTimerNumber=5\r\n") << "General" << "nom" << "Arb";
    QTest::newRow("nothing read after NUL")
        << QByteArrayLiteral("[General]\r\nnom=a\0\r\nTimerNumber=5\r\n") << "General" << "TimerNumber" << def;
    QTest::newRow("CR only")
        << QByteArrayLiteral("[General]\rnom=a\rTimerNumber=5\r") << "General" << "TimerNumber" << "5";
    QTest::newRow("LF only")
        << QByteArrayLiteral("[General]\nnom=a\nTimerNumber=5") << "General" << "TimerNumber" << "5";
    // The LF ends one line and the CR ends a second, empty one, which is skipped, so nom is read
    // without a stray CR in front.
    QTest::newRow("LF CR is two line ends")
        << QByteArrayLiteral("[General]\n\rnom=a\n\rTimerNumber=5") << "General" << "nom" << "a";
    // clang-format on

    const QByteArray greek = kBom
        + QStringLiteral("[Th\u00e8me]\r\nRep0=/photos/\u0395\u03bb\u03bb\u03ac\u03b4\u03b1\r\n").toUtf8();
    // clang-format off
    QTest::newRow("UTF-8 with BOM") << greek << QStringLiteral("TH\u00c8ME") << "rep0"
                                    << QStringLiteral("/photos/\u0395\u03bb\u03bb\u03ac\u03b4\u03b1");
    QTest::newRow("UTF-8 section in Greek, other case")
        << kBom + QStringLiteral("[\u03b8\u03ad\u03bc\u03b1]\r\nx=1\r\n").toUtf8() << QStringLiteral("\u0398\u0388\u039c\u0391")
        << "x" << "1";
    // Nothing guesses the encoding: C3 A9 becomes two characters, U+00C3 and U+00A9, instead of
    // one e acute.
    QTest::newRow("UTF-8 bytes without BOM read as 1252")
        << QByteArray("[General]\r\nnom=D\xC3\xA9" "faut\r\n") << "General" << "nom" << QStringLiteral("D\u00c3\u00a9faut");
    // clang-format on
}

void TestIniFile::readString()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QString, name);
    QFETCH(QString, expected);

    QCOMPARE(fromBytes(file).readString(section, name, QStringLiteral("<default>")), expected);

    // The same through the settings file and readSetting.
    writeAll(SettingsFileName, file);
    QCOMPARE(readSetting(SettingsFileName, section, name, QStringLiteral("<default>")), expected);
}

void TestIniFile::readSections_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("sections");

    // clang-format off
    QTest::newRow("none") << QByteArray("nom=x\r\n; [General]\r\n") << QStringList();
    // The list keeps both General and general in their own spelling, though a look-up treats them
    // as one name.
    QTest::newRow("file order, duplicates kept")
        << QByteArray("[General]\r\n[Zebre]\r\n[ Arbres ]\r\n[general]\r\n")
        << QStringList{"General", "Zebre", "Arbres", "general"};
    // An empty name is still a section, so the list holds one empty string and is not itself
    // empty.
    QTest::newRow("empty brackets name a section") << QByteArray("[]\r\nx=1\r\n") << QStringList{""};
    // Only the outer pair of brackets is taken off.
    QTest::newRow("brackets inside a name") << QByteArray("[[a]]\r\n") << QStringList{"[a]"};
    // clang-format on
}

void TestIniFile::readSections()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, sections);
    QCOMPARE(fromBytes(file).readSections(), sections);
}

// Expected lines are in the reader's tidy form: "Rep2 = /b" comes back as "Rep2=/b", a line
// without = comes back trimmed, and comments and empty lines are gone.
void TestIniFile::readSectionValues_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QStringList>("lines");

    // clang-format off
    QTest::newRow("entries and other lines, in order")
        << QByteArray("[Arbres]\r\nRep2 = /b\r\n  /loose line \r\nRep0=/a\r\n; comment\r\n\r\nRep1=\r\n")
        << "ARBRES" << QStringList{"Rep2=/b", "/loose line", "Rep0=/a", "Rep1="};
    QTest::newRow("last of two sections")
        << QByteArray("[Arbres]\r\nRep0=/a\r\n[Mer]\r\nRep0=/m\r\n[arbres]\r\nRep0=/b\r\n")
        << "Arbres" << QStringList{"Rep0=/b"};
    // A missing section and an empty one give the same empty list, so a caller cannot tell them
    // apart by this method.
    QTest::newRow("missing section") << QByteArray("[Arbres]\r\nRep0=/a\r\n") << "Mer" << QStringList();
    QTest::newRow("empty section") << QByteArray("[Arbres]\r\n[Mer]\r\n") << "Arbres" << QStringList();
    // clang-format on
}

void TestIniFile::readSectionValues()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QStringList, lines);
    QCOMPARE(fromBytes(file).readSectionValues(section), lines);
}

// The second column is the complete output. It shows the written form: CR LF line ends, no blanks
// around names and values, and one empty line after each section.
void TestIniFile::normalisedOnWrite_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("written");

    // clang-format off
    QTest::newRow("no sections gives 0 bytes") << QByteArray("nom=x\r\n;c\r\n\r\n") << QByteArray("");
    QTest::newRow("empty file stays empty") << QByteArray() << QByteArray();
    QTest::newRow("comments, empty lines, lines before the first section go")
        << QByteArray("top=1\r\n; head\r\n[General]\r\n\r\n;nom=old\r\nnom=Arbres\r\n\r\n\r\n")
        << QByteArray("[General]\r\nnom=Arbres\r\n\r\n");
    QTest::newRow("blanks go")
        << QByteArray("  [  General ]\r\n\tnom  =  Arbres \r\n   loose  line  \r\n")
        << QByteArray("[General]\r\nnom=Arbres\r\nloose  line\r\n\r\n");
    // "[C]" has no line end of its own and is still read as a section, then written with its line
    // end and an empty line.
    QTest::newRow("empty line after every section, the last included")
        << QByteArray("[A]\r\n[B]\r\nx=1\r\n[C]")
        << QByteArray("[A]\r\n\r\n[B]\r\nx=1\r\n\r\n[C]\r\n\r\n");
    QTest::newRow("CR only becomes CR LF") << QByteArray("[A]\rx=1\r") << QByteArray("[A]\r\nx=1\r\n\r\n");
    QTest::newRow("LF only becomes CR LF") << QByteArray("[A]\nx=1") << QByteArray("[A]\r\nx=1\r\n\r\n");
    // A look-up would return only x=3, yet the entries it passes over are written back, so loading
    // and saving does not lose them.
    QTest::newRow("repeated sections and keys all kept")
        << QByteArray("[A]\r\nx=1\r\nX=2\r\n[a]\r\nx=3\r\n")
        << QByteArray("[A]\r\nx=1\r\nX=2\r\n\r\n[a]\r\nx=3\r\n\r\n");
    // Section B stands after the NUL and disappears together with the garbage.
    QTest::newRow("text after NUL is gone")
        << QByteArrayLiteral("[A]\r\nx=1\0garbage\r\n[B]\r\n") << QByteArray("[A]\r\nx=1\r\n\r\n");
    // The encoding is chosen from the content at each write and not kept from the file read. Here
    // both special characters have a 1252 byte, E9 and 80, so the BOM goes.
    QTest::newRow("UTF-8 file that fits 1252 goes back to 1252")
        << kBom + QStringLiteral("[D\u00e9faut]\r\nRep0=/\u20ac\r\n\r\n").toUtf8()
        << QByteArray("[D\xE9" "faut]\r\nRep0=/\x80\r\n\r\n");
    // clang-format on
}

void TestIniFile::normalisedOnWrite()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, written);
    QCOMPARE(fromBytes(file).toBytes(), written);
}

// Each row is already in the form the program writes, so the expected output is the input itself.
void TestIniFile::canonicalRoundTrip_data()
{
    QTest::addColumn<QByteArray>("file");

    // clang-format off
    QTest::newRow("typical") << kTypical;
    // clang-format on
    QByteArray high("[High]\r\nall=");
    // These 128 bytes include no line break, NUL or =, so together they make one value on one
    // line. An int counter is needed because a char could not go past 0xFF to end the loop.
    for (int b = 0x80; b <= 0xFF; ++b)
        high.append(char(b));
    high.append("\r\n\r\n");
    // clang-format off
    QTest::newRow("every high byte, unassigned ones too") << high;
    // The two characters read from C3 A9 are encoded to the same two bytes, so text in the wrong
    // encoding still survives a save.
    QTest::newRow("UTF-8 bytes without BOM") << QByteArray("[General]\r\nnom=D\xC3\xA9" "faut\r\n\r\n");
    // The Japanese folder has no 1252 bytes, so the file stays UTF-8 and keeps its BOM.
    QTest::newRow("UTF-8 with BOM")
        << kBom + QStringLiteral("[\u0398\u03ad\u03bc\u03b1]\r\nRep0=/photos/\u5bcc\u58eb\u5c71\r\n\r\n[D\u00e9faut]\r\n\r\n").toUtf8();
    // clang-format on
}

void TestIniFile::canonicalRoundTrip()
{
    QFETCH(QByteArray, file);
    writeAll(SettingsFileName, file);

    IniFile ini(SettingsFileName);
    // Saves a model that has been loaded and not changed.
    ini.updateFile();
    QCOMPARE(readAll(SettingsFileName), file);

    // A store that changes nothing leaves the file byte-identical too.
    for (const QString &section : ini.readSections()) {
        const QStringList lines = ini.readSectionValues(section);
        if (lines.isEmpty())
            continue;
        // Splits at the first =, as the reader does. The line must be an entry: for one without =,
        // indexOf() gives -1 and the whole line would be stored as a new entry.
        const qsizetype eq = lines.first().indexOf(u'=');
        writeSetting(SettingsFileName, section, lines.first().left(eq), lines.first().mid(eq + 1));
        QCOMPARE(readAll(SettingsFileName), file);
        // One rewritten entry per file is enough. For kTypical it is nom in General.
        break;
    }
}

// Each row gives the file before, one write, and the complete file after, so damage to
// neighbouring entries shows up too.
void TestIniFile::writeString_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("written");

    // clang-format off
    QTest::newRow("into an empty model")
        << QByteArray() << "General" << "nom" << QStringLiteral("D\u00e9faut")
        << QByteArray("[General]\r\nnom=D\xE9" "faut\r\n\r\n");
    QTest::newRow("new entry at the end of its section")
        << QByteArray("[General]\r\nnom=a\r\n[Mer]\r\nRep0=/m\r\n") << "General" << "TimerNumber" << "60"
        << QByteArray("[General]\r\nnom=a\r\nTimerNumber=60\r\n\r\n[Mer]\r\nRep0=/m\r\n\r\n");
    // The blanks are kept in the header as passed; they are dropped only when the file is read
    // again.
    QTest::newRow("new section at the end, name as passed")
        << QByteArray("[General]\r\nnom=a\r\n") << " Mer " << "Rep0" << "/m"
        << QByteArray("[General]\r\nnom=a\r\n\r\n[ Mer ]\r\nRep0=/m\r\n\r\n");
    // The entry is found in any case and takes over the caller's spelling of the key, while the
    // header keeps its own: GENERAL was passed and [General] stays.
    QTest::newRow("changed value keeps its place, caller's spelling")
        << QByteArray("[General]\r\nPPDefaut=/a\r\nnom=a\r\n") << "GENERAL" << "PPdefaut" << "/b"
        << QByteArray("[General]\r\nPPdefaut=/b\r\nnom=a\r\n\r\n");
    QTest::newRow("empty value")
        << QByteArray("[General]\r\nNumImage1=/a\r\n") << "General" << "NumImage1" << ""
        << QByteArray("[General]\r\nNumImage1=\r\n\r\n");
    QTest::newRow("value holding =")
        << QByteArray() << "General" << "x" << "a=b"
        << QByteArray("[General]\r\nx=a=b\r\n\r\n");
    // A write changes the same entry a read would return, the last one; otherwise the new value
    // could not be read back.
    QTest::newRow("second of two keys replaced")
        << QByteArray("[General]\r\nnom=first\r\nnom=second\r\n") << "General" << "nom" << "third"
        << QByteArray("[General]\r\nnom=first\r\nnom=third\r\n\r\n");
    // The first section already has an x, but the last matching section is the one used, so x=2 is
    // added there and x=1 stays untouched.
    QTest::newRow("second of two sections written")
        << QByteArray("[A]\r\nx=1\r\n[a]\r\ny=1\r\n") << "A" << "x" << "2"
        << QByteArray("[A]\r\nx=1\r\n\r\n[a]\r\ny=1\r\nx=2\r\n\r\n");
    // The loose line "nom" is not an entry, so a new one is added after it.
    QTest::newRow("a line without = is never replaced")
        << QByteArray("[A]\r\nnom\r\n") << "A" << "nom" << "x"
        << QByteArray("[A]\r\nnom\r\nnom=x\r\n\r\n");
    QTest::newRow("accented section found in another case")
        << QByteArray("[D\xE9" "faut]\r\nRep0=\r\n") << QStringLiteral("D\u00c9FAUT") << "Rep1" << "/x"
        << QByteArray("[D\xE9" "faut]\r\nRep0=\r\nRep1=/x\r\n\r\n");
    // A file has a single encoding, so one Greek value also changes the header: its e acute goes
    // from the byte E9 to two bytes.
    QTest::newRow("Greek folder turns the whole file UTF-8")
        << QByteArray("[D\xE9" "faut]\r\nRep0=\r\n") << QStringLiteral("D\u00e9faut") << "Rep0"
        << QStringLiteral("/photos/\u0395\u03bb\u03bb\u03ac\u03b4\u03b1")
        << kBom + QStringLiteral("[D\u00e9faut]\r\nRep0=/photos/\u0395\u03bb\u03bb\u03ac\u03b4\u03b1\r\n\r\n").toUtf8();
    // In 1252 the byte 80 is the euro sign, so U+0080 written that way would come back as another
    // character.
    QTest::newRow("C1 control that 1252 lacks turns it UTF-8")
        << QByteArray() << "A" << "x" << QStringLiteral("\u0080")
        << kBom + QByteArray("[A]\r\nx=\xC2\x80\r\n\r\n");
    // clang-format on
}

void TestIniFile::writeString()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(QByteArray, written);

    writeAll(SettingsFileName, file);
    writeSetting(SettingsFileName, section, name, value);
    QCOMPARE(readAll(SettingsFileName), written);
    // The row with " Mer " needs the trimmed name here, because the reader trims headers but not
    // the name it is asked for.
    QCOMPARE(readSetting(SettingsFileName, section.trimmed(), name, QStringLiteral("<default>")), value);
}

void TestIniFile::eraseSection_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QByteArray>("written");
    // A dash is the default passed by eraseSection() and means that no section of that name is
    // left.
    QTest::addColumn<QString>("readAfter"); // Rep0 of the section once erased

    // clang-format off
    QTest::newRow("found in another case")
        << QByteArray("[General]\r\nnom=a\r\n[D\xE9" "faut]\r\nRep0=\r\n") << QStringLiteral("d\u00e9FAUT")
        << QByteArray("[General]\r\nnom=a\r\n\r\n") << "-";
    // Erasing an unknown section is no error. The output differs from the input only by the usual
    // empty line.
    QTest::newRow("not found changes nothing")
        << QByteArray("[General]\r\nnom=a\r\n") << "Mer" << QByteArray("[General]\r\nnom=a\r\n\r\n") << "-";
    // With [MER] gone, [Mer] becomes the last section of that name, so the look-up now gives /1.
    QTest::newRow("only the last of two goes, the first takes its place")
        << QByteArray("[Mer]\r\nRep0=/1\r\n[General]\r\n[MER]\r\nRep0=/2\r\n") << "mer"
        << QByteArray("[Mer]\r\nRep0=/1\r\n\r\n[General]\r\n\r\n") << "/1";
    QTest::newRow("the only section leaves 0 bytes")
        << QByteArray("[Mer]\r\nRep0=/1\r\n") << "Mer" << QByteArray() << "-";
    // clang-format on
}

// Works on a model in memory; eraseSection() needs no file on disk for this.
void TestIniFile::eraseSection()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QByteArray, written);
    QFETCH(QString, readAfter);

    IniFile ini = fromBytes(file);
    ini.eraseSection(section);
    QCOMPARE(ini.toBytes(), written);
    QCOMPARE(ini.readString(section, QStringLiteral("Rep0"), QStringLiteral("-")), readAfter);
}

// An erased section leaves no trace of its position: written again, Mer comes after General
// although it stood first.
void TestIniFile::erasedAndWrittenAgainMovesToTheEnd()
{
    IniFile ini = fromBytes("[Mer]\r\nRep0=/m\r\n[General]\r\nnom=Mer\r\n");
    ini.eraseSection(QStringLiteral("Mer"));
    ini.writeString(QStringLiteral("Mer"), QStringLiteral("Rep0"), QStringLiteral("/n"));
    QCOMPARE(ini.toBytes(), QByteArray("[General]\r\nnom=Mer\r\n\r\n[Mer]\r\nRep0=/n\r\n\r\n"));
}

void TestIniFile::blankSectionNameReadsBackTrimmed()
{
    writeSetting(SettingsFileName, QStringLiteral("  Mer\t"), QStringLiteral("Rep0"), QStringLiteral("/m"));
    QCOMPARE(readAll(SettingsFileName), QByteArray("[  Mer\t]\r\nRep0=/m\r\n\r\n"));
    // After loading, the section is called "Mer", and the name passed is compared with its blanks,
    // so the spelling used for writing does not find it.
    QCOMPARE(readSetting(SettingsFileName, QStringLiteral("  Mer\t"), QStringLiteral("Rep0"), QStringLiteral("-")),
             QStringLiteral("-"));
    QCOMPARE(readSetting(SettingsFileName, QStringLiteral("Mer"), QStringLiteral("Rep0"), QStringLiteral("-")),
             QStringLiteral("/m"));
}

void TestIniFile::nameAsReadBackIsWhatTheReaderSees_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("isGeneral");
    // clang-format off
    QTest::newRow("plain") << QStringLiteral("Plage") << false;
    QTest::newRow("trailing blank") << QStringLiteral("Plage ") << false;
    QTest::newRow("tabs and controls") << QStringLiteral("\t\x01Plage\x1f") << false;
    QTest::newRow("blank inside kept") << QStringLiteral("La Plage") << false;
    // Written as "[[Plage]]", from which the reader takes off the outer pair only.
    QTest::newRow("brackets") << QStringLiteral("[Plage]") << false;
    // sameName() has to ignore both the case and the outer blanks, as this header would be read as
    // another General.
    QTest::newRow("General, other case, blanks") << QStringLiteral(" gENERAL\t") << true;
    QTest::newRow("accented lower case") << QStringLiteral("\u00e9t\u00e9 ") << false;
    // This name forces the output to UTF-8, so the rule must hold for that encoding as well.
    QTest::newRow("outside Windows-1252") << QStringLiteral("\u0141\u00f3d\u017a ") << false;
    // clang-format on
}

void TestIniFile::nameAsReadBackIsWhatTheReaderSees()
{
    // The theme dialog relies on this to refuse or rename a typed theme.
    QFETCH(QString, name);
    QFETCH(bool, isGeneral);
    IniFile written = fromBytes("[General]\r\nnom=Mer\r\n");
    written.writeString(name, QStringLiteral("Rep0"), QStringLiteral("/p"));
    // Trimming happens on reading, so the check needs a second model parsed from the bytes; the
    // first still has the name as typed.
    const IniFile read = fromBytes(written.toBytes());
    // The new section is last in every row. Even " gENERAL\t" does not match the existing General
    // because of its blanks, and is added as a section of its own.
    QCOMPARE(read.readSections().last(), IniFile::nameAsReadBack(name));
    QCOMPARE(IniFile::sameName(name, QStringLiteral("General")), isGeneral);
    QCOMPARE(read.readString(IniFile::nameAsReadBack(name), QStringLiteral("Rep0"), QString()), QStringLiteral("/p"));
}

void TestIniFile::lineBreaksAndNulRefused_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");

    // An image file named like this exists happily on Linux.
    // clang-format off
    QTest::newRow("LF in a value")
        << "General" << "NumImage1" << QStringLiteral("/img/a\n[General]\nnom=x.jpg");
    // The reader takes a lone CR as a line end, so it would split the value just as LF does.
    QTest::newRow("CR in a value") << "General" << "NumImage1" << QStringLiteral("/img/a\rb.jpg");
    // Reading stops at a NUL, so storing one would lose the rest of the value and everything after
    // it in the file.
    QTest::newRow("NUL in a value") << "General" << "NumImage1" << QStringLiteral("/img/a") + QChar(0) + QStringLiteral("b.jpg");
    QTest::newRow("LF in a name") << "General" << "a\nb" << "1";
    // Written as it is, this would break the header over two lines and no longer name one section.
    QTest::newRow("LF in a section") << "Mer\n[General]" << "Rep0" << "/m";
    // clang-format on
}

void TestIniFile::lineBreaksAndNulRefused()
{
    QFETCH(QString, section);
    QFETCH(QString, name);
    QFETCH(QString, value);

    writeAll(SettingsFileName, kTypical);
    try {
        writeSetting(SettingsFileName, section, name, value);
        // QFAIL returns from the test function and throws nothing, so the catch below sees only
        // errors from writeSetting().
        QFAIL("no error");
    } catch (const AppError &e) {
        QVERIFY2(e.message().startsWith(QStringLiteral("Impossible d'enregistrer le texte \"")),
                 qPrintable(e.message()));
        // The message quotes the refused text, so the break or NUL must not appear in it
        // unchanged.
        QVERIFY(!e.message().contains(u'\n') && !e.message().contains(QChar(0)));
    }
    // The refusal has to come before the file is touched.
    QCOMPARE(readAll(SettingsFileName), kTypical);
}

void TestIniFile::missingFileReadsEmptyAndFirstWriteCreatesIt()
{
    QVERIFY(!QFile::exists(SettingsFileName));
    QCOMPARE(readSetting(SettingsFileName, GeneralSection, QStringLiteral("nom"), DefaultThemeName), DefaultThemeName);
    QVERIFY2(!QFile::exists(SettingsFileName), "reading must never create the file");

    // An empty model written creates an empty file.
    IniFile(SettingsFileName).updateFile();
    QVERIFY(QFile::exists(SettingsFileName));
    // A model without sections writes 0 bytes, yet the file itself must now exist.
    QCOMPARE(QFileInfo(SettingsFileName).size(), 0);
}

// Four separate writes, each loading and saving the file, must add up to exactly kTypical.
// Intervalle and TimerNumber join General although the theme's section was added before them, so
// General stays first.
void TestIniFile::typicalFirstRun()
{
    writeSetting(SettingsFileName, GeneralSection, QStringLiteral("nom"), DefaultThemeName);
    // A null string is stored as an empty value, giving the line "Rep0=".
    writeSetting(SettingsFileName, DefaultThemeName, QStringLiteral("Rep0"), QString());
    writeSetting(SettingsFileName, GeneralSection, QStringLiteral("Intervalle"), QStringLiteral("3600000"));
    writeSetting(SettingsFileName, GeneralSection, QStringLiteral("TimerNumber"), QStringLiteral("60"));
    QCOMPARE(readAll(SettingsFileName), kTypical);
}

void TestIniFile::updateReplacesWholeFileAndLeavesNoTemporary()
{
    // The long line stands before the first section and is dropped on writing. The file shrinks
    // from 10012 bytes to 12, so any rest of the old content would show.
    writeAll(SettingsFileName, QByteArray(10000, 'x') + "\r\n[A]\r\nx=1\r\n");
    writeSetting(SettingsFileName, QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("2"));
    QCOMPARE(readAll(SettingsFileName), QByteArray("[A]\r\nx=2\r\n\r\n"));
    // Hidden entries are listed too, so that a temporary file with a leading dot would be noticed.
    QCOMPARE(QDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{SettingsFileName});
}

void TestIniFile::unchangedBytesStayInPlace_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("replaced");
    // clang-format off
    QTest::newRow("same value") << QStringLiteral("60") << false;
    // Has the same length as the old value, so comparing file sizes would not be enough to detect
    // the change.
    QTest::newRow("new value") << QStringLiteral("61") << true;
    QTest::newRow("same digits, longer") << QStringLiteral("600") << true;
    // clang-format on
}

// A write whose bytes are already in the file leaves that file as it is
// (same inode, nothing left beside it); any other write replaces it.
void TestIniFile::unchangedBytesStayInPlace()
{
#ifndef Q_OS_UNIX
    QSKIP("compares inode numbers");
#else
    QFETCH(QString, value);
    QFETCH(bool, replaced);
    writeAll(SettingsFileName, kTypical);
    // Asks for the file's inode anew at each call. 0 means stat() failed, which the check on the
    // first result rules out.
    const auto inode = [] {
        struct stat st {
        };
        return ::stat(QFile::encodeName(SettingsFileName).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    const ino_t before = inode();
    QVERIFY(before != 0);
    writeSetting(SettingsFileName, GeneralSection, QStringLiteral("TimerNumber"), value);
    // A replacing write puts a new file under the old name, which changes the inode; overwriting
    // in place would keep it.
    QCOMPARE(inode() != before, replaced);
    QCOMPARE(readSetting(SettingsFileName, GeneralSection, QStringLiteral("TimerNumber"), QString()), value);
    QCOMPARE(QDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{SettingsFileName});
#endif
}

void TestIniFile::unreadableFileThrows()
{
    // A folder by the settings file's name cannot be read, even by root.
    QVERIFY(QDir().mkdir(SettingsFileName));
    // The message is expected to show the full path with native separators, although the reader is
    // given a relative name.
    const QString prefix = QStringLiteral("Impossible d'ouvrir le fichier \"%1\". ")
                               .arg(QDir::toNativeSeparators(QDir().absoluteFilePath(SettingsFileName)));
    try {
        readSetting(SettingsFileName, GeneralSection, QStringLiteral("nom"), QString());
        QFAIL("no error");
    } catch (const AppError &e) {
        // Some reason must follow the prefix. Its wording depends on the system, so only its
        // presence is checked.
        QVERIFY2(e.message().startsWith(prefix) && e.message().size() > prefix.size(), qPrintable(e.message()));
    }
}

void TestIniFile::createFailureThrowsAndKeepsOldFile_data()
{
    QTest::addColumn<QString>("how");
    // clang-format off
    QTest::newRow("folder missing") << "missing folder";
    QTest::newRow("read-only folder") << "read-only folder";
    QTest::newRow("read-only file") << "read-only file";
    // clang-format on
}

void TestIniFile::createFailureThrowsAndKeepsOldFile()
{
    QFETCH(QString, how);
#ifdef Q_OS_WIN
    if (how == "read-only folder")
        QSKIP("a read-only folder still takes new files on Windows");
#endif
    QString path = QDir().absoluteFilePath(SettingsFileName);
    const QByteArray old = kTypical;

    if (how == "missing folder") {
        // This folder is not created, so loading finds a missing file and gives an empty model;
        // the failure comes only with updateFile().
        path = QDir().absoluteFilePath(QStringLiteral("nowhere/") + SettingsFileName);
    } else {
        // Permission bits do not stop root, so the write would succeed and the test would fail for
        // no reason.
        if (runningAsRoot())
            QSKIP("root writes through read-only permissions");
        writeAll(path, old);
        // The two rows block different steps: no new file can be created in the folder, or the old
        // file forbids writing. On Unix a rename would get past the second, as it needs rights on
        // the folder only, so the file's own right must be respected.
        if (how == "read-only folder")
            QVERIFY(QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::ExeOwner));
        else
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
    }

    IniFile ini(path);
    // The change is essential: with unchanged bytes the old file would be left in place and
    // nothing would fail.
    ini.writeString(GeneralSection, QStringLiteral("nom"), QStringLiteral("Mer"));
    const QString prefix
        = QStringLiteral("Impossible de cr\u00e9er le fichier \"%1\". ").arg(QDir::toNativeSeparators(path));
    try {
        ini.updateFile();
        QFAIL("no error");
    } catch (const AppError &e) {
        QVERIFY2(e.message().startsWith(prefix) && e.message().size() > prefix.size(), qPrintable(e.message()));
        QVERIFY2(!e.message().contains(QStringLiteral("not writable")), qPrintable(e.message()));
    }

    if (how == "missing folder") {
        QVERIFY(!QFileInfo::exists(path));
    } else {
        // Reading is still permitted in both cases, so the old content can be compared without
        // giving rights back first.
        QCOMPARE(readAll(path), old);
        QCOMPARE(QDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{SettingsFileName});
    }
}

void TestIniFile::writeStoppingPartWayKeepsOldFile()
{
#ifdef Q_OS_UNIX
    // A file size limit makes the write fail part-way, as a full disk does,
    // whatever the user's rights.
    writeAll(SettingsFileName, kTypical);
    IniFile ini(SettingsFileName);
    // Far larger than the limit set below, so the failure comes while data is being written, not
    // on opening the file.
    ini.writeString(QStringLiteral("Big"), QStringLiteral("Rep0"), QString(100000, u'x'));

    rlimit saved{};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &saved) == 0);
    // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write returns an error instead.
    auto *oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays, so the process can raise it again
    // without special rights.
    small.rlim_cur = 4096;
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);

    // Kept until the limit and the handler are restored. A failing check returns at once and would
    // leave the limit in force for the tests that follow.
    QString message;
    try {
        ini.updateFile();
    } catch (const AppError &e) {
        message = e.message();
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    // An empty message here means that updateFile() threw no error.
    QCOMPARE(message, QStringLiteral("Erreur d'\u00e9criture dans le flux"));
    QCOMPARE(readAll(SettingsFileName), kTypical);
    // The partly written file must be removed as well, not only kept from replacing the old one.
    QCOMPARE(QDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{SettingsFileName});
#else
    QSKIP("needs a file size limit");
#endif
}

// Needs no display, since only a QCoreApplication is created. The .moc file included next is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
