// SPDX-License-Identifier: GPL-3.0-or-later
// The random change with its repetition history, and setting the selected image.

#include "testkit.h"

#include "platform/platform.h"
#include "settings/settings.h"
#include "theme/theme.h"
#include "wallpaper/activedesktop.h"
#include "wallpaper/paths.h"
#include "wallpaper/wallpaper.h"

#include <QFileInfo>
#include <QSet>
#include <QtTest>

#include <memory>

namespace {

// Pins down which image a change may pick and how the pick is written into a history of ten slots.
// The tests lay out the slots, call recordInHistory, changeNow, setSelectedImage or
// picksForMonitors, then read back the slots and the desktop's WallPaper value. The slots work as
// a ring: a new path goes into a free slot and the slot after it is emptied to mark where the next
// one goes. How much of the ring counts depends on the number of images in the theme. Random picks
// are checked as sets or against what was actually set.
const QString Recorded = QStringLiteral("/nouveau/p.bmp");

// Ten slots; the ones not given are missing.
QStringList slotsOf(const QStringList &given)
{
    // Absent stands for a slot with no value at all, which the expected lists keep apart from an
    // empty string, the marker left after the newest record.
    QStringList all = given;
    while (all.size() < 10)
        all << Absent;
    return all;
}

QString wallpaper()
{
    return desktopValue(QStringLiteral("WallPaper"));
}

} // namespace

class TestHistory : public SandboxedTest
{
    Q_OBJECT

private slots:
    void init()
    {
        // Qt Test calls init by name and reaches this one, so the base's set-up has to be called
        // from here or it would not run.
        SandboxedTest::init();
        // The same object serves all the slots, so the option is put back on before each one;
        // otherwise optionOffStillRecordsEveryPick would leave it off for those that follow.
        avoidRepetition = true;
    }

    void windowSize_data();
    void windowSize();
    void recordInHistory_data();
    void recordInHistory();
    void emptyThemeShowsMessageAndChangesNothing();
    void singleImageGoesToSlotOne();
    void twoImagesAlternate();
    void fiveImagesFillTheWindowThenWrap();
    void elevenImagesTurnTheRing();
    void optionOffStillRecordsEveryPick();
    void duplicatedFolderNeverHangs();
    void picksForMonitors_data();
    void picksForMonitors();
    void activeDesktopOnRefusesFirstThenRecords_data();
    void activeDesktopOnRefusesFirstThenRecords();
    void selectedImage_data();
    void selectedImage();
    void selectingTwiceRecordsTwice();
    void antiRepetitionOption();

private:
    bool avoidRepetition = true;
};

void TestHistory::windowSize_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("window");
    // clang-format off
    QTest::newRow("empty") << 0 << -1;
    QTest::newRow("1") << 1 << 0;
    QTest::newRow("2") << 2 << 1;
    QTest::newRow("10") << 10 << 9;
    QTest::newRow("11") << 11 << 10;
    // The window stops growing at 10, the number of slots, however large the theme is.
    QTest::newRow("50000") << 50000 << 10;
    // clang-format on
}

void TestHistory::windowSize()
{
    QFETCH(int, count);
    QFETCH(int, window);
    QCOMPARE(historyWindow(count), window);
}

void TestHistory::recordInHistory_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    // P is the path being recorded and E, a default QString, is an empty slot: free, and also the
    // marker written after P.
    const QString P = Recorded, E;
    const QStringList nine{"/a", "/b", "/c", "/d", "/e", "/f", "/g", "/h", "/i"};

    // clang-format off
    QTest::newRow("first record") << 11 << slotsOf({}) << slotsOf({P, E});
    // A slot holding "0" is as free as an empty or missing one. P goes to slot 3 and the marker
    // overwrites /c in slot 4.
    QTest::newRow("\"0\" is free") << 11 << slotsOf({"/a", "/b", "0", "/c"}) << slotsOf({"/a", "/b", P, E});
    QTest::newRow("first free wins") << 11 << slotsOf({"/a", E, E, "/c"}) << slotsOf({"/a", P, E, "/c"});
    // Slot 10 is the only free one, so P goes there and the marker lands in slot 1, dropping /a,
    // the oldest path.
    QTest::newRow("marker wraps after slot 10") << 11 << nine + QStringList{E}
                                                << QStringList{E} + nine.mid(1) + QStringList{P};
    QTest::newRow("after slot 10 comes slot 1") << 11 << QStringList{E} + nine.mid(1) + QStringList{"/j"}
                                                << QStringList{P, E} + nine.mid(2) + QStringList{"/j"};
    // With 5 images the window is 4. Slot 4 is free and takes P; the marker still goes to slot 5,
    // although that slot is not searched.
    QTest::newRow("5 images: slot N, marker outside the window")
        << 5 << slotsOf({"/a", "/b", "/c", E}) << slotsOf({"/a", "/b", "/c", P, E});
    // Slots 1 to 4 are all taken and the empty slot 5 lies outside the window, so P returns to
    // slot 1 and the marker erases /b.
    QTest::newRow("5 images: full window restarts at slot 1")
        << 5 << slotsOf({"/a", "/b", "/c", "/d", E}) << slotsOf({P, E, "/c", "/d", E});
    QTest::newRow("3 images: free slot outside the window ignored")
        << 3 << slotsOf({"/a", "/b", E}) << slotsOf({P, E, E});
    // The window is 0 here, so no slot is searched and the record goes to slot 1 by default; /c in
    // slot 3 is left as it was.
    QTest::newRow("1 image") << 1 << slotsOf({"/a", "/b", "/c"}) << slotsOf({P, E, "/c"});
    QTest::newRow("empty catalogue still looks at slot 1") << 0 << slotsOf({E, "/b"}) << slotsOf({P, E});
    // clang-format on
}

// Calls the recording function alone, with no wallpaper set. Only the number of images in the
// theme matters: Recorded is not one of its paths. The leading :: is needed because this slot has
// the same name and would hide the free function.
void TestHistory::recordInHistory()
{
    QFETCH(int, count);
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    setHistorySlots(before);
    const auto theme = makeTheme(imagePaths(count));

    ::recordInHistory(sandbox->paths(), *theme, Recorded);

    QCOMPARE(historySlots(), after);
}

void TestHistory::emptyThemeShowsMessageAndChangesNothing()
{
    const auto theme = makeTheme({});

    // The sentence comes back in the outcome for the caller to show. The checks below make sure
    // nothing was posted or set, and that no settings file was even created.
    const ChangeOutcome outcome = changeNow(sandbox->paths(), *theme, DisplayMode::Stretch, avoidRepetition);

    QCOMPARE(said(outcome), QStringList{QStringLiteral("Il n'y a aucune image dans le thème.")});
    QVERIFY(sandbox->messages.isEmpty());
    QCOMPARE(wallpaper(), Absent);
    QVERIFY(!QFileInfo::exists(sandbox->path(SettingsFileName)));
}

void TestHistory::singleImageGoesToSlotOne()
{
    setHistorySlots({"/x/a.bmp", "/x/b.bmp", "/x/c.bmp"});
    const auto theme = makeTheme({QStringLiteral("/images/seule.bmp")});

    changeNow(sandbox->paths(), *theme, DisplayMode::Stretch, avoidRepetition);

    QCOMPARE(wallpaper(), QStringLiteral("/images/seule.bmp"));
    // With a window of 0 the lone image overwrites slot 1 even though it was taken, and the marker
    // clears slot 2. Slot 3 is out of reach and keeps its old path.
    QCOMPARE(historySlots(), slotsOf({"/images/seule.bmp", "", "/x/c.bmp"}));
    QVERIFY(sandbox->messages.isEmpty());
}

void TestHistory::twoImagesAlternate()
{
    const auto theme = makeTheme(imagePaths(2));
    QString previous;
    // With two images the window is 1: only slot 1 is consulted, and each pick overwrites it. The
    // pick must therefore be the other image every time. The first pass cannot fail the
    // comparison, since previous is still empty.
    for (int i = 0; i < 8; ++i) {
        changeNow(sandbox->paths(), *theme, DisplayMode::Stretch, avoidRepetition);
        const QString current = wallpaper();
        QVERIFY(imagePaths(2).contains(current));
        QVERIFY2(current != previous, qPrintable(QStringLiteral("change %1 repeated %2").arg(i + 1).arg(current)));
        QCOMPARE(historySlots(), slotsOf({current, ""}));
        previous = current;
    }
}

void TestHistory::fiveImagesFillTheWindowThenWrap()
{
    const QStringList images = imagePaths(5);
    const auto theme = makeTheme(images);
    QStringList set;
    // Four changes fill the window of 4 exactly. Each pick avoids the ones before it, so the four
    // differ, and the marker ends in slot 5.
    for (int i = 0; i < 4; ++i) {
        changeNow(sandbox->paths(), *theme, DisplayMode::Stretch, avoidRepetition);
        set << wallpaper();
    }
    QCOMPARE(QSet<QString>(set.begin(), set.end()).size(), 4);
    QCOMPARE(historySlots(), slotsOf(set + QStringList{""}));

    changeNow(sandbox->paths(), *theme, DisplayMode::Stretch, avoidRepetition);

    // Removing the four images already set leaves exactly one candidate, so the fifth change is
    // predictable although picks are random.
    QStringList left = images;
    for (const QString &s : set)
        left.removeOne(s);
    QCOMPARE(wallpaper(), left.at(0));
    // The window was full, so the fifth pick went to slot 1 and the marker erased slot 2. The
    // third and fourth picks stay in slots 3 and 4.
    QCOMPARE(historySlots(), slotsOf({left.at(0), "", set.at(2), set.at(3), ""}));
}

void TestHistory::elevenImagesTurnTheRing()
{
    const QStringList images = imagePaths(11);
    const auto theme = makeTheme(images);
    QStringList set;
    // Eleven images give the full window of 10. Nine changes fill slots 1 to 9 and leave the
    // marker in slot 10, the last state before the ring turns.
    for (int i = 0; i < 9; ++i) {
        changeNow(sandbox->paths(), *theme, DisplayMode::Center, avoidRepetition);
        set << wallpaper();
    }
    QCOMPARE(QSet<QString>(set.begin(), set.end()).size(), 9);
    QCOMPARE(historySlots(), set + QStringList{""});

    changeNow(sandbox->paths(), *theme, DisplayMode::Center, avoidRepetition);
    const QString tenth = wallpaper();
    QVERIFY(images.contains(tenth));
    QVERIFY(!set.contains(tenth));
    // The tenth pick takes slot 10 and its marker empties slot 1, which forgets the first image
    // and makes it eligible again.
    QCOMPARE(historySlots(), QStringList{""} + set.mid(1) + QStringList{tenth});

    changeNow(sandbox->paths(), *theme, DisplayMode::Center, avoidRepetition);
    const QString eleventh = wallpaper();
    // One slot is always the marker, so the ring remembers nine paths at most. With eleven images
    // two candidates remain, and the test can only require that the pick is not among the nine.
    const QStringList lastNine = set.mid(1) + QStringList{tenth};
    QVERIFY(images.contains(eleventh));
    QVERIFY(!lastNine.contains(eleventh));
    QCOMPARE(historySlots(), (QStringList{eleventh, ""} + set.mid(2) + QStringList{tenth}));
}

void TestHistory::optionOffStillRecordsEveryPick()
{
    avoidRepetition = false;
    const auto theme = makeTheme(imagePaths(2));
    int repeats = 0;
    QString previous;
    for (int i = 0; i < 40; ++i) {
        changeNow(sandbox->paths(), *theme, DisplayMode::Stretch, avoidRepetition);
        const QString current = wallpaper();
        // With the option off the history no longer limits the pick, but it is still written, so
        // turning the option back on starts from real data.
        QCOMPARE(historySlots(), slotsOf({current, ""}));
        // A bool adds 0 or 1. The first pass adds 0, because previous is still empty.
        repeats += current == previous;
        previous = current;
    }
    QVERIFY(repeats > 0); // a fair coin never repeating 39 times is out of reach
}

void TestHistory::duplicatedFolderNeverHangs()
{
    // The same folder listed twice: every catalogued path is in the window.
    const QStringList twice{"/d/a.bmp", "/d/b.bmp", "/d/a.bmp", "/d/b.bmp"};
    // The duplicates count, so 4 entries give a window of 3, and its slots hold both distinct
    // paths. No image is left outside it, and a pick that simply drew again until it found one
    // would never end.
    const auto allRecent = makeTheme(twice);
    setHistorySlots({"/d/a.bmp", "/d/b.bmp", "/autre/c.bmp", ""});
    changeNow(sandbox->paths(), *allRecent, DisplayMode::Stretch, avoidRepetition);
    QVERIFY(twice.contains(wallpaper()));

    // Duplicates with one path outside the window: that one is always chosen.
    const auto oneLeft = makeTheme({"/d/a.bmp", "/d/a.bmp", "/d/b.bmp"});
    for (int i = 0; i < 20; ++i) {
        // The slots are reset on each pass because the change records /d/b.bmp in slot 2. Both
        // paths would then be recent and the next pick could be either.
        setHistorySlots({"/d/a.bmp", ""});
        changeNow(sandbox->paths(), *oneLeft, DisplayMode::Stretch, avoidRepetition);
        QCOMPARE(wallpaper(), QStringLiteral("/d/b.bmp"));
    }
}

// One picture per monitor: different ones while the images outside the
// recent ones are enough, never a recent one while any other is left.
void TestHistory::picksForMonitors_data()
{
    QTest::addColumn<int>("images");
    QTest::addColumn<int>("monitors");
    QTest::addColumn<int>("recent"); // the first ones of the theme
    QTest::addColumn<int>("distinct");
    // clang-format off
    QTest::newRow("many images, two monitors") << 20 << 2 << 9 << 2;
    QTest::newRow("many images, four monitors") << 20 << 4 << 9 << 4;
    // The expected number is the smaller of the monitors and the images left outside the recent
    // ones: here 5 - 2 = 3 images for 3 monitors.
    QTest::newRow("just enough outside the recent") << 5 << 3 << 2 << 3;
    // Only 3 - 2 = 1 image is not recent, so all three monitors show it rather than one shown
    // lately.
    QTest::newRow("fewer outside the recent than monitors") << 3 << 3 << 2 << 1;
    QTest::newRow("no history, fewer images than monitors") << 2 << 3 << 0 << 2;
    QTest::newRow("one image, two monitors") << 1 << 2 << 0 << 1;
    QTest::newRow("no history, two of two") << 2 << 2 << 0 << 2;
    // clang-format on
}

void TestHistory::picksForMonitors()
{
    QFETCH(int, images);
    QFETCH(int, monitors);
    QFETCH(int, recent);
    QFETCH(int, distinct);
    const QStringList paths = imagePaths(images);
    const auto theme = makeTheme(paths);
    const QStringList recentPaths = paths.mid(0, recent);
    // Random: every draw of many must hold.
    for (int round = 0; round < 50; ++round) {
        const QStringList picks = ::picksForMonitors(*theme->images, monitors, recentPaths);
        // There is one pick for each monitor even when images run short; the shortage shows only
        // in the number of distinct paths.
        QCOMPARE(picks.size(), monitors);
        QCOMPARE(QSet<QString>(picks.begin(), picks.end()).size(), distinct);
        for (const QString &p : picks) {
            QVERIFY2(paths.contains(p), qPrintable(p));
            QVERIFY2(!recentPaths.contains(p), qPrintable(p + QStringLiteral(" was shown lately")));
        }
    }
}

void TestHistory::activeDesktopOnRefusesFirstThenRecords_data()
{
    QTest::addColumn<bool>("selected"); // setSelectedImage, else changeNow
    QTest::addColumn<bool>("warned");   // the window's warning callback given
    // clang-format off
    QTest::newRow("change now, through the window") << false << true;
    QTest::newRow("selected image, through the window") << true << true;
    QTest::newRow("change now, no callback") << false << false;
    QTest::newRow("selected image, no callback") << true << false;
    // clang-format on
}

// The refusal box is shown before anything is written: the history is
// recorded once it is closed, and the window does not show it twice.
void TestHistory::activeDesktopOnRefusesFirstThenRecords()
{
    QFETCH(bool, selected);
    QFETCH(bool, warned);
    setDesktopValue(QStringLiteral("WallPaper"), QStringLiteral("/ancien.bmp"));
    // The query is replaced by one that answers On, so the refusal does not depend on the machine
    // that runs the test.
    setActiveDesktopQuery([] { return platform::ActiveDesktopState::On; });
    const auto theme = makeTheme(imagePaths(3));
    QList<OutcomeMessage> boxes;
    QList<QStringList> historyWhenShown;
    // Copies the history at the moment the warning arrives, which is the only way to see that
    // nothing had been recorded yet.
    const ChangeWarning warn = [&](const OutcomeMessage &m) {
        boxes << m;
        historyWhenShown << historySlots();
    };
    // An empty callback, held in a variable so that both branches of the conditional below have
    // the same type.
    const ChangeWarning none;

    const ChangeOutcome outcome = selected
        ? setSelectedImage(sandbox->paths(), *theme, QStringLiteral("img2.bmp"), DisplayMode::Stretch,
                           warned ? warn : none)
        : changeNow(sandbox->paths(), *theme, DisplayMode::Stretch, avoidRepetition, warned ? warn : none);

    QCOMPARE(outcome.result, ChangeOutcome::ActiveDesktopOn);
    if (warned) {
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(historyWhenShown, QList<QStringList>{slotsOf({})});
        // The callback has already shown the box, so the outcome must yield no message; without a
        // callback the same box is found in the outcome instead.
        QVERIFY(outcomeMessages(outcome).isEmpty());
    } else {
        boxes = outcomeMessages(outcome);
        QCOMPARE(boxes.size(), 1);
    }
    for (const OutcomeMessage &m : boxes) {
        QCOMPARE(m.kind, MessageKind::System);
        QCOMPARE(m.caption, QStringLiteral("Gestion de fonds d'écran Ombrelune"));
        QCOMPARE(m.text, QStringLiteral("Active Desktop doit être désactivé pour que le logiciel fonctionne."));
    }
    // The refused change leaves the wallpaper alone, yet the image is recorded in slot 1 with the
    // marker in slot 2.
    QCOMPARE(wallpaper(), QStringLiteral("/ancien.bmp"));
    const QStringList history = historySlots();
    // The selected image is known in advance; a random change can only be checked for belonging to
    // the theme.
    if (selected)
        QCOMPARE(history.at(0), QStringLiteral("/images/img2.bmp"));
    else
        QVERIFY(imagePaths(3).contains(history.at(0)));
    QCOMPARE(history.at(1), QString());
}

void TestHistory::selectedImage_data()
{
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QString>("message"); // empty: none
    QTest::addColumn<QString>("set");     // Absent: nothing set or recorded
    // clang-format off
    QTest::newRow("nothing selected") << "" << "Vous devez sélectionner une image." << Absent;
    QTest::newRow("line of an empty theme") << "Pas d'image dans ce thème." << "" << Absent;
    // The selection is a bare file name shared by two folders; the first path in theme order is
    // taken.
    QTest::newRow("first of two with that name") << "b.bmp" << "" << "/un/b.bmp";
    QTest::newRow("unique name") << "c.bmp" << "" << "/deux/c.bmp";
    // clang-format on
}

void TestHistory::selectedImage()
{
    QFETCH(QString, selection);
    QFETCH(QString, message);
    QFETCH(QString, set);
    const auto theme = makeTheme({"/un/a.bmp", "/un/b.bmp", "/deux/b.bmp", "/deux/c.bmp"});

    const ChangeOutcome outcome = setSelectedImage(sandbox->paths(), *theme, selection, DisplayMode::Tile);

    QCOMPARE(said(outcome), message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(wallpaper(), set);
    // A selection that sets nothing must leave all ten slots missing; one that succeeds is
    // recorded like a random pick.
    QCOMPARE(historySlots(), set == Absent ? slotsOf({}) : slotsOf({set, ""}));
    if (set != Absent)
        QCOMPARE(desktopValue(QStringLiteral("TileWallpaper")), QStringLiteral("1"));
}

// An image chosen by hand is not held back by the history. With eleven images the second record
// finds slot 2 free, so the same path fills two slots in a row and the marker moves to slot 3.
void TestHistory::selectingTwiceRecordsTwice()
{
    const auto theme = makeTheme(imagePaths(11));
    setSelectedImage(sandbox->paths(), *theme, QStringLiteral("img4.bmp"), DisplayMode::Stretch);
    setSelectedImage(sandbox->paths(), *theme, QStringLiteral("img4.bmp"), DisplayMode::Stretch);
    QCOMPARE(historySlots(), slotsOf({"/images/img4.bmp", "/images/img4.bmp", ""}));
}

// The option is stored as the text "0" or "1"; turning it off and then on checks that the second
// write replaces the first.
void TestHistory::antiRepetitionOption()
{
    setAvoidRepetition(sandbox->paths(), false);
    QCOMPARE(setting(QStringLiteral("AntiRepetitionActivate")), QStringLiteral("0"));
    setAvoidRepetition(sandbox->paths(), true);
    QCOMPARE(setting(QStringLiteral("AntiRepetitionActivate")), QStringLiteral("1"));
}

QTEST_GUILESS_MAIN(TestHistory)
#include "tst_history.moc"
