// SPDX-License-Identifier: GPL-3.0-or-later
// The yardstick for start-up time and memory: a Qt Widgets program that
// shows one window and nothing else.

#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Minimal"));
    window.resize(640, 480);
    window.show();
    return app.exec();
}
