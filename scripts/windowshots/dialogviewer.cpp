// SPDX-License-Identifier: GPL-3.0-or-later
// Shows one of the two windows no command of the program opens (the About
// box, the download dialog), as the program creates them, so that a script
// can take their picture. Built into a program's build folder by
// scripts/window-screenshots.sh; only the windows' public constructors are
// used, so any version of the sources builds it.
#include "ui/aboutdialog.h"
#include "ui/pictures.h"
#include "ui/updatedownloaddialog.h"

#include <QApplication>

#include <cstdio>
#include <memory>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const QString which = arguments.value(1);
    QCoreApplication::setApplicationName(QStringLiteral("ShuffleBackdrop"));
    QApplication::setWindowIcon(applicationIcon());

    std::unique_ptr<QWidget> window;
    if (which == QLatin1String("about"))
        window = std::make_unique<AboutDialog>();
    else if (which == QLatin1String("download"))
        window = std::make_unique<UpdateDownloadDialog>();
    if (!window) {
        std::fprintf(stderr, "usage: %s about|download\n", argv[0]);
        return 2;
    }
    window->show();
    return app.exec();
}
