// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/datadir.h"
#include "app/selfupdate.h"
#include "app/sessionend.h"
#include "platform/platform.h"
#include "settings/messages.h"
#include "settings/apppaths.h"
#include "theme/startupwork.h"
#include "theme/theme.h"
#include "ui/addthemedialog.h"
#include "ui/aboutdialog.h"
#include "ui/pictures.h"
#include "ui/themefoldersdialog.h"
#include "ui/updatedownloaddialog.h"
#include "ui/uikit.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QScopeGuard>
#include <QTranslator>

#include <utility>

namespace {

const QString AlreadyRunning = QStringLiteral("Le programme est d\u00e9j\u00e0 en cours d'ex\u00e9cution, "
                                              "peut-\u00eatre est-il r\u00e9duit dans le system tray.");

void loadFrenchTranslation(QApplication &app)
{
    auto *translator = new QTranslator(&app);
    const QString name = QStringLiteral("qtbase_fr");
    // Built into the Windows executable; elsewhere the system's own.
    if (translator->load(name, QStringLiteral(":/translations"))
        || translator->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        || translator->load(name, QCoreApplication::applicationDirPath() + QStringLiteral("/translations")))
        QCoreApplication::installTranslator(translator);
}

// A window is no longer named once its destruction begins.
template <typename W>
void destroy(W *&window)
{
    delete std::exchange(window, nullptr);
}

} // namespace

int main(int argc, char **argv)
{
    const QString executable = QString::fromStdString(platform::executablePath());
    // An installed copy that cannot write next to itself keeps its files in
    // the user's configuration folder instead.
    const AppPaths paths = AppPaths::inFolder(dataFolder(QFileInfo(executable).absolutePath()));
    // The window measures its captions first thing; the font configuration
    // they need is read meanwhile, and the current theme's folders listed.
    StartupWork startupWork(paths.settingsFile);
    QApplication app(argc, argv);
    // Every thread ends before the application object does.
    platform::FileReleases fileReleases;
    const auto finishBackgroundWork = qScopeGuard([&startupWork] { startupWork.finish(); });
    startupWork.watchEventLoop();
    // Only the main window ends the program (hidden in the tray it is not
    // the last window, and the dialogs never end it).
    QApplication::setQuitOnLastWindowClosed(false);
    loadFrenchTranslation(app);

    // The windows and the theme they share; the theme outlives the main
    // window, whose destruction stores its name.
    Theme currentTheme(paths.settingsFile);
    ProgramWindows windows;

    // The end of the session closes the main window the ordinary way, so
    // that the shutdown step runs; before the window exists it closes the
    // box that is open.
    watchSessionEnd([&windows] {
        if (windows.mainWindow) {
            closeWindow(windows.mainWindow);
        } else if (QWidget *box = QApplication::activeModalWidget()) {
            box->close();
        }
    });

    if (!platform::acquireSingleInstance("ShuffleBackdrop")) {
        // No window of ours, no settings file: only the box, under the
        // default title since ours is not set yet.
        QMessageBox box(QMessageBox::NoIcon, defaultApplicationTitle(executable), AlreadyRunning, QMessageBox::Ok);
        box.exec();
        return 0;
    }

    QCoreApplication::setApplicationName(QStringLiteral("ShuffleBackdrop"));
    QApplication::setWindowIcon(applicationIcon());
    installMessageBoxes();

    StartupContext context;
    context.arguments = QCoreApplication::arguments();
    context.paths = paths;
    context.work = &startupWork;
    context.finishUpdate = [executable] {
        const QFileInfo exe(executable);
        showMessage(finishSelfUpdate(exe.absolutePath(), exe.suffix()));
    };

    // Creation order: the main window (its construction is the start-up
    // sequence), then the dialogs.
    startupWork.waitForFonts();
    new MainWindow(context, currentTheme, windows); // names itself in windows.mainWindow
    // A start that ends at once (a logon start with "Auto fermeture") never
    // opens a dialog: it does not build them.
    if (!windows.mainWindow->terminateRequested()) {
        windows.addTheme = new AddThemeDialog(currentTheme, windows);
        windows.about = new AboutDialog;
        windows.themeFolders = new ThemeFoldersDialog(currentTheme, windows);
        windows.updateDownload = new UpdateDownloadDialog;
        app.exec();
    }

    // Last created first; the main window's destruction stores the theme.
    destroy(windows.updateDownload);
    destroy(windows.themeFolders);
    destroy(windows.about);
    destroy(windows.addTheme);
    destroy(windows.mainWindow);
    return 0;
}
