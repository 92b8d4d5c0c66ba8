// SPDX-License-Identifier: GPL-3.0-or-later
#include "theme/twalpapper.h"

#include <QSet>
#include <QTest>

#include <random>

namespace {

using Entries = QList<QPair<QString, QString>>; // (folder, file name) in add order

void fill(TWalp &walp, const Entries &entries)
{
    for (const auto &[folder, name] : entries) {
        auto image = std::make_unique<Timg>();
        image->Folder = folder;
        image->FileName = name;
        walp.Add(std::move(image));
    }
}

// What Find must return: the first exact match, slot by slot.
std::pair<QString, QString> linearFind(const TWalp &walp, const QString &name)
{
    for (int i = 0; i < walp.Count(); ++i) {
        if (walp.Entry(i).FileName == name)
            return {walp.Entry(i).Folder, walp.Entry(i).FileName};
    }
    return {TWalp::NotFound, TWalp::NotFound};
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

    const QString nf = TWalp::NotFound;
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

    TWalp walp;
    fill(walp, entries);
    const std::unique_ptr<Timg> found = walp.Find(lookup);
    QVERIFY(found);
    QCOMPARE(found->Folder, folder);
    QCOMPARE(found->FileName, fileName);

    // A copy: changing it leaves the catalogue alone.
    found->FileName = "changed";
    QCOMPARE(walp.Find(lookup)->FileName, fileName);
}

void TstCatalogue::findAgreesWithLinearSearch()
{
    // Many duplicates across "folders", refilled after Clear: the index must
    // answer exactly what a first-match scan answers.
    std::mt19937 gen(12345);
    std::uniform_int_distribution<int> pickName(0, 299);
    TWalp walp;
    for (int round = 0; round < 3; ++round) {
        walp.Clear();
        Entries entries;
        for (int i = 0; i < 2000; ++i)
            entries.append({QStringLiteral("/f%1/").arg(i % 7 + round), QStringLiteral("img%1.jpg").arg(pickName(gen))});
        fill(walp, entries);
        for (int n = 0; n < 320; ++n) {
            const QString name = QStringLiteral("img%1.jpg").arg(n);
            const auto found = walp.Find(name);
            const auto expected = linearFind(walp, name);
            QCOMPARE(std::make_pair(found->Folder, found->FileName), expected);
        }
    }
}

void TstCatalogue::clearThenAdd()
{
    TWalp walp;
    fill(walp, {{"/a/", "old.jpg"}, {"/a/", "both.jpg"}, {"/a/", "x.bmp"}});
    walp.Clear();
    QCOMPARE(walp.Count(), 0);
    QCOMPARE(walp.Find("old.jpg")->FileName, TWalp::NotFound);
    QCOMPARE(walp.Find("both.jpg")->Folder, TWalp::NotFound);

    fill(walp, {{"/b/", "both.jpg"}});
    QCOMPARE(walp.Count(), 1);
    QCOMPARE(walp.Entry(0).Folder, QStringLiteral("/b/"));
    QCOMPARE(walp.Find("both.jpg")->Folder, QStringLiteral("/b/"));
    QCOMPARE(walp.Find("x.bmp")->FileName, TWalp::NotFound);
}

void TstCatalogue::holdsExactlyMaxImages()
{
    TWalp walp;
    for (int i = 0; i < TWalp::MaxImages; ++i) {
        auto image = std::make_unique<Timg>();
        image->Folder = QStringLiteral("/f/");
        image->FileName = QString::number(i) + QStringLiteral(".jpg");
        walp.Add(std::move(image));
    }
    QCOMPARE(walp.Count(), 50000);
    QCOMPARE(walp.Entry(49999).FileName, QStringLiteral("49999.jpg"));
    QCOMPARE(walp.Find("49999.jpg")->FileName, QStringLiteral("49999.jpg"));
    QCOMPARE(walp.Find("0.jpg")->FileName, QStringLiteral("0.jpg"));
}

void TstCatalogue::pickRandomEmptyLeavesPath()
{
    TWalp walp;
    QString path = QStringLiteral("/keep/me.jpg");
    walp.PickRandom(path);
    QCOMPARE(path, QStringLiteral("/keep/me.jpg"));

    fill(walp, {{"/a/", "x.jpg"}});
    walp.Clear();
    walp.PickRandom(path);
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

    TWalp walp;
    fill(walp, {{folder, fileName}});
    for (int i = 0; i < 20; ++i) {
        QString path = initial;
        walp.PickRandom(path);
        QCOMPARE(path, expected);
    }
}

void TstCatalogue::pickRandomReachesEverySlot()
{
    // Back-to-back calls each reseed; over many calls the first and last
    // slots must both come up, and nothing outside the catalogue.
    TWalp walp;
    Entries entries;
    for (int i = 0; i < 5; ++i)
        entries.append({"/d/", QStringLiteral("%1.jpg").arg(i)});
    fill(walp, entries);

    QSet<QString> seen;
    for (int i = 0; i < 2000 && seen.size() < 5; ++i) {
        QString path;
        walp.PickRandom(path);
        QVERIFY2(path.startsWith("/d/") && path.size() == 8, qPrintable(path));
        seen.insert(path);
    }
    QCOMPARE(seen.size(), 5);
}

QTEST_APPLESS_MAIN(TstCatalogue)
#include "tst_catalogue.moc"
