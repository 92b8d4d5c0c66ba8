// SPDX-License-Identifier: GPL-3.0-or-later
#include "theme/imagecatalogue.h"

#include <QSet>
#include <QTest>

#include <random>

namespace {

using Entries = QList<QPair<QString, QString>>; // (folder, file name) in add order

// Entries are (folder, file name), while add takes the file name first, so the two are swapped
// here.
void fill(ImageCatalogue &walp, const Entries &entries)
{
    for (const auto &[folder, name] : entries)
        walp.add(name, folder);
}

// What find must return: the first exact match, slot by slot.
const CatalogueImage *linearFind(const ImageCatalogue &walp, const QString &name)
{
    // Returns the address of the catalogue's own entry, so the tests can compare pointers: two
    // entries with the same name in different slots then count as different.
    for (int i = 0; i < walp.count(); ++i) {
        if (walp.entry(i).fileName == name)
            return &walp.entry(i);
    }
    return nullptr;
}

} // namespace

// Each test builds its own catalogue, so no state passes between them. Together they fix what
// callers may rely on: find gives the first entry of a name by exact match, clear forgets the
// entries and what find knew of them, and pickRandom gives folder and file name joined, or an
// empty string when there is nothing to pick.
class TstCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void find_data();
    void find();
    void findAgreesWithLinearSearch();
    void clearThenAdd();
    void holdsExactlyMaxImages();
    void pickRandomEmptyIsEmpty();
    void pickRandomSingle_data();
    void pickRandomSingle();
    void pickRandomReachesEverySlot();
};

void TstCatalogue::find_data()
{
    QTest::addColumn<Entries>("entries");
    QTest::addColumn<QString>("lookup");
    QTest::addColumn<int>("slot"); // -1: not found

    // clang-format off
    QTest::newRow("empty catalogue") << Entries{} << "photo.jpg" << -1;
    // Slots count from 0 in add order: x.bmp is 0, /a/photo.jpg is 1 and /b/photo.jpg is 2, so the
    // first match is 1.
    QTest::newRow("same name in two folders: first added")
        << Entries{{"/a/", "x.bmp"}, {"/a/", "photo.jpg"}, {"/b/", "photo.jpg"}} << "photo.jpg" << 1;
    QTest::newRow("letter case matters") << Entries{{"/a/", "Plage.JPG"}} << "plage.jpg" << -1;
    QTest::newRow("exact case found") << Entries{{"/a/", "plage.JPG"}, {"/b/", "Plage.JPG"}} << "Plage.JPG" << 1;
    QTest::newRow("folder takes no part") << Entries{{"/a/", "x.jpg"}} << "/a/x.jpg" << -1;
    QTest::newRow("empty name") << Entries{{"/a/", "x.jpg"}} << "" << -1;
    QTest::newRow("last slot") << Entries{{"/a/", "1.jpg"}, {"/a/", "2.jpg"}, {"/c/", "3.jpg"}} << "3.jpg" << 2;
    QTest::newRow("named like the old sentinel") << Entries{{"/a/", "Pas trouve"}} << "Pas trouve" << 0;
    // clang-format on
}

void TstCatalogue::find()
{
    QFETCH(Entries, entries);
    QFETCH(QString, lookup);
    QFETCH(int, slot);

    ImageCatalogue walp;
    fill(walp, entries);
    // The catalogue's own entry, not a copy.
    const CatalogueImage *found = walp.find(lookup);
    // The conditional evaluates entry only for a slot of 0 or more, so -1 never reaches it.
    QCOMPARE(found, slot < 0 ? nullptr : &walp.entry(slot));
    if (found)
        QCOMPARE(found->fileName, lookup);
}

void TstCatalogue::findAgreesWithLinearSearch()
{
    // Many duplicates across "folders", refilled after Clear, and added to
    // after a find (the index is made then, and must take the later
    // entries too): it must answer exactly what a first-match scan answers.
    std::mt19937 gen(12345);
    // The fixed seed repeats the same names in each run. With 300 possible names for 1000 entries
    // a half, repeats are certain.
    std::uniform_int_distribution<int> pickName(0, 299);
    ImageCatalogue walp;
    for (int round = 0; round < 3; ++round) {
        walp.clear();
        for (int half = 0; half < 2; ++half) {
            Entries entries;
            for (int i = 0; i < 1000; ++i)
                entries.append({QStringLiteral("/f%1/").arg(i % 7 + round + half),
                                QStringLiteral("img%1.jpg").arg(pickName(gen))});
            fill(walp, entries);
            // img300.jpg to img319.jpg are never added, so both searches must give null for them.
            for (int n = 0; n < 320; ++n) {
                const QString name = QStringLiteral("img%1.jpg").arg(n);
                QCOMPARE(walp.find(name), linearFind(walp, name));
            }
        }
    }
}

void TstCatalogue::clearThenAdd()
{
    ImageCatalogue walp;
    fill(walp, {{"/a/", "old.jpg"}, {"/a/", "both.jpg"}, {"/a/", "x.bmp"}});
    walp.clear();
    QCOMPARE(walp.count(), 0);
    QCOMPARE(walp.find("old.jpg"), nullptr);
    QCOMPARE(walp.find("both.jpg"), nullptr);

    // both.jpg was in slot 1 before clear and is now in slot 0; an index kept from before would
    // give the old slot.
    fill(walp, {{"/b/", "both.jpg"}});
    QCOMPARE(walp.count(), 1);
    QCOMPARE(walp.entry(0).folder, QStringLiteral("/b/"));
    QCOMPARE(walp.find("both.jpg"), &walp.entry(0));
    QCOMPARE(walp.find("both.jpg")->folder, QStringLiteral("/b/"));
    QCOMPARE(walp.find("x.bmp"), nullptr);
}

void TstCatalogue::holdsExactlyMaxImages()
{
    ImageCatalogue walp;
    for (int i = 0; i < ImageCatalogue::MaxImages; ++i)
        walp.add(QString::number(i) + QStringLiteral(".jpg"), QStringLiteral("/f/"));
    // The number is written out rather than taken from MaxImages, so changing the constant fails
    // here.
    QCOMPARE(walp.count(), 50000);
    QCOMPARE(walp.entry(49999).fileName, QStringLiteral("49999.jpg"));
    QCOMPARE(walp.find("49999.jpg"), &walp.entry(49999));
    QCOMPARE(walp.find("0.jpg"), &walp.entry(0));
}

void TstCatalogue::pickRandomEmptyIsEmpty()
{
    ImageCatalogue walp;
    QCOMPARE(walp.pickRandom(), QString());

    // A cleared catalogue must behave like one never filled.
    fill(walp, {{"/a/", "x.jpg"}});
    walp.clear();
    QCOMPARE(walp.pickRandom(), QString());
}

void TstCatalogue::pickRandomSingle_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("expected");

    // clang-format off
    QTest::newRow("plain") << "/home/u/img/" << "a.jpg" << "/home/u/img/a.jpg";
    // Folder and file name are joined with nothing between, as the folder already ends in its
    // separator: "/" and "r.bmp" give "/r.bmp", not "//r.bmp".
    QTest::newRow("root folder") << "/" << "r.bmp" << "/r.bmp";
    QTest::newRow("backslash root") << "\\" << "r.bmp" << "\\r.bmp";
    // clang-format on
}

void TstCatalogue::pickRandomSingle()
{
    QFETCH(QString, folder);
    QFETCH(QString, fileName);
    QFETCH(QString, expected);

    ImageCatalogue walp;
    fill(walp, {{folder, fileName}});
    for (int i = 0; i < 20; ++i)
        QCOMPARE(walp.pickRandom(), expected);
}

void TstCatalogue::pickRandomReachesEverySlot()
{
    // Back-to-back calls each reseed; over many calls the first and last
    // slots must both come up, and nothing outside the catalogue.
    ImageCatalogue walp;
    Entries entries;
    for (int i = 0; i < 5; ++i)
        entries.append({"/d/", QStringLiteral("%1.jpg").arg(i)});
    fill(walp, entries);

    QSet<QString> seen;
    // Stops early once all five have been seen. With even picks the chance of missing one in 2000
    // draws is about 5 × 0.8^2000, practically nil, so a failure means that a slot is not reached.
    for (int i = 0; i < 2000 && seen.size() < 5; ++i) {
        const QString path = walp.pickRandom();
        // /d/ has 3 characters and 0.jpg to 4.jpg have 5 each, so each valid path has 8.
        QVERIFY2(path.startsWith("/d/") && path.size() == 8, qPrintable(path));
        seen.insert(path);
    }
    QCOMPARE(seen.size(), 5);
}

QTEST_APPLESS_MAIN(TstCatalogue)
#include "tst_catalogue.moc"
