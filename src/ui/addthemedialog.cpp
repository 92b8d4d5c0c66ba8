// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/addthemedialog.h"

#include "settings/settings.h"
#include "theme/theme.h"
#include "ui/dialogkit.h"
#include "ui/mainwindow.h"
#include "ui/themefoldersdialog.h"
#include "ui/uikit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

AddThemeDialog::AddThemeDialog(Theme &theme, const ProgramWindows &windows, QWidget *parent)
    : QWidget(parent), m_theme(theme), m_windows(windows)
{
    setObjectName(QStringLiteral("AddThemeDialog"));
    setWindowTitle(QStringLiteral("Ajouter un th\u00e8me"));
    setupDialogWindow(this, 506, 313, 290, 128);

    // Created in tab order: "&Annuler", the name, "Définir…", "OK".
    cancelButton = makeButton(this, "cancelButton", QStringLiteral("&Annuler"), 152, 64, 121, 25);
    nameEdit = new QLineEdit(this);
    nameEdit->setObjectName(QStringLiteral("nameEdit"));
    nameEdit->setGeometry(72, 16, 121, 21);
    foldersButton = makeButton(this, "foldersButton", QStringLiteral("D\u00e9finir ses r\u00e9pertoires"), 16, 64, 121, 25);
    foldersButton->setEnabled(false);
    okButton = makeButton(this, "okButton", QStringLiteral("OK"), 208, 16, 41, 25);
    nameLabel = makeLabel(this, "nameLabel", QStringLiteral("Nom :"), 24, 16);
    nameEdit->setAccessibleName(QStringLiteral("Nom"));
    setTabOrder(cancelButton, nameEdit);
    setTabOrder(nameEdit, foldersButton);
    setTabOrder(foldersButton, okButton);

    connect(okButton, &QPushButton::clicked, this, [this] { guarded([this] { onOkClicked(); }); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { guarded([this] { onCancelClicked(); }); });
    connect(foldersButton, &QPushButton::clicked, this, [this] { guarded([this] { onFoldersClicked(); }); });

    qApp->installEventFilter(this);
}

void AddThemeDialog::onActivated()
{
    nameEdit->clear();
    foldersButton->setEnabled(false);
    cancelButton->setEnabled(true);
}

void AddThemeDialog::onClosed()
{
    showMainWindow(m_windows.mainWindow);
}

void AddThemeDialog::onOkClicked()
{
    const QString name = themeNameFromTyped(nameEdit->text());
    if (name.isEmpty()) {
        // Coming back from this box is no return from another window.
        m_lastActiveWasModal = true;
        showMessageBox(QStringLiteral("Le nom du th\u00e8me n'est pas valide."));
        return;
    }
    const bool capacityReached = m_theme.open(name);
    if (capacityReached) {
        m_lastActiveWasModal = true;
        showMessageBox(capacityReachedMessage());
    }
    foldersButton->setEnabled(true);
    cancelButton->setEnabled(false);
}

void AddThemeDialog::onCancelClicked()
{
    closeWindow(this);
}

void AddThemeDialog::onFoldersClicked()
{
    ThemeFoldersDialog *folders = m_windows.themeFolders;
    if (!folders)
        return;
    folders->show();
    folders->raise();
    folders->activateWindow();
}

bool AddThemeDialog::eventFilter(QObject *watched, QEvent *event)
{
    // onActivated runs when the user comes to this dialog from another
    // window of the program: not when a box it raised closes, and not when
    // the whole program gets the focus back from another application.
    if (event->type() == QEvent::WindowActivate && watched->isWidgetType()) {
        auto *w = static_cast<QWidget *>(watched);
        const Qt::WindowType type = w->windowType();
        if (w->isWindow() && (type == Qt::Window || type == Qt::Dialog)) {
            if (w == this) {
                const bool fromElsewhere = m_lastActive != this && !m_lastActiveWasModal;
                m_lastActive = this;
                m_lastActiveWasModal = false;
                if (fromElsewhere)
                    guarded([this] { onActivated(); });
            } else {
                m_lastActive = w;
                m_lastActiveWasModal = w->isModal();
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AddThemeDialog::closeEvent(QCloseEvent *event)
{
    guarded([this] { onClosed(); });
    event->accept();
}
