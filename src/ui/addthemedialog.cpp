// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/addthemedialog.h"

#include "settings/settings.h"
#include "theme/theme.h"
#include "ui/dialogkit.h"
#include "ui/mainwindow.h"
#include "ui/themefoldersdialog.h"
#include "ui/uikit.h"

#include "ui_addthemedialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// Takes a typed theme name, opens that theme and then leads on to the folders dialog. A refused
// name leaves the buttons as they were; an accepted one enables the folders button and disables
// cancel. An application-wide event filter records which window was active last, so that the form
// is reset when the user arrives from another window. Closing brings the main window back. The
// theme and the window table are held by reference, so both must outlive the dialog.
AddThemeDialog::AddThemeDialog(Theme &theme, const ProgramWindows &windows, QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::AddThemeDialog>())
    , m_theme(theme)
    , m_windows(windows)
{
    ui->setupUi(this);
    setupDialogWindow(this, 506, 313, 290, 128);
    for (QPushButton *b : {ui->cancelButton, ui->foldersButton, ui->okButton})
        fitButton(b);
    sizeLabelToText(ui->nameLabel);

    connect(ui->okButton, &QPushButton::clicked, this, [this] { guarded([this] { onOkClicked(); }); });
    connect(ui->cancelButton, &QPushButton::clicked, this, [this] { guarded([this] { onCancelClicked(); }); });
    connect(ui->foldersButton, &QPushButton::clicked, this, [this] { guarded([this] { onFoldersClicked(); }); });

    // Installed on the application, not on this widget, because the filter must also see other
    // windows being activated.
    qApp->installEventFilter(this);
}

AddThemeDialog::~AddThemeDialog() = default;

void AddThemeDialog::onActivated()
{
    ui->nameEdit->clear();
    ui->foldersButton->setEnabled(false);
    ui->cancelButton->setEnabled(true);
}

void AddThemeDialog::onClosed()
{
    showMainWindow(m_windows.mainWindow);
}

void AddThemeDialog::onOkClicked()
{
    // An empty result stands for a name that cannot be used; the theme is then left untouched.
    const QString name = themeNameFromTyped(ui->nameEdit->text());
    if (name.isEmpty()) {
        // Coming back from this box is no return from another window.
        m_lastActiveWasModal = true;
        showMessageBox(QStringLiteral("Le nom du th\u00e8me n'est pas valide."));
        return;
    }
    // Reaching the capacity adds a message but does not stop the flow: the buttons change in both
    // cases.
    const bool capacityReached = m_theme.open(name);
    if (capacityReached) {
        m_lastActiveWasModal = true;
        showMessageBox(capacityReachedMessage());
    }
    ui->foldersButton->setEnabled(true);
    ui->cancelButton->setEnabled(false);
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
        // Other window types, such as popups and tooltips, leave the record unchanged.
        if (w->isWindow() && (type == Qt::Window || type == Qt::Dialog)) {
            if (w == this) {
                // Coming from the main window, m_lastActive differs and the flag is false, so the
                // form is reset. When the program regains the focus here, m_lastActive is still
                // this dialog, so the typed name stays.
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
