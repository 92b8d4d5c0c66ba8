// SPDX-License-Identifier: GPL-3.0-or-later
// The tray icon on a real X server with a notification area (Xvfb and
// trayer): the icon must actually land there. Skipped when either program
// is missing.

#include "settings/settings.h"
#include "ui/controls.h"
#include "ui/uikit.h"
#include "theme/theme.h"
#include "ui/mainwindow.h"
#include "ui/slideshow.h"
#include "uitestkit.h"
#include "widgetlookup.h"

#include <QProcess>
#include <QStandardPaths>
#include <QSystemTrayIcon>

#include <memory>

namespace {
// Becomes true only once main has both a display number from Xvfb and a started trayer. It is set
// before the test object runs, so the test can rely on it.
bool g_haveServer = false;
}

class TestTrayX11 : public QObject
{
    Q_OBJECT

private slots:
    void iconLandsInTheNotificationArea()
    {
        if (!g_haveServer)
            QSKIP("Xvfb and trayer are needed");
        QTemporaryDir root;
        const QByteArray display = qgetenv("DISPLAY");
        // DISPLAY is read before the isolation call and written back after it, so whatever that
        // call does to the environment, the windows below still open on the Xvfb server started in
        // main.
        IsolateFromDesktop(root);
        qputenv("DISPLAY", display); // the test's own server
        // The ini goes into the same folder that context.paths is built from, and is written
        // before the window is constructed. Rep0 names a subfolder that this test never creates.
        WriteIni(root.filePath(SettingsFileName),
                 {QStringLiteral("[General]"), QStringLiteral("nom=A"), QStringLiteral("IconeSysTray=1"),
                  QStringLiteral("[A]"), QStringLiteral("Rep0=") + root.filePath(QStringLiteral("none"))});
        int quitCalls = 0;
        // Requests to quit are counted instead of carried out; the count is checked at the very
        // end.
        QuitEventLoop = [&] { ++quitCalls; };

        StartupContext context;
        context.arguments = {QStringLiteral("ShuffleBackdrop")};
        context.paths = AppPaths::inFolder(root.path());
        Theme theme;
        ProgramWindows windows;
        auto form = std::make_unique<MainWindow>(context, theme, windows);
        // A started trayer process has not necessarily claimed the notification area yet, so this
        // polls for up to ten seconds.
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);
        QVERIFY(child<QSystemTrayIcon>(*form, "trayIcon")->isVisible());
        // isVisible only tells that the icon was asked to show. A non-empty geometry is the
        // evidence that the tray host gave it a place.
        QTRY_VERIFY_WITH_TIMEOUT(!child<QSystemTrayIcon>(*form, "trayIcon")->geometry().isEmpty(), 10000);

        // With a notification area, "&Réduire" hides the window for real.
        child<QPushButton>(*form, "minimizeButton")->click();
        QTRY_VERIFY(!form->isVisible());
        QVERIFY(child<QSystemTrayIcon>(*form, "trayIcon")->isVisible());
        child<QAction>(*form, "trayRestoreAction")->trigger();
        QTRY_VERIFY(form->isVisible());
        // The window is destroyed before the count is compared, so a quit request made during
        // destruction would be caught too.
        form.reset();
        QCOMPARE(quitCalls, 0);
    }
};

int main(int argc, char **argv)
{
    // Start a private X server and a tray host before the application.
    QProcess xvfb;
    QProcess trayer;
    const QString xvfbPath = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString trayerPath = QStandardPaths::findExecutable(QStringLiteral("trayer"));
    if (!xvfbPath.isEmpty() && !trayerPath.isEmpty()) {
        // With -displayfd 1 the server picks a free display number itself and writes it to
        // standard output, so no number is fixed here. -noreset keeps it from resetting when its
        // last client disconnects.
        xvfb.start(xvfbPath,
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                    QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                    QStringLiteral("-noreset")});
        QByteArray number;
        if (xvfb.waitForStarted(5000)) {
            // The number may arrive in pieces, so reading goes on until the newline. An output of
            // "99\n" is trimmed to "99" and gives DISPLAY ":99"; a timeout before any output
            // leaves it empty and trayer is not started.
            while (!number.contains('\n') && xvfb.waitForReadyRead(10000))
                number += xvfb.readAllStandardOutput();
        }
        if (!number.trimmed().isEmpty()) {
            qputenv("DISPLAY", ":" + number.trimmed());
            qputenv("QT_QPA_PLATFORM", "xcb");
            // Copied after DISPLAY is set, so that trayer connects to the private server.
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            trayer.setProcessEnvironment(env);
            trayer.start(trayerPath,
                         {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                          QStringLiteral("right"), QStringLiteral("--width"), QStringLiteral("10"),
                          QStringLiteral("--height"), QStringLiteral("24")});
            g_haveServer = trayer.waitForStarted(5000);
        }
    }
    // QApplication needs a platform that works without a display, or it would abort before the
    // test could report its skip.
    if (!g_haveServer)
        qputenv("QT_QPA_PLATFORM", "offscreen");

    int rc = 0;
    {
        // Qt chooses its platform and connects to the display in this constructor, so the
        // environment must be final by now. The inner scope destroys the application before the X
        // server is stopped.
        QApplication app(argc, argv);
        app.setQuitOnLastWindowClosed(false);
        TestTrayX11 test;
        rc = QTest::qExec(&test, argc, argv);
    }
    // trayer is a client of Xvfb, so it is stopped first. Each process gets three seconds to end
    // by itself before it is killed; one that never started is passed over.
    for (QProcess *p : {&trayer, &xvfb}) {
        if (p->state() != QProcess::NotRunning) {
            p->terminate();
            if (!p->waitForFinished(3000))
                p->kill();
            p->waitForFinished(3000);
        }
    }
    return rc;
}

#include "test_tray_x11.moc"
