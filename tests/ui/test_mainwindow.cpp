// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/platform.h"
#include "settings/settings.h"
#include "theme/theme.h"
#include "ui/controls.h"
#include "ui/fontfitting.h"
#include "ui/uikit.h"
#include "ui/mainwindow.h"
#include "ui/slideshow.h"
#include "uitestkit.h"
#include "wallpaper/paths.h"
#include "wallpaper/wallpaper.h"
#include "widgetlookup.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStringListModel>
#include <QStyleOptionButton>
#include <QSystemTrayIcon>
#include <QTimer>

#include <memory>
#include <optional>

namespace {
// Counts the main window's show events, from its very first.
class ShowCounter : public QObject
{
public:
    // The filter sits on the application because the window shows itself while it is being
    // constructed, before a test holds a pointer to it. The counter must therefore exist before
    // start() is called.
    ShowCounter() { qApp->installEventFilter(this); }
    ~ShowCounter() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Child widgets receive show events too, so the cast limits the count to the window
        // itself.
        if (event->type() == QEvent::Show && qobject_cast<MainWindow *>(watched))
            ++count;
        // Returning false passes the event on to its receiver, so counting does not change how the
        // window behaves.
        return false;
    }
};

const QString Ini = QStringLiteral("ShuffleBackdrop.ini");
const QString Defaut = QString::fromUtf8("Défaut");
} // namespace

// Each test writes an ini file and pictures into a temporary folder, builds the real window over
// them with start(), acts on child controls found by object name, then compares the controls and
// the ini file with what is expected. What is to be read at start-up must be on disk before
// start(), and destroying the window plays the part of the program's shutdown.
class TestMainWindow : public QObject
{
    Q_OBJECT

    QTemporaryDir *m_root = nullptr;

    // What the program's entry owns and hands to the window.

    Theme m_theme;

    // The same object is handed to each window started, as m_theme is, and neither init() nor
    // cleanup() rebuilds them. As members they outlive the windows, which are locals of the tests.
    ProgramWindows m_windows;
    // Raised by the function that initTestCase() puts in QuitEventLoop, and set back to 0 by
    // init(), so a test reads the number of quit requests made since it began.
    int m_quitCalls = 0;

    QString ini() const { return m_root->filePath(Ini); }
    QString path(const QString &name) const { return m_root->filePath(name); }

    // Builds the window as a program start would: the program's name comes first in the argument
    // list, as in argv, and the paths point into the temporary folder. The stored options have
    // been applied when this returns, so the ini file and the pictures must be written beforehand.
    // A test may reset the pointer to run the shutdown and call this again for a second run.
    std::unique_ptr<MainWindow> start(const QStringList &arguments = {})
    {
        StartupContext context;
        context.arguments = QStringList{QStringLiteral("ShuffleBackdrop")} + arguments;
        context.paths = AppPaths::inFolder(m_root->path());
        return std::make_unique<MainWindow>(context, m_theme, m_windows);
    }

    // A theme "Nature" with the given images in the folder "nature".
    void natureTheme(const QStringList &general, const QStringList &images)
    {
        // The folder is made even when no image is named, so the theme then has an existing but
        // empty folder. Files already there are left alone: preview() and imageListInOneBatch()
        // put their own in before they call this.
        QDir(m_root->path()).mkpath(QStringLiteral("nature"));
        for (const QString &name : images)
            MakeImage(path(QStringLiteral("nature/") + name));
        // The extra lines follow "nom" inside [General], which fixes their place in the section.
        // Tests that compare the whole section depend on that order.
        WriteIni(
            ini(),
            QStringList{QStringLiteral("[General]"), QStringLiteral("nom=Nature")} + general
                + QStringList{QStringLiteral("[Nature]"), QStringLiteral("Rep0=") + path(QStringLiteral("nature"))});
    }

    // Two themes: "Alpes" (current, a/one.jpg and a/two.jpg) and
    // "Bretagne" (b/three.bmp).
    void alpesAndBretagne()
    {
        QDir(m_root->path()).mkpath(QStringLiteral("a"));
        QDir(m_root->path()).mkpath(QStringLiteral("b"));
        MakeImage(path(QStringLiteral("a/one.jpg")));
        MakeImage(path(QStringLiteral("a/two.jpg")));
        MakeImage(path(QStringLiteral("b/three.bmp")));
        // In the theme list Alpes is row 0 and Bretagne row 1, which
        // themeSwitchRescanAndDeletion() uses to switch. The two themes differ in their number of
        // images, 2 and 1, so the count alone shows which one is open.
        WriteIni(ini(),
                 {QStringLiteral("[General]"), QStringLiteral("nom=Alpes"), QStringLiteral("[Alpes]"),
                  QStringLiteral("Rep0=") + path(QStringLiteral("a")), QStringLiteral("[Bretagne]"),
                  QStringLiteral("Rep0=") + path(QStringLiteral("b"))});
    }

    // Packs the options into one line of text, so that a single comparison covers them all and a
    // failure prints the whole state. Where a menu mark disagrees with the control it governs, a
    // "mismatch" word is added; no expected text contains one, so the comparison fails.
    static QString state(const MainWindow &f)
    {
        const auto b = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
        // The first checked button in this chain gives the name; "none" would stand for a window
        // in which no display mode is checked.
        const QString radio = child<QRadioButton>(f, "displayModeCenter")->isChecked() ? QStringLiteral("Centrer")
            : child<QRadioButton>(f, "displayModeStretch")->isChecked()                ? QStringLiteral("Etirer")
            : child<QRadioButton>(f, "displayModeTile")->isChecked()                   ? QString::fromUtf8("Mosaïque")
            : child<QRadioButton>(f, "displayModeCover")->isChecked()                  ? QStringLiteral("Remplir")
            : child<QRadioButton>(f, "displayModeFit")->isChecked()                    ? QStringLiteral("Ajuster")
                                                                                       : QStringLiteral("none");
        QStringList s;
        // The auto close box also reports whether it is enabled, because it can be checked and
        // disabled at once. "anti" is the window's own answer and is kept apart from "cb4", the
        // check box, so that a box which is ticked but not obeyed shows as a difference.
        s << QStringLiteral("radio=") + radio
          << QStringLiteral("cb1=") + b(child<QCheckBox>(f, "startWithSessionCheck")->isChecked())
          << QStringLiteral("cb2=") + b(child<QCheckBox>(f, "periodicChangeCheck")->isChecked())
          << QStringLiteral("cb3=") + b(child<QCheckBox>(f, "autoCloseCheck")->isChecked())
                + (child<QCheckBox>(f, "autoCloseCheck")->isEnabled() ? "" : " disabled")
          << QStringLiteral("cb4=") + b(child<QCheckBox>(f, "avoidRepetitionCheck")->isChecked())
          << QStringLiteral("anti=") + b(f.avoidsRepetition());
        // A menu mark and what it governs must agree.
        const bool infos = child<QAction>(f, "showImageInfoAction")->isChecked();
        // isHidden() tells whether the label itself was hidden. isVisible() would also be false
        // while the window is not shown, and would then report a mismatch that is none.
        if (infos != !child<QLabel>(f, "originalSizeLabel")->isHidden()
            || infos != !child<QLabel>(f, "imagePathLabel")->isHidden())
            s << QStringLiteral("infos mismatch");
        s << QStringLiteral("infos=") + b(infos);
        const bool swapped = child<QAction>(f, "swapQuitAndMinimizeAction")->isChecked();
        // The two buttons trade places: the quit button stands at (152, 504) by default and at
        // (472, 504) once swapped, so its position alone tells which layout is in force.
        if (swapped != (child<QPushButton>(f, "quitButton")->pos() == QPoint(472, 504)))
            s << QStringLiteral("swap mismatch");
        s << QStringLiteral("swap=") + b(swapped);
        const bool tray = child<QAction>(f, "showTrayIconAction")->isChecked();
        if (tray != child<QSystemTrayIcon>(f, "trayIcon")->isVisible())
            s << QStringLiteral("tray mismatch");
        s << QStringLiteral("tray=") + b(tray);
        return s.join(u' ');
    }

    // Whether any text of the window is cut, judged by the controls and the
    // style themselves rather than by the window's own rule for its font: a
    // check box or radio button within its size hint, a push button's
    // caption within the style's contents rectangle, a title within the
    // place its frame draws it, the panel's caption within its frame, and
    // every label inside its parent and clear of every other control.
    static QStringList cutTexts(MainWindow &f)
    {
        // Collects the object names of the controls whose text is cut, one kind of control after
        // another, so that a failed comparison with an empty list names the culprits. A name may
        // appear more than once, since a label is checked against its parent and against its
        // neighbours.
        QStringList cut;
        // Gives the text as it is drawn: "&&" stands for one ampersand and a single "&" only marks
        // the shortcut letter. The pairs are set aside as \x01 first, or removing the marks would
        // take them too. "A && &B" becomes "A \x01 &B", then "A \x01 B", then "A & B".
        const auto plain = [](QString text) {
            text.replace(QLatin1String("&&"), QLatin1String("\x01"));
            text.remove(u'&');
            text.replace(u'\x01', u'&');
            return text;
        };
        for (QAbstractButton *b : f.findChildren<QAbstractButton *>()) {
            // For these two kinds the size hint covers the indicator, the gap and the text, so a
            // hint wider than the control means that the text does not fit.
            if ((qobject_cast<QCheckBox *>(b) || qobject_cast<QRadioButton *>(b)) && b->sizeHint().width() > b->width())
                cut << b->objectName();
        }
        // A push button's size hint includes margins it can do without, so the hint would be too
        // strict here. The caption is measured against the room the style leaves inside the button
        // instead.
        for (QPushButton *b : f.findChildren<QPushButton *>()) {
            QStyleOptionButton option;
            // initFrom() fills in the general state, such as the rectangle, the palette and the
            // font metrics, but not the caption, which is why the text is set separately.
            option.initFrom(b);
            option.text = b->text();
            const QRect contents = b->style()->subElementRect(QStyle::SE_PushButtonContents, &option, b);
            if (b->fontMetrics().horizontalAdvance(plain(b->text())) > contents.width())
                cut << b->objectName();
        }
        for (QGroupBox *g : f.findChildren<QGroupBox *>()) {
            // FramedGroupBox: the title from 8 pixels in, 2 of padding each side.
            if (8 + g->fontMetrics().horizontalAdvance(g->title()) + 4 > g->width())
                cut << g->objectName();
        }
        for (RaisedPanel *p : f.findChildren<RaisedPanel *>()) {
            // An empty caption cannot be cut, so panels that serve as plain frames are passed
            // over.
            if (!p->caption().isEmpty() && p->fontMetrics().horizontalAdvance(p->caption()) > p->contentsRect().width())
                cut << p->objectName();
        }
        const QList<QWidget *> controls = f.centralWidget()->findChildren<QWidget *>();
        for (QLabel *l : f.findChildren<QLabel *>()) {
            // The path label has a fixed width: a long path is cut on purpose.
            if (l->text().isEmpty() || l->objectName() == u"imagePathLabel" || !l->isVisibleTo(&f))
                continue;
            // Starts at the label's place in the window and takes the width its text asks for, not
            // the width it has, so that a text needing more room is compared with what lies to its
            // right. All rectangles here are mapped to the window, since labels and controls have
            // different parents.
            const QRect needed(l->mapTo(&f, QPoint(0, 0)), QSize(l->sizeHint().width(), l->height()));
            const QWidget *parent = l->parentWidget();
            if (!QRect(parent->mapTo(&f, QPoint(0, 0)), parent->size()).contains(needed))
                cut << l->objectName();
            for (QWidget *other : controls) {
                // Overlaps that mean nothing are skipped: ancestors contain the label, group boxes
                // and panels are the ground labels lie on, and hidden controls cover nothing. The
                // inner parts of scroll areas, spin arrows and spin boxes are skipped because the
                // outer control is in the list itself and is compared as a whole.
                if (other == l || other->isAncestorOf(l) || l->isAncestorOf(other) || !other->isVisibleTo(&f)
                    || other->isWindow() || qobject_cast<QGroupBox *>(other) || qobject_cast<RaisedPanel *>(other)
                    || !other->parentWidget() || other->parentWidget()->inherits("QAbstractScrollArea")
                    || other->parentWidget()->inherits("SpinArrows")
                    || other->parentWidget()->inherits("QAbstractSpinBox"))
                    continue;
                // The entry names both sides, label first and then the control it runs into, so
                // the failure message tells which pair collides.
                if (QRect(other->mapTo(&f, QPoint(0, 0)), other->size()).intersects(needed))
                    cut << l->objectName() + QLatin1Char('/') + other->objectName();
            }
        }
        return cut;
    }

    // Whether the window's font, set on the whole window, cuts no text,
    // with the longest texts the count and size labels can take. Judged by
    // cutTexts, not by the window's own margins, so that a wrong margin
    // there is not copied here.
    static bool captionsFit(MainWindow &f)
    {
        // The texts are set by hand because the small themes of the tests give short ones: two
        // images and an 8x6 picture would let a font pass that is too wide for a real folder.
        const struct {
            const char *name;
            QString text;
        } longest[] = {
            {"imageCountLabel", QString::fromUtf8("50000 images sont disponibles dans le thème actuel.")},
            {"originalSizeLabel", QStringLiteral("Taille originale : 10000x10000")},
        };
        // The current texts are kept in the order of the table and put back by index, so the
        // window reads as before. fontFitsTheLayout() relies on this, as it calls the function for
        // one candidate after another on the same window.
        QStringList shown;
        for (const auto &l : longest) {
            shown << child<QLabel>(f, l.name)->text();
            child<QLabel>(f, l.name)->setText(l.text);
        }
        // The verdict must be taken before the texts are put back, while the long ones are still
        // in the labels.
        const bool fit = cutTexts(f).isEmpty();
        for (qsizetype i = 0; i < shown.size(); ++i)
            child<QLabel>(f, longest[i].name)->setText(shown[i]);
        return fit;
    }

private slots:
    void initTestCase()
    {
        // The window's request to end the program only raises a counter, so the test program goes
        // on running and the tests can check how often the request was made.
        QuitEventLoop = [this] { ++m_quitCalls; };
        // A fixed answer makes the result independent of the desktop the tests run on. A test that
        // needs another answer sets its own and puts this one back with a scope guard.
        SystemTrayAvailable = [] { return true; };
    }

    void init()
    {
        // Qt Test calls this before each test function and before each data row, so a row never
        // finds the ini file or the pictures of the one before it.
        m_root = new QTemporaryDir;
        QVERIFY(m_root->isValid());
        IsolateFromDesktop(*m_root);
        m_quitCalls = 0;
    }

    void cleanup()
    {
        // Deleting the object removes the folder with its files. The windows are locals of the
        // test functions and are already destroyed by then, so what they write at shutdown still
        // finds its folder.
        delete m_root;
        m_root = nullptr;
    }

    // Starts with no ini file at all: the window must come up with its defaults, write a first
    // file and say nothing.
    void firstRun()
    {
        // Declared outside the inner block, so that it outlives the window and also catches a
        // message given during shutdown.
        MessageRecorder messages;
        {
            auto form = start();
            QVERIFY(form->isVisible());
            QCOMPARE(form->windowTitle(), QString::fromUtf8("Gestion de fonds d'écran Ombrelune 1.3 - Défaut"));
            QCOMPARE(child<QLineEdit>(*form, "intervalEdit")->text(), QStringLiteral("60"));
            QCOMPARE(child<QLabel>(*form, "minutesLabel")->text(), QStringLiteral("minutes"));
            // 60 minutes at 60000 milliseconds each.
            QCOMPARE(child<LongIntervalTimer>(*form, "changeTimer")->interval(), 3600000u);
            QCOMPARE(state(*form),
                     QStringLiteral("radio=Etirer cb1=0 cb2=0 cb3=0 disabled cb4=1 anti=1 infos=1 swap=0 tray=0"));
            QCOMPARE(child<QPushButton>(*form, "minimizeButton")->pos(), QPoint(472, 504));
            // With no ini file there is no stored theme to list, and the default theme takes the
            // single line.
            QCOMPARE(child<QListWidget>(*form, "themeList")->count(), 1);
            QCOMPARE(child<QListWidget>(*form, "themeList")->currentItem()->text(), Defaut);
            QCOMPARE(form->centralWidget()->size(), QSize(751, 539));

            // The bytes are compared, not the decoded text, to pin the Latin-1 "é" (0xE9) and the
            // CR LF line ends. The literal is split after \xe9 because a hexadecimal escape takes
            // as many hex digits as follow, and the "f" and "a" of "faut" would be read as part of
            // it.
            const QByteArray expected = "[General]\r\nnom=D\xe9"
                                        "faut\r\nIntervalle=3600000\r\nTimerNumber=60\r\n\r\n[D\xe9"
                                        "faut]\r\nRep0=\r\n\r\n";
            // Read while the window still exists, so this is what start-up wrote; the shutdown has
            // not yet had its turn.
            QFile f(ini());
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), expected);
        }
        QVERIFY(messages.texts.isEmpty());
    }

    void startupOptions_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("expectedState");
        QTest::addColumn<QStringList>("expectedGeneral");
        QTest::addColumn<bool>("runValue");

        // Stored keys are spelled in lower case: a handler that writes one
        // back spells it its own way, so the file shows which keys were written.
        const QString base = QStringLiteral(
            "radio=Etirer cb1=0 cb2=0 cb3=0 disabled cb4=1 anti=1 infos=1 swap=0 tray=0");
        // Works on a copy, so each row states only how it differs from the state with nothing
        // stored.
        const auto with = [&](const QString &from, const QString &to) { return QString(base).replace(from, to); };
        // The stored keys stand after "nom", and the two interval keys, absent from the stored
        // file, are appended behind them when the window is shown.
        const auto general = [](const QStringList &middle) {
            return QStringList{QStringLiteral("nom=Nature")} + middle
                + QStringList{QStringLiteral("Intervalle=3600000"), QStringLiteral("TimerNumber=60")};
        };
        const auto row = [&](const char *name, const QStringList &stored, const QString &st, const QStringList &after,
                             bool run = false) { QTest::newRow(name) << stored << st << general(after) << run; };

        row("nothing stored", {}, base, {});
        // The stored mode differs from the button checked by default, so restoring it runs the
        // button's handler, which writes the key back in its own spelling.
        row("OptionAffich 0", {"optionaffich=0"}, with("radio=Etirer", "radio=Centrer"), {"OptionAffich=0"});
        row("OptionAffich 2", {"optionaffich=2"}, with("radio=Etirer", QString::fromUtf8("radio=Mosaïque")),
            {"OptionAffich=2"});
        row("OptionAffich 3", {"optionaffich=3"}, with("radio=Etirer", "radio=Remplir"), {"OptionAffich=3"});
        row("OptionAffich 4", {"optionaffich=4"}, with("radio=Etirer", "radio=Ajuster"), {"OptionAffich=4"});
        // Mode 1 is the button already checked, so nothing changes, no handler runs and the key
        // keeps its lower case.
        row("OptionAffich 1", {"optionaffich=1"}, base, {"optionaffich=1"});
        // A number that matches no mode leaves the default button checked, and the stored value is
        // left in the file as it was.
        row("OptionAffich 5", {"optionaffich=5"}, base, {"optionaffich=5"});
        row("OptionAffich empty", {"optionaffich="}, base, {"optionaffich="});
        row("TimerActivate 1", {"timeractivate=1"}, with("cb2=0", "cb2=1"), {"TimerActivate=1"});
        row("TimerActivate empty", {"timeractivate="}, base, {"timeractivate="});
        row("TimerActivate yes", {"timeractivate=yes"}, base, {"timeractivate=yes"});
        // Ticking the logon start also enables the auto close box, hence the removal of "
        // disabled", and writes the autostart value that the last argument expects.
        row("WinStartupActivate 1", {"winstartupactivate=1"}, with("cb1=0", "cb1=1").replace(" disabled", ""),
            {"WinStartupActivate=1"}, true);
        // The stored auto close is restored even though the logon start is off: the box is checked
        // but stays disabled.
        row("AutoClose 1 alone", {"autoclose=1"}, with("cb3=0", "cb3=1"), {"AutoClose=1"});
        row("WinStartup and AutoClose", {"winstartupactivate=1", "autoclose=1"},
            with("cb1=0", "cb1=1").replace("cb3=0 disabled", "cb3=1"), {"WinStartupActivate=1", "AutoClose=1"}, true);
        row("AntiRepetition 0", {"antirepetitionactivate=0"}, with("cb4=1 anti=1", "cb4=0 anti=0"),
            {"AntiRepetitionActivate=0"});
        row("AntiRepetition empty", {"antirepetitionactivate="}, base, {"antirepetitionactivate="});
        // The menu options are applied without being written back, so the key keeps its lower case
        // here and in the two rows for the button swap and the tray icon.
        row("InfosImage 0", {"infosimageactivate=0"}, with("infos=1", "infos=0"), {"infosimageactivate=0"});
        row("InfosImage empty", {"infosimageactivate="}, base, {"infosimageactivate="});
        row("InverserBouttons 1", {"inverserbouttonsactivate=1"}, with("swap=0", "swap=1"),
            {"inverserbouttonsactivate=1"});
        row("IconeSysTray 1", {"iconesystray=1"}, with("tray=0", "tray=1"), {"iconesystray=1"});
        // "1" switches the icon on, as the row above shows, but "true" does not and is left in the
        // file.
        row("IconeSysTray true", {"iconesystray=true"}, base, {"iconesystray=true"});
    }
    void startupOptions()
    {
        QFETCH(QStringList, stored);
        QFETCH(QString, expectedState);
        QFETCH(QStringList, expectedGeneral);
        QFETCH(bool, runValue);

        natureTheme(stored, {QStringLiteral("a.jpg")});
        BoxAnswerer boxes;
        auto form = start();
        QCOMPARE(state(*form), expectedState);
        QCOMPARE(IniSection(ini(), QStringLiteral("General")), expectedGeneral);
        // The value must exist exactly in the rows that store the logon start, so this catches
        // both a missing entry and one written without being asked for.
        QCOMPARE(platform::regReadString(platform::RunKey, "ShuffleBackdrop").has_value(), runValue);
        QVERIFY(boxes.seen.isEmpty());
        // Auto close belongs to a start with "/WinRun". These starts pass no argument, so the
        // program must stay open even in the rows that store the option.
        QCOMPARE(m_quitCalls, 0);
    }

    void storedInterval_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        // In milliseconds: the largest number of minutes shown, 360, gives 360 x 60000 = 21600000.
        QTest::addColumn<quint32>("interval");
        QTest::addColumn<QStringList>("general");
        QTest::addColumn<QString>("error");
        // clang-format off
        QTest::newRow("500 shows as 360") << "500" << "360" << 21600000u
                                          << QStringList{"nom=Nature", "TimerNumber=360", "Intervalle=21600000"} << "";
        // The edit does not go below 1 here and the timer takes one minute, 60000 ms, but the file
        // keeps its 0 and no "Intervalle" is added.
        QTest::newRow("0 shows as 1") << "0" << "1" << 60000u << QStringList{"nom=Nature", "TimerNumber=0"} << "";
        // The edit already reads "1": nothing is stored, the timer still
        // takes the stored minute at start-up.
        QTest::newRow("1 leaves the edit alone") << "1" << "1" << 60000u << QStringList{"nom=Nature", "TimerNumber=1"} << "";
        // The faulty text is reported once, then the default of 60 minutes is shown, used and
        // written over it, together with the matching "Intervalle".
        QTest::newRow("not a number") << "abc" << "60" << 3600000u
                                      << QStringList{"nom=Nature", "TimerNumber=60", "Intervalle=3600000"}
                                      << "'abc' n'est pas une valeur entière correcte";
        // clang-format on
    }
    void storedInterval()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QFETCH(quint32, interval);
        QFETCH(QStringList, general);
        QFETCH(QString, error);

        // No image is needed, since the interval is read whether or not the theme has pictures.
        natureTheme({QStringLiteral("TimerNumber=") + stored}, {});
        BoxAnswerer boxes;
        auto form = start();
        QVERIFY(form->isVisible());
        QCOMPARE(child<QLineEdit>(*form, "intervalEdit")->text(), shown);
        QCOMPARE(child<LongIntervalTimer>(*form, "changeTimer")->interval(), interval);
        QCOMPARE(IniSection(ini(), QStringLiteral("General")), general);
        if (error.isEmpty()) {
            QVERIFY(boxes.seen.isEmpty());
        } else {
            QCOMPARE(boxes.seen.size(), 1);
            // The box ends the message with a full stop that the data rows leave out.
            QCOMPARE(boxes.seen[0].text, error + u'.');
        }
    }

    void intervalEdit_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("label");
        // Unsigned, because the last row needs 3000000000, which is above the largest 32-bit int,
        // 2147483647, but below the unsigned limit, 4294967295.
        QTest::addColumn<quint32>("interval");
        QTest::addColumn<bool>("ticking");
        QTest::addColumn<bool>("error");
        // clang-format off
        QTest::newRow("5") << "5" << "minutes" << 300000u << true << false;
        QTest::newRow("1") << "1" << "minute" << 60000u << true << false;
        // A typed 0 is taken as it is and stops the timer, unlike a stored 0, which start-up turns
        // into 1. The label is singular for 0 as for 1.
        QTest::newRow("0 stops the ticks") << "0" << "minute" << 0u << false << false;
        // An empty text is no number: one box opens, the timer keeps its 60 minutes and the label
        // stays plural.
        QTest::newRow("empty keeps the interval") << "" << "minutes" << 3600000u << true << true;
        // 50000 x 60000 = 3000000000 ms. The upper bound of 360 that applies to a stored number
        // and to the arrows does not apply to typed text.
        QTest::newRow("beyond int milliseconds") << "50000" << "minutes" << 3000000000u << true << false;
        // clang-format on
    }
    void intervalEdit()
    {
        QFETCH(QString, typed);
        QFETCH(QString, label);
        QFETCH(quint32, interval);
        QFETCH(bool, ticking);
        QFETCH(bool, error);

        natureTheme({}, {});
        auto form = start();
        // Created after start(), so that the boxes it counts come from the typing alone.
        BoxAnswerer boxes;
        child<QLineEdit>(*form, "intervalEdit")->setText(typed);
        QCOMPARE(child<QLabel>(*form, "minutesLabel")->text(), label);
        QCOMPARE(child<LongIntervalTimer>(*form, "changeTimer")->interval(), interval);
        QCOMPARE(child<LongIntervalTimer>(*form, "changeTimer")->isTicking(), ticking);
        QCOMPARE(boxes.seen.size(), error ? 1 : 0);
        // In the error row the typed text is empty, so there is no number whose storage could be
        // checked.
        if (!error)
            QVERIFY(IniSection(ini(), QStringLiteral("General")).contains(QStringLiteral("TimerNumber=") + typed));
    }

    void upDownSteps()
    {
        natureTheme({QStringLiteral("TimerNumber=358")}, {});
        auto form = start();
        // One step is 5 minutes: 358 + 5 would be 363, which is held at the upper bound of 360.
        child<SpinArrows>(*form, "intervalUpDown")->step(+1);
        QCOMPARE(child<QLineEdit>(*form, "intervalEdit")->text(), QStringLiteral("360"));
        QCOMPARE(child<LongIntervalTimer>(*form, "changeTimer")->interval(), 21600000u);
        // Typed text is where the next step starts from.
        child<QLineEdit>(*form, "intervalEdit")->setText(QStringLiteral("12"));
        // 12 - 5 = 7. Had the arrows kept their own position, the step would have started from 360
        // and given 355.
        child<SpinArrows>(*form, "intervalUpDown")->step(-1);
        QCOMPARE(child<QLineEdit>(*form, "intervalEdit")->text(), QStringLiteral("7"));
        QVERIFY(IniSection(ini(), QStringLiteral("General")).contains(QStringLiteral("TimerNumber=7")));
    }

    void logonStart_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QStringList>("stored");
        // Whether the desktop is said to have a notification area. Without one, a window hidden
        // behind its icon could not be reached.
        QTest::addColumn<bool>("trayArea");
        QTest::addColumn<bool>("windowShown");
        QTest::addColumn<bool>("iconShown");
        QTest::addColumn<bool>("terminate");
        QTest::addColumn<bool>("changed");
        // Both lists switch the logon start on; they differ in whether the program ends once it
        // has changed the wallpaper.
        const QStringList optionOn{"WinStartupActivate=1", "AutoClose=0"};
        const QStringList autoClose{"WinStartupActivate=1", "AutoClose=1"};
        // In the tray the icon shows even though "IconeSysTray" is off.
        // clang-format off
        QTest::newRow("option on") << "/WinRun" << optionOn << true << false << true << false << true;
        // The wallpaper is changed and a quit is requested, all without showing the window; the
        // tray icon is still visible when the constructor returns.
        QTest::newRow("option and auto close") << "/WinRun" << autoClose << true << false << true << true << true;
        // No notification area: minimised instead, unless it ends at once.
        QTest::newRow("option on, no notification area")
            << "/WinRun" << optionOn << false << true << true << false << true;
        QTest::newRow("option and auto close, no notification area")
            << "/WinRun" << autoClose << false << false << false << true << true;
        // With the logon option off, "/WinRun" has no effect and the start is a plain one. The
        // stored auto close must not end the program either.
        QTest::newRow("option off") << "/WinRun" << QStringList{"WinStartupActivate=0", "AutoClose=1"} << true << true
                                    << false << false << false;
        // The argument is compared with its letter case, so "/winrun" is not recognised: the
        // window opens normally and the wallpaper stays, although the option is on.
        QTest::newRow("letter case differs")
            << "/winrun" << QStringList{"WinStartupActivate=1"} << true << true << false << false << false;
        // clang-format on
    }
    void logonStart()
    {
        QFETCH(QString, argument);
        QFETCH(QStringList, stored);
        QFETCH(bool, trayArea);
        QFETCH(bool, windowShown);
        QFETCH(bool, iconShown);
        QFETCH(bool, terminate);
        QFETCH(bool, changed);

        // With a single image in the theme, the random choice can only fall on it, so the recorded
        // path is known in advance.
        natureTheme(stored, {QStringLiteral("only.bmp")});
        SystemTrayAvailable = [trayArea] { return trayArea; };
        // A failed check returns from the function at once, so the usual answer is put back by a
        // guard and not by a last line that might not be reached.
        const auto restoreTray = qScopeGuard([] { SystemTrayAvailable = [] { return true; }; });
        // Must be in place before start(), because the shows it looks for happen during
        // construction.
        ShowCounter shows;
        MessageRecorder messages;
        auto form = start({argument});
        QCOMPARE(form->isVisible(), windowShown);
        // isVisible() only tells how things ended. The count also catches a window that was shown
        // for a moment and then hidden again.
        QCOMPARE(shows.count > 0, windowShown);
        QCOMPARE(child<QSystemTrayIcon>(*form, "trayIcon")->isVisible(), iconShown);
        QCOMPARE(form->terminateRequested(), terminate);
        QCOMPARE(m_quitCalls, terminate ? 1 : 0);
        // "NumImage1" receives the path of the picture set as wallpaper, so an empty value means
        // that no change took place.
        const QString recorded = readSetting(ini(), QStringLiteral("General"), QStringLiteral("NumImage1"), QString());
        QCOMPARE(recorded, changed ? path(QStringLiteral("nature/only.bmp")) : QString());
        // The timer already runs at the stored pace (default 60 minutes).
        QCOMPARE(child<LongIntervalTimer>(*form, "changeTimer")->interval(), 3600000u);
        // Only showing the window stores the interval.
        QCOMPARE(IniSection(ini(), QStringLiteral("General")).filter(QStringLiteral("Intervalle=")).size(),
                 windowShown ? 1 : 0);
        QVERIFY(messages.texts.isEmpty());
        // This is the case where the window waits in the tray: not shown yet, but still running.
        if (!windowShown && !terminate) {
            // Its tray menu, opened before the window was ever shown, is in
            // the font the window is shown in.
            emit child<QMenu>(*form, "trayMenu")->aboutToShow();
            // Copied before show(), so the comparison is between the font the menu had first and
            // the one the window then takes.
            const QFont menuFont = child<QMenu>(*form, "trayMenu")->font();
            form->show();
            QCOMPARE(menuFont, form->font());
            QVERIFY(!child<PictureView>(*form, "preview")->picture().isNull()); // the start picture
        }
        // Destroying the window stores the theme's name. It must come out right even in the rows
        // where the window was never shown.
        form.reset();
        QCOMPARE(readSetting(ini(), QStringLiteral("General"), QStringLiteral("nom"), QString()),
                 QStringLiteral("Nature"));
    }

    // In a session that reads no autostart entry, ticking the logon start
    // gives the line for its own start-up file; a start that restores the
    // option, or unticking it, says nothing.
    void logonOptionInSessionsWithoutAutostart_data()
    {
        QTest::addColumn<QString>("current");
        // The start of the line to paste, up to the opening quote of the program's path; empty for
        // a desktop from which no message is expected.
        QTest::addColumn<QString>("lineStart");
        // clang-format off
        QTest::newRow("sway") << "sway" << "exec \"";
        QTest::newRow("Hyprland") << "Hyprland" << "exec-once = \"";
        QTest::newRow("XFCE") << "XFCE" << "";
        // clang-format on
    }
    void logonOptionInSessionsWithoutAutostart()
    {
        QFETCH(QString, current);
        QFETCH(QString, lineStart);
        // Set before start(), so that restoring the option already takes place in the session
        // under test.
        qputenv("XDG_CURRENT_DESKTOP", current.toUtf8());
        const auto restore = qScopeGuard([] { qunsetenv("XDG_CURRENT_DESKTOP"); });
        natureTheme({"WinStartupActivate=1", "AutoClose=0"}, {});
        // Recording from before start() shows that restoring the option is silent; the tick made
        // further down must give the one message.
        MessageRecorder messages;
        auto form = start();
        auto *check = child<QCheckBox>(*form, "startWithSessionCheck");
        QVERIFY(check->isChecked());
        QVERIFY(messages.texts.isEmpty());
        // A point on the indicator itself, near the left edge. The default click goes to the
        // middle of the control, which may lie beyond the end of its text and then miss.
        const QPoint box(8, check->height() / 2);
        // The option was restored as on, so the first click unticks it and the second ticks it
        // again; only that second one may speak.
        QTest::mouseClick(check, Qt::LeftButton, {}, box);
        QVERIFY(!check->isChecked());
        QVERIFY(messages.texts.isEmpty());
        QTest::mouseClick(check, Qt::LeftButton, {}, box);
        QVERIFY(check->isChecked());
        if (lineStart.isEmpty()) {
            QVERIFY(messages.texts.isEmpty());
            return;
        }
        QCOMPARE(messages.texts.size(), 1);
        const QString exe = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
        // The last line of the message is the one to copy, for example exec "<program path>"
        // /WinRun, with the path in quotes so that spaces in it do no harm.
        QCOMPARE(messages.texts[0].section(u'\n', -1), lineStart + exe + QStringLiteral("\" /WinRun"));
    }

    // Start-up lists the theme's folders once, yet shows what listing them
    // again at the first show would: a file written in between by the
    // logon change (the converted bitmap, in a theme that holds the
    // program's folder) or during a box (the user acts) is listed.
    void startupListsOnce_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<bool>("boxShown");
        QTest::addColumn<QStringList>("listed");
        // The picture itself and the bitmap that the logon change makes from it, both in the same
        // folder and in name order.
        const QStringList plain{"ShuffleBackdrop.bmp", "photo.jpg"};
        // clang-format off
        QTest::newRow("plain start") << "" << QStringList{} << false << QStringList{"photo.jpg"};
        // This row shows the window because startupListsOnce() answers that there is no
        // notification area; in the tray there would be no first show to check.
        QTest::newRow("logon change, window shown minimised")
            << "/WinRun" << QStringList{"WinStartupActivate=1"} << false << plain;
        // "abc" is not a number, so start-up opens a box to say so. While the box waits, the timer
        // adds a file, which must then be in the list.
        QTest::newRow("a box in between") << "" << QStringList{"TimerNumber=abc"} << true << QStringList{"added.bmp", "photo.jpg"};
        // clang-format on
    }
    void startupListsOnce()
    {
        QFETCH(QString, argument);
        QFETCH(QStringList, stored);
        QFETCH(bool, boxShown);
        QFETCH(QStringList, listed);

        // The picture lies beside the ini file, as the theme here is the program's own folder.
        // natureTheme() would put it in a subfolder, where the converted bitmap would not be seen.
        MakeImage(path(QStringLiteral("photo.jpg")));
        WriteIni(ini(),
                 QStringList{QStringLiteral("[General]"), QStringLiteral("nom=Ici")} + stored
                     + QStringList{QStringLiteral("[Ici]"), QStringLiteral("Rep0=") + m_root->path()});
        SystemTrayAvailable = [] { return false; };
        const auto restoreTray = qScopeGuard([] { SystemTrayAvailable = [] { return true; }; });
        // Runs only if an event loop waits during start-up (a box).
        QTimer meanwhile;
        // With a delay of 0 it fires on the first pass of an event loop. The constructor runs none
        // of its own, so without a box no file is added before the list is checked.
        meanwhile.setSingleShot(true);
        connect(&meanwhile, &QTimer::timeout, this, [this] { MakeImage(path(QStringLiteral("added.bmp"))); });
        meanwhile.start(0);
        BoxAnswerer boxes;
        auto form = start(argument.isEmpty() ? QStringList{} : QStringList{argument});
        QVERIFY(form->isVisible());
        QCOMPARE(boxes.seen.isEmpty(), !boxShown);
        QStringList names;
        for (int i = 0; i < child<ModelListBox>(*form, "imageList")->count(); ++i)
            names << child<ModelListBox>(*form, "imageList")->text(i);
        QCOMPARE(names, listed);
        // The same list as a theme opened now from scratch, the files
        // written since start-up aside.
        Theme fresh(ini());
        // Opening the theme reads its folders from disk again, independently of the list the
        // window has kept since start-up.
        fresh.open(QStringLiteral("Ici"));
        QStringList now;
        for (int i = 0; i < fresh.images->count(); ++i)
            now << fresh.images->entry(i).fileName;
        for (const QString &name : std::as_const(listed))
            QVERIFY(now.contains(name));
    }

    // Follows one window through a switch, a rescan, a deletion and the shutdown. The steps build
    // on each other: the deletion acts on the theme chosen by the switch, and the final row number
    // counts on Bretagne being gone.
    void themeSwitchRescanAndDeletion()
    {
        alpesAndBretagne();
        MessageRecorder messages;
        auto form = start();
        QCOMPARE(child<ModelListBox>(*form, "imageList")->count(), 2);
        QCOMPARE(child<QLabel>(*form, "imageCountLabel")->text(),
                 QString::fromUtf8("2 images sont disponibles dans le thème actuel."));
        QVERIFY(child<QPushButton>(*form, "setAsWallpaperButton")->isEnabled());

        // Switch: a selection change in the theme list.
        child<QListWidget>(*form, "themeList")->setCurrentRow(1);
        QCOMPARE(form->theme().name, QStringLiteral("Bretagne"));
        QCOMPARE(form->windowTitle(), QString::fromUtf8("Gestion de fonds d'écran Ombrelune 1.3 - Bretagne"));
        QCOMPARE(child<ModelListBox>(*form, "imageList")->count(), 1);
        QCOMPARE(child<QLabel>(*form, "imageCountLabel")->text(),
                 QString::fromUtf8("1 image est disponible dans le thème actuel."));
        // Switching does not store the name.
        QCOMPARE(readSetting(ini(), QStringLiteral("General"), QStringLiteral("nom"), QString()),
                 QStringLiteral("Alpes"));

        // Rescan picks up a new file.
        MakeImage(path(QStringLiteral("b/four.jpg")));
        // Nothing has watched the folder: the new file appears once the refresh button makes the
        // theme read it again, and the count goes from 1 to 2.
        child<QPushButton>(*form, "refreshButton")->click();
        QCOMPARE(child<ModelListBox>(*form, "imageList")->count(), 2);

        // Delete the current theme: message, back to the default theme.
        child<QAction>(*form, "deleteThemeAction")->trigger();
        QCOMPARE(messages.texts, QStringList{QString::fromUtf8("Le theme : \"Bretagne\" a bien été supprimé.")});
        QCOMPARE(form->theme().name, Defaut);
        QVERIFY(form->isVisible());
        // Deleting takes the theme's section out of the ini file at once, without waiting for the
        // shutdown.
        QVERIFY(!ReadIni(ini()).contains(QStringLiteral("[Bretagne]")));
        QStringList listed;
        for (int i = 0; i < child<QListWidget>(*form, "themeList")->count(); ++i)
            listed << child<QListWidget>(*form, "themeList")->item(i)->text();
        // The default theme is now open but has no line of its own: the list holds the one theme
        // left in the file.
        QCOMPARE(listed, QStringList{QStringLiteral("Alpes")});
        QCOMPARE(form->windowTitle(), QString::fromUtf8("Gestion de fonds d'écran Ombrelune 1.3 - Défaut"));

        // "Défaut" is refused.
        messages.texts.clear();
        child<QAction>(*form, "deleteThemeAction")->trigger();
        QCOMPARE(messages.texts, QStringList{QString::fromUtf8("Vous ne pouvez pas supprimer le thème \"Défaut\".")});
        QCOMPARE(form->theme().name, Defaut);
        QVERIFY(form->isVisible());

        // Back to Alpes, then the name reaches the file at shutdown.
        child<QListWidget>(*form, "themeList")->setCurrentRow(0);
        // The switch did not store the name, as checked above, so the destructor is what writes
        // it.
        form.reset();
        QCOMPARE(readSetting(ini(), QStringLiteral("General"), QStringLiteral("nom"), QString()),
                 QStringLiteral("Alpes"));
    }

    // Neither list can be left without its chosen line by the user, and the
    // theme list never opens a nameless theme.
    void listsKeepTheirChoice_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("gesture");
        // Every gesture is tried on both lists. They are different classes, a list widget and a
        // view over a model, so neither proves anything for the other.
        for (const char *list : {"themes", "images"}) {
            for (const char *gesture : {"ctrl+click", "ctrl+space", "click beside the lines"})
                // clang-format off
                QTest::newRow(QByteArray(list) + ", " + gesture) << QString::fromLatin1(list) << QString::fromLatin1(gesture);
            // clang-format on
        }
        // clang-format off
        QTest::newRow("themes, cleared by code") << "themes" << "cleared by code";
        // clang-format on
    }
    void listsKeepTheirChoice()
    {
        QFETCH(QString, list);
        QFETCH(QString, gesture);
        alpesAndBretagne();
        auto form = start();
        // The cast gives both branches a common type, without which the conditional expression
        // would not compile.
        QAbstractItemView *view = list == QLatin1String("themes")
            ? static_cast<QAbstractItemView *>(child<QListWidget>(*form, "themeList"))
            : child<ModelListBox>(*form, "imageList");
        // The theme list starts with the current theme chosen, but the image list starts with
        // nothing chosen, so a line is picked here.
        if (view == child<ModelListBox>(*form, "imageList"))
            child<ModelListBox>(*form, "imageList")->setCurrentRow(1);
        // Tall enough to have room below its lines.
        view->resize(view->width(), 120);
        // Taken before the gesture, so that the check below compares with what was really
        // selected; the following line makes sure that it is the expected one.
        const QString chosen = selectedText(view);
        QCOMPARE(chosen,
                 view == child<ModelListBox>(*form, "imageList") ? QStringLiteral("two.jpg") : QStringLiteral("Alpes"));
        const QModelIndex chosenIndex = view->selectionModel()->selectedIndexes().value(0);
        const QString caption = form->windowTitle();

        MessageRecorder messages;
        // In a single selection list, a Ctrl+click on the chosen line normally removes the
        // selection. That is what the lists must refuse.
        if (gesture == QLatin1String("ctrl+click")) {
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier,
                              view->visualRect(chosenIndex).center());
        } else if (gesture == QLatin1String("ctrl+space")) {
            // The key acts on the view's current line, so that line is made to be the chosen one
            // first.
            view->setCurrentIndex(chosenIndex);
            QTest::keyClick(view, Qt::Key_Space, Qt::ControlModifier);
        } else if (gesture == QLatin1String("click beside the lines")) {
            const QPoint below(10, view->viewport()->height() - 5);
            // Confirms that the point lies below the last line. If it hit one, the test would pass
            // without having tried the empty area.
            QVERIFY(!view->indexAt(below).isValid());
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, below);
        } else {
            view->clearSelection();
        }

        QCOMPARE(selectedText(view), gesture == QLatin1String("cleared by code") ? QString() : chosen);
        QVERIFY(messages.texts.isEmpty());
        QCOMPARE(form->theme().name, QStringLiteral("Alpes"));
        QCOMPARE(form->windowTitle(), caption);
        QCOMPARE(child<ModelListBox>(*form, "imageList")->count(), 2);
        form.reset();
        QCOMPARE(readSetting(ini(), QStringLiteral("General"), QStringLiteral("nom"), QString()),
                 QStringLiteral("Alpes"));
        // A section with an empty name would mean that a theme without a name had been opened and
        // saved.
        QVERIFY(!ReadIni(ini()).contains(QStringLiteral("[]")));
    }

    void shutdownStoresDefaultForThemeWithoutFolders()
    {
        // The stored name, Fantome, has no section and so no folders, while another theme does
        // exist. The name is still used for the caption but has no line in the list to select.
        WriteIni(ini(),
                 {QStringLiteral("[General]"), QStringLiteral("nom=Fantome"), QStringLiteral("[Autre]"),
                  QStringLiteral("Rep0=") + path(QStringLiteral("x"))});
        auto form = start();
        QCOMPARE(form->windowTitle(), QString::fromUtf8("Gestion de fonds d'écran Ombrelune 1.3 - Fantome"));
        QVERIFY(child<QListWidget>(*form, "themeList")->selectedItems().isEmpty());
        form.reset();
        // At shutdown a theme without folders is not worth returning to, so the default theme's
        // name replaces it in the file.
        QCOMPARE(readSetting(ini(), QStringLiteral("General"), QStringLiteral("nom"), QString()), Defaut);
    }

    void imageDeletion_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("deleted");
        // clang-format off
        QTest::newRow("non") << "&Non" << false;
        QTest::newRow("oui") << "&Oui" << true;
        // clang-format on
    }
    void imageDeletion()
    {
        QFETCH(QString, answer);
        QFETCH(bool, deleted);
        natureTheme({}, {QStringLiteral("a.jpg"), QStringLiteral("b.jpg")});
        auto form = start();
        // Selecting the line also loads the picture into the preview, which the last check of this
        // test builds on.
        child<ModelListBox>(*form, "imageList")->setCurrentRow(0);
        const QString file = path(QStringLiteral("nature/a.jpg"));
        QCOMPARE(child<QLabel>(*form, "imagePathLabel")->text(), file);

        // The answer is the caption of the button to press, with its shortcut mark, so it must
        // match the button's text to the letter.
        BoxAnswerer boxes(answer);
        child<QAction>(*form, "deleteImageAction")->trigger();
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen[0].title, QStringLiteral("Confirmation"));
        QCOMPARE(boxes.seen[0].icon, QMessageBox::Question);
        QCOMPARE(boxes.seen[0].text,
                 QString::fromUtf8("L'image sélectionnée va être supprimée du disque dur, vous ne "
                                   "pourrez pas la récupérer. Etes-vous sûr ?"));
        QCOMPARE(QFile::exists(file), !deleted);
        // A refusal leaves both lines; a consent removes the file and its line, and one remains.
        QCOMPARE(child<ModelListBox>(*form, "imageList")->count(), deleted ? 1 : 2);
        // The preview keeps showing the image either way.
        QCOMPARE(child<QLabel>(*form, "imagePathLabel")->text(), file);
    }

    void deletingWithoutSelectionAsksNothing()
    {
        natureTheme({}, {QStringLiteral("a.jpg")});
        auto form = start();
        // The prepared answer is yes, so if a box did open, the file would be deleted and both
        // checks below would fail.
        BoxAnswerer boxes(QStringLiteral("&Oui"));
        child<QAction>(*form, "deleteImageAction")->trigger();
        QVERIFY(boxes.seen.isEmpty());
        QVERIFY(QFile::exists(path(QStringLiteral("nature/a.jpg"))));
    }

    void preview_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        // The factor is the smaller of the two ratios and at most 1, and the result is centred.
        // For 914 x 200 it is 457 / 914 = 0.5, giving 457 x 100 at y = (337 - 100) / 2 = 118,
        // rounded down.
        QTest::addColumn<QRect>("drawn");
        // The size of the picture held in memory, which is the file's own size except for the
        // large photo.
        QTest::addColumn<QSize>("read");
        // The preview area is 457 x 337.
        // clang-format off
        QTest::newRow("wide, scaled down") << "wide.jpg" << QSize(914, 200) << QRect(0, 118, 457, 100) << QSize(914, 200);
        // Here the height decides: 337 / 674 = 0.5 gives 100 x 337, placed at x = (457 - 100) / 2
        // = 178.
        QTest::newRow("tall, scaled down") << "tall.bmp" << QSize(200, 674) << QRect(178, 0, 100, 337) << QSize(200, 674);
        // The picture keeps its 101 x 51 pixels and is only centred: (457 - 101) / 2 = 178 and
        // (337 - 51) / 2 = 143.
        QTest::newRow("small, never enlarged") << "small.jpg" << QSize(101, 51) << QRect(178, 143, 101, 51) << QSize(101, 51);
        // 40 million pixels: more than Qt's reader takes whole.
        QTest::newRow("large photo, read reduced") << "photo.jpg" << QSize(8000, 5000) << QRect(0, 26, 457, 285)
                                                   << QSize(2048, 1280);
        // clang-format on
    }
    void preview()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        QFETCH(QRect, drawn);
        QFETCH(QSize, read);
        QDir(m_root->path()).mkpath(QStringLiteral("nature"));
        // The picture is made here because natureTheme() makes them all in one default size;
        // called afterwards with no names, it only writes the ini file.
        MakeImage(path(QStringLiteral("nature/") + name), size.width(), size.height());
        natureTheme({}, {});
        auto form = start();
        BoxAnswerer boxes;
        child<ModelListBox>(*form, "imageList")->setCurrentRow(0);
        // The large photo must load without complaint, although it is read at a quarter of its
        // width: 8000 x 0.256 = 2048 and 5000 x 0.256 = 1280.
        QCOMPARE(boxes.seen.size(), 0);
        QCOMPARE(child<PictureView>(*form, "preview")->picture().size(), read);
        QCOMPARE(child<PictureView>(*form, "preview")->pictureRect(), drawn);
        // The label gives the size of the file, 8000x5000 for the large photo, not that of the
        // reduced picture in memory.
        QCOMPARE(child<QLabel>(*form, "originalSizeLabel")->text(),
                 QStringLiteral("Taille originale : %1x%2").arg(size.width()).arg(size.height()));
        QCOMPARE(child<QLabel>(*form, "imagePathLabel")->text(), path(QStringLiteral("nature/") + name));
        // The label has a fixed width and may cut a long path, so the tooltip holds all of it.
        QCOMPARE(child<QLabel>(*form, "imagePathLabel")->toolTip(), child<QLabel>(*form, "imagePathLabel")->text());
    }

    void unreadablePictureKeepsLabels()
    {
        natureTheme({}, {QStringLiteral("good.jpg")});
        // The name sorts after good.jpg, which makes row 0 the readable picture and row 1 the
        // broken one. The list goes by file name, so the broken file is listed too.
        QFile bad(path(QStringLiteral("nature/zbad.jpg")));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("not a picture");
        bad.close();
        auto form = start();
        QCOMPARE(child<ModelListBox>(*form, "imageList")->count(), 2);
        child<ModelListBox>(*form, "imageList")->setCurrentRow(0);
        const QString label9 = child<QLabel>(*form, "originalSizeLabel")->text();
        const QString label10 = child<QLabel>(*form, "imagePathLabel")->text();
        // The picture is kept to compare its pixels later: after the failure the old one must
        // still be there, in step with the two labels.
        const QImage shown = child<PictureView>(*form, "preview")->picture();

        BoxAnswerer boxes;
        child<ModelListBox>(*form, "imageList")->setCurrentRow(1);
        // One failed load gives one box, and its text is a finished sentence.
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen[0].title, QStringLiteral("ShuffleBackdrop"));
        QVERIFY(boxes.seen[0].text.endsWith(u'.'));
        QCOMPARE(child<QLabel>(*form, "originalSizeLabel")->text(), label9);
        QCOMPARE(child<QLabel>(*form, "imagePathLabel")->text(), label10);
        QCOMPARE(child<PictureView>(*form, "preview")->picture(), shown);
    }

    void emptyTheme()
    {
        natureTheme({}, {});
        MessageRecorder messages;
        auto form = start();
        // The notice takes a line in the list, so the count is 1 although the theme holds no
        // image. Code that needs the number of images must not take it from here.
        QCOMPARE(child<ModelListBox>(*form, "imageList")->count(), 1);
        QCOMPARE(child<ModelListBox>(*form, "imageList")->text(0), QString::fromUtf8("Pas d'image dans ce thème."));
        QVERIFY(!child<QPushButton>(*form, "setAsWallpaperButton")->isEnabled());
        QCOMPARE(child<QLabel>(*form, "imageCountLabel")->text(), QString());
        child<ModelListBox>(*form, "imageList")->setCurrentRow(0); // not in the catalogue: ignored silently
        QVERIFY(messages.texts.isEmpty());
        QCOMPARE(child<QLabel>(*form, "imagePathLabel")->text(), QString());
    }

    void listSelection_data()
    {
        // The theme list is a list widget, the image list a view over a model.
        QTest::addColumn<bool>("view");
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("text");
        // Both kinds of list go through the same rows, so selectedRow() and selectedText() are
        // shown to treat them alike.
        for (const bool view : {false, true}) {
            // Hands back the address of the row that Qt Test keeps, so that the caller can go on
            // streaming the remaining columns into it.
            const auto row = [view](const char *name) {
                QTestData &data = QTest::newRow(QByteArray(view ? "list view, " : "list widget, ") + name);
                data << view;
                return &data;
            };
            *row("none") << -1 << -1 << "";
            *row("first") << 0 << 0 << "a";
            *row("third") << 2 << 2 << "c";
        }
    }
    void listSelection()
    {
        QFETCH(bool, view);
        QFETCH(int, selected);
        QFETCH(int, row);
        QFETCH(QString, text);
        const QStringList lines{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
        QListWidget widget;
        widget.addItems(lines);
        // Declared before the view that uses it, so that it is destroyed after it.
        QStringListModel model(lines);
        ModelListBox box;
        box.setModel(&model);
        box.setSelectionMode(QAbstractItemView::SingleSelection);
        QAbstractItemView *list = &widget;
        if (view) {
            // Row -1 goes through here as well and must leave the view with nothing selected.
            box.setCurrentRow(selected);
            list = &box;
        } else if (selected >= 0) {
            widget.setCurrentRow(selected);
        } else {
            widget.clearSelection();
        }
        // With nothing selected the helpers give -1 and an empty text, not the first line.
        QCOMPARE(selectedRow(list), row);
        QCOMPARE(selectedText(list), text);
    }

    void fontFitsTheLayout_data()
    {
        // Letter spacing moves the choice along the list of candidates (with
        // the test fonts: 11 px at every stretch, then 9 and 8 px, then none).
        QTest::addColumn<qreal>("spacing");
        // clang-format off
        QTest::newRow("narrow") << 70.0;
        QTest::newRow("slightly narrow") << 80.0;
        QTest::newRow("application font") << 100.0;
        QTest::newRow("wider") << 108.0;
        QTest::newRow("much wider") << 125.0;
        QTest::newRow("nothing fits") << 250.0;
        // clang-format on
    }
    void fontFitsTheLayout()
    {
        QFETCH(qreal, spacing);
        // Restores the application font in its destructor, so a failed check cannot pass the
        // altered font on to later tests. It is declared before the window and therefore acts
        // after the window is gone.
        struct AppFont {
            const QFont saved = QApplication::font();
            ~AppFont() { QApplication::setFont(saved); }
        } appFont;
        QFont wide = appFont.saved;
        // A percentage of the normal advance: 100 changes nothing, 125 makes the text a quarter
        // wider and 250 two and a half times as wide, at the same height.
        wide.setLetterSpacing(QFont::PercentageSpacing, spacing);
        // Must precede start(), because the window has already chosen its font when start()
        // returns.
        QApplication::setFont(wide);

        natureTheme({}, {});
        auto form = start();
        const QFont chosen = form->font();
        // These two controls have fonts of their own, one bold and one underlined. They must keep
        // that trait, and the panel must also follow the chosen size.
        QVERIFY(child<RaisedPanel>(*form, "morePicturesPanel")->font().bold());
        QCOMPARE(child<RaisedPanel>(*form, "morePicturesPanel")->font().pixelSize(), chosen.pixelSize());
        QVERIFY(child<ClickableLabel>(*form, "homePageLink")->font().underline());

        // The first candidate that passes when applied to every control; the
        // application font when none does.
        QFont expected = QApplication::font();
        // Tries a candidate on the real window, which is then left in that font. This is why the
        // font the window chose was copied first and is set again before the last check.
        const auto passes = [&form](const FontCandidate &c) {
            form->setFont(c.appliedTo(QApplication::font()));
            return captionsFit(*form);
        };
        // Walks the same order of candidates with a different judge: the measures in cutTexts()
        // decide here, not the margins the window goes by.
        if (const std::optional<FontCandidate> fitting = firstFittingFont(LayoutFontPixels, NormalWidth::Tried, passes))
            expected = fitting->appliedTo(QApplication::font());
        // Size and stretch are compared first because their failure messages are easier to read
        // than that of two whole fonts.
        QCOMPARE(chosen.pixelSize(), expected.pixelSize());
        QCOMPARE(chosen.stretch(), expected.stretch());
        QCOMPARE(chosen, expected);

        // Whatever the rule's margins, a font it chose cuts no text: the
        // controls' own measures say so. (When none fits, the application
        // font stays, cut or not.)
        form->setFont(chosen);
        if (spacing < 250.0)
            QCOMPARE(cutTexts(*form), QStringList());
    }

    // Swapping must move the buttons and also exchange their places in the Tab order, and a second
    // swap must bring back exactly the first arrangement.
    void swapButtonsTwice()
    {
        natureTheme({}, {});
        auto form = start();
        // A copy of the order before any swap, for the comparison at the end.
        const QList<QWidget *> design = form->tabChain();
        QCOMPARE(design.indexOf(child<QPushButton>(*form, "quitButton")), 0);
        QCOMPARE(design.indexOf(child<QPushButton>(*form, "minimizeButton")), 2);

        child<QAction>(*form, "swapQuitAndMinimizeAction")->trigger();
        QCOMPARE(child<QPushButton>(*form, "quitButton")->pos(), QPoint(472, 504));
        QCOMPARE(child<QPushButton>(*form, "minimizeButton")->pos(), QPoint(152, 504));
        QCOMPARE(form->tabChain().indexOf(child<QPushButton>(*form, "minimizeButton")), 0);
        QCOMPARE(form->tabChain().indexOf(child<QPushButton>(*form, "quitButton")), 2);
        // tabChain() is a list given by the window, so Qt's real focus chain is checked too. The
        // change button comes second in both layouts.
        QCOMPARE(child<QPushButton>(*form, "minimizeButton")->nextInFocusChain(),
                 child<QPushButton>(*form, "changeNowButton"));
        QCOMPARE(readSetting(ini(), QStringLiteral("General"), QStringLiteral("InverserBouttonsActivate"), QString()),
                 QStringLiteral("1"));

        child<QAction>(*form, "swapQuitAndMinimizeAction")->trigger();
        QCOMPARE(child<QPushButton>(*form, "quitButton")->pos(), QPoint(152, 504));
        QCOMPARE(child<QPushButton>(*form, "minimizeButton")->pos(), QPoint(472, 504));
        // The whole chain is compared, which would reveal another control moved out of place by
        // the two swaps.
        QCOMPARE(form->tabChain(), design);
        QCOMPARE(child<QPushButton>(*form, "quitButton")->nextInFocusChain(),
                 child<QPushButton>(*form, "changeNowButton"));
        QCOMPARE(readSetting(ini(), QStringLiteral("General"), QStringLiteral("InverserBouttonsActivate"), QString()),
                 QStringLiteral("0"));
    }

    void imageInfoOption()
    {
        natureTheme({}, {QStringLiteral("a.jpg")});
        auto form = start();
        child<QAction>(*form, "showImageInfoAction")->trigger();
        // Hidden explicitly, so the check does not depend on whether the window itself is on
        // screen.
        QVERIFY(child<QLabel>(*form, "originalSizeLabel")->isHidden());
        QCOMPARE(readSetting(ini(), QStringLiteral("General"), QStringLiteral("InfosImageActivate"), QString()),
                 QStringLiteral("0"));
        // Hidden labels still follow the preview.
        child<ModelListBox>(*form, "imageList")->setCurrentRow(0);
        QCOMPARE(child<QLabel>(*form, "imagePathLabel")->text(), path(QStringLiteral("nature/a.jpg")));
        child<QAction>(*form, "showImageInfoAction")->trigger();
        QVERIFY(!child<QLabel>(*form, "originalSizeLabel")->isHidden());
        QCOMPARE(readSetting(ini(), QStringLiteral("General"), QStringLiteral("InfosImageActivate"), QString()),
                 QStringLiteral("1"));
    }

    void displayRadioButtons()
    {
        natureTheme({}, {});
        auto form = start();
        // The default mode, which is why the table below does not begin with its button: a first
        // click there would change nothing and write nothing.
        QCOMPARE(form->displayMode(), DisplayMode::Stretch);
        // The order matters twice: each click lands on a button that is not yet checked, and the
        // last one leaves the centre button checked for the final step.
        const struct {
            QRadioButton *button;
            const char *stored;
            DisplayMode mode;
        } clicks[] = {{child<QRadioButton>(*form, "displayModeTile"), "2", DisplayMode::Tile},
                      {child<QRadioButton>(*form, "displayModeCover"), "3", DisplayMode::Cover},
                      {child<QRadioButton>(*form, "displayModeFit"), "4", DisplayMode::Fit},
                      {child<QRadioButton>(*form, "displayModeStretch"), "1", DisplayMode::Stretch},
                      {child<QRadioButton>(*form, "displayModeCenter"), "0", DisplayMode::Center}};
        for (const auto &c : clicks) {
            // The point is on the round indicator, as a click in the middle of a wide button may
            // fall beyond its text.
            QTest::mouseClick(c.button, Qt::LeftButton, {}, QPoint(8, c.button->height() / 2));
            QCOMPARE(readSetting(ini(), QStringLiteral("General"), QStringLiteral("OptionAffich"), QString()),
                     QLatin1String(c.stored));
            QCOMPARE(form->displayMode(), c.mode);
        }
        // A click on the button already checked writes nothing.
        writeSetting(ini(), QStringLiteral("General"), QStringLiteral("OptionAffich"), QStringLiteral("x"));
        QTest::mouseClick(child<QRadioButton>(*form, "displayModeCenter"), Qt::LeftButton, {},
                          QPoint(8, child<QRadioButton>(*form, "displayModeCenter")->height() / 2));
        QCOMPARE(readSetting(ini(), QStringLiteral("General"), QStringLiteral("OptionAffich"), QString()),
                 QStringLiteral("x"));
    }

    void webLinks()
    {
        natureTheme({}, {});
        auto form = start();
        QStringList opened;
        // The addresses are collected instead of being opened, so no browser starts.
        form->openUrl = [&](const QString &url) { opened << url; };
        QTest::mouseClick(child<ClickableLabel>(*form, "homePageLink"), Qt::LeftButton);
        QTest::mouseClick(child<RaisedPanel>(*form, "morePicturesPanel"), Qt::LeftButton);
        child<QAction>(*form, "checkUpdateAction")->trigger();
        // The list also fixes the order of the calls: the panel and the update action lead to the
        // same page, the link to the home page.
        QCOMPARE(opened, QStringList({HomePageUrl, WallpaperPageUrl, WallpaperPageUrl}));
        QVERIFY(WallpaperPageUrl.endsWith(QStringLiteral("/fonds-ecran.html")));
    }

    void defaultWallpaperChoice()
    {
        natureTheme({}, {QStringLiteral("a.jpg")});
        auto form = start();
        // With no default wallpaper stored yet, the preview action can only explain that, once.
        MessageRecorder messages;
        child<QAction>(*form, "previewDefaultWallpaperAction")->trigger();
        QCOMPARE(messages.texts, QStringList{noDefaultWallpaperMessage()});
        form->chooseDefaultWallpaperFile = [] { return QString(); }; // cancelled
        child<QAction>(*form, "chooseDefaultWallpaperAction")->trigger();
        // The fallback "-" tells a key that is absent from one that was stored empty, which an
        // empty fallback could not do.
        QCOMPARE(readSetting(ini(), QStringLiteral("General"), QStringLiteral("PPDefaut"), QStringLiteral("-")),
                 QStringLiteral("-"));
        const QString chosen = path(QStringLiteral("nature/a.jpg"));
        // The replacement stands in for the file dialog, which would otherwise wait for a user.
        form->chooseDefaultWallpaperFile = [&] { return chosen; };
        child<QAction>(*form, "chooseDefaultWallpaperAction")->trigger();
        QCOMPARE(readSetting(ini(), QStringLiteral("General"), QStringLiteral("PPDefaut"), QString()), chosen);
        child<QAction>(*form, "previewDefaultWallpaperAction")->trigger();
        QCOMPARE(child<QLabel>(*form, "imagePathLabel")->text(), chosen);
        // 8x6 is the size MakeImage() gives when none is passed.
        QCOMPARE(child<QLabel>(*form, "originalSizeLabel")->text(), QStringLiteral("Taille originale : 8x6"));
    }

    void imageListInOneBatch()
    {
        QDir(m_root->path()).mkpath(QStringLiteral("nature"));
        // Empty files are enough, as listing goes by name and does not load the pictures. The
        // numbers are padded to five digits, 00000 to 02999, so that name order is number order
        // and row 2999 is 02999.bmp.
        for (int i = 0; i < 3000; ++i) {
            QFile f(path(QStringLiteral("nature/%1.bmp").arg(i, 5, 10, QLatin1Char('0'))));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        natureTheme({}, {});
        auto form = start();
        QCOMPARE(child<ModelListBox>(*form, "imageList")->count(), 3000);
        // The spies are attached after start-up, so they see just the signals of the refresh
        // below.
        QSignalSpy inserted(child<ModelListBox>(*form, "imageList")->model(), &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(child<ModelListBox>(*form, "imageList")->model(), &QAbstractItemModel::modelReset);
        child<QPushButton>(*form, "refreshButton")->click();
        QCOMPARE(child<ModelListBox>(*form, "imageList")->count(), 3000);
        // One batch: a single reset, never a line at a time.
        QCOMPARE(inserted.size() + reset.size(), 1);
        QCOMPARE(child<ModelListBox>(*form, "imageList")->text(2999), QStringLiteral("02999.bmp"));
        // The lines are the catalogue's own names, not copies of them.
        const ImageCatalogue &images = *form->theme().images;
        for (int row : {0, 1500, 2999}) {
            const QString line = child<ModelListBox>(*form, "imageList")->text(row);
            QCOMPARE(line, images.entry(row).fileName);
            // Equal addresses mean that both strings share one buffer. constData() is needed,
            // since asking for writable data would give a string its own copy.
            QCOMPARE(line.constData(), images.entry(row).fileName.constData());
        }
    }

    // Themes "A" (a/a0.jpg ...) and "B" (b/b0.jpg ...), current theme "A".
    void twoThemes(int a, int b)
    {
        for (const auto &[folder, count] : {std::pair{QStringLiteral("a"), a}, std::pair{QStringLiteral("b"), b}}) {
            QDir(m_root->path()).mkpath(folder);
            // The first arg() fills both places marked %1 and the second fills %2: folder "a" and
            // number 0 give "a/a%2.jpg", then "a/a0.jpg".
            for (int i = 0; i < count; ++i)
                MakeImage(path(QStringLiteral("%1/%1%2.jpg").arg(folder).arg(i)));
        }
        WriteIni(ini(),
                 {QStringLiteral("[General]"), QStringLiteral("nom=A"), QStringLiteral("[A]"),
                  QStringLiteral("Rep0=") + path(QStringLiteral("a")), QStringLiteral("[B]"),
                  QStringLiteral("Rep0=") + path(QStringLiteral("b"))});
    }

    void replacedCatalogueIsNeverRead_data()
    {
        QTest::addColumn<int>("imagesInB");
        // What the three old lines read once theme B is open but the list has not been refilled:
        // B's names as far as they go, then empty texts.
        QTest::addColumn<QStringList>("staleLines");
        QTest::addColumn<QStringList>("refilled");
        // clang-format off
        QTest::newRow("fewer images") << 1 << QStringList{"b0.jpg", "", ""} << QStringList{"b0.jpg"};
        QTest::newRow("no image") << 0 << QStringList{"", "", ""}
                                  << QStringList{QString::fromUtf8("Pas d'image dans ce thème.")};
        // The fourth image has no line until the refill, since the list still counts the three of
        // theme A.
        QTest::newRow("more images") << 4 << QStringList{"b0.jpg", "b1.jpg", "b2.jpg"}
                                     << QStringList{"b0.jpg", "b1.jpg", "b2.jpg", "b3.jpg"};
        // clang-format on
    }
    void replacedCatalogueIsNeverRead()
    {
        QFETCH(int, imagesInB);
        QFETCH(QStringList, staleLines);
        QFETCH(QStringList, refilled);
        twoThemes(3, imagesInB);
        auto form = start();
        // The last line is chosen on purpose: with fewer images in B, the selected row lies beyond
        // the end of the new catalogue.
        child<ModelListBox>(*form, "imageList")->setCurrentRow(2);
        QCOMPARE(child<QLabel>(*form, "imagePathLabel")->text(), path(QStringLiteral("a/a2.jpg")));
        // A new scan replaces the catalogue; until the list is refilled it
        // keeps its lines, which read the new catalogue or nothing.
        form->theme().open(QStringLiteral("B"));
        // The theme was opened directly and not through the theme list, so the window was not told
        // and the number of lines is still that of A.
        QCOMPARE(child<ModelListBox>(*form, "imageList")->count(), 3);
        QStringList lines;
        for (int row = 0; row < 3; ++row)
            lines << child<ModelListBox>(*form, "imageList")->text(row);
        QCOMPARE(lines, staleLines);
        child<ModelListBox>(*form, "imageList")->grab(); // painting reads every visible line
        form->refillImageList();
        lines.clear();
        for (int row = 0; row < child<ModelListBox>(*form, "imageList")->count(); ++row)
            lines << child<ModelListBox>(*form, "imageList")->text(row);
        QCOMPARE(lines, refilled);
        // The old selection was row 2 of another theme, so refilling drops it instead of carrying
        // it over to an unrelated image.
        QCOMPARE(selectedRow(child<ModelListBox>(*form, "imageList")), -1);
    }

    void keyboardMovesThroughTheImages()
    {
        natureTheme({}, {QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg")});
        auto form = start();
        MessageRecorder messages;
        child<ModelListBox>(*form, "imageList")->setFocus();
        child<ModelListBox>(*form, "imageList")->setCurrentRow(0);
        // Each key starts from where the one before it stopped: rows 0 to 1, to 2, back to 1, and
        // to 0.
        const struct {
            Qt::Key key;
            const char *shown;
        } steps[] = {{Qt::Key_Down, "b.jpg"}, {Qt::Key_End, "c.jpg"}, {Qt::Key_Up, "b.jpg"}, {Qt::Key_Home, "a.jpg"}};
        for (const auto &step : steps) {
            QTest::keyClick(child<ModelListBox>(*form, "imageList"), step.key);
            // The preview must follow the keyboard, not just the highlighted line.
            QCOMPARE(child<QLabel>(*form, "imagePathLabel")->text(),
                     path(QStringLiteral("nature/") + QLatin1String(step.shown)));
            QCOMPARE(selectedText(child<ModelListBox>(*form, "imageList")), QLatin1String(step.shown));
        }
        QVERIFY(messages.texts.isEmpty());
    }

    void doubleClickSetsTheWallpaper()
    {
        natureTheme({}, {QStringLiteral("a.jpg"), QStringLiteral("b.jpg")});
        auto form = start();
        BoxAnswerer boxes;
        QWidget *viewport = child<ModelListBox>(*form, "imageList")->viewport();
        const QPoint at = child<ModelListBox>(*form, "imageList")
                              ->visualRect(child<ModelListBox>(*form, "imageList")->model()->index(1, 0))
                              .center();
        // A double click comes after the press and release of its first click.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
        QCOMPARE(selectedText(child<ModelListBox>(*form, "imageList")), QStringLiteral("b.jpg"));
        QCOMPARE(readSetting(ini(), QStringLiteral("General"), QStringLiteral("NumImage1"), QString()),
                 path(QStringLiteral("nature/b.jpg")));
        // The line is in the catalogue and the picture is readable, so nothing needs to be said.
        QVERIFY(boxes.seen.isEmpty());
    }

    // A desktop that does not show what the program sets: every way of
    // changing says so, but once per run, not at every periodic change.
    void desktopThatDoesNotShowIsToldOnce()
    {
        natureTheme({}, {QStringLiteral("a.bmp"), QStringLiteral("b.bmp")});
        auto form = start();
        // Switches the periodic change on, since the timer handler is among the ways of changing
        // tried below.
        child<QCheckBox>(*form, "periodicChangeCheck")->setChecked(true);
        // Set after start-up: the desktop's name is looked at when the wallpaper is changed, and
        // the message belongs to that moment.
        qputenv("XDG_CURRENT_DESKTOP", "Enlightenment");
        MessageRecorder messages;
        child<QPushButton>(*form, "changeNowButton")->click();
        child<ModelListBox>(*form, "imageList")->setCurrentRow(1);
        child<QPushButton>(*form, "setAsWallpaperButton")->click();
        // The two handlers are called directly, the first so as not to wait 60 minutes for the
        // timer.
        form->onChangeTimerTimeout();
        form->onRemoveWallpaperClicked();
        // Unset before the comparison, because a failed check leaves the function and the variable
        // would then stay set for later tests.
        qunsetenv("XDG_CURRENT_DESKTOP");
        const QStringList once{QStringLiteral("Ce bureau n'affiche pas le fond d'écran défini par le logiciel.")};
        QCOMPARE(messages.texts, once);

        // Another run is told again.
        form.reset();
        auto again = start();
        qputenv("XDG_CURRENT_DESKTOP", "Enlightenment");
        child<QPushButton>(*again, "changeNowButton")->click();
        qunsetenv("XDG_CURRENT_DESKTOP");
        QCOMPARE(messages.texts, once + once);
    }

    void rightClickOpensTheImageMenu()
    {
        natureTheme({}, {QStringLiteral("a.jpg")});
        auto form = start();
        QWidget *viewport = child<ModelListBox>(*form, "imageList")->viewport();
        const QPoint at = child<ModelListBox>(*form, "imageList")
                              ->visualRect(child<ModelListBox>(*form, "imageList")->model()->index(0, 0))
                              .center();
        // Built by hand with both positions, the one inside the viewport to find the line and the
        // one on the screen to place the menu.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &event);
        // Keeps processing events until the menu is seen, so the check does not depend on its
        // opening before sendEvent() returns.
        QTRY_VERIFY(child<QMenu>(*form, "imageListMenu")->isVisible());
        QStringList texts;
        for (QAction *a : child<QMenu>(*form, "imageListMenu")->actions())
            texts << a->text();
        QCOMPARE(
            texts,
            QStringList({QString::fromUtf8("Mettre en fond d'écran"),
                         QString::fromUtf8("Etablir comme papier peint par défaut"), QStringLiteral("Supprimer")}));
        // Closes the popup before the window that owns it is destroyed.
        child<QMenu>(*form, "imageListMenu")->hide();
    }
};

QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
