// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Small helpers shared by the secondary windows (theme dialogs, About box,
// download dialog): fixed pixel layout with a font that fits the captions.

#include <QFont>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

// The application's UI font family at the given pixel height.
QFont dialogFont(int pixelHeight = 11, bool bold = false);

// Top-level window at (x, y) whose frame measures outerWidth x outerHeight
// (client area = outer size less a sizeable frame and caption). Closing it
// never ends the program: only the main window does.
void setupDialogWindow(QWidget *window, int x, int y, int outerWidth, int outerHeight);

// A push button at a fixed place and size; its font is narrowed when the
// caption would not fit.
QPushButton *makeButton(QWidget *parent, const char *name, const QString &text,
                        int x, int y, int width, int height);

// A label sized to its text (at least 13 pixels high), plain text.
QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, int x, int y);

// Re-sizes a label to its text; narrows its font when it would run past
// maxRight in its parent's coordinates.
void fitLabel(QLabel *label, int maxRight);
