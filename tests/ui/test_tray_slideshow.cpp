// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/platform.h"
#include "settings/settings.h"
#include "theme/theme.h"
#include "ui/controls.h"
#include "ui/uikit.h"
#include "ui/mainwindow.h"
#include "ui/slideshow.h"
#include "uitestkit.h"
#include "wallpaper/activedesktop.h"
#include "widgetlookup.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>

#include <ctime>
#include <functional>
#include <memory>

namespace {
// Section that stored() reads. themes() writes the same name as a literal [General] line, so the
// two have to stay equal.
const QString General = QStringLiteral("General");
} // namespace

// Runs the main window against a temporary folder holding a settings file and images, operates its
// widgets by object name, and checks the widgets, the settings file and the stored wallpaper
// value. Tests that need a window call themes() first, so the settings exist, then start(). The
// slideshow tests rely on a click that returns once the slideshow has ended: anything meant to
// happen during it is queued on a timer beforehand and runs inside one of its waits.
class TestTraySlideshow : public QObject
{
    Q_OBJECT

    QTemporaryDir *m_root = nullptr;

    // What the program's entry owns and hands to the window.

    Theme m_theme;

    // Passed by reference to every window that start() builds. As a member it outlives those
    // windows, which are locals of the test functions.
    ProgramWindows m_windows;
    // Raised by the QuitEventLoop hook and set back to 0 in init(), so a test sees only its own
    // quit calls.
    int m_quitCalls = 0;
    // The SystemTrayAvailable hook reads this at the time of the call, so a test has to change it
    // before the step that asks.
    bool m_trayAvailable = true;

    // Needs m_root, so it works only between init() and cleanup().
    QString path(const QString &name) const { return m_root->filePath(name); }
    QString stored(const char *key) const
    {
        return readSetting(m_root->filePath(SettingsFileName), General, QLatin1String(key), QStringLiteral("<none>"));
    }

    // Themes "A" and "B" with `a` and `b` images, current theme "A".
    void themes(int a, int b, const QStringList &general = {})
    {
        // A count of 0 still creates the folder, so the theme points to an existing folder with no
        // images in it.
        for (const auto &[folder, count] : {std::pair{QStringLiteral("a"), a}, std::pair{QStringLiteral("b"), b}}) {
            QDir(m_root->path()).mkpath(folder);
            // Files are numbered from 0 to match the list rows the tests expect: row 2 of theme A
            // is a/2.jpg.
            for (int i = 0; i < count; ++i)
                MakeImage(path(QStringLiteral("%1/%2.jpg").arg(folder).arg(i)));
        }
        // The extra lines go between nom=A and [A], which puts them in the [General] section. With
        // "IconeSysTray=1" the file reads [General], nom=A, IconeSysTray=1, [A], Rep0=..., [B],
        // Rep0=... .
        WriteIni(m_root->filePath(SettingsFileName),
                 QStringList{QStringLiteral("[General]"), QStringLiteral("nom=A")} + general
                     + QStringList{QStringLiteral("[A]"), QStringLiteral("Rep0=") + path(QStringLiteral("a")),
                                   QStringLiteral("[B]"), QStringLiteral("Rep0=") + path(QStringLiteral("b"))});
    }

    // The caller owns the window and may destroy it early, as the tray quit test does before
    // reading the settings.
    std::unique_ptr<MainWindow> start()
    {
        StartupContext context;
        context.arguments = {QStringLiteral("ShuffleBackdrop")};
        // Same folder that themes() fills and stored() reads, so the window and the checks work on
        // one settings file.
        context.paths = AppPaths::inFolder(m_root->path());
        return std::make_unique<MainWindow>(context, m_theme, m_windows);
    }

    // The rows the slideshow selects, in order.
    static QList<int> recordSteps(MainWindow &form, QList<int> &steps)
    {
        // The lambda keeps a reference to the caller's list and appends to it as rows change.
        // Connect after any preparatory selection, or that row is recorded too.
        QObject::connect(child<ModelListBox>(form, "imageList")->selectionModel(),
                         &QItemSelectionModel::currentRowChanged, &form, [&steps](const QModelIndex &current) {
                             // An invalid index means there is no current row; recording it would
                             // put -1 among the steps.
                             if (current.isValid())
                                 steps.append(current.row());
                         });
        // A copy made at connection time, before later rows arrive. Tests have to compare the list
        // they passed in.
        return steps;
    }

    // The first time the slideshow selects row 0, a second slideshow starts
    // inside it; every other selection goes to onRow.
    static void startNestedOnFirstStep(MainWindow &form, std::function<void(int)> onRow)
    {
        // The flag has to live on after this function returns, for as long as the connection does,
        // and the lambda has to be able to change it. A shared pointer gives both; a bool captured
        // by value would be const inside the lambda.
        auto nested = std::make_shared<bool>(false);
        QObject::connect(child<ModelListBox>(form, "imageList")->selectionModel(),
                         &QItemSelectionModel::currentRowChanged, &form,
                         [&form, nested, onRow](const QModelIndex &current) {
                             // Once the flag is set, a later selection of row 0 goes to onRow, so
                             // no third slideshow is started.
                             if (current.row() == 0 && !*nested) {
                                 *nested = true;
                                 // The zero timer delays the click until the outer slideshow waits
                                 // and runs events. Clicking directly would start the inner one in
                                 // the middle of the outer one's selection signal.
                                 QTimer::singleShot(0, &form, [&form] {
                                     QTest::mouseClick(child<PictureView>(form, "slideshowButton"), Qt::LeftButton);
                                 });
                             } else {
                                 onRow(current.row());
                             }
                         });
    }

private slots:
    // Runs once before all tests. Both hooks stay in place for the whole run and reach the current
    // state through this.
    void initTestCase()
    {
        // Counts the request instead of ending the event loop, so the test can go on and check how
        // often quitting was asked for.
        QuitEventLoop = [this] { ++m_quitCalls; };
        SystemTrayAvailable = [this] { return m_trayAvailable; };
    }

    // Runs before every test function and again for every data row, so no row sees files or
    // counters left by another.
    void init()
    {
        m_root = new QTemporaryDir;
        QVERIFY(m_root->isValid());
        IsolateFromDesktop(*m_root);
        m_quitCalls = 0;
        m_trayAvailable = true;
    }

    // Runs after the test function has returned, when its local window is already destroyed.
    // Anything the window writes while closing therefore still finds the folder, which goes away
    // with the QTemporaryDir.
    void cleanup()
    {
        delete m_root;
        m_root = nullptr;
    }

    // ---- Tray icon ----------------------------------------------------------

    void trayStates_data()
    {
        // Value of IconeSysTray at start. The last column is the same key after the actions, so a
        // row shows whether they changed the stored option.
        QTest::addColumn<QString>("option");
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<bool>("windowShown");
        QTest::addColumn<bool>("iconShown");
        QTest::addColumn<QString>("storedAfter");
        // clang-format off
        QTest::newRow("off at start") << "0" << QStringList{} << true << false << "0";
        QTest::newRow("on at start") << "1" << QStringList{} << true << true << "1";
        // The icon appears while the window is hidden although the option is off, and the stored
        // value stays 0. The next row shows the icon going away again on restore.
        QTest::newRow("off, reduce") << "0" << QStringList{"reduce"} << false << true << "0";
        QTest::newRow("off, reduce, restore") << "0" << QStringList{"reduce", "restore"} << true << false << "0";
        QTest::newRow("on, reduce, restore") << "1" << QStringList{"reduce", "restore"} << true << true << "1";
        QTest::newRow("on, restore while shown") << "1" << QStringList{"restore"} << true << true << "1";
        QTest::newRow("off, double click restores") << "0" << QStringList{"reduce", "double"} << true << false << "0";
        QTest::newRow("off, single click does nothing") << "0" << QStringList{"reduce", "single"} << false << true << "0";
        QTest::newRow("switched on") << "0" << QStringList{"toggle"} << true << true << "1";
        QTest::newRow("switched off") << "1" << QStringList{"toggle"} << true << false << "0";
        // Goes from 1 to 0 and back to 1, so the second toggle has to undo the first in both the
        // icon and the file.
        QTest::newRow("switched off and on") << "1" << QStringList{"toggle", "toggle"} << true << true << "1";
        // clang-format on
    }
    void trayStates()
    {
        QFETCH(QString, option);
        QFETCH(QStringList, actions);
        QFETCH(bool, windowShown);
        QFETCH(bool, iconShown);
        QFETCH(QString, storedAfter);

        themes(1, 0, {QStringLiteral("IconeSysTray=") + option});
        auto form = start();
        // Actions run in the order of the data row. A name that matches no branch is skipped
        // without failing, so a new action name needs a branch here.
        for (const QString &action : actions) {
            if (action == QLatin1String("reduce"))
                child<QPushButton>(*form, "minimizeButton")->click();
            else if (action == QLatin1String("restore"))
                child<QAction>(*form, "trayRestoreAction")->trigger();
            else if (action == QLatin1String("double"))
                emit child<QSystemTrayIcon>(*form, "trayIcon")->activated(QSystemTrayIcon::DoubleClick);
            else if (action == QLatin1String("single"))
                emit child<QSystemTrayIcon>(*form, "trayIcon")->activated(QSystemTrayIcon::Trigger);
            else if (action == QLatin1String("toggle"))
                child<QAction>(*form, "showTrayIconAction")->trigger();
        }
        QCOMPARE(form->isVisible(), windowShown);
        QCOMPARE(child<QSystemTrayIcon>(*form, "trayIcon")->isVisible(), iconShown);
        QCOMPARE(child<QSystemTrayIcon>(*form, "trayIcon")->toolTip(),
                 QString::fromUtf8("Gestion de fonds d'écran Ombrelune"));
        // Read while the window is still open, so a toggle has to reach the file at once and not
        // only at closing.
        QCOMPARE(stored("IconeSysTray"), storedAfter);
    }

    void trayMenu()
    {
        themes(0, 0);
        auto form = start();
        QMenu *menu = child<QSystemTrayIcon>(*form, "trayIcon")->contextMenu();
        // Compares pointers: the icon has to use the very menu the window owns, not another one
        // with the same entries.
        QCOMPARE(menu, child<QMenu>(*form, "trayMenu"));
        QStringList texts;
        // Separators become "-", so the comparison below also checks where they stand.
        for (QAction *a : menu->actions())
            texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
        QCOMPARE(
            texts,
            QStringList({QStringLiteral("Quitter"), QStringLiteral("-"), QStringLiteral("Restaurer"),
                         QStringLiteral("Changer maintenant"), QString::fromUtf8("Charger le papier peint par défaut"),
                         QStringLiteral("Enlever le papier peint")}));
        QCOMPARE(menu->defaultAction(), child<QAction>(*form, "trayRestoreAction"));
        QVERIFY(child<QAction>(*form, "trayRestoreAction")->font().bold());
        // value(0) gives an invalid size when the icon has no sizes, so the test fails in the
        // comparison instead of reading past the end.
        QCOMPARE(child<QSystemTrayIcon>(*form, "trayIcon")->icon().availableSizes().value(0), QSize(32, 32));
    }

    void restoreRefreshesOnlyAHiddenWindow()
    {
        themes(1, 0);
        auto form = start();
        // Added after the window has filled its list, so the count stays at 1 until something
        // refills it.
        MakeImage(path(QStringLiteral("a/new.jpg")));
        child<QAction>(*form, "trayRestoreAction")->trigger(); // visible: only brought to the front
        QCOMPARE(child<ModelListBox>(*form, "imageList")->count(), 1);
        child<QPushButton>(*form, "minimizeButton")->click();
        child<QAction>(*form, "trayRestoreAction")->trigger(); // hidden: shown again, lists refilled
        QCOMPARE(child<ModelListBox>(*form, "imageList")->count(), 2);
    }

    void commandsFromTheTrayWhileHidden()
    {
        // No images and no default wallpaper are set up, so the first two commands below can only
        // answer with a message.
        themes(0, 0);
        auto form = start();
        child<QPushButton>(*form, "minimizeButton")->click();
        MessageRecorder messages;
        child<QAction>(*form, "trayChangeNowAction")->trigger();
        child<QAction>(*form, "trayDefaultWallpaperAction")->trigger();
        // Gives the removal something to clear; otherwise the empty value expected below could
        // have been there from the start.
        platform::regWriteString(platform::DesktopKey, "WallPaper", "/old.bmp");
        child<QAction>(*form, "trayRemoveWallpaperAction")->trigger();
        // Exactly two texts, in the order of the commands, so removing the wallpaper shows no
        // message.
        QCOMPARE(messages.texts,
                 QStringList({QString::fromUtf8("Il n'y a aucune image dans le thème."),
                              QString::fromUtf8("Vous n'avez pas définit de papier peint par défaut, "
                                                "faites un clic-droit sur l'icone pour le définir.")}));
        // Removing leaves the value present but empty. An absent value would read "missing" and
        // fail.
        QCOMPARE(platform::regReadString(platform::DesktopKey, "WallPaper").value_or("missing"), std::string());
        QVERIFY(!form->isVisible());
    }

    // What the shell says of Active Desktop reaches the user at a change:
    // refused in a system box, or a warning and the change goes on.
    void activeDesktopAnswersAtAChange_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("kind"); // -1: no box
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("changed");
        // clang-format off
        QTest::newRow("off") << int(platform::ActiveDesktopState::Off) << -1 << QString() << true;
        // The one state that blocks the change: the box appears and the old wallpaper stays.
        QTest::newRow("on") << int(platform::ActiveDesktopState::On) << int(MessageKind::System)
                            << QString::fromUtf8("Active Desktop doit être désactivé pour que le logiciel fonctionne.")
                            << false;
        QTest::newRow("no answer") << int(platform::ActiveDesktopState::Unavailable) << int(MessageKind::Plain)
                                   << QStringLiteral("Une erreur est apparue lors de\rl'utilisation de Active Desktop...")
                                   << true;
        // clang-format on
    }
    void activeDesktopAnswersAtAChange()
    {
        QFETCH(int, state);
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(bool, changed);
        // Static storage lets the lambda below read the variable without capturing it.
        static platform::ActiveDesktopState answer;
        // Assigned apart from the declaration on purpose: a static initialiser runs once, so later
        // data rows would keep the state of the first.
        answer = platform::ActiveDesktopState(state);
        setActiveDesktopQuery([] { return answer; });
        // A failed check returns from the function at once. The destructor still removes the query
        // then, so it cannot affect later tests.
        struct Restore {
            ~Restore() { setActiveDesktopQuery(nullptr); }
        } restore;
        themes(1, 0);
        auto form = start();
        // A known starting value: the checks below tell a changed wallpaper from an untouched one
        // by comparing with it.
        platform::regWriteString(platform::DesktopKey, "WallPaper", "/old.bmp");
        QList<std::pair<MessageKind, QString>> boxes;
        // The wallpaper and the history when each box opens: a box comes
        // before the change and before the pick is recorded.
        std::string wallpaperWhenShown;
        QString historyWhenShown;
        // Captures locals by reference, so it has to be taken out before this function ends.
        const MessageHandler previous = setMessageHandler([&](MessageKind k, const QString &, const QString &t) {
            boxes.append({k, t});
            wallpaperWhenShown = platform::regReadString(platform::DesktopKey, "WallPaper").value_or("missing");
            historyWhenShown = stored("NumImage1");
        });

        child<QPushButton>(*form, "changeNowButton")->click();

        // Put back before the first check, since a failing check returns early and would leave the
        // handler pointing at dead locals.
        setMessageHandler(previous);
        if (kind < 0) {
            QVERIFY(boxes.isEmpty());
        } else {
            QCOMPARE(boxes.size(), 1);
            QCOMPARE(int(boxes[0].first), kind);
            QCOMPARE(boxes[0].second, text);
            QCOMPARE(wallpaperWhenShown, std::string("/old.bmp"));
            QCOMPARE(historyWhenShown, QStringLiteral("<none>"));
        }
        // Holds for every row, including the refused one: the pick is recorded even when the
        // wallpaper does not change.
        QVERIFY(stored("NumImage1") != QStringLiteral("<none>"));
        const std::string wallpaper = platform::regReadString(platform::DesktopKey, "WallPaper").value_or("missing");
        QCOMPARE(wallpaper != "/old.bmp", changed);
    }

    void quitFromTheTrayStoresTheTheme()
    {
        themes(1, 1);
        auto form = start();
        // The settings file says A, so finding B at the end shows that the selection was stored.
        child<QListWidget>(*form, "themeList")->setCurrentRow(1); // B
        child<QPushButton>(*form, "minimizeButton")->click();
        child<QAction>(*form, "trayQuitAction")->trigger();
        QCOMPARE(m_quitCalls, 1);
        // Quitting from the tray does not ask a slideshow to stop, unlike the &Quitter button
        // tested below.
        QVERIFY(!form->slideshowStopRequested());
        // Destroys the window before the file is read, so the check covers everything written up
        // to and including its destruction.
        form.reset();
        QCOMPARE(stored("nom"), QStringLiteral("B"));
    }

    void withoutNotificationAreaReduceMinimises()
    {
        // Has to be set before the window exists, so that its start already sees no notification
        // area.
        m_trayAvailable = false;
        themes(0, 0);
        auto form = start();
        child<QPushButton>(*form, "minimizeButton")->click();
        // A minimised window still counts as visible in Qt; a window hidden to the tray would fail
        // here.
        QVERIFY(form->isVisible());
        QVERIFY(form->isMinimized());
    }

    // ---- Slideshow ------------------------------------------------------------

    void slideshow_data()
    {
        QTest::addColumn<int>("images");
        // Row selected beforehand, -1 for none. The slideshow starts one row further: -1 gives 0,
        // 1, 2 and 0 gives 1, 2.
        QTest::addColumn<int>("selected");
        QTest::addColumn<QList<int>>("steps");
        QTest::addColumn<QString>("lastShown");
        // clang-format off
        QTest::newRow("nothing selected") << 3 << -1 << QList<int>{0, 1, 2} << "a/2.jpg";
        QTest::newRow("first of three") << 3 << 0 << QList<int>{1, 2} << "a/2.jpg";
        // The row after 2 does not exist, so nothing is selected and the path of the last image
        // stays on show.
        QTest::newRow("last selected ends at once") << 3 << 2 << QList<int>{} << "a/2.jpg";
        // Even without images row 0 is recorded once, and the path label stays empty.
        QTest::newRow("empty theme") << 0 << -1 << QList<int>{0} << "";
        // clang-format on
    }
    void slideshow()
    {
        QFETCH(int, images);
        QFETCH(int, selected);
        QFETCH(QList<int>, steps);
        QFETCH(QString, lastShown);

        themes(images, 0, {QStringLiteral("NbSecondeDefile=0")});
        auto form = start();
        // Done before recordSteps() connects, so this selection is not counted as a slideshow
        // step.
        if (selected >= 0)
            child<ModelListBox>(*form, "imageList")->setCurrentRow(selected);
        QList<int> seen;
        recordSteps(*form, seen);
        BoxAnswerer boxes;
        QTest::mouseClick(child<PictureView>(*form, "slideshowButton"), Qt::LeftButton);
        QCOMPARE(seen, steps);
        // path() of an empty name would still give the temporary folder, so the empty case is
        // compared separately.
        QCOMPARE(child<QLabel>(*form, "imagePathLabel")->text(), lastShown.isEmpty() ? QString() : path(lastShown));
        QVERIFY(boxes.seen.isEmpty());
    }

    void stopDuringAWait_data()
    {
        QTest::addColumn<bool>("fromKeyboard");
        // clang-format off
        QTest::newRow("click on the preview") << false;
        QTest::newRow("Escape, started with Space") << true;
        // clang-format on
    }

    // Each stop is queued before the slideshow starts, because the starting click or key press
    // returns only when the slideshow is over. After 300 ms it is still in the wait that follows
    // row 0, so row 1 must never be recorded.
    void stopDuringAWait()
    {
        QFETCH(bool, fromKeyboard);
        themes(3, 0, {QStringLiteral("NbSecondeDefile=1")});
        auto form = start();
        QList<int> seen;
        recordSteps(*form, seen);
        if (fromKeyboard) {
            form->activateWindow();
            child<PictureView>(*form, "slideshowButton")->setFocus(Qt::TabFocusReason);
            // The focus widget is looked up when the timer fires, so Escape goes to whatever has
            // the focus during the slideshow, not necessarily to the button.
            QTimer::singleShot(300, form.get(), [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); });
            QTest::keyClick(child<PictureView>(*form, "slideshowButton"), Qt::Key_Space);
        } else {
            QTimer::singleShot(300, form.get(),
                               [&] { QTest::mouseClick(child<PictureView>(*form, "preview"), Qt::LeftButton); });
            QTest::mouseClick(child<PictureView>(*form, "slideshowButton"), Qt::LeftButton);
        }
        QCOMPARE(seen, QList<int>{0});
        QCOMPARE(child<QLabel>(*form, "imagePathLabel")->text(), path(QStringLiteral("a/0.jpg")));
    }

    void secondSlideshowNestedInTheFirst()
    {
        themes(4, 0, {QStringLiteral("NbSecondeDefile=0")});
        auto form = start();
        QList<int> seen;
        recordSteps(*form, seen);
        // Rows after the nested start need no reaction here. The steps split into 0 from the outer
        // slideshow, 1, 2, 3 from the inner one, then 1, 2, 3 from the outer one again.
        startNestedOnFirstStep(*form, [](int) {});
        QTest::mouseClick(child<PictureView>(*form, "slideshowButton"), Qt::LeftButton);
        // The inner one starts after the selection it finds and runs to the
        // end; the outer one then goes on from its own position.
        QCOMPARE(seen, QList<int>({0, 1, 2, 3, 1, 2, 3}));
    }

    void stopEndsBothNestedSlideshows()
    {
        themes(4, 0, {QStringLiteral("NbSecondeDefile=0")});
        auto form = start();
        QList<int> seen;
        recordSteps(*form, seen);
        // Row 1 is first selected by the inner slideshow, so the stop click runs in the inner
        // wait. If it ended only the inner one, the outer one would go on and record 1, 2, 3 as
        // well.
        startNestedOnFirstStep(*form, [&form](int row) {
            if (row == 1)
                QTimer::singleShot(0, form.get(), [&form] {
                    QTest::mouseClick(child<PictureView>(*form, "preview"), Qt::LeftButton);
                });
        });
        QTest::mouseClick(child<PictureView>(*form, "slideshowButton"), Qt::LeftButton);
        QCOMPARE(seen, QList<int>({0, 1}));
    }

    void themeSwitchDuringAWait()
    {
        themes(3, 5, {QStringLiteral("NbSecondeDefile=0")});
        auto form = start();
        QList<int> seen;
        recordSteps(*form, seen);
        // Fires in the wait after row 0 of theme A, which has 3 images. The slideshow goes on at
        // row 1 of theme B and, with 5 images there, ends at row 4 instead of row 2.
        QTimer::singleShot(0, form.get(), [&] { child<QListWidget>(*form, "themeList")->setCurrentRow(1); });
        QTest::mouseClick(child<PictureView>(*form, "slideshowButton"), Qt::LeftButton);
        // Same position, new list: the end test counts the new catalogue.
        QCOMPARE(seen, QList<int>({0, 1, 2, 3, 4}));
        QCOMPARE(child<QLabel>(*form, "imagePathLabel")->text(), path(QStringLiteral("b/4.jpg")));
    }

    void quitDuringASlideshow_data()
    {
        // True quits by the button, false by the menu action. Both act at row 1, so the steps show
        // whether the slideshow breaks off there or runs through row 3.
        QTest::addColumn<bool>("quitButton");
        QTest::addColumn<QList<int>>("steps");
        // clang-format off
        QTest::newRow("&Quitter stops after the wait") << true << QList<int>{0, 1};
        QTest::newRow("menu Quitter lets it finish") << false << QList<int>{0, 1, 2, 3};
        // clang-format on
    }
    void quitDuringASlideshow()
    {
        QFETCH(bool, quitButton);
        QFETCH(QList<int>, steps);
        themes(4, 0, {QStringLiteral("NbSecondeDefile=0")});
        auto form = start();
        QList<int> seen;
        recordSteps(*form, seen);
        // Stays -1 if the quit step never runs, which the comparison with 0 below would then
        // catch.
        int quitCallsWhenClosed = -1;
        connect(child<ModelListBox>(*form, "imageList")->selectionModel(), &QItemSelectionModel::currentRowChanged,
                form.get(), [&](const QModelIndex &current) {
                    if (current.row() != 1)
                        return;
                    // Queued so that quitting happens in the wait after row 1, with the slideshow
                    // still on the call stack.
                    QTimer::singleShot(0, form.get(), [&] {
                        if (quitButton)
                            child<QPushButton>(*form, "quitButton")->click();
                        else
                            child<QAction>(*form, "quitAction")->trigger();
                        // Taken right after the quit command, while the slideshow has not yet
                        // returned. It has to be 0 here and 1 at the end.
                        quitCallsWhenClosed = m_quitCalls;
                    });
                });
        QTest::mouseClick(child<PictureView>(*form, "slideshowButton"), Qt::LeftButton);
        QCOMPARE(seen, steps);
        QVERIFY(!form->isVisible());
        // The loop is told to end only once the slideshow has returned.
        QCOMPARE(quitCallsWhenClosed, 0);
        QCOMPARE(m_quitCalls, 1);
    }

    void delayBox_data()
    {
        // An empty string means the key is left out of the settings file, not that it is stored
        // empty.
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("error");
        // clang-format off
        QTest::newRow("5") << "7" << "5" << true << "5" << "";
        QTest::newRow("1") << "7" << "1" << true << "1" << "";
        QTest::newRow("20") << "7" << "20" << true << "20" << "";
        // 1 and 20 are the outermost values accepted. Numbers outside, such as 0, 21 and -3, are
        // dropped without a message and the old 7 stays.
        QTest::newRow("0") << "7" << "0" << true << "7" << "";
        QTest::newRow("21") << "7" << "21" << true << "7" << "";
        QTest::newRow("-3") << "7" << "-3" << true << "7" << "";
        QTest::newRow("letters") << "7" << "abc" << true << "7" << "'abc' n'est pas une valeur entière correcte.";
        QTest::newRow("empty") << "7" << "" << true << "7" << "'' n'est pas une valeur entière correcte.";
        QTest::newRow("cancel keeps") << "7" << "12" << false << "7" << "";
        // Cancelling drops the typed 12 and falls back to the proposed text. That is empty here
        // and fails the number check, so an error box appears and nothing is stored.
        QTest::newRow("cancel with nothing stored") << "" << "12" << false << "<none>"
                                                    << "'' n'est pas une valeur entière correcte.";
        // clang-format on
    }
    void delayBox()
    {
        QFETCH(QString, before);
        QFETCH(QString, typed);
        QFETCH(bool, accept);
        QFETCH(QString, after);
        QFETCH(QString, error);

        themes(0, 0, before.isEmpty() ? QStringList{} : QStringList{QStringLiteral("NbSecondeDefile=") + before});
        auto form = start();
        BoxAnswerer boxes;
        boxes.inputText = typed;
        boxes.inputAccept = accept;
        child<QAction>(*form, "setSlideshowDelayAction")->trigger();
        // Guards the index accesses below: if no box opened, the test stops here.
        QVERIFY(!boxes.seen.isEmpty());
        QCOMPARE(boxes.seen[0].title, QStringLiteral("Temps d'attente"));
        QCOMPARE(boxes.seen[0].proposed, before);
        QVERIFY(boxes.seen[0].proposedSelected);
        QCOMPARE(boxes.seen[0].maxLength, 255);
        QCOMPARE(stored("NbSecondeDefile"), after);
        // The first box is the input itself; a second one appears only for text that is not a
        // whole number.
        QCOMPARE(boxes.seen.size(), error.isEmpty() ? 1 : 2);
        if (!error.isEmpty())
            QCOMPARE(boxes.seen[1].text, error);
    }

    // ---- The wait -------------------------------------------------------------

    void waitRunsEventsAndLastsItsTime()
    {
        bool fired = false;
        // Due after 30 ms, well inside the 200 ms wait, so it can fire only if the wait handles
        // events.
        QTimer::singleShot(30, this, [&] { fired = true; });
        QElapsedTimer clock;
        clock.start();
        waitMilliseconds(200);
        QVERIFY(fired);
        QVERIFY(clock.elapsed() >= 200);
    }

    void negativeWaitHandlesPendingEventsOnce()
    {
        bool fired = false;
        QTimer::singleShot(0, this, [&] { fired = true; });
        // A negative time must not skip event handling: the zero timer queued above still has to
        // fire before the call returns.
        waitMilliseconds(-5);
        QVERIFY(fired);
    }

    void waitDoesNotKeepTheProcessorBusy()
    {
        // std::clock() measures processor time, which hardly grows while the process sleeps. The
        // long wait of 2 s keeps the 0.3 s limit well away from what a busy loop would use.
        const std::clock_t before = std::clock();
        waitMilliseconds(2000);
        const double cpuSeconds = double(std::clock() - before) / CLOCKS_PER_SEC;
        // A busy loop would use about 2 s of processor time.
        QVERIFY2(cpuSeconds < 0.3, qPrintable(QString::number(cpuSeconds)));
    }
};

// Supplies main() with an application object. The .moc include after it is needed because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestTraySlideshow)
#include "test_tray_slideshow.moc"
