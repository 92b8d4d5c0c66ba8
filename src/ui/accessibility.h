// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What assistive tools (screen readers, the Linux accessibility bus,
// Windows UI Automation) are told about the windows' controls: a role and
// a French name taken from what a sighted user reads, and the keyboard
// focus for the main window's picture buttons, promotion panel and site
// link.

#include <QAccessible>
#include <QString>

class QMainWindow;
class QWidget;

namespace Ui {
class MainWindow;
}

// Announces a clickable custom control (PictureView, RaisedPanel,
// ClickableLabel) with this role; its "press" action clicks it.
void setAccessibleRole(QWidget *widget, QAccessible::Role role);

// The interfaces for the program's custom controls. Idempotent.
void installAccessibleInterfaces();

// Names, roles and keyboard focus of the main window's controls (its form
// `ui`). Run once the controls exist, before the tab order is applied.
void makeAccessible(QMainWindow &window, const Ui::MainWindow &ui);

// The image list's name: its count line, or a plain name when the theme
// has no image (the line is then empty).
QString imageListName(const QString &countLine);
