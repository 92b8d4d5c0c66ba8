// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The thin layer that gives Qt widgets the behaviour the program relies on:
// one guard around every handler, the program's message boxes, and the
// helpers shared by its windows.

#include <QLoggingCategory>
#include <QString>
#include <functional>

// Failures the windows pass over on purpose (a page that does not open, an
// image file that cannot be deleted). Off unless asked for.
Q_DECLARE_LOGGING_CATEGORY(lcUi)

class QWidget;

// Runs a handler; AppError, platform::Error or any std::exception is shown in
// an error box titled "ShuffleBackdrop" (a full stop appended when the last
// character sorts after '.'), the rest of the handler is abandoned and the
// program goes on. Never lets an exception reach Qt's event loop.
void guarded(const std::function<void()> &handler);

// While one lives, an error box whose text was already shown is not shown
// again: start-up reaches an unreadable settings file from several steps,
// and the user needs to hear of it once.
class RepeatedErrorsShownOnce
{
public:
    RepeatedErrorsShownOnce();
    ~RepeatedErrorsShownOnce();
    RepeatedErrorsShownOnce(const RepeatedErrorsShownOnce &) = delete;
    RepeatedErrorsShownOnce &operator=(const RepeatedErrorsShownOnce &) = delete;

private:
    RepeatedErrorsShownOnce *m_outer;
};

// The error box text for a message: a full stop appended when its last
// character comes after "." in character order.
QString errorBoxText(const QString &message);

// Plain message: title "ShuffleBackdrop", one "OK". Modal; timers keep running.
void showMessageBox(const QString &text);
// "Confirmation" box with a question icon, "&Oui" and "&Non"; true for "&Oui".
bool askConfirmation(const QString &text);
// Input box with "OK" and "Annuler", 255 characters at most. Returns false on
// "Annuler"; value holds the proposed text on entry and the answer on exit.
bool askForText(const QString &caption, const QString &prompt, QString &value);

// Closes a window the ordinary way (its close handler runs, it is hidden).
// Closing the main window ends the program.
void closeWindow(QWidget *window);

// The folder picker, directories only, title "Choisissez le dossier contenant
// les images". Empties folder first; true and the chosen path when confirmed.
bool chooseImageFolder(QString &folder);

// Shows the main window the way a dialog's closing does: a hidden window is
// shown (its show handler refills both lists), a visible one is only brought
// to the front. Does nothing for no window (before it exists).
void showMainWindow(QWidget *mainWindow);

// Routes showMessage / showSystemMessage (settings/messages.h) to real boxes:
// Plain through showMessageBox, System as a box without owner window.
void installMessageBoxes();

// Web pages opened in the default browser (fixed addresses, never built from input).
inline const QString HomePageUrl = QStringLiteral("https://ombrelune.example/");
inline const QString WallpaperPageUrl = QStringLiteral("https://ombrelune.example/fonds-ecran.html");
