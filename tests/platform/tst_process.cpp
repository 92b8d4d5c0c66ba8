// SPDX-License-Identifier: GPL-3.0-or-later
// Process services on Linux: the single-instance guard between real
// processes, the executable's own path, atomic replacement, opening a URL.

#include "platform/platform.h"

#include "testfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <cstring>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

// Helper modes of this executable, run as separate processes by the tests.
static int helperMain(int argc, char **argv)
{
    // The main function comes here with argc above 2, so argv[1] and argv[2] exist; argv[3] is
    // tested before it is read.
    const std::string mode = argv[1];
    if (mode == "--hold-guard") {
        const bool ok = acquireSingleInstance(argv[2]);
        std::printf("%s\n", ok ? "acquired" : "refused");
        if (ok && argc > 3 && std::strcmp(argv[3], "--with-child") == 0) {
            // A child that runs another program, as opening a web page does.
            const pid_t pid = fork();
            if (pid == 0) {
                execlp("sleep", "sleep", "60", static_cast<char *>(nullptr));
                // Reached when sleep cannot be started. At this point "acquired" may still sit in
                // the stdio buffer copied by fork; _exit leaves without flushing it, where exit
                // would print the line a second time.
                _exit(127);
            }
            // The pid goes out as a second line, after "acquired"; guardNotInheritedByChildren
            // reads the two in this order.
            std::printf("%d\n", int(pid));
        }
        // On a pipe stdout is fully buffered. Without the flush the test would wait for an answer
        // while this process waits for its input to end.
        std::fflush(stdout);
        if (!ok)
            return 3;
        char buf[64];
        // The guard is held for as long as this process lives. The loop discards input and ends at
        // end of file, which the test brings about with closeWriteChannel().
        while (read(0, buf, sizeof buf) > 0) {}
        return 0;
    }
    if (mode == "--replace-self") {
        // Replace our own file, as a self-update does, then say who we are.
        std::string err;
        // The update in argv[2] takes the place of the file this process was started from.
        if (!replaceFileAtomic(argv[2], executablePath(), &err))
            return 4;
        // Asked again after the replacement: the answer now has to be the path of the new file,
        // while this process still runs the old one.
        std::printf("%s\n", executablePath().c_str());
        return 0;
    }
    return 2;
}

class TestProcess : public QObject
{
    Q_OBJECT

    QString m_name;

    QString guardName() const { return m_name; }

    static void startHolder(QProcess &p, const QString &name, const QStringList &extra = {},
                            const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
    {
        // Must come before start(): a changed environment has no effect on a process that is
        // already running.
        p.setProcessEnvironment(env);
        // The holder is this same test executable, so the guard is contested by separate processes
        // and not by two calls within one.
        p.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--hold-guard"), name} + extra);
        QVERIFY(p.waitForStarted());
    }

    static QString firstLine(QProcess &p)
    {
        // Returns the next unread line, so a second call on the same process gives its second
        // line. Output can arrive without its newline, hence the loop. When nothing comes for 10
        // seconds or the process ends, the result is whatever was left, often empty, and the
        // caller's comparison fails.
        if (!p.canReadLine())
            p.waitForReadyRead(10000);
        while (!p.canReadLine() && p.waitForReadyRead(10000)) {}
        return QString::fromUtf8(p.readLine()).trimmed();
    }

    void secondInstanceRefused(const QProcessEnvironment &env)
    {
        // Three processes ask for the same name: the first gets it, the second is refused while
        // the first lives, and the third gets it once the first has ended.
        QProcess first;
        startHolder(first, guardName(), {}, env);
        QCOMPARE(firstLine(first), QStringLiteral("acquired"));

        QProcess second;
        startHolder(second, guardName(), {}, env);
        QCOMPARE(firstLine(second), QStringLiteral("refused"));
        QVERIFY(second.waitForFinished());
        // 3 is the exit code helperMain keeps for a refusal; 2 and 4 stand for other failures.
        QCOMPARE(second.exitCode(), 3);

        // Ends the holder's read loop, so it leaves normally with code 0 and the guard goes with
        // the process.
        first.closeWriteChannel();
        QVERIFY(first.waitForFinished());
        QCOMPARE(first.exitCode(), 0);

        QProcess third;
        startHolder(third, guardName(), {}, env);
        QCOMPARE(firstLine(third), QStringLiteral("acquired"));
        third.closeWriteChannel();
        QVERIFY(third.waitForFinished());
    }

private slots:
    void init()
    {
        // Runs before each test function. The pid separates parallel runs of this executable and
        // the counter separates the tests within one: process 4711 gives SbGuardTest-4711-1, then
        // SbGuardTest-4711-2.
        static int n = 0;
        m_name = QStringLiteral("SbGuardTest-%1-%2").arg(QCoreApplication::applicationPid()).arg(++n);
    }

    void guardInRuntimeDir()
    {
        QTemporaryDir runtime;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        secondInstanceRefused(env);
        // All three processes have ended by now and the file is still expected, so its presence
        // alone does not mean that an instance is running.
        QVERIFY(QFile::exists(runtime.path() + u'/' + guardName() + QStringLiteral(".lock")));
    }

    void guardWithoutRuntimeDir()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        secondInstanceRefused(env);
        // /tmp is shared by all users, so the user id is part of the name: user 1000 gets
        // SbGuardTest-4711-2-1000.lock.
        const QString lock = QStringLiteral("/tmp/%1-%2.lock").arg(guardName()).arg(getuid());
        struct stat st {
        };
        QCOMPARE(::stat(QFile::encodeName(lock).constData(), &st), 0);
        // The mask drops the file type bits. What remains must be read and write for the owner and
        // nothing for others.
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
        // This file lies outside any temporary folder of the test, so it has to be removed by
        // hand.
        QFile::remove(lock);
    }

    // A program started by the instance (a browser) must not keep the guard
    // once the instance itself has ended.
    void guardNotInheritedByChildren()
    {
        QTemporaryDir runtime;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());

        QProcess first;
        startHolder(first, guardName(), {QStringLiteral("--with-child")}, env);
        QCOMPARE(firstLine(first), QStringLiteral("acquired"));
        const pid_t child = firstLine(first).toInt();
        // toInt() gives 0 for text that is no number, and kill() with pid 0 would signal the whole
        // process group, this test included.
        QVERIFY(child > 0);
        first.closeWriteChannel();
        // The instance is gone from here on, while its child sleeps on for up to a minute.
        QVERIFY(first.waitForFinished());

        QProcess next;
        startHolder(next, guardName(), {}, env);
        // Kept aside so that the child is killed before the comparison, which returns from the
        // test when it fails.
        const QString answer = firstLine(next);
        ::kill(child, SIGKILL);
        QCOMPARE(answer, QStringLiteral("acquired"));
        next.closeWriteChannel();
        QVERIFY(next.waitForFinished());
    }

    void executablePath()
    {
        // The test function has the same name and hides the one under test, so the platform::
        // prefix is needed. The expected path has its symbolic links resolved.
        QCOMPARE(QString::fromStdString(platform::executablePath()),
                 QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
    }

    // After a self-update the running program's file is gone; the path
    // must name the new program, not "... (deleted)".
    void executablePathAfterReplacingItself()
    {
        QTemporaryDir dir;
        const QString exe = dir.path() + QStringLiteral("/ShuffleBackdrop");
        const QString update = dir.path() + QStringLiteral("/update");
        // Works on copies, so the test executable itself is not replaced. QFile::copy carries the
        // permissions over, which keeps the copy runnable.
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), exe));
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), update));
        QProcess p;
        p.start(exe, {QStringLiteral("--replace-self"), update});
        QVERIFY(p.waitForFinished());
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), QFileInfo(exe).canonicalFilePath());
        // The update is moved into place, not copied.
        QVERIFY(!QFile::exists(update));
    }

    void replaceFileAtomic()
    {
        QTemporaryDir dir;
        const QString target = dir.path() + QStringLiteral("/ShuffleBackdrop");
        const QString source = dir.path() + QStringLiteral("/update");
        // Sets the permissions explicitly, so that the result does not depend on the umask.
        auto write = [](const QString &path, const QByteArray &bytes, QFile::Permissions perms) {
            QVERIFY(writeFile(path, bytes));
            QVERIFY(QFile::setPermissions(path, perms));
        };
        write(target, "old", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // A download arrives without the execute bits.
        write(source, "new", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);

        std::string err;
        QVERIFY(platform::replaceFileAtomic(source.toStdString(), target.toStdString(), &err));
        QVERIFY(!QFile::exists(source));
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("new"));
        QVERIFY(QFileInfo(target).isExecutable());
        // The old program was 0700 and the update 0644. Neither had an execute bit for others, so
        // it must come from the replacement.
        QVERIFY(f.permissions() & QFile::ExeOther);
    }

    void replaceFileAtomicFailures_data()
    {
        QTest::addColumn<bool>("sourceExists");
        QTest::addColumn<bool>("targetIsFolder");
        QTest::addColumn<QString>("reason");
        // clang-format off
        QTest::newRow("no update file") << false << false << QStringLiteral("Le fichier est introuvable.");
        // The source exists here, so the failure can only come from the target.
        QTest::newRow("target is a folder") << true << true << QStringLiteral("La cible est un dossier.");
        // clang-format on
    }
    void replaceFileAtomicFailures()
    {
        QFETCH(bool, sourceExists);
        QFETCH(bool, targetIsFolder);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString target = dir.path() + QStringLiteral("/ShuffleBackdrop");
        const QString source = dir.path() + QStringLiteral("/update");
        if (targetIsFolder) {
            // The inner folder shows afterwards that the target's content was left alone.
            QVERIFY(QDir().mkpath(target + QStringLiteral("/inside")));
        } else {
            QVERIFY(writeFile(target, "old"));
        }
        if (sourceExists)
            QVERIFY(writeFile(source, "new"));
        std::string err;
        QVERIFY(!platform::replaceFileAtomic(source.toStdString(), target.toStdString(), &err));
        QCOMPARE(QString::fromStdString(err), reason);
        // A failed replacement must not use up the update.
        QCOMPARE(QFile::exists(source), sourceExists);
        if (targetIsFolder) {
            QVERIFY(QFileInfo(target + QStringLiteral("/inside")).isDir());
        } else {
            QFile t(target);
            QVERIFY(t.open(QIODevice::ReadOnly));
            QCOMPARE(t.readAll(), QByteArray("old"));
        }
    }

    // A file replaced while held: the replacement is in place at once, and
    // the old one is let go afterwards (no descriptor left open), also when
    // several are dropped in a row.
    void heldFileIsLetGo()
    {
        QTemporaryDir dir;
        // Counts this process's descriptors. Listing the folder opens one more for the moment, the
        // same in each count, so the comparisons hold. QDir::System brings in pipes and sockets,
        // whose links lead to no ordinary file.
        const auto openFiles = [] {
            return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size();
        };
        const qsizetype before = openFiles();
        for (int round = 0; round < 3; ++round) {
            const QString target = dir.path() + QStringLiteral("/ShuffleBackdrop.bmp");
            const QString source = dir.path() + QStringLiteral("/new");
            QVERIFY(writeFile(target, "old"));
            QVERIFY(writeFile(source, QByteArray::number(round)));
            // Letting go may happen later, so this runs the event loop until the previous round's
            // descriptor is closed.
            QTRY_COMPARE(openFiles(), before);
            {
                const platform::HeldFile held(target.toStdString());
                QCOMPARE(openFiles(), before + 1);
                // The rename happens while the old file is still held, and must succeed all the
                // same.
                QVERIFY(::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0);
            }
            QFile f(target);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray::number(round));
        }
        // Holding a file that does not exist must leave no descriptor behind either.
        const platform::HeldFile missing((dir.path() + QStringLiteral("/nothing")).toStdString());
        QTRY_COMPARE(openFiles(), before);
    }

    void openUrlPassesTheAddressAsOneArgument()
    {
        QTemporaryDir dir;
        const QString log = dir.path() + QStringLiteral("/args");
        const QString marker = dir.path() + QStringLiteral("/touched");
        QFile script(dir.path() + QStringLiteral("/xdg-open"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + QFile::encodeName(log)
                     + ".tmp\"\n"
                       "mv \""
                     + QFile::encodeName(log) + ".tmp\" \"" + QFile::encodeName(log) + "\"\n");
        // Linux refuses to run a file that is still open for writing, and the text must have
        // reached the disk.
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::ExeOwner));

        const QByteArray path = qgetenv("PATH");
        // Our folder goes first so that this script is found before an installed one. The rest
        // stays, as the script needs mv.
        qputenv("PATH", QFile::encodeName(dir.path()) + ':' + path);
        // If a shell read this address, the ampersand and semicolon would split it and the
        // substitution would create the marker file.
        const QString url
            = QStringLiteral("https://www.ombrelune.example/fonds-ecran.html?a=1&b=2;$(touch %1) 'x'").arg(marker);
        openUrl(url.toStdString());
        // Put back before the checks below, which can leave the test early.
        qputenv("PATH", path);

        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(log), 10000);
        QFile f(log);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The leading 1 is the argument count: the address arrived whole, spaces and quotes
        // included.
        QCOMPARE(QString::fromUtf8(f.readAll()), QStringLiteral("1\n") + url + u'\n');
        QVERIFY(!QFile::exists(marker));
    }

    // Ending signals reach the program through its event loop, where closing
    // the window is safe, and never end the process themselves.
    void sessionEnd_data()
    {
        QTest::addColumn<int>("sig");
        // clang-format off
        QTest::newRow("SIGTERM (kill, logout)") << int(SIGTERM);
        QTest::newRow("SIGINT (Ctrl+C)") << int(SIGINT);
        QTest::newRow("SIGHUP (terminal closed)") << int(SIGHUP);
        // clang-format on
    }

    void sessionEnd()
    {
        // Both are static because this function runs once for each signal while the watch is set
        // up a single time. The counter goes on from row to row, hence the comparison with its
        // earlier value.
        static int ends = 0;
        static const bool watched = watchSessionEnd([] { ++ends; });
        QVERIFY(watched);
        QFETCH(int, sig);
        const int before = ends;
        // raise() returns after the signal has been handled, so a callback made from the handler
        // would already show in the next line.
        QCOMPARE(::raise(sig), 0);
        QCOMPARE(ends, before); // not from inside the handler
        QTRY_COMPARE(ends, before + 1);
    }

    void activeDesktopIsOff() { QCOMPARE(queryActiveDesktop(), ActiveDesktopState::Off); }
};

int main(int argc, char **argv)
{
    // Helper modes branch off before the Qt application exists and before QTest can reject their
    // arguments.
    if (argc > 2 && (std::strcmp(argv[1], "--hold-guard") == 0 || std::strcmp(argv[1], "--replace-self") == 0))
        return helperMain(argc, argv);
    QCoreApplication app(argc, argv);
    TestProcess tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_process.moc"
