// SPDX-License-Identifier: GPL-3.0-or-later
// The periodic change, the interval field and the start with the session.

#include "testkit.h"

#include "platform/platform.h"
#include "settings/apperror.h"
#include "settings/settings.h"
#include "theme/theme.h"
#include "wallpaper/wallpaper.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QtTest>

#include <memory>

// Checks what the automatic functions return and what they leave in the settings file, the
// registry and the autostart folder. A function ending in _data fills a table, and Qt Test runs
// its namesake once per row. Each run gets its own Sandbox from SandboxedTest::init(), so files
// and registry values start empty. Environment variables belong to the process, so a test that
// sets one has to remove it again.
class TestAutomatic : public SandboxedTest
{
    Q_OBJECT

private slots:
    void intervalText_data();
    void intervalText();
    void periodicChange_data();
    void periodicChange();
    void optionFlagsAreStored();
    void runValueCreatedRewrittenDeleted();
    void ownStartFileAdvice_data();
    void ownStartFileAdvice();
    void sessionsWithoutAutostartAreTold_data();
    void sessionsWithoutAutostartAreTold();

private:
    // Built from the folder that XDG_CONFIG_HOME points to during the test, so it never refers to
    // the user's own autostart folder.
    QString autostartFile() const
    {
        return sandbox->configHome() + QStringLiteral("/autostart/ShuffleBackdrop.desktop");
    }
};

void TestAutomatic::intervalText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("label");
    QTest::addColumn<qint64>("interval"); // -1: refused
    QTest::addColumn<QString>("error");

    // This text is complete but for the refused input, which it quotes unchanged, leading blank
    // included. The range text is only a fragment, so the test looks for it inside the message.
    const QString notInteger = QStringLiteral("'%1' n'est pas une valeur entière correcte");
    const QString range = QStringLiteral("compris entre 0 et 71582");
    // clang-format off
    QTest::newRow("1") << "1" << "minute" << qint64(60000) << "";
    // Zero is a valid interval and not a refusal, and its label is singular, as for "1".
    QTest::newRow("0 stops the ticks") << "0" << "minute" << qint64(0) << "";
    QTest::newRow("5") << "5" << "minutes" << qint64(300000) << "";
    // The label goes by the text and not by its value: "01" counts as one minute, 60000 ms, yet
    // reads "minutes".
    QTest::newRow("01") << "01" << "minutes" << qint64(60000) << "";
    QTest::newRow("360") << "360" << "minutes" << qint64(21600000) << "";
    QTest::newRow("+7") << "+7" << "minutes" << qint64(420000) << "";
    // The interval is kept in milliseconds in 32 unsigned bits, up to 4294967295. 71582 × 60000 =
    // 4294920000 still fits, while 71583 × 60000 = 4294980000 does not, which is where the upper
    // limit comes from.
    QTest::newRow("71582, the largest") << "71582" << "minutes" << qint64(4294920000) << "";
    QTest::newRow("empty") << "" << "minutes" << qint64(-1) << notInteger.arg("");
    QTest::newRow("abc") << "abc" << "minutes" << qint64(-1) << notInteger.arg("abc");
    QTest::newRow("blank before") << " 5" << "minutes" << qint64(-1) << notInteger.arg(" 5");
    QTest::newRow("sign alone") << "-" << "minutes" << qint64(-1) << notInteger.arg("-");
    // Too large for a 32-bit integer, so it is reported as no integer at all. "-3" and "71583" do
    // convert and get the range message instead.
    QTest::newRow("beyond 32 bits") << "99999999999" << "minutes" << qint64(-1) << notInteger.arg("99999999999");
    QTest::newRow("-3") << "-3" << "minutes" << qint64(-1) << range;
    QTest::newRow("71583 overflows the timer") << "71583" << "minutes" << qint64(-1) << range;
    // clang-format on
}

void TestAutomatic::intervalText()
{
    QFETCH(QString, text);
    QFETCH(QString, label);
    QFETCH(qint64, interval);
    QFETCH(QString, error);
    // Gives the file some content beforehand, with an accented letter, so that both outcomes can
    // show that an unrelated setting keeps its exact bytes.
    writeSetting(sandbox->paths().settingsFile, GeneralSection, QStringLiteral("nom"), QStringLiteral("Défaut"));
    const QByteArray before = readFile(sandbox->path(SettingsFileName));

    QCOMPARE(minuteLabel(text), label);
    QString raised;
    // The result cannot signal a refusal, since 0 is also the right answer for "0". Only the
    // exception tells the two apart, and its message is kept for the checks below.
    quint32 result = 0;
    try {
        result = applyIntervalText(sandbox->paths(), text);
    } catch (const AppError &e) {
        raised = e.message();
    }

    // A refused text must leave the file as it was, byte for byte: neither of the two keys may be
    // written before the check has passed.
    if (interval < 0) {
        QVERIFY2(raised.contains(error), qPrintable(raised));
        QCOMPARE(readFile(sandbox->path(SettingsFileName)), before);
        return;
    }
    QCOMPARE(raised, QString());
    QCOMPARE(qint64(result), interval);
    // Both stored in one write, "Intervalle" first, as plain digits.
    const QByteArray expected = "[General]\r\nnom=D\xE9"
                                "faut\r\nIntervalle="
        + QByteArray::number(interval) + "\r\nTimerNumber=" + text.toLatin1() + "\r\n\r\n";
    // "+7" is stored as Intervalle=420000 and TimerNumber=+7: the second key keeps what was typed.
    // The literal above is cut after \xE9 because a hexadecimal escape takes in every hex digit
    // that follows, and "fa" would be read as part of it.
    QCOMPARE(readFile(sandbox->path(SettingsFileName)), expected);
}

void TestAutomatic::periodicChange_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("changes");
    // clang-format off
    QTest::newRow("box unticked") << false << 3 << false;
    // An empty catalogue leaves nothing to choose from, so a ticked box alone must not touch the
    // wallpaper or raise a message.
    QTest::newRow("empty theme") << true << 0 << false;
    QTest::newRow("ticked, three images") << true << 3 << true;
    // clang-format on
}

// This method hides the function of the same name that it tests, hence the leading :: on the call.
// Without it the name would mean the method itself, which takes no arguments.
void TestAutomatic::periodicChange()
{
    QFETCH(bool, enabled);
    QFETCH(int, count);
    QFETCH(bool, changes);
    // Puts a path and an empty slot in the history, so that the comparison at the end has
    // something to lose. The path is not among the theme's images and could not be mistaken for a
    // new choice.
    setHistorySlots({"/x/a.bmp", ""});
    const QByteArray settings = readFile(sandbox->path(SettingsFileName));
    const auto theme = makeTheme(imagePaths(count));

    ::periodicChange(sandbox->paths(), *theme, enabled, DisplayMode::Tile);

    QVERIFY(sandbox->messages.isEmpty());
    const QString wallpaper = desktopValue(QStringLiteral("WallPaper"));
    if (changes) {
        // Which of the three images is taken is left open; the test only asks that it comes from
        // the theme.
        QVERIFY2(imagePaths(count).contains(wallpaper), qPrintable(wallpaper));
        QCOMPARE(desktopValue(QStringLiteral("TileWallpaper")), QStringLiteral("1"));
    } else {
        // The registry starts empty in each sandbox, so Absent proves that nothing was written,
        // not merely that an old value was kept.
        QCOMPARE(wallpaper, Absent);
    }
    // The periodic change never reads nor writes the history.
    QCOMPARE(readFile(sandbox->path(SettingsFileName)), settings);
}

void TestAutomatic::optionFlagsAreStored()
{
    setTimerActivate(sandbox->paths(), true);
    setAutoClose(sandbox->paths(), true);
    QCOMPARE(setting(QStringLiteral("TimerActivate")), QStringLiteral("1"));
    QCOMPARE(setting(QStringLiteral("AutoClose")), QStringLiteral("1"));
    // Turning an option off must store "0" and not remove the key; a removed key would read as
    // Absent here.
    setTimerActivate(sandbox->paths(), false);
    setAutoClose(sandbox->paths(), false);
    QCOMPARE(setting(QStringLiteral("TimerActivate")), QStringLiteral("0"));
    QCOMPARE(setting(QStringLiteral("AutoClose")), QStringLiteral("0"));
}

void TestAutomatic::runValueCreatedRewrittenDeleted()
{
    // The path is in double quotes so that a folder name with blanks stays one argument, and
    // /WinRun stands outside them as a second one.
    const QString command = QLatin1Char('"') + QDir::toNativeSeparators(QCoreApplication::applicationFilePath())
        + QStringLiteral("\" /WinRun");
    QCOMPARE(runCommand(), command);
    // A setting that the logon start has no business with. It is read again after the start is
    // turned off, to show that only the start's own value changed.
    setAutoClose(sandbox->paths(), true);

    setStartWithSession(sandbox->paths(), true);
    QCOMPARE(setting(QStringLiteral("WinStartupActivate")), QStringLiteral("1"));
    QCOMPARE(runValue(), command);
    QVERIFY(QFileInfo::exists(autostartFile()));

    // A program moved elsewhere: the next start writes its new place.
    platform::regWriteString(platform::RunKey, "ShuffleBackdrop", "\"/ancien endroit/ShuffleBackdrop\" /WinRun");
    // Confirms that the old command is really in place; otherwise the comparison after the next
    // call would pass without any rewriting.
    QVERIFY(runValue() != command);
    setStartWithSession(sandbox->paths(), true);
    QCOMPARE(runValue(), command);

    // The setting remains, as "0", while the Run value and the autostart file both disappear.
    setStartWithSession(sandbox->paths(), false);
    QCOMPARE(setting(QStringLiteral("WinStartupActivate")), QStringLiteral("0"));
    QCOMPARE(runValue(), Absent);
    QVERIFY(!QFileInfo::exists(autostartFile()));
    QCOMPARE(setting(QStringLiteral("AutoClose")), QStringLiteral("1"));

    setStartWithSession(sandbox->paths(), false); // nothing left to delete: no error
    QCOMPARE(runValue(), Absent);
    QVERIFY(sandbox->messages.isEmpty());
}

// The line given for each session in that session's own syntax, with a
// path that each of them would otherwise split or expand.
void TestAutomatic::ownStartFileAdvice_data()
{
    using platform::OwnStartFile;
    QTest::addColumn<OwnStartFile>("kind");
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("line");
    const QString plain = QStringLiteral("/opt/Fonds/ShuffleBackdrop");
    // Holds a blank, both kinds of quote, a command substitution in each of its two forms, a
    // backslash, a semicolon and a comma.
    const QString marks = QStringLiteral("/home/ann/l'été \"x\" $(id) `id` \\ ;,/ShuffleBackdrop");
    // Inside double quotes only the double quote, the dollar sign, the backtick and the backslash
    // get a backslash in front. The apostrophe, the semicolon and the comma stay as they are.
    const QString marksQuoted = QStringLiteral(
        "\"/home/ann/l'été \\\"x\\\" \\$(id) \\`id\\` \\\\ ;,/ShuffleBackdrop\" /WinRun");
    const QString conf = QStringLiteral("son fichier de configuration (~/.config/%1)");
    const QString start = QStringLiteral("son fichier de d\u00e9marrage (~/.config/%1)");
    // clang-format off
    QTest::newRow("sway") << OwnStartFile::Sway << plain << conf.arg(QStringLiteral("sway/config"))
                          << QStringLiteral("exec \"/opt/Fonds/ShuffleBackdrop\" /WinRun");
    QTest::newRow("sway, marks") << OwnStartFile::Sway << marks << conf.arg(QStringLiteral("sway/config"))
                                 << QStringLiteral("exec ") + marksQuoted;
    QTest::newRow("i3") << OwnStartFile::I3 << plain << conf.arg(QStringLiteral("i3/config"))
                        << QStringLiteral("exec \"/opt/Fonds/ShuffleBackdrop\" /WinRun");
    QTest::newRow("Hyprland") << OwnStartFile::Hyprland << plain << conf.arg(QStringLiteral("hypr/hyprland.conf"))
                              << QStringLiteral("exec-once = \"/opt/Fonds/ShuffleBackdrop\" /WinRun");
    // The single quotes hand the whole command to riverctl spawn as one argument, with the double
    // quotes around the path still in it.
    QTest::newRow("river") << OwnStartFile::River << plain << start.arg(QStringLiteral("river/init"))
                           << QStringLiteral("riverctl spawn '\"/opt/Fonds/ShuffleBackdrop\" /WinRun'");
    // clang-format on
    QString riverMarks = marksQuoted;
    // Nothing can be escaped within single quotes, so each apostrophe closes them, adds an escaped
    // one and opens them again: l'été becomes l'\''été.
    riverMarks.replace(u'\'', QStringLiteral("'\\''"));
    // clang-format off
    QTest::newRow("river, marks") << OwnStartFile::River << marks << start.arg(QStringLiteral("river/init"))
                                  << QStringLiteral("riverctl spawn '") + riverMarks + u'\'';
    // The trailing & runs the program in the background, so that the start script does not wait
    // for it to end.
    QTest::newRow("labwc") << OwnStartFile::Labwc << plain << start.arg(QStringLiteral("labwc/autostart"))
                           << QStringLiteral("\"/opt/Fonds/ShuffleBackdrop\" /WinRun &");
    QTest::newRow("wayfire") << OwnStartFile::Wayfire << plain
                             << QStringLiteral("la section [autostart] de son fichier de configuration (~/.config/wayfire.ini)")
                             << QStringLiteral("shufflebackdrop = \"/opt/Fonds/ShuffleBackdrop\" /WinRun");
    // With no compositor identified there is no file to name, so that column is empty and the line
    // is the bare command.
    QTest::newRow("unnamed Wayland") << OwnStartFile::Wayland << plain << QString()
                                     << QStringLiteral("\"/opt/Fonds/ShuffleBackdrop\" /WinRun");
    // An empty line means that no advice at all is expected.
    QTest::newRow("reads autostart") << OwnStartFile::None << plain << QString() << QString();
    // clang-format on
}

void TestAutomatic::ownStartFileAdvice()
{
    QFETCH(platform::OwnStartFile, kind);
    QFETCH(QString, executable);
    QFETCH(QString, file);
    QFETCH(QString, line);
    const QString text = ::ownStartFileAdvice(kind, executable);
    if (line.isEmpty()) {
        QVERIFY(text.isEmpty());
        return;
    }
    // The line stands alone at the end, to be copied as it is.
    QVERIFY2(text.endsWith(QStringLiteral("\n\n") + line), qPrintable(text));
    // Here the text says "peut-être", as the session is not known to ignore autostart entries, and
    // it speaks of a command to add and not of a line in a given file.
    if (kind == platform::OwnStartFile::Wayland) {
        QCOMPARE(
            text,
            QStringLiteral("Cette session ne lance peut-\u00eatre pas les programmes de d\u00e9marrage automatique. "
                           "Pour que le logiciel d\u00e9marre avec elle, ajoutez cette commande aux programmes "
                           "que votre compositeur lance au d\u00e9marrage :\n\n")
                + line);
    } else {
        // Both places are filled by one arg() call, so a percent sign in the file or the line is
        // not taken for another place marker.
        QCOMPARE(text,
                 QStringLiteral("Cette session ne lance pas les programmes de d\u00e9marrage automatique. "
                                "Pour que le logiciel d\u00e9marre avec elle, ajoutez cette ligne \u00e0 %1 :\n\n%2")
                     .arg(file, line));
    }
}

// Ticking the logon start in a session that never reads autostart entries
// still writes the entry, and says what to add instead; only when turned on.
void TestAutomatic::sessionsWithoutAutostartAreTold_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("variable");
    // What must come before the program's path on the advised line, opening quotes included; empty
    // when no advice is expected.
    QTest::addColumn<QString>("firstWords");
    // clang-format off
    QTest::newRow("sway by name") << "sway" << "" << "exec \"";
    QTest::newRow("sway by its socket") << "" << "SWAYSOCK" << "exec \"";
    QTest::newRow("i3 by name") << "i3" << "" << "exec \"";
    QTest::newRow("i3 by its socket") << "" << "I3SOCK" << "exec \"";
    QTest::newRow("Hyprland by name") << "Hyprland" << "" << "exec-once = \"";
    QTest::newRow("Hyprland by its instance") << "" << "HYPRLAND_INSTANCE_SIGNATURE" << "exec-once = \"";
    QTest::newRow("river") << "river" << "" << "riverctl spawn '\"";
    // XDG_CURRENT_DESKTOP may hold several names separated by colons, and one known name among
    // them is enough.
    QTest::newRow("labwc among names") << "labwc:wlroots" << "" << "\"";
    QTest::newRow("wayfire") << "wayfire" << "" << "shufflebackdrop = \"";
    QTest::newRow("GNOME") << "GNOME" << "" << "";
    // A desktop that gives its name takes precedence over a socket variable, so the i3 socket must
    // not bring up the i3 advice.
    QTest::newRow("XFCE with an i3 socket") << "XFCE" << "I3SOCK" << "";
    QTest::newRow("nothing named") << "" << "" << "";
    // clang-format on
}

void TestAutomatic::sessionsWithoutAutostartAreTold()
{
    QFETCH(QString, current);
    QFETCH(QString, variable);
    QFETCH(QString, firstWords);
    qputenv("XDG_CURRENT_DESKTOP", current.toUtf8());
    if (!variable.isEmpty())
        qputenv(variable.toLatin1().constData(), "/run/user/1000/ipc.sock");
    const QString advice = setStartWithSession(sandbox->paths(), true);
    const QString offAdvice = setStartWithSession(sandbox->paths(), false);
    // The variables are removed before the first check, because a failing QVERIFY returns at once.
    // The Sandbox does not clear the socket variables, so one left behind would change the outcome
    // of later rows.
    if (!variable.isEmpty())
        qunsetenv(variable.toLatin1().constData());
    qunsetenv("XDG_CURRENT_DESKTOP");
    QVERIFY(offAdvice.isEmpty());
    if (firstWords.isEmpty()) {
        QVERIFY2(advice.isEmpty(), qPrintable(advice));
    } else {
        // The advice ends with the line to copy, so the part after the last newline is that line
        // alone.
        const QString line = advice.section(u'\n', -1);
        QVERIFY2(line.startsWith(firstWords + QDir::toNativeSeparators(QCoreApplication::applicationFilePath())),
                 qPrintable(advice));
    }
    setStartWithSession(sandbox->paths(), true);
    QVERIFY(QFileInfo::exists(autostartFile()));
    setStartWithSession(sandbox->paths(), false);
}

// Creates a QCoreApplication without any GUI, which is enough for applicationFilePath() and needs
// no display, as the Sandbox removes the display variables.
QTEST_GUILESS_MAIN(TestAutomatic)
#include "tst_automatic.moc"
