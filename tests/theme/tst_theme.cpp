// SPDX-License-Identifier: GPL-3.0-or-later
#include "theme/theme.h"

#include "settings/settings.h"
#include "theme/startupwork.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Windows-1252 "Défaut" as stored in the file.
const QByteArray DefautBytes = QByteArray("D\xE9") + "faut";

// WriteOnly empties a file that exists. The file is closed when this returns, so the code under
// test finds the bytes in it. A failed QVERIFY2 returns from this helper only: the test is marked
// failed, but its caller goes on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray(); // null: no file
    return file.readAll();
}

// Creates entries under dir: a name ending in "/" is a folder, "name->target"
// a symbolic link, anything else an empty file.
void makeEntries(const QString &dir, const QStringList &entries)
{
    // mkpath succeeds on a folder that exists, so tests call this again later to add entries to a
    // folder already scanned. Within the list "sub/" has to stand before "sub/deep.jpg", since a
    // file's parent folder is not made for it.
    QDir().mkpath(dir);
    for (const QString &entry : entries) {
        if (entry.endsWith(u'/')) {
            QVERIFY(QDir().mkpath(dir + u'/' + entry));
        } else if (entry.contains(QStringLiteral("->"))) {
            const QStringList parts = entry.split(QStringLiteral("->"));
            // QFile::link takes the target first and the link's name second, the reverse of the
            // notation: "dangling.jpg->/nowhere/x" makes dangling.jpg. The target need not exist.
            QVERIFY(QFile::link(parts[1], dir + u'/' + parts[0]));
        } else {
            writeFile(dir + u'/' + entry, QByteArray());
        }
    }
}

QStringList catalogueNames(const ImageCatalogue &walp)
{
    QStringList names;
    for (int i = 0; i < walp.count(); ++i)
        names.append(walp.entry(i).fileName);
    return names;
}

} // namespace

// init and cleanup run around each test and each row of a data table, so every run has its own
// temporary folder, which is also the current folder. Tests write a settings file and image
// folders there, let Theme read and scan them, and compare the folder list, the catalogue and the
// bytes left in the file. Those bytes matter because reading a theme's folders also writes the
// file.
class TstTheme : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void readDirectories_data();
    void readDirectories();
    void readDirectoriesWritesFileBack();
    void saveDirectories_data();
    void saveDirectories();
    void deleteTheme_data();
    void deleteTheme();
    void readThemeNames_data();
    void readThemeNames();

    void scanFolder_data();
    void scanFolder();
    void scanFollowsFolderOrder();
    void scanEmptyFolderEntryIsRoot();
    void scanCapacity();
    void openReadsAndRescans();
    void listedAhead_data();
    void listedAhead();
    void reopen_data();
    void reopen();
    void capacityMessage();

private:
    // Valid only between init and cleanup, as it goes through m_dir. A _data function cannot use
    // it, because it runs before init.
    QString ini() const { return m_dir->filePath(SettingsFileName); }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_previousCwd;
};

void TstTheme::initTestCase()
{
    // Theme names sort in the user's locale.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    m_previousCwd = QDir::currentPath();
}

void TstTheme::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Makes relative names resolve inside this run's folder: other.ini in saveDirectories, rel in
    // listedAhead.
    QVERIFY(QDir::setCurrent(m_dir->path()));
}

void TstTheme::cleanup()
{
    // Leaves the folder before deleting it: some systems refuse to remove a process's current
    // folder.
    QDir::setCurrent(m_previousCwd);
    m_dir.reset();
}

void TstTheme::readDirectories_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QStringList>("folders");

    // clang-format off
    QTest::newRow("lines in order")
        << QByteArray("[General]\r\nnom=Nature\r\n[Nature]\r\nRep0=/A\r\nRep1=/B\r\n")
        << "Nature" << QStringList{"/A", "/B"};
    QTest::newRow("line order, not key order")
        << QByteArray("[Nature]\r\nRep1=/B\r\nRep0=/A\r\n") << "Nature" << QStringList{"/B", "/A"};
    // Any key counts, a line without = is itself a folder, and an empty value stays in the list as
    // an empty folder name.
    QTest::newRow("other keys, bare lines, empty values")
        << QByteArray("[Nature]\r\nPhotos=/P\r\n/bare/folder\r\nRep0=\r\n")
        << "Nature" << QStringList{"/P", "/bare/folder", ""};
    QTest::newRow("value holding =")
        << QByteArray("[Nature]\r\nRep0=/a=b\r\n") << "Nature" << QStringList{"/a=b"};
    // The folder is a slash and 299 letters, 300 in all; 255 are kept, that is the slash and 254
    // letters. The "255 kept whole" row sits on the limit and loses nothing.
    QTest::newRow("300 characters keep 255")
        << QByteArray("[Nature]\r\nRep0=/" + QByteArray(299, 'x') + "\r\n")
        << "Nature" << QStringList{"/" + QString(254, u'x')};
    QTest::newRow("bare line of 300 keeps 255")
        << QByteArray("[Nature]\r\n/" + QByteArray(299, 'y') + "\r\n")
        << "Nature" << QStringList{"/" + QString(254, u'y')};
    QTest::newRow("255 kept whole")
        << QByteArray("[Nature]\r\nRep0=/" + QByteArray(254, 'z') + "\r\n")
        << "Nature" << QStringList{"/" + QString(254, u'z')};
    // The theme's name is spelt Défaut and the section DÉFAUT, so the comparison folds accented
    // letters too. The literal is split so that F and A are not read into the hex escape.
    QTest::newRow("section found ignoring case")
        << QByteArray("[D\xC9" "FAUT]\r\nRep0=/d\r\n") << DefaultThemeName << QStringList{"/d"};
    QTest::newRow("no section") << QByteArray("[General]\r\nnom=Nature\r\n") << "Nature" << QStringList{};
    QTest::newRow("no file") << QByteArray() << "Nature" << QStringList{};
    // clang-format on
}

void TstTheme::readDirectories()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, theme);
    QFETCH(QStringList, folders);

    if (!file.isNull())
        writeFile(ini(), file);
    Theme t(ini());
    t.name = theme;
    // Left-over content that readFolders must replace, even when it finds no section or no file.
    t.folders = QStringList{"stale"};
    t.readFolders();
    QCOMPARE(t.folders, folders);
    QCOMPARE(t.isEmpty(), folders.isEmpty());
}

void TstTheme::readDirectoriesWritesFileBack()
{
    Theme t(ini());
    t.name = QStringLiteral("Nature");
    t.readFolders();
    QCOMPARE(readFile(ini()), QByteArray("")); // created, empty

    // Reading writes the parsed model back: the comment goes, blanks around key and value are
    // trimmed, and a blank line closes the section.
    writeFile(ini(), "; comment\r\n[Nature]\r\n  Rep0 = /a  \r\n");
    t.readFolders();
    QCOMPARE(readFile(ini()), QByteArray("[Nature]\r\nRep0=/a\r\n\r\n"));
}

void TstTheme::saveDirectories_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QByteArray>("after");

    const QString settings = SettingsFileName;
    // clang-format off
    QTest::newRow("gaps for empty folders")
        << QByteArray() << settings << "Rep" << QStringList{"", "/A", "/B"}
        << QByteArray("[Nature]\r\nRep1=/A\r\nRep2=/B\r\n\r\n");
    // A section is written only if it has a folder to hold; with none, the old one is removed, not
    // left empty.
    QTest::newRow("only empty folders remove the section")
        << QByteArray("[General]\r\nnom=Nature\r\n[Nature]\r\nRep0=/x\r\n") << settings << "Rep"
        << QStringList{"", ""} << QByteArray("[General]\r\nnom=Nature\r\n\r\n");
    QTest::newRow("empty list removes the section")
        << QByteArray("[Nature]\r\nRep0=/x\r\n[General]\r\nnom=Nature\r\n") << settings << "Rep"
        << QStringList{} << QByteArray("[General]\r\nnom=Nature\r\n\r\n");
    // The section is replaced as a whole and not merged: Photos=/p goes although the new list has
    // no such key, and the new section is added after [General].
    QTest::newRow("saved again moves to the end, old lines gone")
        << QByteArray("[Nature]\r\nRep0=/old\r\nPhotos=/p\r\n[General]\r\nnom=x\r\n") << settings << "Rep"
        << QStringList{"/new"} << QByteArray("[General]\r\nnom=x\r\n\r\n[Nature]\r\nRep0=/new\r\n\r\n");
    QTest::newRow("section of another case replaced")
        << QByteArray("[NATURE]\r\nRep0=/old\r\n") << settings << "Rep"
        << QStringList{"/new"} << QByteArray("[Nature]\r\nRep0=/new\r\n\r\n");
    // The key's number is the folder's place in the list, counted with the empty ones: "/a", "",
    // "/c" give Dir0 and Dir2, with no Dir1.
    QTest::newRow("named file and prefix")
        << QByteArray() << "other.ini" << "Dir" << QStringList{"/a", "", "/c"}
        << QByteArray("[Nature]\r\nDir0=/a\r\nDir2=/c\r\n\r\n");
    // clang-format on
}

void TstTheme::saveDirectories()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, fileName);
    QFETCH(QString, prefix);
    QFETCH(QStringList, folders);
    QFETCH(QByteArray, after);

    if (!before.isNull())
        writeFile(fileName, before);
    Theme t(ini());
    t.name = QStringLiteral("Nature");
    // Differs from the list passed to saveFolders, which shows that the call writes its argument
    // and leaves the theme's own folders alone.
    t.folders = QStringList{"/untouched"};
    t.saveFolders(fileName, prefix, folders);
    QCOMPARE(readFile(fileName), after);
    QCOMPARE(t.folders, QStringList{"/untouched"});
}

void TstTheme::deleteTheme_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");

    // clang-format off
    QTest::newRow("no nom: Défaut recorded")
        << QByteArray("[General]\r\nTimerNumber=60\r\n[Nature]\r\nRep0=/a\r\n")
        << QByteArray("[General]\r\nTimerNumber=60\r\nnom=" + DefautBytes + "\r\n\r\n");
    // nom is added only when the key is missing. Here it stays on Nature though that section goes,
    // and in the next row an empty nom counts as present.
    QTest::newRow("nom kept even when it names the deleted theme")
        << QByteArray("[General]\r\nnom=Nature\r\n[Nature]\r\nRep0=/a\r\n")
        << QByteArray("[General]\r\nnom=Nature\r\n\r\n");
    QTest::newRow("empty nom kept")
        << QByteArray("[General]\r\nnom=\r\n[Nature]\r\nRep0=/a\r\n")
        << QByteArray("[General]\r\nnom=\r\n\r\n");
    QTest::newRow("no General section")
        << QByteArray("[Nature]\r\nRep0=/a\r\n")
        << QByteArray("[General]\r\nnom=" + DefautBytes + "\r\n\r\n");
    QTest::newRow("theme without section, file rewritten")
        << QByteArray("; c\r\n[General]\r\nnom=Autre\r\n")
        << QByteArray("[General]\r\nnom=Autre\r\n\r\n");
    // clang-format on
}

void TstTheme::deleteTheme()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);

    writeFile(ini(), before);
    Theme t(ini());
    // remove takes no name: it acts on the theme opened here. Afterwards the folders are gone but
    // the name stays.
    t.open(QStringLiteral("Nature"));
    t.remove();
    QCOMPARE(readFile(ini()), after);
    QVERIFY(t.isEmpty());
    QCOMPARE(t.name, QStringLiteral("Nature"));
}

void TstTheme::readThemeNames_data()
{
    QTest::addColumn<QByteArray>("before"); // null: no file
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QByteArray>("after");

    // Split after each hex escape that a hex digit follows: the b of Zèbre and the c of Écureuil.
    // Sorted by code, É would come after every ASCII letter; by French rules it sorts with E,
    // between Arbres and montagne. The file has no closing blank line and must not gain one, since
    // nothing is written when nothing is created.
    const QByteArray sorted("[General]\r\nnom=x\r\n[montagne]\r\n[Arbres]\r\n[Z\xE8"
                            "bre]\r\n[\xC9"
                            "cureuil]\r\n");
    // clang-format off
    QTest::newRow("sorted ignoring case in the locale")
        << sorted << QStringList{"Arbres", "\u00c9cureuil", "montagne", "Z\u00e8bre"} << sorted;
    // clang-format on
    const QByteArray general("[General]\r\nnom=" + DefautBytes + "\r\n");
    // clang-format off
    QTest::newRow("only General creates Défaut")
        << general << QStringList{DefaultThemeName}
        << QByteArray(general + "\r\n[" + DefautBytes + "]\r\nRep0=\r\n\r\n");
    QTest::newRow("General and one theme: nothing created")
        << QByteArray("[General]\r\nnom=Nature\r\n[Nature]\r\nRep0=/n\r\n") << QStringList{"Nature"}
        << QByteArray("[General]\r\nnom=Nature\r\n[Nature]\r\nRep0=/n\r\n");
    // The rows fit one rule: when the file has exactly one section and it is not Défaut, a Défaut
    // with an empty Rep0 is added. Here the one section, [Nature], brings it; in the row above,
    // [General] and [Nature] make two, so nothing is added.
    QTest::newRow("lone theme gets Défaut beside it")
        << QByteArray("[Nature]\r\nRep0=/n\r\n") << QStringList{DefaultThemeName, "Nature"}
        << QByteArray("[Nature]\r\nRep0=/n\r\n\r\n[" + DefautBytes + "]\r\nRep0=\r\n\r\n");
    QTest::newRow("lone Défaut keeps its folders")
        << QByteArray("[" + DefautBytes + "]\r\nRep0=/pics\r\n") << QStringList{DefaultThemeName}
        << QByteArray("[" + DefautBytes + "]\r\nRep0=/pics\r\n");
    QTest::newRow("names equal ignoring case listed once, first spelling")
        << QByteArray("[General]\r\n[Nature]\r\n[NATURE]\r\n[nature]\r\n") << QStringList{"Nature"}
        << QByteArray("[General]\r\n[Nature]\r\n[NATURE]\r\n[nature]\r\n");
    // Only the exact spelling General is left out, so general is returned as a theme. As it is the
    // one section, Défaut is added too.
    QTest::newRow("General left out only when spelt exactly")
        << QByteArray("[general]\r\nnom=x\r\n") << QStringList{DefaultThemeName, "general"}
        << QByteArray("[general]\r\nnom=x\r\n\r\n[" + DefautBytes + "]\r\nRep0=\r\n\r\n");
    QTest::newRow("no section at all")
        << QByteArray("; only a comment\r\n") << QStringList{} << QByteArray("; only a comment\r\n");
    QTest::newRow("no file") << QByteArray() << QStringList{} << QByteArray();
    // clang-format on
}

void TstTheme::readThemeNames()
{
    QFETCH(QByteArray, before);
    QFETCH(QStringList, names);
    QFETCH(QByteArray, after);

    if (!before.isNull())
        writeFile(ini(), before);
    // The leading :: picks the free function; without it the name would mean this member, which
    // hides it.
    QCOMPARE(::readThemeNames(ini()), names);
    const QByteArray stored = readFile(ini());
    QCOMPARE(stored, after);
    // QByteArray treats null and empty as equal, so nullness is compared too: reading the names of
    // a missing file must not create it.
    QCOMPARE(stored.isNull(), after.isNull());
}

void TstTheme::scanFolder_data()
{
    QTest::addColumn<QStringList>("entries");
    // The first row shows that the extension alone decides. A hidden file, a folder named dir.jpg
    // and a dangling link are catalogued; the name jpg without a dot and photo.jpg.txt are not.
    // sub/deep.jpg is missing because subfolders are not entered.
    QTest::addColumn<QStringList>("catalogued");

    // clang-format off
    QTest::newRow("every kind of entry, no subfolders")
        << QStringList{"p.jpg", ".hidden.jpg", "dir.jpg/", "sub/", "sub/deep.jpg", "dangling.jpg->/nowhere/x",
                       "notes.txt", "image.jpeg", "jpg", "photo.jpg.txt", "bmp.png"}
        << QStringList{".hidden.jpg", "bmp.png", "dangling.jpg", "dir.jpg", "image.jpeg", "p.jpg"};
    QTest::newRow("letter case of the extension ignored, bmp first")
        << QStringList{"a.JPG", "b.Jpg", "c.jpG", "z.BMP", "y.bmp", "x.Bmp"}
        << QStringList{"x.Bmp", "y.bmp", "z.BMP", "a.JPG", "b.Jpg", "c.jpG"};
    // The order fits a comparison of upper-cased names, character by character. 10 comes before 9
    // because 1 is below 9; _ (0x5F) comes after Z (0x5A), where lower-casing would put it before
    // a (0x61); é counts as É (0xC9), before þ as Þ (0xDE) and ā as Ā (0x100). Of names equal but
    // for case, the capital comes first.
    QTest::newRow("sorted as Windows lists them")
        << QStringList{"_u.jpg", "z.jpg", "Z2.jpg", "b.jpg", "A.jpg", "a.jpg", "10.jpg", "9.jpg", "\u00e9t\u00e9.jpg", "\u0101.jpg", "\u00fe.jpg", "Z.jpg"}
        << QStringList{"10.jpg", "9.jpg", "A.jpg", "a.jpg", "b.jpg", "Z.jpg", "z.jpg", "Z2.jpg", "_u.jpg", "\u00e9t\u00e9.jpg", "\u00fe.jpg", "\u0101.jpg"};
    QTest::newRow("no match") << QStringList{"readme.txt", "x.gif", "y.tiff", "z.svg", "png", ".webp.txt"} << QStringList{};
    // Bitmaps are used as they are; every other kind is converted, and they
    // come after the bitmaps, all together in the same order.
    QTest::newRow("every kind: bitmaps first, then the others by name")
        << QStringList{"c.JXL", "b.avif", "a.heif", "z.HEIC", "y.webp", "x.png", "w.jfif", "v.jpe", "u.jpeg", "t.jpg",
                       "s.bmp", "r.gif", "q.tiff"}
        << QStringList{"s.bmp", "a.heif", "b.avif", "c.JXL", "t.jpg", "u.jpeg", "v.jpe", "w.jfif", "x.png", "y.webp", "z.HEIC"};
    // Where the new kinds are absent, nothing moves.
    QTest::newRow("only .bmp and .jpg, in the order of old")
        << QStringList{"b.jpg", "A.bmp", "a.jpg", "B.BMP", "c.JPG", "Photo 1.jpg", "photo.bmp"}
        << QStringList{"A.bmp", "B.BMP", "photo.bmp", "a.jpg", "b.jpg", "c.JPG", "Photo 1.jpg"};
    // clang-format on
}

void TstTheme::scanFolder()
{
    QFETCH(QStringList, entries);
    QFETCH(QStringList, catalogued);

    const QString pics = m_dir->filePath(QStringLiteral("pics"));
    makeEntries(pics, entries);
    Theme t(ini());
    t.folders = QStringList{pics};
    // scanImages returns true only when images were left out for lack of room.
    QVERIFY(!t.scanImages());
    QCOMPARE(catalogueNames(*t.images), catalogued);
    // The folder is stored with its closing separator, so folder and file name join directly into
    // a path.
    for (int i = 0; i < t.images->count(); ++i)
        QCOMPARE(t.images->entry(i).folder, pics + QDir::separator());
}

void TstTheme::scanFollowsFolderOrder()
{
    const QString a = m_dir->filePath(QStringLiteral("a"));
    const QString b = m_dir->filePath(QStringLiteral("b"));
    makeEntries(a, {"photo.jpg", "a.bmp"});
    makeEntries(b, {"photo.jpg", "b.jpg", "b.bmp"});

    Theme t(ini());
    // A folder that does not exist adds nothing and does not stop the scan: a, listed after it, is
    // still read. Bitmaps come first within each folder only, so a.bmp of the last folder follows
    // photo.jpg of the first.
    t.folders = QStringList{b, m_dir->filePath(QStringLiteral("missing")), a};
    QVERIFY(!t.scanImages());
    QCOMPARE(catalogueNames(*t.images), (QStringList{"b.bmp", "b.jpg", "photo.jpg", "a.bmp", "photo.jpg"}));
    QVERIFY(t.images->find(QStringLiteral("photo.jpg")));
    QCOMPARE(t.images->find(QStringLiteral("photo.jpg"))->folder, b + QDir::separator());

    // Many folders (listed on several threads) still come in the theme's
    // order, each folder's names sorted, whichever finishes first.
    QStringList many;
    QStringList expected;
    // The list runs from many/39 down to many/0, so sorting the folders by name or number would
    // not give the expected order. For i = 1 the folder many/38 holds 38.jpg, Z38.jpg and x.bmp,
    // expected as x.bmp, 38.jpg, Z38.jpg.
    for (int i = 0; i < 40; ++i) {
        const QString folder = m_dir->filePath(QStringLiteral("many/%1").arg(39 - i));
        const QString name = QStringLiteral("%1.jpg").arg(39 - i);
        makeEntries(folder, {name, "Z" + name, i % 2 ? "x.bmp" : "y.JPG"});
        many.append(folder);
        expected += i % 2 ? QStringList{"x.bmp", name, "Z" + name} : QStringList{name, "y.JPG", "Z" + name};
    }
    t.folders = many;
    t.scanImages();
    QCOMPARE(catalogueNames(*t.images), expected);
    QCOMPARE(t.images->entry(0).folder, many.first() + QDir::separator());
    // 40 folders of 3 images each fill slots 0 to 119.
    QCOMPARE(t.images->entry(119).folder, many.last() + QDir::separator());

    // A rescan starts from an empty catalogue.
    t.folders = QStringList{a};
    t.scanImages();
    QCOMPARE(catalogueNames(*t.images), (QStringList{"a.bmp", "photo.jpg"}));
    QCOMPARE(t.images->find(QStringLiteral("b.jpg")), nullptr);
}

void TstTheme::scanEmptyFolderEntryIsRoot()
{
    Theme t(ini());
    t.folders = QStringList{QString()};
    t.scanImages();
    for (int i = 0; i < t.images->count(); ++i)
        QCOMPARE(t.images->entry(i).folder, QString(QDir::separator()));
    QStringList expected;
    const QDir root = QDir::root();
    // What the root holds depends on the machine, so the expected count is taken from the real
    // folder. Hidden and System entries are asked for because the scan catalogues hidden files and
    // dangling links too.
    for (const QString &pattern : {QStringLiteral("*.bmp"), QStringLiteral("*.jpg")}) {
        expected += root.entryList({pattern}, QDir::AllEntries | QDir::Hidden | QDir::System,
                                   QDir::Name | QDir::IgnoreCase);
    }
    QCOMPARE(catalogueNames(*t.images).size(), expected.size());
}

void TstTheme::scanCapacity()
{
    // 30000 bitmaps in one folder and 20000 JPEGs in the next: exactly full.
    const QString a = m_dir->filePath(QStringLiteral("a"));
    const QString b = m_dir->filePath(QStringLiteral("b"));
    QStringList names;
    // Padding to 5 digits makes name order equal to number order: 00000 to 29999 here, 00000 to
    // 19999 for the JPEGs.
    for (int i = 0; i < 30000; ++i)
        names.append(QStringLiteral("%1.bmp").arg(i, 5, 10, QLatin1Char('0')));
    makeEntries(a, names);
    names.clear();
    for (int i = 0; i < 20000; ++i)
        names.append(QStringLiteral("%1.jpg").arg(i, 5, 10, QLatin1Char('0')));
    makeEntries(b, names);
    writeFile(ini(), "[Nature]\r\nRep0=" + a.toLocal8Bit() + "\r\nRep1=" + b.toLocal8Bit() + "\r\n");

    Theme t(ini());
    // Being exactly full is not an overflow: 30000 + 20000 = 50000 all fit, so open returns false.
    QVERIFY(!t.open(QStringLiteral("Nature")));
    QCOMPARE(t.images->count(), 50000);
    QCOMPARE(t.images->entry(49999).fileName, QStringLiteral("19999.jpg"));

    // One more: the last one found is left out and the flag is raised.
    makeEntries(b, {"zz.jpg"});
    // zz.jpg sorts after 19999.jpg, which makes it the 50001st image and the one without a slot.
    QVERIFY(t.open(QStringLiteral("Nature")));
    QCOMPARE(t.images->count(), 50000);
    QCOMPARE(t.images->entry(49999).fileName, QStringLiteral("19999.jpg"));
    QCOMPARE(t.images->find(QStringLiteral("zz.jpg")), nullptr);
    // Reopened without listing again, it says so again.
    QVERIFY(t.reopen(t.name));
    QCOMPARE(t.images->count(), 50000);

    // A full first folder still lets the scan run through the rest.
    makeEntries(a, {"zz.bmp"});
    QVERIFY(t.scanImages());
    // The first folder now gives 30001 images and leaves 19999 slots for the second, which go to
    // 00000.jpg to 19998.jpg.
    QCOMPARE(t.images->entry(49999).fileName, QStringLiteral("19998.jpg"));
}

void TstTheme::openReadsAndRescans()
{
    const QString pics = m_dir->filePath(QStringLiteral("pics"));
    makeEntries(pics, {"a.jpg"});
    writeFile(ini(), "[Nature]\r\nRep0=" + pics.toLocal8Bit() + "\r\n");

    Theme t(ini());
    QVERIFY(!t.open(QStringLiteral("Nature")));
    QCOMPARE(t.name, QStringLiteral("Nature"));
    QCOMPARE(t.folders, QStringList{pics});
    QCOMPARE(catalogueNames(*t.images), QStringList{"a.jpg"});
    QVERIFY(!t.isEmpty());

    makeEntries(pics, {"b.bmp"});
    t.open(t.name);
    QCOMPARE(catalogueNames(*t.images), (QStringList{"b.bmp", "a.jpg"}));

    t.open(QStringLiteral("Autre"));
    QCOMPARE(t.name, QStringLiteral("Autre"));
    QVERIFY(t.isEmpty());
    // images is set even for a theme without folders, so after an open the catalogue can be used
    // with no null check.
    QVERIFY(t.images);
    QCOMPARE(t.images->count(), 0);

    // The default theme's empty Rep0 is one folder, not none.
    writeFile(ini(), "[" + DefautBytes + "]\r\nRep0=\r\n");
    t.open(DefaultThemeName);
    QCOMPARE(t.folders, QStringList{QString()});
    QVERIFY(!t.isEmpty());
}

void TstTheme::listedAhead_data()
{
    QTest::addColumn<QString>("opened");    // the theme the first scan is for
    QTest::addColumn<QString>("meanwhile"); // what happens before the first scan
    QTest::addColumn<QStringList>("expected");
    // Counts listings taken from StartupWork, whether or not they suit the theme opened: opening
    // Mer is given Nature's listing, which counts as 1, but does not use it.
    QTest::addColumn<int>("handedOver"); // listings made ahead the scan was given
    QTest::addColumn<bool>("relative");  // rel/ is named relative to the current folder
    // True only when all folders of the current theme are absolute: with rel/ left to the scan, no
    // full catalogue can be made ahead. It is false too when the listing was dropped or the event
    // loop waited, as there is then nothing to take.
    QTest::addColumn<bool>("catalogue"); // the catalogue was made ahead too

    // The current theme is Nature: pics/ (absolute) and rel/ (relative to
    // the current folder, so left to the scan, unless named absolute). b.jpg
    // joins pics/ once the listing made ahead is over; only a scan that
    // lists pics/ itself shows it.
    // clang-format off
    QTest::newRow("current theme: the listing made ahead is used")
        << "Nature" << "" << QStringList{"a.jpg", "r.jpg"} << 1 << true << false;
    QTest::newRow("current theme, every folder absolute: its catalogue is used")
        << "Nature" << "" << QStringList{"a.jpg", "r.jpg"} << 1 << false << true;
    QTest::newRow("current theme, listing dropped")
        << "Nature" << "drop" << QStringList{"a.jpg", "b.jpg", "r.jpg"} << 0 << true << false;
    QTest::newRow("current theme, the event loop waited")
        << "Nature" << "wait" << QStringList{"a.jpg", "b.jpg", "r.jpg"} << 0 << false << false;
    QTest::newRow("another theme first") << "Mer" << "" << QStringList{"m.bmp"} << 1 << true << false;
    QTest::newRow("another theme first, the current one absolute")
        << "Mer" << "" << QStringList{"m.bmp"} << 1 << false << true;
    // clang-format on
}

// A theme's folders listed while the program starts give the same list as
// the theme's own scan, are used by the first scan of that folder list
// only, and never once dropped or once the user could act.
void TstTheme::listedAhead()
{
    QFETCH(QString, opened);
    QFETCH(QString, meanwhile);
    QFETCH(QStringList, expected);
    QFETCH(int, handedOver);
    QFETCH(bool, relative);
    QFETCH(bool, catalogue);
    const QString pics = m_dir->filePath(QStringLiteral("pics"));
    const QString sea = m_dir->filePath(QStringLiteral("sea"));
    const QString rel = m_dir->filePath(QStringLiteral("rel"));
    makeEntries(pics, {"a.jpg", "notes.txt"});
    makeEntries(rel, {"r.jpg"});
    makeEntries(sea, {"m.bmp"});
    writeFile(ini(),
              "[General]\r\nnom=Nature\r\n[Nature]\r\nRep0=" + pics.toLocal8Bit()
                  + "\r\nRep1=" + (relative ? QByteArray("rel") : rel.toLocal8Bit())
                  + "\r\n[Mer]\r\nRep0=" + sea.toLocal8Bit() + "\r\n");

    StartupWork work(ini());
    work.watchEventLoop();
    QVERIFY(work.nothingChangedSinceStart());
    if (meanwhile == QLatin1String("drop"))
        work.dropListing();
    if (meanwhile == QLatin1String("wait")) {
        // Running an event loop is what ends the use of the listing, since the user could act
        // there. The 1 ms timer makes the loop really wait before it quits.
        QEventLoop loop; // as a box's
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
        QVERIFY(!work.nothingChangedSinceStart());
    }
    // Has to come before b.jpg is made: the listing is complete by then, so a result with b.jpg
    // proves that the scan listed pics/ itself.
    std::optional<FolderListing> ahead = work.takeListing();
    QCOMPARE(ahead && ahead->catalogue, catalogue);
    makeEntries(pics, {"b.jpg"});
    Theme t(ini());
    t.open(opened, std::move(ahead));
    QCOMPARE(catalogueNames(*t.images), expected);
    QCOMPARE(work.listingsHandedOver(), handedOver);

    // Handed over once at most: the next scan lists again.
    QVERIFY(!work.takeListing());
    makeEntries(pics, {"c.jpg"});
    // takeListing gives nothing now, so open lists the folders itself and finds c.jpg. An empty
    // take does not raise the count checked below.
    t.open(QStringLiteral("Nature"), work.takeListing());
    QCOMPARE(catalogueNames(*t.images), (QStringList{"a.jpg", "b.jpg", "c.jpg", "r.jpg"}));
    QCOMPARE(work.listingsHandedOver(), handedOver);
}

void TstTheme::reopen_data()
{
    // @pics and @more are replaced by real paths in reopen, because this table is filled before
    // init makes the folder of each run.
    QTest::addColumn<QString>("section");  // the theme's section as found by reopen
    QTest::addColumn<QString>("reopened"); // the name reopen is given
    QTest::addColumn<QStringList>("expected");

    // After the open, b.bmp joins pics/ and c.jpg is in more/: only a new
    // listing shows them.
    // clang-format off
    QTest::newRow("same folders: not listed again") << "Rep0=@pics" << "Nature" << QStringList{"a.jpg"};
    // What is compared is the list of folders, not the section's text, so a new key for the same
    // folder keeps the catalogue.
    QTest::newRow("same folders under other keys") << "Dossier=@pics" << "Nature" << QStringList{"a.jpg"};
    QTest::newRow("a folder added") << "Rep0=@pics\nRep1=@more" << "Nature"
                                    << QStringList{"b.bmp", "a.jpg", "c.jpg"};
    QTest::newRow("a folder replaced") << "Rep0=@more" << "Nature" << QStringList{"c.jpg"};
    QTest::newRow("no folder left") << "" << "Nature" << QStringList{};
    QTest::newRow("another theme") << "Rep0=@pics" << "Autre" << QStringList{};
    // clang-format on
}

// Listing the folders once for open and reopen must give what two opens
// give, with the same reads and writes of the file.
void TstTheme::reopen()
{
    QFETCH(QString, section);
    QFETCH(QString, reopened);
    QFETCH(QStringList, expected);

    const QString pics = m_dir->filePath(QStringLiteral("pics"));
    const QString more = m_dir->filePath(QStringLiteral("more"));
    makeEntries(pics, {"a.jpg"});
    makeEntries(more, {});
    writeFile(ini(), "[Nature]\r\nRep0=" + pics.toLocal8Bit() + "\r\n");

    Theme t(ini());
    QVERIFY(!t.open(QStringLiteral("Nature")));
    QCOMPARE(catalogueNames(*t.images), QStringList{"a.jpg"});
    makeEntries(pics, {"b.bmp"});
    makeEntries(more, {"c.jpg"});

    // Line ends of another kind: the file is written back as open writes it.
    QString lines = QStringLiteral("[General]\nnom=Nature\n[Nature]\n") + section + u'\n';
    lines.replace(QStringLiteral("@pics"), pics).replace(QStringLiteral("@more"), more);
    writeFile(ini(), lines.toLocal8Bit());
    QVERIFY(!t.reopen(reopened));
    const QByteArray written = readFile(ini());

    // Puts the same input back, since reopen has rewritten the file, and runs a plain open on it
    // as the reference for name, folders and written bytes.
    writeFile(ini(), lines.toLocal8Bit());
    Theme opened(ini());
    QVERIFY(!opened.open(reopened));
    QCOMPARE(written, readFile(ini()));
    QCOMPARE(t.name, opened.name);
    QCOMPARE(t.folders, opened.folders);
    // The list with a.jpg alone means that the catalogue was kept. There it must differ from the
    // reference, whose fresh scan also finds b.bmp, so the two are compared only in the other
    // rows.
    const bool listedAgain = expected != QStringList{"a.jpg"};
    if (listedAgain)
        QCOMPARE(catalogueNames(*t.images), catalogueNames(*opened.images));
    QCOMPARE(catalogueNames(*t.images), expected);

    // A file that cannot be read (a folder in its place, even for root)
    // leaves no catalogue from the old folders.
    QVERIFY(QFile::remove(ini()));
    QVERIFY(QDir().mkdir(ini()));
    // The throw must not leave the old images behind: the catalogue still exists and is empty.
    QVERIFY_THROWS_EXCEPTION(std::exception, t.reopen(t.name));
    QCOMPARE(t.images->count(), 0);
}

void TstTheme::capacityMessage()
{
    QCOMPARE(capacityReachedMessage(),
             QStringLiteral("D\u00e9sol\u00e9 le nombre maximum d'images (50000) a \u00e9t\u00e9 atteint."));
}

// listedAhead runs an event loop, which needs the QCoreApplication that this main makes.
QTEST_GUILESS_MAIN(TstTheme)
#include "tst_theme.moc"
