// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Small helpers shared by the windows' forms: fixed pixel layout with a font
// that fits the captions, labels sized to their text, links.

#include <QColor>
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

// A label is never lower than this, whatever its font.
constexpr int MinimumLabelHeight = 13;

// A push button of a form: its font is narrowed when the caption would not
// fit its fixed width.
void fitButton(QPushButton *button);

// Re-sizes a label to its text, at least MinimumLabelHeight high.
void sizeLabelToText(QLabel *label);

// A web link: underlined in its current font, in the given colour, with
// the pointing hand.
void styleAsLink(QLabel *link, const QColor &colour);

// Re-sizes a label to its text; narrows its font when it would run past
// maxRight in its parent's coordinates.
void fitLabel(QLabel *label, int maxRight);
