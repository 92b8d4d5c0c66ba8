// SPDX-License-Identifier: GPL-3.0-or-later
// The yardstick for start-up time and memory: Qt's own "hello world", one
// button sized to its text. A window that shows text reads the font
// configuration before it is shown; with --blank, an empty window that
// never loads a font, for comparison.

#include <QApplication>
#include <QPushButton>
#include <QWidget>

#include <cstring>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--blank") == 0) {
        QWidget window;
        window.setWindowTitle(QStringLiteral("Minimal"));
        window.resize(640, 480);
        window.show();
        return app.exec();
    }
    QPushButton hello(QStringLiteral("Bonjour tout le monde !"));
    hello.setWindowTitle(QStringLiteral("Minimal"));
    hello.show();
    return app.exec();
}
