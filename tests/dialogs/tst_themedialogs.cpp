// SPDX-License-Identifier: GPL-3.0-or-later
// The add-theme and folder dialogs, driven through their widgets against a
// settings file in a temporary folder.

#include "settings/cp1252.h"
#include "settings/inifile.h"
#include "settings/settings.h"
#include "theme/theme.h"
#include "ui/controls.h"
#include "ui/addthemedialog.h"
#include "ui/aboutdialog.h"
#include "ui/themefoldersdialog.h"
#include "ui/updatedownloaddialog.h"
#include "ui/uikit.h"
#include "widgetlookup.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Answers every message box that opens and keeps its text.
class BoxCatcher : public QObject
{
public:
    // One entry per box, in the order they opened, so comparing the whole list also checks how
    // many there were.
    QStringList texts;

    // A modal box runs its own event loop inside the click that opened it, and the test cannot go
    // on until it closes. The timer still fires in that loop, so the catcher must exist before the
    // click.
    BoxCatcher()
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // The active modal widget is null when no box is open, and the cast then gives null as
            // well, so an idle tick does nothing.
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                texts << box->text();
                // Ends the box's event loop, which lets the blocked click return to the test.
                box->accept();
            }
        });
        m_timer.start();
    }

private:
    QTimer m_timer;
};

// Returns raw bytes, so two readings can show that the settings file was not touched at all.
QByteArray readFile(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeIni(const QString &text)
{
    QFile f(SettingsFileName);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QByteArray bytes;
    QVERIFY(cp1252::encode(QString(text).replace("\n", "\r\n"), &bytes));
    f.write(bytes);
}

// Reads the file anew on each call, so it shows what was stored and not what a dialog or m_theme
// holds.
QStringList sectionLines(const QString &section)
{
    return IniFile(SettingsFileName).readSectionValues(section);
}

// Keeps the order shown and the empty lines, which stand for cancelled picks.
QStringList listLines(QListWidget *list)
{
    QStringList lines;
    for (int i = 0; i < list->count(); ++i)
        lines << list->item(i)->text();
    return lines;
}

// Nature's folders are out of order, so a test can tell an untouched list (b, a) from one that was
// sorted (a, b). Mer is the second theme, which edits to Nature must leave alone.
const QString NatureIni = QStringLiteral(
    "[General]\nnom=Nature\n[Nature]\nRep0=/img/b\nRep1=/img/a\n[Mer]\nRep0=/img/mer\n");

} // namespace

// Both dialogs work on the same m_theme: the add dialog makes a name current in it, the folder
// dialog lists its folders and stores them when its close button is clicked. Every test, and every
// data row, starts from a new settings file and new dialogs; only the temporary folder lasts for
// the whole run.
class TestThemeDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void themeNameValidation_data();
    void themeNameValidation();
    void typedNameSurvivesRefusal();
    void existingThemeOpensWithItsFolders();
    void returningToAddThemeResetsIt();
    void cancelClosesAddTheme();

    void closeStoresSortedFolders_data();
    void closeStoresSortedFolders();
    void foldersDuplicateRule_data();
    void foldersDuplicateRule();
    void cancelledPickerAppendsEmptyLine();
    void removeSelectedLines();
    void removeEveryFolderFallsBackToDefault();
    void removeEveryFolderOfDefaultTheme();
    void closeBoxDiscardsEdits();
    void showingTwiceNeverDoublesFolders();
    void newThemeFlow();
    void blankedNameReadsBackAsShown_data();
    void blankedNameReadsBackAsShown();

    void layoutFitsCaptions();
    void tabOrder_data();
    void tabOrder();

private:
    // For tests that depend on which window is active; show() alone does not wait for the
    // activation.
    void showAddThemeDialogActive();

    QTemporaryDir m_dir;
    // What the program's entry owns and hands to the dialogs.
    Theme m_theme;
    ProgramWindows m_windows;
    // Both dialogs are created in init() and deleted in cleanup(); they have no parent to delete
    // them.
    ThemeFoldersDialog *m_foldersDialog = nullptr;
    AddThemeDialog *m_addDialog = nullptr;
    QStringList m_picks; // what the stubbed folder picker returns, in turn
};

void TestThemeDialogs::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // writeIni() and the other helpers open the settings file by its bare name, so the current
    // folder must be the temporary one before init() first runs.
    QVERIFY(QDir::setCurrent(m_dir.path()));
}

// Qt Test calls this before each test function and before each data row, so rows cannot affect one
// another.
void TestThemeDialogs::init()
{
    QFile::remove(SettingsFileName);
    writeIni(NatureIni);
    // The full path names the same file that the helpers reach through the current folder.
    m_theme = Theme(m_dir.filePath(SettingsFileName));
    m_theme.open(QStringLiteral("Nature"));
    m_addDialog = new AddThemeDialog(m_theme, m_windows);
    m_foldersDialog = new ThemeFoldersDialog(m_theme, m_windows);
    // The dialogs take m_windows when they are built and m_windows points back to them, so the
    // pointers can be filled in only once both exist.
    m_windows.addTheme = m_addDialog;
    m_windows.themeFolders = m_foldersDialog;
    m_picks.clear();
    // Stands in for the system's folder picker. An empty entry, or no entry left, returns false as
    // a cancelled picker does.
    m_foldersDialog->pickFolder = [this](QString &folder) {
        folder = m_picks.isEmpty() ? QString() : m_picks.takeFirst();
        return !folder.isEmpty();
    };
}

void TestThemeDialogs::cleanup()
{
    // Cleared first, so that m_windows holds no pointer to a dialog while the two are being
    // deleted.
    m_windows = ProgramWindows();
    delete m_foldersDialog;
    delete m_addDialog;
}

void TestThemeDialogs::showAddThemeDialogActive()
{
    m_addDialog->show();
    m_addDialog->activateWindow();
    // The add dialog resets itself when it is activated again, so its first activation must be
    // over before a test types into it. A failure here is recorded but returns only from this
    // helper.
    QVERIFY(QTest::qWaitForWindowActive(m_addDialog));
}

void TestThemeDialogs::themeNameValidation_data()
{
    // opens: the theme made current, empty when the name is refused.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("opens");
    // Left empty: the test takes an empty "opens" as the sign that a refusal is expected.
    const QString refused;
    // clang-format off
    QTest::newRow("empty") << QString() << refused;
    // The default theme's name is refused in any letter case, including the accented capital,
    // while "Defaut" without the accent, further down, is an ordinary name.
    QTest::newRow("Défaut") << QStringLiteral("D\u00e9faut") << refused;
    QTest::newRow("défaut") << QStringLiteral("d\u00e9faut") << refused;
    QTest::newRow("DÉFAUT") << QStringLiteral("D\u00c9FAUT") << refused;
    // "General" is the section holding the program's own settings, so a theme of that name would
    // share it.
    QTest::newRow("General") << QStringLiteral("General") << refused;
    QTest::newRow("general") << QStringLiteral("general") << refused;
    QTest::newRow("GENERAL") << QStringLiteral("GENERAL") << refused;
    // Names the settings file reads back as "General" or "Défaut".
    QTest::newRow("General, trailing blank") << QStringLiteral("General ") << refused;
    QTest::newRow("general, leading blank") << QStringLiteral(" general") << refused;
    QTest::newRow("GENERAL between tabs") << QStringLiteral("\tGENERAL\t") << refused;
    QTest::newRow("défaut, blanks") << QStringLiteral("  d\u00e9faut ") << refused;
    // Nothing is left once the blanks are taken off, so this must end like the empty name.
    QTest::newRow("blanks only") << QStringLiteral("   ") << refused;
    // A section header takes one line of the file, and this name would break it in two.
    QTest::newRow("line break inside") << QStringLiteral("Pla\nge") << refused;
    QTest::newRow("Nature") << QStringLiteral("Nature") << QStringLiteral("Nature");
    QTest::newRow("Defaut without accent") << QStringLiteral("Defaut") << QStringLiteral("Defaut");
    QTest::newRow("Général") << QStringLiteral("G\u00e9n\u00e9ral") << QStringLiteral("G\u00e9n\u00e9ral");
    // Only the whole name counts: a reserved word inside a longer name is no reason to refuse it.
    QTest::newRow("General inside a name") << QStringLiteral("General Lee") << QStringLiteral("General Lee");
    // Taken as the file will read it back.
    QTest::newRow("blanks around a new name") << QStringLiteral(" Plage\t") << QStringLiteral("Plage");
    // Must open the existing Mer and not create a second theme beside it.
    QTest::newRow("an existing name, trailing blank") << QStringLiteral("Mer ") << QStringLiteral("Mer");
    // clang-format on
}

// An accepted name becomes current, enables the folders button and disables cancel. A refused one
// shows exactly one box and leaves the theme, the buttons and every byte of the settings file as
// they were.
void TestThemeDialogs::themeNameValidation()
{
    QFETCH(QString, name);
    QFETCH(QString, opens);
    // Must be alive before the click on OK, which does not return while a box is open.
    BoxCatcher boxes;
    showAddThemeDialogActive();
    const QByteArray before = readFile(SettingsFileName);

    child<QLineEdit>(*m_addDialog, "nameEdit")->setText(name); // keyClicks cannot type accented letters
    QTest::mouseClick(child<QPushButton>(*m_addDialog, "okButton"), Qt::LeftButton);

    if (!opens.isEmpty()) {
        QVERIFY(boxes.texts.isEmpty());
        QCOMPARE(m_theme.name, opens);
        QVERIFY(child<QPushButton>(*m_addDialog, "foldersButton")->isEnabled());
        QVERIFY(!child<QPushButton>(*m_addDialog, "cancelButton")->isEnabled());
    } else {
        QCOMPARE(boxes.texts, QStringList{QStringLiteral("Le nom du th\u00e8me n'est pas valide.")});
        QCOMPARE(m_theme.name, QStringLiteral("Nature"));
        QVERIFY(!child<QPushButton>(*m_addDialog, "foldersButton")->isEnabled());
        QVERIFY(child<QPushButton>(*m_addDialog, "cancelButton")->isEnabled());
        QCOMPARE(readFile(SettingsFileName), before);
    }
}

void TestThemeDialogs::typedNameSurvivesRefusal()
{
    // The refusal's box takes and gives back the focus; that is no return
    // from another window, so the typed text must stay.
    BoxCatcher boxes;
    showAddThemeDialogActive();
    QTest::keyClicks(child<QLineEdit>(*m_addDialog, "nameEdit"), QStringLiteral("general"));
    QTest::mouseClick(child<QPushButton>(*m_addDialog, "okButton"), Qt::LeftButton);
    QCOMPARE(boxes.texts.size(), 1);
    // Whether the window system gives the activation back by itself or not,
    // the dialog is active again once the box is gone.
    m_addDialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_addDialog));
    // Lets events still waiting be handled, so that a late activation clearing the field would
    // show before the check.
    QTest::qWait(20);
    QCOMPARE(child<QLineEdit>(*m_addDialog, "nameEdit")->text(), QStringLiteral("general"));
}

// The file says [Mer] and the user types MER: the folders are found whatever the letter case, and
// the label keeps the spelling that was typed.
void TestThemeDialogs::existingThemeOpensWithItsFolders()
{
    showAddThemeDialogActive();
    QTest::keyClicks(child<QLineEdit>(*m_addDialog, "nameEdit"), QStringLiteral("MER"));
    QTest::mouseClick(child<QPushButton>(*m_addDialog, "okButton"), Qt::LeftButton);
    // The folders are already loaded by the click on OK, before the folder dialog opens.
    QCOMPARE(m_theme.folders, QStringList{QStringLiteral("/img/mer")});

    QTest::mouseClick(child<QPushButton>(*m_addDialog, "foldersButton"), Qt::LeftButton);
    QVERIFY(m_foldersDialog->isVisible());
    QVERIFY(m_addDialog->isVisible());
    QCOMPARE(listLines(child<QListWidget>(*m_foldersDialog, "folderList")), QStringList{QStringLiteral("/img/mer")});
    QCOMPARE(child<QLabel>(*m_foldersDialog, "themeNameLabel")->text(), QStringLiteral("MER"));
}

void TestThemeDialogs::returningToAddThemeResetsIt()
{
    showAddThemeDialogActive();
    QTest::keyClicks(child<QLineEdit>(*m_addDialog, "nameEdit"), QStringLiteral("Voyage"));
    QTest::mouseClick(child<QPushButton>(*m_addDialog, "okButton"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(*m_addDialog, "foldersButton"), Qt::LeftButton);
    // The folder dialog must really have become active; otherwise activating the add dialog below
    // would be no change and would reset nothing.
    QVERIFY(QTest::qWaitForWindowActive(m_foldersDialog));
    QCOMPARE(child<QLineEdit>(*m_addDialog, "nameEdit")->text(), QStringLiteral("Voyage"));

    m_addDialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_addDialog));
    QCOMPARE(child<QLineEdit>(*m_addDialog, "nameEdit")->text(), QString());
    QVERIFY(!child<QPushButton>(*m_addDialog, "foldersButton")->isEnabled());
    QVERIFY(child<QPushButton>(*m_addDialog, "cancelButton")->isEnabled());
    // The reset concerns the widgets only; the theme chosen before stays current.
    QCOMPARE(m_theme.name, QStringLiteral("Voyage"));
}

// A name becomes current only through OK, so one that was typed and then cancelled leaves the
// theme as it was.
void TestThemeDialogs::cancelClosesAddTheme()
{
    showAddThemeDialogActive();
    QTest::keyClicks(child<QLineEdit>(*m_addDialog, "nameEdit"), QStringLiteral("Voyage"));
    QTest::mouseClick(child<QPushButton>(*m_addDialog, "cancelButton"), Qt::LeftButton);
    QVERIFY(m_addDialog->isHidden());
    QCOMPARE(m_theme.name, QStringLiteral("Nature"));
}

void TestThemeDialogs::closeStoresSortedFolders_data()
{
    // "picked" is what the picker returns click by click, empty for a cancelled one; "stored" is
    // the raw lines of the theme's section; "folders" is the list in m_theme after the close.
    QTest::addColumn<QStringList>("picked");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QStringList>("folders");

    // These run where the file system tells letter case apart; the other
    // rule is in foldersDuplicateRule.
    // clang-format off
    QTest::newRow("letter case tells folders apart")
        << QStringList{"/photos/Plage", "/photos/plage", "/photos/Mer"}
        << QStringList{"Rep0=/photos/Mer", "Rep1=/photos/Plage", "Rep2=/photos/plage"}
        << QStringList{"/photos/Mer", "/photos/Plage", "/photos/plage"};
    // The third pick repeats the first exactly and goes. The other two are equal apart from letter
    // case, so they keep the order picked; a plain character order would put /X/PHOTOS first.
    QTest::newRow("identical duplicate dropped")
        << QStringList{"/x/photos", "/X/PHOTOS", "/x/photos"}
        << QStringList{"Rep0=/x/photos", "Rep1=/X/PHOTOS"}
        << QStringList{"/x/photos", "/X/PHOTOS"};
    // Letter case is ignored for accented letters too: both spellings rank as equal and stay in
    // the order picked, after "/ete".
    QTest::newRow("accented letters")
        << QStringList{"/\u00c9t\u00e9", "/\u00e9t\u00e9", "/ete"}
        << QStringList{"Rep0=/ete", "Rep1=/\u00c9t\u00e9", "Rep2=/\u00e9t\u00e9"}
        << QStringList{"/ete", "/\u00c9t\u00e9", "/\u00e9t\u00e9"};
    // Sorted, the lines are "", "/p/a", "/p/b" with numbers 0, 1 and 2. The empty one is not
    // written but keeps its number, so the section starts at Rep1.
    QTest::newRow("cancelled pick sorts first, skipped")
        << QStringList{"/p/b", "", "/p/a"}
        << QStringList{"Rep1=/p/a", "Rep2=/p/b"}
        << QStringList{"/p/a", "/p/b"};
    // clang-format on
}

void TestThemeDialogs::closeStoresSortedFolders()
{
    QFETCH(QStringList, picked);
    QFETCH(QStringList, stored);
    QFETCH(QStringList, folders);

    // The settings file has no such section, so the theme opens without folders and the list holds
    // nothing but the picks.
    m_theme.open(QStringLiteral("Voyage"));
    m_foldersDialog->show();
    QCOMPARE(child<QListWidget>(*m_foldersDialog, "folderList")->count(), 0);
    m_picks = picked;
    for (int i = 0; i < picked.size(); ++i)
        QTest::mouseClick(child<QPushButton>(*m_foldersDialog, "addButton"), Qt::LeftButton);
    // While the dialog is open the list shows the picks as they came, with duplicates and empty
    // lines; sorting and dropping happen on close.
    QCOMPARE(listLines(child<QListWidget>(*m_foldersDialog, "folderList")), picked);

    QTest::mouseClick(child<QPushButton>(*m_foldersDialog, "closeButton"), Qt::LeftButton);
    QVERIFY(m_foldersDialog->isHidden());
    QCOMPARE(child<QListWidget>(*m_foldersDialog, "folderList")->count(), 0);
    QCOMPARE(sectionLines(QStringLiteral("Voyage")), stored);
    QCOMPARE(m_theme.name, QStringLiteral("Voyage"));
    QCOMPARE(m_theme.folders, folders);
    QVERIFY(readThemeNames(m_theme.settingsFile).contains(QStringLiteral("Voyage")));
}

void TestThemeDialogs::foldersDuplicateRule_data()
{
    // Holds a Qt::CaseSensitivity value as int; the test casts it back.
    QTest::addColumn<int>("fileNameCase");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("sorted");

    // With case ignored, c:\b and the second C:\B fall to the first C:\B, and c:\a to C:\A,
    // leaving two lines. With case told apart only the second C:\B goes, leaving four.
    const QStringList picked{"C:\\B", "c:\\b", "C:\\A", "C:\\B", "c:\\a"};
    // clang-format off
    QTest::newRow("case ignored: first spelling kept")
        << int(Qt::CaseInsensitive) << picked << QStringList{"C:\\A", "C:\\B"};
    QTest::newRow("case told apart: identical lines only, in the order picked")
        << int(Qt::CaseSensitive) << picked << QStringList{"C:\\A", "c:\\a", "C:\\B", "c:\\b"};
    // A list already sorted must come back unchanged, or the folders would move each time the
    // dialog stored them.
    QTest::newRow("case told apart: sorted the same way once stored")
        << int(Qt::CaseSensitive) << QStringList{"C:\\A", "c:\\a", "C:\\B", "c:\\b"}
        << QStringList{"C:\\A", "c:\\a", "C:\\B", "c:\\b"};
    // clang-format on
}

// Calls the sorting function directly with the rule as an argument, so both rules are tested
// whatever the file system does.
void TestThemeDialogs::foldersDuplicateRule()
{
    QFETCH(int, fileNameCase);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, sorted);
    QCOMPARE(sortFoldersIgnoringCase(lines, Qt::CaseSensitivity(fileNameCase)), sorted);
}

void TestThemeDialogs::cancelledPickerAppendsEmptyLine()
{
    // The picker is handed an empty folder, never a stale one.
    QString handed = QStringLiteral("stale");
    // Replaces the stub from init() and records what the dialog passes in. It returns false, yet
    // the dialog still adds a line, and that line is empty.
    m_foldersDialog->pickFolder = [&handed](QString &folder) {
        handed = folder;
        return false;
    };
    m_foldersDialog->show();
    QTest::mouseClick(child<QPushButton>(*m_foldersDialog, "addButton"), Qt::LeftButton);
    QCOMPARE(listLines(child<QListWidget>(*m_foldersDialog, "folderList")), (QStringList{"/img/b", "/img/a", ""}));
    QCOMPARE(handed, QString());
}

void TestThemeDialogs::removeSelectedLines()
{
    m_picks = QStringList{"/img/c"};
    m_foldersDialog->show();
    QTest::mouseClick(child<QPushButton>(*m_foldersDialog, "addButton"), Qt::LeftButton);
    QCOMPARE(child<QListWidget>(*m_foldersDialog, "folderList")->count(), 3);

    QTest::mouseClick(child<QPushButton>(*m_foldersDialog, "removeButton"), Qt::LeftButton); // nothing selected
    QCOMPARE(child<QListWidget>(*m_foldersDialog, "folderList")->count(), 3);

    child<QListWidget>(*m_foldersDialog, "folderList")->item(0)->setSelected(true);
    child<QListWidget>(*m_foldersDialog, "folderList")->item(2)->setSelected(true);
    QTest::mouseClick(child<QPushButton>(*m_foldersDialog, "removeButton"), Qt::LeftButton);
    QCOMPARE(listLines(child<QListWidget>(*m_foldersDialog, "folderList")), QStringList{"/img/a"});
}

// Closing with no folders left deletes the theme's section, takes its name off the list of themes
// and makes the default theme current. Mer must survive.
void TestThemeDialogs::removeEveryFolderFallsBackToDefault()
{
    m_foldersDialog->show();
    child<QListWidget>(*m_foldersDialog, "folderList")->selectAll();
    QTest::mouseClick(child<QPushButton>(*m_foldersDialog, "removeButton"), Qt::LeftButton);
    QCOMPARE(child<QListWidget>(*m_foldersDialog, "folderList")->count(), 0);
    QTest::mouseClick(child<QPushButton>(*m_foldersDialog, "closeButton"), Qt::LeftButton);

    QVERIFY(m_foldersDialog->isHidden());
    QCOMPARE(m_theme.name, DefaultThemeName);
    const QStringList sections = IniFile(SettingsFileName).readSections();
    QVERIFY(!sections.contains(QStringLiteral("Nature")));
    QVERIFY(sections.contains(QStringLiteral("Mer")));
    QVERIFY(!readThemeNames(m_theme.settingsFile).contains(QStringLiteral("Nature")));
}

void TestThemeDialogs::removeEveryFolderOfDefaultTheme()
{
    writeIni(QStringLiteral("[General]\nnom=D\u00e9faut\n[D\u00e9faut]\nRep0=\n"));
    // The file was replaced after init() had opened Nature, so the theme has to be opened again to
    // read the new content.
    m_theme.open(DefaultThemeName);
    m_foldersDialog->show();
    // "Rep0=" with no value counts as one folder with an empty name, so the list has one empty
    // line and not none.
    QCOMPARE(listLines(child<QListWidget>(*m_foldersDialog, "folderList")), QStringList{QString()});
    child<QListWidget>(*m_foldersDialog, "folderList")->selectAll();
    QTest::mouseClick(child<QPushButton>(*m_foldersDialog, "removeButton"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(*m_foldersDialog, "closeButton"), Qt::LeftButton);

    // The default theme's section is deleted like any other, yet the theme stays current, now
    // without folders.
    QCOMPARE(IniFile(SettingsFileName).readSections(), QStringList{QStringLiteral("General")});
    QCOMPARE(m_theme.name, DefaultThemeName);
    QVERIFY(m_theme.folders.isEmpty());
}

void TestThemeDialogs::closeBoxDiscardsEdits()
{
    const QByteArray before = readFile(SettingsFileName);
    m_picks = QStringList{"/img/new"};
    m_foldersDialog->show();
    QTest::mouseClick(child<QPushButton>(*m_foldersDialog, "addButton"), Qt::LeftButton);
    child<QListWidget>(*m_foldersDialog, "folderList")->item(0)->setSelected(true);
    QTest::mouseClick(child<QPushButton>(*m_foldersDialog, "removeButton"), Qt::LeftButton);
    QCOMPARE(listLines(child<QListWidget>(*m_foldersDialog, "folderList")), (QStringList{"/img/a", "/img/new"}));

    // Closing the window is not the same as clicking closeButton: only the button stores. File,
    // name and folders must all be as before.
    m_foldersDialog->close();
    QVERIFY(m_foldersDialog->isHidden());
    QCOMPARE(readFile(SettingsFileName), before);
    QCOMPARE(m_theme.name, QStringLiteral("Nature"));
    QCOMPARE(m_theme.folders, (QStringList{"/img/b", "/img/a"}));

    // The list is filled again from m_theme on each show, so the discarded edits do not come back.
    m_foldersDialog->show();
    QCOMPARE(listLines(child<QListWidget>(*m_foldersDialog, "folderList")), (QStringList{"/img/b", "/img/a"}));
}

// The list is filled on show, so a second show must replace the lines and not add to them.
void TestThemeDialogs::showingTwiceNeverDoublesFolders()
{
    m_foldersDialog->show();
    m_foldersDialog->hide();
    m_foldersDialog->show();
    QCOMPARE(listLines(child<QListWidget>(*m_foldersDialog, "folderList")), (QStringList{"/img/b", "/img/a"}));
    QCOMPARE(child<QLabel>(*m_foldersDialog, "themeNameLabel")->text(), QStringLiteral("Nature"));
    // Lets several lines be selected at once, which removing them together depends on.
    QCOMPARE(child<QListWidget>(*m_foldersDialog, "folderList")->selectionMode(), QAbstractItemView::ExtendedSelection);
}

void TestThemeDialogs::newThemeFlow()
{
    // "Ajouter un nouveau thème" → name → "Définir ses répertoires" →
    // "&Ajouter" twice → "&Fermer": the theme exists with its folders.
    showAddThemeDialogActive();
    QTest::keyClicks(child<QLineEdit>(*m_addDialog, "nameEdit"), QStringLiteral("Montagne"));
    QTest::mouseClick(child<QPushButton>(*m_addDialog, "okButton"), Qt::LeftButton);
    // OK makes the name current in memory only; the section is written when the folder dialog is
    // closed with its button.
    QVERIFY(!readThemeNames(m_theme.settingsFile).contains(QStringLiteral("Montagne")));

    QTest::mouseClick(child<QPushButton>(*m_addDialog, "foldersButton"), Qt::LeftButton);
    QCOMPARE(child<QListWidget>(*m_foldersDialog, "folderList")->count(), 0);
    QCOMPARE(child<QLabel>(*m_foldersDialog, "themeNameLabel")->text(), QStringLiteral("Montagne"));
    m_picks = QStringList{"/m/z", "/m/a"};
    QTest::mouseClick(child<QPushButton>(*m_foldersDialog, "addButton"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(*m_foldersDialog, "addButton"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(*m_foldersDialog, "closeButton"), Qt::LeftButton);

    QCOMPARE(sectionLines(QStringLiteral("Montagne")), (QStringList{"Rep0=/m/a", "Rep1=/m/z"}));
    // The names come back sorted, not in file order, where Nature stands first.
    QCOMPARE(readThemeNames(m_theme.settingsFile), (QStringList{"Mer", "Montagne", "Nature"}));
    QCOMPARE(m_theme.name, QStringLiteral("Montagne"));
    QCOMPARE(m_theme.folders, (QStringList{"/m/a", "/m/z"}));
    QVERIFY(m_addDialog->isVisible());
}

void TestThemeDialogs::blankedNameReadsBackAsShown_data()
{
    // "theme" is the name after the blanks are taken off, "sections" the file's sections in file
    // order, "folders" the raw lines stored for that theme.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QStringList>("sections");
    QTest::addColumn<QStringList>("folders");
    // clang-format off
    QTest::newRow("beside an existing theme") << QStringLiteral("Mer ") << QStringLiteral("Mer")
                                              << QStringList{"General", "Nature", "Mer"}
                                              << QStringList{"Rep0=/img/mer", "Rep1=/img/port"};
    // A new section goes to the end of the file, after the two themes already there.
    QTest::newRow("a new theme") << QStringLiteral("\tPlage ") << QStringLiteral("Plage")
                                 << QStringList{"General", "Nature", "Mer", "Plage"}
                                 << QStringList{"Rep0=/img/port"};
    // clang-format on
}

void TestThemeDialogs::blankedNameReadsBackAsShown()
{
    // Adding a folder to a theme named with blanks around it must neither
    // hide another section nor leave one the program cannot find again.
    QFETCH(QString, typed);
    QFETCH(QString, theme);
    QFETCH(QStringList, sections);
    QFETCH(QStringList, folders);
    showAddThemeDialogActive();
    // Set directly because a typed tab would move the focus and not enter the field.
    child<QLineEdit>(*m_addDialog, "nameEdit")->setText(typed);
    QTest::mouseClick(child<QPushButton>(*m_addDialog, "okButton"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(*m_addDialog, "foldersButton"), Qt::LeftButton);
    QCOMPARE(child<QLabel>(*m_foldersDialog, "themeNameLabel")->text(), theme);
    m_picks = QStringList{"/img/port"};
    QTest::mouseClick(child<QPushButton>(*m_foldersDialog, "addButton"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(*m_foldersDialog, "closeButton"), Qt::LeftButton);

    const IniFile file(SettingsFileName);
    // Compares the full list, so a second section such as "Mer " with its blank would be noticed.
    QCOMPARE(file.readSections(), sections);
    QCOMPARE(file.readSectionValues(theme), folders);
    // Storing folders must not rewrite the theme name kept in the general section, even though
    // another theme is now current.
    QCOMPARE(file.readString(GeneralSection, QStringLiteral("nom"), QString()), QStringLiteral("Nature"));
    QCOMPARE(m_theme.name, theme);
    QCOMPARE(m_theme.folders.size(), folders.size());
}

void TestThemeDialogs::layoutFitsCaptions()
{
    AboutDialog about;
    UpdateDownloadDialog download;
    const QList<QWidget *> windows{m_foldersDialog, m_addDialog, &about, &download};
    for (QWidget *window : windows) {
        for (auto *button : window->findChildren<QPushButton *>()) {
            // The & only marks the shortcut letter and is not drawn, so it is left out of the
            // measured width.
            const QString caption = QString(button->text()).remove('&');
            // The button must be at least 8 pixels wider than its text: a caption of 60 pixels
            // needs a button of 68.
            QVERIFY2(button->fontMetrics().horizontalAdvance(caption) + 8 <= button->width(),
                     qPrintable(window->objectName() + "." + button->objectName()));
        }
        for (auto *label : window->findChildren<QLabel *>()) {
            // QRect::right() is the last column inside, x + width - 1. A label at x 10 and 90 wide
            // ends at 99 and still fits a parent 100 wide, hence the strict comparison.
            const QRect inParent = label->geometry();
            const int textWidth = label->fontMetrics().horizontalAdvance(label->text());
            QVERIFY2(textWidth <= label->width() && inParent.right() < label->parentWidget()->width(),
                     qPrintable(window->objectName() + "." + label->objectName()));
        }
    }
}

void TestThemeDialogs::tabOrder_data()
{
    // "window" chooses the dialog in the test; "order" lists object names starting from the first
    // widget after the window itself.
    QTest::addColumn<QString>("window");
    QTest::addColumn<QStringList>("order");
    // clang-format off
    QTest::newRow("AddThemeDialog") << "AddThemeDialog" << QStringList{"cancelButton", "nameEdit", "foldersButton", "okButton"};
    QTest::newRow("ThemeFoldersDialog") << "ThemeFoldersDialog" << QStringList{"addButton", "closeButton", "folderList", "removeButton"};
    // clang-format on
}

void TestThemeDialogs::tabOrder()
{
    QFETCH(QString, window);
    QFETCH(QStringList, order);
    // The cast gives both branches one type, as the two dialog pointers do not convert to each
    // other. A name other than AddThemeDialog selects the folder dialog.
    QWidget *w = window == "AddThemeDialog" ? static_cast<QWidget *>(m_addDialog) : m_foldersDialog;
    QStringList chain;
    // The focus chain is a ring, so the walk ends when it is back at the window, which is not part
    // of the result.
    for (QWidget *n = w->nextInFocusChain(); n != w; n = n->nextInFocusChain()) {
        // Widgets the Tab key does not stop at, such as labels, are in the chain too and must be
        // left out.
        if (n->focusPolicy() & Qt::TabFocus)
            chain << n->objectName();
    }
    QCOMPARE(chain, order);
}

QTEST_MAIN(TestThemeDialogs)
#include "tst_themedialogs.moc"
