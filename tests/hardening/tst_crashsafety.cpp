// SPDX-License-Identifier: GPL-3.0-or-later
// A writer process is killed with SIGKILL at random moments, hundreds of
// times; after every kill the file it was writing must be whole: either what
// it held before the interrupted write or what that write was putting there.

#include "crashstate.h"

#include "settings/apperror.h"
#include "wallpaper/wallpaper.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using crash::Target;
Q_DECLARE_METATYPE(crash::Target)

namespace {

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<absent>");
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

int killsPerTarget()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("SB_CRASH_KILLS", &ok);
    if (ok && n > 0)
        return n;
#if defined(__SANITIZE_ADDRESS__)
    return 40; // every start costs much more under the sanitizers
#else
    return 150;
#endif
}

} // namespace

class TestCrashSafety : public QObject
{
    Q_OBJECT

private slots:
    void killedWriter_data();
    void killedWriter();
};

void TestCrashSafety::killedWriter_data()
{
    QTest::addColumn<Target>("target");
    QTest::addColumn<bool>("atomic"); // false: the control, whose damage must be seen

    // clang-format off
    QTest::newRow("settings: writeSetting and SaveDirectories") << Target::Settings << true;
    QTest::newRow("ShuffleBackdrop.bmp: convertPictureToBitmap") << Target::Bitmap << true;
    QTest::newRow("registry hive: regWriteString") << Target::Hive << true;
    QTest::newRow("autostart file: regWriteString of the Run value") << Target::Autostart << true;
    QTest::newRow("control: settings written in place") << Target::NaiveSettings << false;
    // clang-format on
}

void TestCrashSafety::killedWriter()
{
    QFETCH(Target, target);
    QFETCH(bool, atomic);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString config = dir.filePath(QStringLiteral("config"));
    const QByteArray previousConfig = qgetenv("XDG_CONFIG_HOME");
    const QString previousCwd = QDir::currentPath();
    qputenv("XDG_CONFIG_HOME", config.toUtf8());
    QVERIFY(QDir::setCurrent(dir.path()));
    auto restore = qScopeGuard([&] {
        QDir::setCurrent(previousCwd);
        qputenv("XDG_CONFIG_HOME", previousConfig);
    });

    // The initial state, made by the program's code in this process.
    if (target == Target::Bitmap) {
        QByteArray converted[2];
        for (int which = 0; which < 2; ++which) {
            QVERIFY(writeFile(QLatin1String(crash::PictureNames[which]), crash::pictureBytes(which)));
            convertPictureToBitmap(QLatin1String(crash::PictureNames[which]), BitmapFileName);
            converted[which] = readFile(BitmapFileName);
        }
        QVERIFY(converted[0] != converted[1]);
        crash::setBitmapExpectations(converted[0], converted[1]);
    }
    const int first = crash::firstStep(target);
    for (int step = 0; step < first; ++step)
        crash::takeStep(target, step);
    const QString file = crash::fileOf(target);
    int last = crash::stepOf(target, readFile(file));
    QCOMPARE(last, target == Target::Bitmap ? 0 : first - 1);

    const quint32 seed = qEnvironmentVariableIsSet("SB_CRASH_SEED")
        ? quint32(qEnvironmentVariableIntValue("SB_CRASH_SEED"))
        : QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    const int kills = killsPerTarget();
    int changes = 0;
    int broken = 0;
    QString firstBroken;

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);

    // How long the writer's first step and its later ones take here: the
    // kills are spread over the first three writes, so that they land
    // before, inside and between them on a fast or a slow machine.
    int maxDelayUs = 0;
    {
        QProcess probe;
        probe.setProcessEnvironment(env);
        probe.start(QStringLiteral(SB_CRASH_WRITER),
                    {crash::nameOf(target), dir.path(), QString::number(last), QStringLiteral("20")});
        QVERIFY(probe.waitForFinished(60000));
        const QString out = QString::fromLatin1(probe.readAllStandardOutput());
        static const QRegularExpression re(QStringLiteral("premier=(\\d+) moyenne=(\\d+)"));
        const QRegularExpressionMatch m = re.match(out);
        QVERIFY2(probe.exitCode() == 0 && m.hasMatch(), qPrintable(out + probe.readAllStandardError()));
        maxDelayUs = int(std::min<qint64>(m.captured(1).toLongLong() + 2 * m.captured(2).toLongLong(), 2000000));
        last = crash::stepOf(target, readFile(file));
        QVERIFY(last >= 0);
    }
    for (int round = 0; round < kills; ++round) {
        QProcess writer;
        writer.setProcessEnvironment(env);
        writer.start(QStringLiteral(SB_CRASH_WRITER), {crash::nameOf(target), dir.path(), QString::number(last)});
        QVERIFY2(writer.waitForStarted(10000), qPrintable(writer.errorString()));
        QVERIFY2(writer.waitForReadyRead(20000), "the writer did not start its loop");
        QThread::usleep(random.bounded(maxDelayUs + 1));
        writer.kill();
        QVERIFY(writer.waitForFinished(10000));
        QVERIFY2(writer.exitStatus() == QProcess::CrashExit,
                 qPrintable(QStringLiteral("the writer stopped by itself: ") + writer.readAllStandardError()));

        const QByteArray bytes = readFile(file);
        const int step = crash::stepOf(target, bytes);
        if (step < 0) {
            ++broken;
            if (firstBroken.isEmpty())
                firstBroken = QStringLiteral("after kill %1, %2 bytes: %3")
                                  .arg(round + 1)
                                  .arg(bytes.size())
                                  .arg(QString::fromLatin1(bytes.left(80).toPercentEncoding(" /=[]\\")));
            // Put a good state back so the rounds go on.
            QVERIFY(writeFile(file, crash::expectedBytes(target, last)));
            continue;
        }
        if (target != Target::Bitmap) {
            QVERIFY2(
                step >= last,
                qPrintable(QStringLiteral("went back from step %1 to %2 (seed %3)").arg(last).arg(step).arg(seed)));
        }
        if (step != last)
            ++changes;
        // Killed before its first write ended: the writer starts slower now
        // than during the probe (a busy machine, the sanitizers), so aim later.
        if (!writer.readAllStandardOutput().contains('.'))
            maxDelayUs = std::min(maxDelayUs + maxDelayUs / 10 + 1, 2000000);
        last = step; // for the bitmap: which picture, and the next writer starts with the other
    }

    qInfo("%s: %d kills within at most %d us, %d changed the file, %d left it damaged (seed %u)",
          qPrintable(crash::nameOf(target)), kills, maxDelayUs, changes, broken, seed);
    // Otherwise every kill came before the first write and proved nothing.
    QVERIFY2(changes >= kills / 10, qPrintable(QStringLiteral("only %1 kills came after a write").arg(changes)));
    if (atomic)
        QVERIFY2(
            broken == 0,
            qPrintable(QStringLiteral("%1 damaged files (seed %2), first %3").arg(broken).arg(seed).arg(firstBroken)));
    else
        QVERIFY2(broken > 0, "writing in place was never caught: the check cannot see damage");
}

QTEST_GUILESS_MAIN(TestCrashSafety)
#include "tst_crashsafety.moc"
