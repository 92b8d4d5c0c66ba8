// SPDX-License-Identifier: GPL-3.0-or-later
// The program entry: self-update, the default title, and real processes for
// the single-instance guard, the session end and the logon start.

#include "app/selfupdate.h"

#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// SB_EXECUTABLE has to be a string literal supplied by the build, since QStringLiteral accepts
// nothing else. The tests copy this program and run the copy.
const QString Exe = QStringLiteral(SB_EXECUTABLE);

// Writes CRLF between the lines and after the last one, in Latin-1, so text outside that character
// set would be lost. A failed QVERIFY here returns from this helper only: the test is marked
// failed, but its caller carries on.
void writeLines(const QString &path, const QStringList &lines)
{
    QVERIFY(writeFile(path, lines.join(QStringLiteral("\r\n")).toLatin1() + "\r\n"));
}

// A copy of the program in its own folder, with private runtime and
// configuration folders, away from any real desktop.
struct Installation {
    // Deleted with everything in it when the Installation goes. Declare the Installation before
    // the processes started from it, so that they are destroyed, and thus ended, first.
    QTemporaryDir root;
    QString dir() const { return root.filePath(QStringLiteral("app")); }
    QString exe() const { return root.filePath(QStringLiteral("app/ShuffleBackdrop")); }
    QString ini() const { return root.filePath(QStringLiteral("app/ShuffleBackdrop.ini")); }

    // Call it once per Installation: QFile::copy() does not overwrite, so a second call returns
    // false.
    bool install()
    {
        QDir().mkpath(dir());
        QDir().mkpath(root.filePath(QStringLiteral("config")));
        const QString rt = root.filePath(QStringLiteral("runtime"));
        QDir().mkpath(rt);
        // A runtime folder has to be private to its owner (mode 0700); Qt complains about one with
        // wider permissions.
        QFile::setPermissions(rt, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return QFile::copy(Exe, exe());
    }

    QProcessEnvironment environment(const QString &display = QString()) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Inherited values would lead the program to the desktop of whoever runs the tests.
        // DISPLAY comes back below, only when a display is asked for.
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "SWAYSOCK"})
            env.remove(QLatin1String(name));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("runtime")));
        // Without a display the program draws offscreen, so its windows exist but no X tool can
        // find them. Tests that look for windows must pass one.
        if (display.isEmpty()) {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        } else {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            env.insert(QStringLiteral("DISPLAY"), display);
        }
        return env;
    }

    // Returns without waiting for the start, so callers check waitForStarted() themselves.
    // Destroying the returned QProcess kills a program that is still running, which cleans up
    // after a test that failed halfway.
    std::unique_ptr<QProcess> run(const QStringList &args = {}, const QString &display = QString()) const
    {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(environment(display));
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(exe(), args);
        return p;
    }

    // The window has been shown: its interval edit stored the minutes.
    bool waitUntilShown() const
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 20000) {
            // The settings file is the only signal used, so it works offscreen too. An ini
            // prepared with "TimerNumber=" already in it would make this return true at once,
            // before any window exists.
            if (readFile(ini()).contains("TimerNumber="))
                return true;
            QTest::qWait(50);
        }
        return false;
    }
};

// Needs a process not yet seen to have ended, because waitForFinished() returns false for one that
// has. A process killed by a signal counts as CrashExit, so after terminate() this passes only if
// the program handles SIGTERM and leaves with 0.
bool finishedCleanly(QProcess &p, int timeoutMs = 20000)
{
    return p.waitForFinished(timeoutMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Empty when the tool is not on PATH; the callers then skip or take a headless route.
QString tool(const char *name)
{
    return QStandardPaths::findExecutable(QLatin1String(name));
}

// The exit code is not looked at: a tool that fails or finds nothing simply gives an empty string,
// which the polling callers read as "not yet". Trimming drops the final line break, so one window
// id comes back as one line.
QString runTool(const QString &program, const QStringList &args, const QString &display)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    p.setProcessEnvironment(env);
    p.start(program, args);
    p.waitForFinished(10000);
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

// A private X server for the tests that look at windows.
struct XServer {
    QProcess process;
    ~XServer()
    {
        // Clients declared after the server are destroyed before it, so they do not lose their
        // display while still running.
        process.terminate();
        process.waitForFinished();
    }
    // The display name, or empty when the server did not come up.
    QString start(const QString &xvfb)
    {
        // With -displayfd the server picks a free display number itself and writes it to its
        // standard output, so parallel runs do not collide. -noreset keeps it from resetting
        // whenever the last client leaves, as happens between two xdotool calls.
        process.start(xvfb,
                      {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                       QStringLiteral("tcp"), QStringLiteral("-noreset")});
        if (!process.waitForStarted())
            return QString();
        QByteArray number;
        // The number may arrive in pieces, so reading goes on to the line break. The loop also
        // ends when nothing comes for 10 seconds or the server exits. "99\n" gives ":99".
        while (!number.contains('\n') && process.waitForReadyRead(10000))
            number += process.readAllStandardOutput();
        return number.trimmed().isEmpty() ? QString() : QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    }
};

// The names of the visible windows of a process.
QStringList windowNames(const QString &xdotool, qint64 pid, const QString &display)
{
    // The search prints one id per line, and each id costs another xdotool run. A window that
    // closes in between leaves an empty name in the list.
    QStringList names;
    const QString ids = runTool(
        xdotool,
        {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid)},
        display);
    for (const QString &id : ids.split(u'\n', Qt::SkipEmptyParts))
        names << runTool(xdotool, {QStringLiteral("getwindowname"), id}, display);
    return names;
}

// Used on /proc/<pid>/fd/0 to see which file a process has as its standard input. Empty when the
// path is not a link.
QString readLink(const QString &path)
{
    return QFileInfo(path).symLinkTarget();
}

} // namespace

// Each test that starts the program makes its own Installation, so no settings or running instance
// carry over from one test to the next.
class TestApp : public QObject
{
    Q_OBJECT

private slots:
    void defaultTitle_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        // clang-format off
        QTest::newRow("linux") << "/opt/sb/ShuffleBackdrop" << "Shufflebackdrop";
        QTest::newRow("windows") << "C:/Programmes/ShuffleBackdrop.exe" << "Shufflebackdrop";
        // The title stops at the first dot, not at the extension: "Mon.Prog.exe" gives "Mon". The
        // rows above also show the capital inside the name lowered.
        QTest::newRow("first dot") << "/x/Mon.Prog.exe" << "Mon";
        // clang-format on
    }
    void defaultTitle()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(defaultApplicationTitle(path), title);
    }

    void selfUpdate_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<bool>("updatePresent");
        // clang-format off
        QTest::newRow("linux names") << "" << true;
        // The extension is an argument of finishSelfUpdate(), so the Windows file names are tested
        // on any system.
        QTest::newRow("windows names") << "exe" << true;
        QTest::newRow("no downloaded file") << "" << false;
        // clang-format on
    }
    void selfUpdate()
    {
        QFETCH(QString, extension);
        QFETCH(bool, updatePresent);
        QTemporaryDir dir;
        // The dot is added here: "exe" gives "update.exe", and an empty extension gives plain
        // "update".
        const QString suffix = extension.isEmpty() ? QString() : QLatin1Char('.') + extension;
        const QString program = dir.filePath(QStringLiteral("ShuffleBackdrop") + suffix);
        const QString update = dir.filePath(QStringLiteral("update") + suffix);
        QVERIFY(writeFile(program, "old"));
        if (updatePresent) {
            QVERIFY(writeFile(update, "new"));
            // Downloaded files are not executable.
            QFile::setPermissions(update, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        }

        const QString message = finishSelfUpdate(dir.path(), extension);
        if (updatePresent) {
            QCOMPARE(message, updateSuccessMessage());
            QCOMPARE(readFile(program), QByteArray("new"));
            QVERIFY(!QFile::exists(update));
            // The downloaded file had no execute permission, so this holds only if the update set
            // it.
            QVERIFY(QFileInfo(program).isExecutable());
        } else {
            QVERIFY(message != updateSuccessMessage());
            QVERIFY(message.startsWith(QString::fromUtf8("La mise à jour a échoué")));
            // The failure message has to name the file that was expected, written with the
            // system's own separators.
            QVERIFY(message.contains(QDir::toNativeSeparators(update)));
            QCOMPARE(readFile(program), QByteArray("old")); // the old program stays
        }
    }

    void secondInstanceStopsAtTheGuard()
    {
        Installation inst;
        QVERIFY(inst.install());
        auto first = inst.run();
        QVERIFY(first->waitForStarted());
        QVERIFY(inst.waitUntilShown());
        // Lets the first instance finish the writes that follow "TimerNumber=". Otherwise one of
        // them could land after the snapshot below and be blamed on the second instance.
        QTest::qWait(300);
        const QByteArray settings = readFile(inst.ini());
        const QDateTime modified = QFileInfo(inst.ini()).lastModified();

        const QString xvfb = tool("Xvfb");
        const QString xdotool = tool("xdotool");
        if (!xvfb.isEmpty() && !xdotool.isEmpty()) {
            // On a real display: one box titled with the default title, and
            // Return on it ends the process with 0.
            XServer server;
            const QString display = server.start(xvfb);
            QVERIFY(!display.isEmpty());

            auto second = inst.run({}, display);
            QVERIFY(second->waitForStarted());
            QString window;
            // The assignment sits inside the retried condition, so window keeps the id found by
            // the last try.
            QTRY_VERIFY_WITH_TIMEOUT(!(window = runTool(xdotool,
                                                        {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                         QStringLiteral("--pid"), QString::number(second->processId())},
                                                        display))
                                          .isEmpty(),
                                     20000);
            QCOMPARE(window.split(u'\n').size(), 1);
            QCOMPARE(runTool(xdotool, {QStringLiteral("getwindowname"), window}, display),
                     QStringLiteral("Shufflebackdrop"));
            // No window manager runs on this server, so nothing else gives the box the focus. The
            // key goes to whichever window has it, hence the wait with --sync.
            runTool(xdotool, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window}, display);
            runTool(xdotool, {QStringLiteral("key"), QStringLiteral("Return")}, display);
            QVERIFY(finishedCleanly(*second));
        } else {
            // Headless: the box waits for its answer; the session's end
            // closes it and the process still ends with 0.
            auto second = inst.run();
            QVERIFY(second->waitForStarted());
            // Still running after 1.5 seconds means that it is waiting on its box and did not just
            // exit.
            QVERIFY(!second->waitForFinished(1500));
            second->terminate();
            QVERIFY(finishedCleanly(*second));
        }

        QCOMPARE(readFile(inst.ini()), settings);
        // The time catches what the bytes cannot: a rewrite of the file with the same content.
        QCOMPARE(QFileInfo(inst.ini()).lastModified(), modified);
        QCOMPARE(first->state(), QProcess::Running);
        first->terminate();
        QVERIFY(finishedCleanly(*first));
    }

    void sessionEndStoresTheTheme()
    {
        Installation inst;
        QVERIFY(inst.install());
        // A current theme without folders is stored back as "Défaut".
        writeLines(inst.ini(), {QStringLiteral("[General]"), QStringLiteral("nom=Fantome")});
        auto p = inst.run();
        QVERIFY(p->waitForStarted());
        QVERIFY(inst.waitUntilShown());
        p->terminate(); // SIGTERM
        QVERIFY(finishedCleanly(*p));
        // The literal is cut after \xe9 because a hex escape takes in every hex digit that
        // follows, and "fa" would be swallowed. 0xE9 is "é" in Latin-1.
        QVERIFY(readFile(inst.ini())
                    .contains("nom=D\xe9"
                              "faut\r\n"));
        QVERIFY(!readFile(inst.ini()).contains("Fantome"));
    }

    void logonStartClosesItself()
    {
        Installation inst;
        QVERIFY(inst.install());
        const QString images = inst.root.filePath(QStringLiteral("images"));
        QDir().mkpath(images);
        // The only picture in the theme's folder, so the random pick can have just one result.
        QImage img(4, 4, QImage::Format_RGB32);
        img.fill(Qt::red);
        QVERIFY(img.save(images + QStringLiteral("/seule.bmp"), "BMP"));
        writeLines(inst.ini(),
                   {QStringLiteral("[General]"), QStringLiteral("nom=Nature"), QStringLiteral("WinStartupActivate=1"),
                    QStringLiteral("AutoClose=1"), QStringLiteral("[Nature]"), QStringLiteral("Rep0=") + images});
        auto p = inst.run({QStringLiteral("/WinRun")});
        QVERIFY(p->waitForStarted());
        // Nothing asks the process to stop: it has to leave by itself within the 20 seconds.
        QVERIFY(finishedCleanly(*p));
        const QByteArray after = readFile(inst.ini());
        QVERIFY2(after.contains("NumImage1=" + QFile::encodeName(images) + "/seule.bmp"), after.constData());
        QVERIFY(after.contains("nom=Nature\r\n"));
    }

    // Two starts at the same instant, again and again: each time exactly
    // one becomes the program and the other only says it is already running.
    void simultaneousStartsLeaveOneProgram()
    {
        const QString xvfb = tool("Xvfb");
        const QString xdotool = tool("xdotool");
        if (xvfb.isEmpty() || xdotool.isEmpty())
            QSKIP("Xvfb and xdotool are needed to see which start became the program");
        XServer server;
        const QString display = server.start(xvfb);
        QVERIFY(!display.isEmpty());
        Installation inst;
        QVERIFY(inst.install());

        // Both starts wait on one pipe, and go when it gets its two lines.
        const QString gate = inst.root.filePath(QStringLiteral("gate"));
        QVERIFY(::mkfifo(QFile::encodeName(gate).constData(), 0600) == 0);
        // Opening a FIFO for both reading and writing does not block on Linux, and it keeps a
        // writer present so that the shells can open their end and wait. O_CLOEXEC keeps the
        // descriptor out of the programs started.
        const int gateFd = ::open(QFile::encodeName(gate).constData(), O_RDWR | O_CLOEXEC);
        QVERIFY(gateFd >= 0);
        const QString mainTitle = QString::fromUtf8("Gestion de fonds d'écran Ombrelune 1.3 - Défaut");
        const QString boxTitle = QStringLiteral("Shufflebackdrop");

        for (int round = 0; round < 20; ++round) {
            // Each round starts without settings, which is why the main window's title ends in
            // "Défaut".
            QFile::remove(inst.ini());
            std::unique_ptr<QProcess> starts[2];
            for (auto &p : starts) {
                p = std::make_unique<QProcess>();
                p->setProcessEnvironment(inst.environment(display));
                p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
                // $0 is the gate and $1 the program. exec keeps the shell's process id, so
                // processId() later finds the program's own windows.
                p->start(QStringLiteral("/bin/sh"),
                         {QStringLiteral("-c"), QStringLiteral("read go < \"$0\" && exec \"$1\""), gate, inst.exe()});
                QVERIFY(p->waitForStarted());
            }
            // Both shells sit in their read before the gate opens.
            for (auto &p : starts)
                QTRY_COMPARE_WITH_TIMEOUT(readLink(QStringLiteral("/proc/%1/fd/0").arg(p->processId())), gate, 10000);
            // The link shows only that the pipe is open; this gives both shells time to reach the
            // read itself.
            QTest::qWait(20);
            // Each shell reads up to one line break, so two breaks release both, however their
            // reads interleave. All four bytes are consumed, leaving the pipe empty for the next
            // round.
            QCOMPARE(::write(gateFd, "1\n2\n", 4), ssize_t(4));

            QStringList names[2];
            QTRY_VERIFY_WITH_TIMEOUT(
                !(names[0] = windowNames(xdotool, starts[0]->processId(), display)).isEmpty()
                    && !(names[1] = windowNames(xdotool, starts[1]->processId(), display)).isEmpty(),
                20000);
            QTest::qWait(200); // a second window would show by now
            for (int i : {0, 1})
                names[i] = windowNames(xdotool, starts[i]->processId(), display);
            QStringList seen = names[0] + names[1];
            seen.sort();
            // Comparing the sorted names of both processes accepts either winner, yet fails on two
            // main windows, two boxes or any extra window.
            QVERIFY2(seen == (QStringList{mainTitle, boxTitle}),
                     qPrintable(QStringLiteral("round %1: %2").arg(round).arg(seen.join(QStringLiteral(" | ")))));

            const int loser = names[0] == QStringList{boxTitle} ? 0 : 1;
            const QString box = runTool(xdotool,
                                        {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                         QStringLiteral("--pid"), QString::number(starts[loser]->processId())},
                                        display);
            runTool(xdotool, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), box}, display);
            runTool(xdotool, {QStringLiteral("key"), QStringLiteral("Return")}, display);
            QVERIFY(finishedCleanly(*starts[loser]));
            QCOMPARE(starts[1 - loser]->state(), QProcess::Running);
            // The winner has to be gone before the next round, or both new starts would find a
            // program already running.
            starts[1 - loser]->terminate();
            QVERIFY(finishedCleanly(*starts[1 - loser]));
        }
        ::close(gateFd);
    }
};

// The test process itself opens no window, so it needs no display; the windows belong to the
// programs it starts.
QTEST_GUILESS_MAIN(TestApp)
#include "test_app.moc"
