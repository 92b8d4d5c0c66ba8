// SPDX-License-Identifier: GPL-3.0-or-later
// What a keyboard user and an assistive tool get from the windows: the
// clickable pictures, panel and links answer the keys a button answers,
// join the tab order after the fixed one, and every control a user can act
// on is announced with a role and a French name.
#include "settings/settings.h"
#include "theme/theme.h"
#include "ui/aboutdialog.h"
#include "ui/accessibility.h"
#include "ui/addthemedialog.h"
#include "ui/controls.h"
#include "ui/mainwindow.h"
#include "ui/slideshow.h"
#include "ui/themefoldersdialog.h"
#include "ui/updatedownloaddialog.h"
#include "ui/uikit.h"
#include "uitestkit.h"
#include "widgetlookup.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>

#include <memory>

namespace {

using Role = QAccessible::Role;

// Roles of controls a user acts on. Scroll bars, list items and menu items
// are reached through their list or menu.
bool actionable(Role role)
{
    // A role left to the default branch is neither counted nor checked. The preview picture is an
    // example: it reports Graphic, so its name is tested in announced() instead.
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::EditableText:
    case QAccessible::List:
    case QAccessible::SpinBox:
    case QAccessible::Link:
    case QAccessible::ComboBox:
        return true;
    default:
        return false;
    }
}

// Every shown, actionable node under `iface` that lacks a name or the focus,
// as "objectName: problem".
void collectProblems(QAccessibleInterface *iface, QStringList &problems, int &checked)
{
    // An invisible node ends the descent, so its whole subtree is skipped. A window has to be
    // shown before the walk, or nothing in it is examined.
    if (!iface || iface->state().invisible)
        return;
    if (actionable(iface->role())) {
        // Counted before the checks, so the caller can tell a clean walk from one that met no
        // control at all: both leave `problems` empty.
        ++checked;
        // An accessible node need not be backed by a QObject. Such a node is reported as "?".
        const QString who = iface->object() ? iface->object()->objectName() : QStringLiteral("?");
        // Trimmed first, so a name made of blanks counts as missing. One control can add two
        // entries, this one and the focus one below.
        if (iface->text(QAccessible::Name).trimmed().isEmpty())
            problems << who + QStringLiteral(": no name");
        if (!iface->state().focusable)
            problems << who + QStringLiteral(": cannot take the focus");
    }
    // Children are visited whatever the role of their parent, since containers such as group boxes
    // or panels are not actionable themselves but hold controls that are.
    for (int i = 0; i < iface->childCount(); ++i)
        collectProblems(iface->child(i), problems, checked);
}

} // namespace

// Each test row runs against its own main window, built by init() over a temporary folder and
// destroyed by cleanup(). The tests find widgets by object name, send keys or accessible actions,
// then read the effect from signals, texts, recorded URLs or the accessible interfaces. A renamed
// widget therefore breaks the tests that look it up.
class TestAccessibility : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_root;
    // The theme and the window registry are not rebuilt between rows, unlike the folder and the
    // form. They are declared before m_form, so the form is destroyed first.
    Theme m_theme;
    ProgramWindows m_windows;
    std::unique_ptr<MainWindow> m_form;

    // Needs m_root, which exists only between init() and cleanup(). The _data functions run before
    // init(), so they must not call this.
    QString path(const QString &name) const { return m_root->filePath(name); }

    // Theme "Nature" (a.jpg, b.jpg) and theme "Vide" without images.
    void start()
    {
        QDir(m_root->path()).mkpath(QStringLiteral("nature"));
        // The 40x30 size is expected again in changesAreAnnounced(), where the preview's
        // description must read "40x30".
        MakeImage(path(QStringLiteral("nature/a.jpg")), 40, 30);
        MakeImage(path(QStringLiteral("nature/b.jpg")));
        QDir(m_root->path()).mkpath(QStringLiteral("vide"));
        // Written before the window is constructed, because the tests expect the "Nature" theme
        // and its two images to be there without selecting anything.
        WriteIni(path(QStringLiteral("ShuffleBackdrop.ini")),
                 {QStringLiteral("[General]"), QStringLiteral("nom=Nature"), QStringLiteral("NbSecondeDefile=1"),
                  QStringLiteral("[Nature]"), QStringLiteral("Rep0=") + path(QStringLiteral("nature")),
                  QStringLiteral("[Vide]"), QStringLiteral("Rep0=") + path(QStringLiteral("vide"))});
        StartupContext context;
        context.arguments = {QStringLiteral("ShuffleBackdrop")};
        // Settings are read and written in the temporary folder. intervalSpinBox() relies on this
        // when it reads the saved interval back from there.
        context.paths = AppPaths::inFolder(m_root->path());
        m_form = std::make_unique<MainWindow>(context, m_theme, m_windows);
        // URLs are collected in m_opened rather than handed to a browser, so a test can compare
        // exactly what was opened.
        m_form->openUrl = [this](const QString &url) { m_opened << url; };
    }

    // Searches all descendants and gives null when no widget has that name.
    QWidget *widgetNamed(const QString &name) const { return m_form->findChild<QWidget *>(name); }

    QStringList m_opened;

private slots:
    void initTestCase()
    {
        // Both hooks are replaced once for the whole run and are not put back by cleanup(), so
        // every row sees the same answers whatever the platform offers.
        QuitEventLoop = [] {};
        SystemTrayAvailable = [] { return true; };
    }

    void init()
    {
        // The order matters: the folder must exist before the isolation and before start(), which
        // writes files into it. If the folder is not valid, QVERIFY leaves init() and no window is
        // built.
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        IsolateFromDesktop(*m_root);
        // The list belongs to the test object and outlives the form, so URLs from the previous row
        // would otherwise be counted in this one.
        m_opened.clear();
        start();
    }

    void cleanup()
    {
        // The window goes before the folder that holds its settings and images.
        m_form.reset();
        m_root.reset();
    }

    void keysActAsAClick_data()
    {
        // Keys and modifiers travel as int and are cast back in the test. An empty `opened` means
        // that no URL may be opened. Five controls with five keys give 25 rows.
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<QString>("opened");
        const QString home = HomePageUrl;
        const QString more = WallpaperPageUrl;
        // An empty url marks a control whose click opens no page.
        const struct {
            const char *name;
            QString url;
        } controls[] = {{"slideshowButton", {}},
                        {"morePicturesPanel", more},
                        {"removeWallpaperButton", {}},
                        {"defaultWallpaperButton", {}},
                        {"homePageLink", home}};
        for (const auto &c : controls) {
            // clang-format off
            QTest::addRow("%s Space", c.name) << c.name << int(Qt::Key_Space) << int(Qt::NoModifier) << 1 << c.url;
            QTest::addRow("%s Return", c.name) << c.name << int(Qt::Key_Return) << int(Qt::NoModifier) << 1 << c.url;
            // The keypad key arrives with KeypadModifier set. It must still click, so the controls
            // cannot simply refuse every modifier; Ctrl+Return in the next row must not click.
            QTest::addRow("%s keypad Enter", c.name) << c.name << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 1 << c.url;
            QTest::addRow("%s Ctrl+Return", c.name) << c.name << int(Qt::Key_Return) << int(Qt::ControlModifier) << 0 << QString();
            QTest::addRow("%s A", c.name) << c.name << int(Qt::Key_A) << int(Qt::NoModifier) << 0 << QString();
            // clang-format on
        }
    }
    void keysActAsAClick()
    {
        QFETCH(QString, control);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, clicks);
        QFETCH(QString, opened);
        // Has to be alive when the key is pressed, because the default wallpaper button answers a
        // click with a message.
        MessageRecorder messages; // "no default wallpaper"
        QWidget *w = widgetNamed(control);
        QVERIFY(w);
        // The string form of the signal is needed: the controls are of different classes and are
        // held as QWidget, which has no clicked() signal of its own.
        QSignalSpy clicked(w, SIGNAL(clicked()));
        QTest::keyClick(w, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(clicked.count(), clicks);
        // The whole list is compared, so a page opened twice fails as well. Space on
        // "homePageLink" must give one entry, and A on it an empty list.
        QCOMPARE(m_opened, opened.isEmpty() ? QStringList() : QStringList{opened});
    }

    void keyboardSlideshowAndWallpaper()
    {
        // The handlers a click runs: the slideshow shows the images in turn,
        // the default button reports that there is no default wallpaper yet.
        MessageRecorder messages;
        // One key press moves to row 1, which is b.jpg after a.jpg at row 0. The result is read
        // without waiting, so the handler must finish within the key event.
        QTest::keyClick(child<PictureView>(*m_form, "slideshowButton"), Qt::Key_Space);
        QCOMPARE(child<ModelListBox>(*m_form, "imageList")->currentIndex().row(), 1);
        QCOMPARE(child<QLabel>(*m_form, "imagePathLabel")->text(), path(QStringLiteral("nature/b.jpg")));
        QTest::keyClick(child<PictureView>(*m_form, "defaultWallpaperButton"), Qt::Key_Return);
        QCOMPARE(messages.texts.size(), 1);
    }

    void menuKeysOpenTheContextMenu_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("menu");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        // clang-format off
        QTest::newRow("slideshow, Menu") << "slideshowButton" << "slideshowMenu" << int(Qt::Key_Menu) << int(Qt::NoModifier);
        QTest::newRow("slideshow, Shift+F10") << "slideshowButton" << "slideshowMenu" << int(Qt::Key_F10) << int(Qt::ShiftModifier);
        QTest::newRow("default, Menu") << "defaultWallpaperButton" << "defaultWallpaperMenu" << int(Qt::Key_Menu) << int(Qt::NoModifier);
        QTest::newRow("default, Shift+F10") << "defaultWallpaperButton" << "defaultWallpaperMenu" << int(Qt::Key_F10) << int(Qt::ShiftModifier);
        // clang-format on
    }
    void menuKeysOpenTheContextMenu()
    {
        QFETCH(QString, control);
        QFETCH(QString, menu);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        auto *m = m_form->findChild<QMenu *>(menu);
        QVERIFY(m);
        // Makes sure that the visibility seen later comes from the key.
        QVERIFY(!m->isVisible());
        QWidget *w = widgetNamed(control);
        QSignalSpy clicked(w, SIGNAL(clicked()));
        QTest::keyClick(w, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // Polled, since the menu may open only once the event loop has run.
        QTRY_VERIFY(m->isVisible());
        // A menu key must not also count as a click, which would start the slideshow or change the
        // wallpaper.
        QCOMPARE(clicked.count(), 0);
        // An open popup would keep grabbing input, so it is closed before the row ends.
        m->hide();
    }

    void f10OpensTheMenuBar()
    {
        m_form->show();
        // Focus and menu bar keys depend on an active window, so the test waits for activation
        // before it sends F10.
        QApplication::setActiveWindow(m_form.get());
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        // Sent to an ordinary button, to show that F10 without Shift reaches the menu bar from
        // wherever the focus is.
        QTest::keyClick(child<QPushButton>(*m_form, "quitButton"), Qt::Key_F10);
        QTRY_VERIFY(child<QMenu>(*m_form, "fileMenu")->isVisible());
        child<QMenu>(*m_form, "fileMenu")->hide();
    }

    void tabOrderEndsWithTheNewControls()
    {
        // Order counts here: the 18 names must come first and in this sequence, followed by the
        // five added ones. A new control that takes Tab has to be entered at its place, or the
        // comparison fails.
        const QStringList fixed = {
            "quitButton",          "changeNowButton",       "minimizeButton",      "themeList",
            "manageFoldersButton", "displayModeCenter",     "displayModeStretch",  "displayModeTile",
            "displayModeCover",    "displayModeFit",        "imageList",           "setAsWallpaperButton",
            "refreshButton",       "startWithSessionCheck", "periodicChangeCheck", "intervalEdit",
            "autoCloseCheck",      "avoidRepetitionCheck"};
        const QStringList added = {"slideshowButton", "morePicturesPanel", "removeWallpaperButton",
                                   "defaultWallpaperButton", "homePageLink"};
        QStringList chain;
        QWidget *w = child<QPushButton>(*m_form, "quitButton");
        // The focus chain is a ring. The test is at the bottom of the loop because the start is
        // also the end: checked first, it would stop at once.
        do {
            // Tests one bit, so StrongFocus passes too, while labels and containers that Tab skips
            // are left out. Visibility plays no part, and the window is not shown here.
            if (w->focusPolicy() & Qt::TabFocus)
                chain << w->objectName();
            w = w->nextInFocusChain();
        } while (w != child<QPushButton>(*m_form, "quitButton"));
        QCOMPARE(chain, fixed + added);
        for (const QString &name : added) {
            // Tab only: a click leaves no focus frame behind.
            QCOMPARE(widgetNamed(name)->focusPolicy(), Qt::TabFocus);
        }
    }

    void focusFrameShowsOnlyWithTheFocus_data()
    {
        QTest::addColumn<QString>("control");
        for (const char *name : {"slideshowButton", "morePicturesPanel", "removeWallpaperButton",
                                 "defaultWallpaperButton", "homePageLink"})
            // clang-format off
            QTest::newRow(name) << name;
        // clang-format on
    }
    void focusFrameShowsOnlyWithTheFocus()
    {
        QFETCH(QString, control);
        m_form->show();
        QApplication::setActiveWindow(m_form.get());
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        QWidget *w = widgetNamed(control);
        // The focus is parked on another button first. Without this the control might already hold
        // it, and the reference picture would contain the frame.
        child<QPushButton>(*m_form, "quitButton")->setFocus(Qt::TabFocusReason);
        const QImage unfocused = w->grab().toImage();
        w->setFocus(Qt::TabFocusReason);
        // Would fail in an inactive window, hence the wait for activation above.
        QVERIFY(w->hasFocus());
        QVERIFY(w->grab().toImage() != unfocused);
        child<QPushButton>(*m_form, "quitButton")->setFocus(Qt::TabFocusReason);
        // The third picture must match the first to the pixel, which proves that the frame is
        // erased when the focus leaves and that nothing else in the control changed.
        QCOMPARE(w->grab().toImage(), unfocused);
    }

    void announced_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        // Three controls share this name: the edit, its arrows and the check box. Each must make
        // sense when it is announced alone.
        const QString every = QStringLiteral("Toutes les \u2026 minutes");
        // clang-format off
        QTest::newRow("slideshow") << "slideshowButton" << int(QAccessible::Button) << QStringLiteral("Fait d\u00e9filer les images du th\u00e8me actuel.");
        QTest::newRow("remove") << "removeWallpaperButton" << int(QAccessible::Button) << QStringLiteral("Enl\u00e8ve le papier peint");
        QTest::newRow("default") << "defaultWallpaperButton" << int(QAccessible::Button) << QStringLiteral("Met le papier peint par d\u00e9faut");
        QTest::newRow("promotion") << "morePicturesPanel" << int(QAccessible::Link) << QStringLiteral("T\u00e9l\u00e9charger d'autres fonds d'\u00e9cran gratuitement");
        QTest::newRow("site") << "homePageLink" << int(QAccessible::Link) << QStringLiteral("Ombrelune");
        QTest::newRow("themes") << "themeList" << int(QAccessible::List) << QStringLiteral("Th\u00e8me actuel");
        // The count comes from the two pictures that start() puts in "nature"; adding one there
        // changes this text.
        QTest::newRow("images") << "imageList" << int(QAccessible::List) << QStringLiteral("2 images sont disponibles dans le th\u00e8me actuel.");
        QTest::newRow("interval") << "intervalEdit" << int(QAccessible::EditableText) << every;
        QTest::newRow("arrows") << "intervalUpDown" << int(QAccessible::SpinBox) << every;
        QTest::newRow("periodic") << "periodicChangeCheck" << int(QAccessible::CheckBox) << every;
        QTest::newRow("logon") << "startWithSessionCheck" << int(QAccessible::CheckBox) << QStringLiteral("Au d\u00e9marrage de Windows");
        QTest::newRow("preview") << "preview" << int(QAccessible::Graphic) << QStringLiteral("Aper\u00e7u de l'image");
        QTest::newRow("quit") << "quitButton" << int(QAccessible::Button) << QStringLiteral("Quitter");
        // clang-format on
    }
    void announced()
    {
        QFETCH(QString, control);
        QFETCH(int, role);
        QFETCH(QString, name);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widgetNamed(control));
        QVERIFY(iface);
        QCOMPARE(int(iface->role()), role);
        // Compared exactly, so a mnemonic "&" or a trailing space left in the name would fail.
        QCOMPARE(iface->text(QAccessible::Name), name);
        // Only the presence of the press action is checked here; pressActionClicks() carries it
        // out.
        if (role == QAccessible::Button || role == QAccessible::Link) {
            QVERIFY(iface->actionInterface());
            QVERIFY(iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        }
    }

    void pressActionClicks_data()
    {
        QTest::addColumn<QString>("control");
        for (const char *name : {"slideshowButton", "morePicturesPanel", "removeWallpaperButton",
                                 "defaultWallpaperButton", "homePageLink"})
            // clang-format off
            QTest::newRow(name) << name;
        // clang-format on
    }
    void pressActionClicks()
    {
        QFETCH(QString, control);
        MessageRecorder messages;
        QWidget *w = widgetNamed(control);
        QSignalSpy clicked(w, SIGNAL(clicked()));
        // Runs the action as an assistive tool would, without key, mouse or focus.
        QAccessible::queryAccessibleInterface(w)->actionInterface()->doAction(
            QAccessibleActionInterface::pressAction());
        // Waits for the click, which need not be delivered before doAction() returns.
        QTRY_COMPARE(clicked.count(), 1);
    }

    void intervalSpinBox()
    {
        QAccessibleInterface *spin = QAccessible::queryAccessibleInterface(
            child<SpinArrows>(*m_form, "intervalUpDown"));
        QCOMPARE(spin->childCount(), 0); // the arrows are its parts
        QVERIFY(spin->state().focusable);
        QVERIFY(spin->valueInterface());
        QCOMPARE(spin->valueInterface()->minimumValue().toInt(), 1);
        QCOMPARE(spin->valueInterface()->maximumValue().toInt(), 360);
        // Typed text and accessible value are one state: the value must follow the edit at once.
        // Each later step starts from the value left by the one before.
        child<QLineEdit>(*m_form, "intervalEdit")->setText(QStringLiteral("10"));
        QCOMPARE(spin->valueInterface()->currentValue().toInt(), 10);
        // Up and Down in the edit step as the arrows do.
        QTest::keyClick(child<QLineEdit>(*m_form, "intervalEdit"), Qt::Key_Up);
        // A step is 5, so 10 becomes 15; the two Down keys then give 10 and 5.
        QCOMPARE(child<QLineEdit>(*m_form, "intervalEdit")->text(), QStringLiteral("15"));
        QTest::keyClick(child<QLineEdit>(*m_form, "intervalEdit"), Qt::Key_Down);
        QTest::keyClick(child<QLineEdit>(*m_form, "intervalEdit"), Qt::Key_Down);
        QCOMPARE(child<QLineEdit>(*m_form, "intervalEdit")->text(), QStringLiteral("5"));
        spin->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
        // From 5 a full step would reach 0, below the minimum of 1, so the value stops at 1.
        QCOMPARE(child<QLineEdit>(*m_form, "intervalEdit")->text(), QStringLiteral("1"));
        // Beyond the maximum, so 500 is brought down to 360 and not refused.
        spin->valueInterface()->setCurrentValue(500);
        QCOMPARE(child<QLineEdit>(*m_form, "intervalEdit")->text(), QStringLiteral("360"));
        // The limited value must also reach the settings file. The default is an empty string, so
        // a missing key cannot pass for a saved one.
        QCOMPARE(readSetting(m_root->filePath(SettingsFileName), QStringLiteral("General"),
                             QStringLiteral("TimerNumber"), QString()),
                 QStringLiteral("360"));
    }

    void changesAreAnnounced()
    {
        // (Offscreen, no tool listens: the events themselves are checked
        // on the bus by scripts/a11y-tests.sh.)
        m_form->show();

        // Another theme: the caption and the image list's name follow.
        QListWidget *themes = child<QListWidget>(*m_form, "themeList");
        // Looked up by its text, so the test does not depend on the order of the themes in the
        // list.
        themes->setCurrentRow(themes->row(themes->findItems(QStringLiteral("Vide"), Qt::MatchExactly).value(0)));
        QCOMPARE(QAccessible::queryAccessibleInterface(m_form.get())->text(QAccessible::Name),
                 MainCaptionPrefix + QStringLiteral("Vide"));
        // With no image the name loses its count and falls back to a plain label.
        QCOMPARE(
            QAccessible::queryAccessibleInterface(child<ModelListBox>(*m_form, "imageList"))->text(QAccessible::Name),
            QStringLiteral("Images du th\u00e8me actuel"));

        // A previewed image: its size and folder.
        themes->setCurrentRow(themes->row(themes->findItems(QStringLiteral("Nature"), Qt::MatchExactly).value(0)));
        QCOMPARE(
            QAccessible::queryAccessibleInterface(child<ModelListBox>(*m_form, "imageList"))->text(QAccessible::Name),
            QStringLiteral("2 images sont disponibles dans le th\u00e8me actuel."));
        // Row 0 is a.jpg, the picture made with a known size.
        child<ModelListBox>(*m_form, "imageList")->setCurrentRow(0);
        QCOMPARE(QAccessible::queryAccessibleInterface(child<PictureView>(*m_form, "preview"))
                     ->text(QAccessible::Description),
                 QStringLiteral("Taille originale : 40x30, ") + path(QStringLiteral("nature/a.jpg")));
    }

    void everyControlIsNamedAndFocusable_data()
    {
        QTest::addColumn<QString>("window");
        // clang-format off
        QTest::newRow("main window") << "main";
        QTest::newRow("add theme") << "addTheme";
        QTest::newRow("theme folders") << "themeFolders";
        QTest::newRow("about") << "about";
        QTest::newRow("download") << "download";
        // clang-format on
    }
    void everyControlIsNamedAndFocusable()
    {
        QFETCH(QString, window);
        std::unique_ptr<QWidget> dialog;
        // For "main" no branch below matches, `dialog` stays null and the form itself is walked.
        // Otherwise the dialog replaces it and is destroyed when the test returns.
        QWidget *w = m_form.get();
        if (window == "addTheme")
            dialog = std::make_unique<AddThemeDialog>(m_theme, m_windows);
        else if (window == "themeFolders")
            dialog = std::make_unique<ThemeFoldersDialog>(m_theme, m_windows);
        else if (window == "about")
            dialog = std::make_unique<AboutDialog>();
        else if (window == "download")
            dialog = std::make_unique<UpdateDownloadDialog>();
        if (dialog)
            w = dialog.get();
        // Must come before the walk, because collectProblems() skips invisible nodes.
        w->show();
        QStringList problems;
        int checked = 0;
        collectProblems(QAccessible::queryAccessibleInterface(w), problems, checked);
        // All problems are gathered first and printed together, so one run names every faulty
        // control of the window.
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
        if (window != "download") // a progress bar and labels only
            QVERIFY(checked > 0);
        w->hide();
    }

    void aboutLinkFromTheKeyboard()
    {
        AboutDialog about;
        QStringList opened;
        // Replaced before the key is sent, so that the link reports its URL here.
        about.openUrl = [&opened](const QString &url) { opened << url; };
        // Follows the chain from the close button past widgets that Tab skips. The first one that
        // accepts Tab must be the link.
        QWidget *next = child<QPushButton>(about, "closeButton")->nextInFocusChain();
        while (!(next->focusPolicy() & Qt::TabFocus))
            next = next->nextInFocusChain();
        QCOMPARE(next, static_cast<QWidget *>(child<ClickableLabel>(about, "homePageLink")));
        QTest::keyClick(child<ClickableLabel>(about, "homePageLink"), Qt::Key_Return);
        QCOMPARE(opened, QStringList{HomePageUrl});
        QAccessibleInterface *link = QAccessible::queryAccessibleInterface(
            child<ClickableLabel>(about, "homePageLink"));
        QCOMPARE(link->role(), QAccessible::Link);
        // The link in this dialog is announced by its address, whereas the one of the same object
        // name in the main window is announced as "Ombrelune".
        QCOMPARE(link->text(QAccessible::Name), HomePageUrl);
    }
};

// The test class is declared in a .cpp file, so its moc output has to be included after it, as
// below; without that its meta-object is not defined.
QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
