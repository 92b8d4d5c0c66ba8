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

private:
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

    const QString notInteger = QStringLiteral("'%1' n'est pas une valeur entière correcte");
    const QString range = QStringLiteral("compris entre 0 et 71582");
    QTest::newRow("1") << "1" << "minute" << qint64(60000) << "";
    QTest::newRow("0 stops the ticks") << "0" << "minute" << qint64(0) << "";
    QTest::newRow("5") << "5" << "minutes" << qint64(300000) << "";
    QTest::newRow("01") << "01" << "minutes" << qint64(60000) << "";
    QTest::newRow("360") << "360" << "minutes" << qint64(21600000) << "";
    QTest::newRow("+7") << "+7" << "minutes" << qint64(420000) << "";
    QTest::newRow("71582, the largest") << "71582" << "minutes" << qint64(4294920000) << "";
    QTest::newRow("empty") << "" << "minutes" << qint64(-1) << notInteger.arg("");
    QTest::newRow("abc") << "abc" << "minutes" << qint64(-1) << notInteger.arg("abc");
    QTest::newRow("blank before") << " 5" << "minutes" << qint64(-1) << notInteger.arg(" 5");
    QTest::newRow("sign alone") << "-" << "minutes" << qint64(-1) << notInteger.arg("-");
    QTest::newRow("beyond 32 bits") << "99999999999" << "minutes" << qint64(-1) << notInteger.arg("99999999999");
    QTest::newRow("-3") << "-3" << "minutes" << qint64(-1) << range;
    QTest::newRow("71583 overflows the timer") << "71583" << "minutes" << qint64(-1) << range;
}

void TestAutomatic::intervalText()
{
    QFETCH(QString, text);
    QFETCH(QString, label);
    QFETCH(qint64, interval);
    QFETCH(QString, error);
    writeSetting(GeneralSection, QStringLiteral("nom"), QStringLiteral("Défaut"));
    const QByteArray before = readFile(sandbox->path(SettingsFileName));

    QCOMPARE(minuteLabel(text), label);
    QString raised;
    quint32 result = 0;
    try {
        result = applyIntervalText(text);
    } catch (const AppError &e) {
        raised = e.message();
    }

    if (interval < 0) {
        QVERIFY2(raised.contains(error), qPrintable(raised));
        QCOMPARE(readFile(sandbox->path(SettingsFileName)), before);
        return;
    }
    QCOMPARE(raised, QString());
    QCOMPARE(qint64(result), interval);
    // Both stored in one write, "Intervalle" first, as plain digits.
    const QByteArray expected = "[General]\r\nnom=D\xE9" "faut\r\nIntervalle=" + QByteArray::number(interval)
                                + "\r\nTimerNumber=" + text.toLatin1() + "\r\n\r\n";
    QCOMPARE(readFile(sandbox->path(SettingsFileName)), expected);
}

void TestAutomatic::periodicChange_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("changes");
    QTest::newRow("box unticked") << false << 3 << false;
    QTest::newRow("empty theme") << true << 0 << false;
    QTest::newRow("ticked, three images") << true << 3 << true;
}

void TestAutomatic::periodicChange()
{
    QFETCH(bool, enabled);
    QFETCH(int, count);
    QFETCH(bool, changes);
    setHistorySlots({"/x/a.bmp", ""});
    const QByteArray settings = readFile(sandbox->path(SettingsFileName));
    const auto theme = makeTheme(imagePaths(count));

    ::periodicChange(*theme, enabled, DisplayMode::Tile);

    QVERIFY(sandbox->messages.isEmpty());
    const QString wallpaper = desktopValue(QStringLiteral("WallPaper"));
    if (changes) {
        QVERIFY2(imagePaths(count).contains(wallpaper), qPrintable(wallpaper));
        QCOMPARE(desktopValue(QStringLiteral("TileWallpaper")), QStringLiteral("1"));
    } else {
        QCOMPARE(wallpaper, Absent);
    }
    // The periodic change never reads nor writes the history.
    QCOMPARE(readFile(sandbox->path(SettingsFileName)), settings);
}

void TestAutomatic::optionFlagsAreStored()
{
    setTimerActivate(true);
    setAutoClose(true);
    QCOMPARE(setting(QStringLiteral("TimerActivate")), QStringLiteral("1"));
    QCOMPARE(setting(QStringLiteral("AutoClose")), QStringLiteral("1"));
    setTimerActivate(false);
    setAutoClose(false);
    QCOMPARE(setting(QStringLiteral("TimerActivate")), QStringLiteral("0"));
    QCOMPARE(setting(QStringLiteral("AutoClose")), QStringLiteral("0"));
}

void TestAutomatic::runValueCreatedRewrittenDeleted()
{
    const QString command = QLatin1Char('"') + QDir::toNativeSeparators(QCoreApplication::applicationFilePath())
                            + QStringLiteral("\" /WinRun");
    QCOMPARE(runCommand(), command);
    setAutoClose(true);

    setStartWithSession(true);
    QCOMPARE(setting(QStringLiteral("WinStartupActivate")), QStringLiteral("1"));
    QCOMPARE(runValue(), command);
    QVERIFY(QFileInfo::exists(autostartFile()));

    // A program moved elsewhere: the next start writes its new place.
    platform::regWriteString(platform::RunKey, "ShuffleBackdrop", "\"/ancien endroit/ShuffleBackdrop\" /WinRun");
    QVERIFY(runValue() != command);
    setStartWithSession(true);
    QCOMPARE(runValue(), command);

    setStartWithSession(false);
    QCOMPARE(setting(QStringLiteral("WinStartupActivate")), QStringLiteral("0"));
    QCOMPARE(runValue(), Absent);
    QVERIFY(!QFileInfo::exists(autostartFile()));
    QCOMPARE(setting(QStringLiteral("AutoClose")), QStringLiteral("1"));

    setStartWithSession(false); // nothing left to delete: no error
    QCOMPARE(runValue(), Absent);
    QVERIFY(sandbox->messages.isEmpty());
}

QTEST_GUILESS_MAIN(TestAutomatic)
#include "tst_automatic.moc"
