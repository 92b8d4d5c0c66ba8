// SPDX-License-Identifier: GPL-3.0-or-later
#include "theme/imagecatalogue.h"

#include <QSet>
#include <QTest>

#include <random>

namespace {

using Entries = QList<QPair<QString, QString>>; // (folder, file name) in add order

void fill(ImageCatalogue &walp, const Entries &entries)
{
    for (const auto &[folder, name] : entries)
        walp.add(name, folder);
}

// What Find must return: the first exact match, slot by slot.
std::pair<QString, QString> linearFind(const ImageCatalogue &walp, const QString &name)
{
    for (int i = 0; i < walp.count(); ++i) {
        if (walp.entry(i).fileName == name)
            return {walp.entry(i).folder, walp.entry(i).fileName};
    }
    return {ImageCatalogue::NotFound, ImageCatalogue::NotFound};
}

} // namespace

class TstCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void find_data();
    void find();
    void findAgreesWithLinearSearch();
    void clearThenAdd();
    void holdsExactlyMaxImages();
    void pickRandomEmptyLeavesPath();
    void pickRandomSingle_data();
    void pickRandomSingle();
    void pickRandomReachesEverySlot();
};

void TstCatalogue::find_data()
{
    QTest::addColumn<Entries>("entries");
    QTest::addColumn<QString>("lookup");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("fileName");

    const QString nf = ImageCatalogue::NotFound;
    QTest::newRow("empty catalogue") << Entries{} << "photo.jpg" << nf << nf;
    QTest::newRow("same name in two folders: first added")
        << Entries{{"/a/", "x.bmp"}, {"/a/", "photo.jpg"}, {"/b/", "photo.jpg"}}
        << "photo.jpg" << "/a/" << "photo.jpg";
    QTest::newRow("letter case matters")
        << Entries{{"/a/", "Plage.JPG"}} << "plage.jpg" << nf << nf;
    QTest::newRow("exact case found")
        << Entries{{"/a/", "plage.JPG"}, {"/b/", "Plage.JPG"}} << "Plage.JPG" << "/b/" << "Plage.JPG";
    QTest::newRow("folder takes no part")
        << Entries{{"/a/", "x.jpg"}} << "/a/x.jpg" << nf << nf;
    QTest::newRow("empty name") << Entries{{"/a/", "x.jpg"}} << "" << nf << nf;
    QTest::newRow("last slot")
        << Entries{{"/a/", "1.jpg"}, {"/a/", "2.jpg"}, {"/c/", "3.jpg"}} << "3.jpg" << "/c/" << "3.jpg";
}

void TstCatalogue::find()
{
    QFETCH(Entries, entries);
    QFETCH(QString, lookup);
    QFETCH(QString, folder);
    QFETCH(QString, fileName);

    ImageCatalogue walp;
    fill(walp, entries);
    const std::unique_ptr<CatalogueImage> found = walp.find(lookup);
    QVERIFY(found);
    QCOMPARE(found->folder, folder);
    QCOMPARE(found->fileName, fileName);

    // A copy: changing it leaves the catalogue alone.
    found->fileName = "changed";
    QCOMPARE(walp.find(lookup)->fileName, fileName);
}

void TstCatalogue::findAgreesWithLinearSearch()
{
    // Many duplicates across "folders", refilled after Clear, and added to
    // after a find (the index is made then, and must take the later
    // entries too): it must answer exactly what a first-match scan answers.
    std::mt19937 gen(12345);
    std::uniform_int_distribution<int> pickName(0, 299);
    ImageCatalogue walp;
    for (int round = 0; round < 3; ++round) {
        walp.clear();
        for (int half = 0; half < 2; ++half) {
            Entries entries;
            for (int i = 0; i < 1000; ++i)
                entries.append({QStringLiteral("/f%1/").arg(i % 7 + round + half), QStringLiteral("img%1.jpg").arg(pickName(gen))});
            fill(walp, entries);
            for (int n = 0; n < 320; ++n) {
                const QString name = QStringLiteral("img%1.jpg").arg(n);
                const auto found = walp.find(name);
                const auto expected = linearFind(walp, name);
                QCOMPARE(std::make_pair(found->folder, found->fileName), expected);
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
    QCOMPARE(walp.find("old.jpg")->fileName, ImageCatalogue::NotFound);
    QCOMPARE(walp.find("both.jpg")->folder, ImageCatalogue::NotFound);

    fill(walp, {{"/b/", "both.jpg"}});
    QCOMPARE(walp.count(), 1);
    QCOMPARE(walp.entry(0).folder, QStringLiteral("/b/"));
    QCOMPARE(walp.find("both.jpg")->folder, QStringLiteral("/b/"));
    QCOMPARE(walp.find("x.bmp")->fileName, ImageCatalogue::NotFound);
}

void TstCatalogue::holdsExactlyMaxImages()
{
    ImageCatalogue walp;
    for (int i = 0; i < ImageCatalogue::MaxImages; ++i)
        walp.add(QString::number(i) + QStringLiteral(".jpg"), QStringLiteral("/f/"));
    QCOMPARE(walp.count(), 50000);
    QCOMPARE(walp.entry(49999).fileName, QStringLiteral("49999.jpg"));
    QCOMPARE(walp.find("49999.jpg")->fileName, QStringLiteral("49999.jpg"));
    QCOMPARE(walp.find("0.jpg")->fileName, QStringLiteral("0.jpg"));
}

void TstCatalogue::pickRandomEmptyLeavesPath()
{
    ImageCatalogue walp;
    QString path = QStringLiteral("/keep/me.jpg");
    walp.pickRandom(path);
    QCOMPARE(path, QStringLiteral("/keep/me.jpg"));

    fill(walp, {{"/a/", "x.jpg"}});
    walp.clear();
    walp.pickRandom(path);
    QCOMPARE(path, QStringLiteral("/keep/me.jpg"));
}

void TstCatalogue::pickRandomSingle_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << "/home/u/img/" << "a.jpg" << "" << "/home/u/img/a.jpg";
    QTest::newRow("replaces, never appends") << "/img/" << "a.jpg" << "/old/path.bmp" << "/img/a.jpg";
    QTest::newRow("root folder") << "/" << "r.bmp" << "" << "/r.bmp";
    QTest::newRow("backslash root") << "\\" << "r.bmp" << "x" << "\\r.bmp";
}

void TstCatalogue::pickRandomSingle()
{
    QFETCH(QString, folder);
    QFETCH(QString, fileName);
    QFETCH(QString, initial);
    QFETCH(QString, expected);

    ImageCatalogue walp;
    fill(walp, {{folder, fileName}});
    for (int i = 0; i < 20; ++i) {
        QString path = initial;
        walp.pickRandom(path);
        QCOMPARE(path, expected);
    }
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
    for (int i = 0; i < 2000 && seen.size() < 5; ++i) {
        QString path;
        walp.pickRandom(path);
        QVERIFY2(path.startsWith("/d/") && path.size() == 8, qPrintable(path));
        seen.insert(path);
    }
    QCOMPARE(seen.size(), 5);
}

QTEST_APPLESS_MAIN(TstCatalogue)
#include "tst_catalogue.moc"
