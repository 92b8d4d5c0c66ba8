// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/uikit.h"

#include "platform/platform.h"
#include "settings/apperror.h"
#include "settings/messages.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>
#include <QWidget>

#include <exception>

// Gives the windows their shared dialogs and the guard that turns exceptions into error boxes.
// guarded runs a handler and passes a caught error's text to showErrorBox, which consults a set of
// texts already shown while a RepeatedErrorsShownOnce object is alive. That set is a single global
// owned by the outermost such object. The remaining functions ask questions, pick folders and show
// or close windows; each box runs its own event loop, so other events are handled before the call
// returns.
Q_LOGGING_CATEGORY(lcUi, "shufflebackdrop.ui", QtCriticalMsg)

namespace {
const QString AppTitle = QStringLiteral("ShuffleBackdrop");

// Message and input boxes have no owner: they open centred on the screen,
// application-modal, also while the main window is hidden in the tray.
QWidget *boxParent()
{
    return nullptr;
}

QWidget *dialogParent()
{
    // A modal window comes first, so that a picker opened from a dialog belongs to that dialog.
    // Without any active window the result is null and the picker has no owner.
    QWidget *w = QApplication::activeModalWidget();
    if (!w)
        w = QApplication::activeWindow();
    return w;
}

// The texts already shown while a RepeatedErrorsShownOnce lives.
QSet<QString> *g_shownErrors = nullptr;

void showErrorBox(const QString &message)
{
    if (g_shownErrors) {
        if (g_shownErrors->contains(message))
            return;
        // Recorded before the box opens, so the same error raised by an event during the box's own
        // loop is already suppressed.
        g_shownErrors->insert(message);
    }
    QMessageBox box(QMessageBox::Critical, AppTitle, errorBoxText(message), QMessageBox::Ok, boxParent());
    box.exec();
}
} // namespace

RepeatedErrorsShownOnce::RepeatedErrorsShownOnce()
    : m_outer(nullptr)
{
    // Only the outermost scope counts; a nested one shares its memory.
    if (!g_shownErrors) {
        g_shownErrors = new QSet<QString>;
        m_outer = this;
    }
}

RepeatedErrorsShownOnce::~RepeatedErrorsShownOnce()
{
    // Only the object that created the set deletes it. A nested object has a null m_outer and
    // leaves the set to the outer scope.
    if (m_outer == this) {
        delete g_shownErrors;
        g_shownErrors = nullptr;
    }
}

QString errorBoxText(const QString &message)
{
    // Compares character codes: "Fichier absent" ends in t, which sorts after the full stop, and
    // gets one, while a text ending in "." or "!" stays as it is. The empty check must come first
    // because back needs a character.
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void guarded(const std::function<void()> &handler)
{
    // The error box itself runs a nested event loop; whatever it throws is
    // swallowed too, so nothing ever reaches Qt's loop.
    try {
        try {
            handler();
        } catch (const AppError &e) {
            // AppError supplies its text as a QString; the two handlers below decode what() as
            // UTF-8.
            showErrorBox(e.message());
        } catch (const platform::Error &e) {
            showErrorBox(QString::fromUtf8(e.what()));
        } catch (const std::exception &e) {
            showErrorBox(QString::fromUtf8(e.what()));
        } catch (...) {
            showErrorBox(QStringLiteral("Erreur inconnue"));
        }
    } catch (...) {
    }
}

void showMessageBox(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, AppTitle, text, QMessageBox::Ok, boxParent());
    box.exec();
}

bool askConfirmation(const QString &text)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirmation"), text, QMessageBox::NoButton, boxParent());
    QPushButton *yes = box.addButton(QStringLiteral("&Oui"), QMessageBox::YesRole);
    QPushButton *no = box.addButton(QStringLiteral("&Non"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    // Escape or the title bar's close button counts as "&Non", so only an explicit or default
    // "&Oui" returns true.
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

bool askForText(const QString &caption, const QString &prompt, QString &value)
{
    QDialog dlg(boxParent());
    dlg.setWindowTitle(caption);
    dlg.setObjectName(QStringLiteral("textQuestionBox"));
    auto *label = new QLabel(prompt, &dlg);
    auto *edit = new QLineEdit(&dlg);
    edit->setObjectName(QStringLiteral("textAnswerEdit"));
    // Set before the text, so a proposed value longer than 255 characters is cut as well.
    edit->setMaxLength(255);
    edit->setText(value);
    edit->selectAll();
    auto *ok = new QPushButton(QStringLiteral("OK"), &dlg);
    auto *cancel = new QPushButton(QStringLiteral("Annuler"), &dlg);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dlg, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dlg, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(&dlg);
    layout->addWidget(label);
    layout->addWidget(edit);
    layout->addLayout(buttons);
    dlg.setMinimumWidth(360);
    edit->setFocus();

    if (dlg.exec() != QDialog::Accepted)
        return false;
    value = edit->text();
    return true;
}

void closeWindow(QWidget *window)
{
    if (window)
        window->close();
}

bool chooseImageFolder(QString &folder)
{
    // Cleared before the picker opens, so a cancelled choice leaves an empty string and not the
    // caller's earlier path.
    folder.clear();
    const QString chosen = QFileDialog::getExistingDirectory(
        dialogParent(), QStringLiteral("Choisissez le dossier contenant les images"), QString(),
        QFileDialog::ShowDirsOnly);
    if (chosen.isEmpty())
        return false;
    folder = QDir::toNativeSeparators(chosen);
    return true;
}

void showMainWindow(QWidget *mainWindow)
{
    if (!mainWindow)
        return;
    // Only a hidden window gets show, which triggers its show handler; a visible one keeps its
    // contents and just comes forward.
    if (mainWindow->isHidden()) {
        mainWindow->show();
    } else {
        mainWindow->raise();
        mainWindow->activateWindow();
    }
}

void installMessageBoxes()
{
    setMessageHandler([](MessageKind kind, const QString &caption, const QString &text) {
        if (kind == MessageKind::Plain) {
            showMessageBox(text);
            return;
        }
        QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok);
        box.exec();
    });
}
