// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/themefoldersdialog.h"

#include "settings/settings.h"
#include "theme/theme.h"
#include "ui/dialogkit.h"
#include "ui/mainwindow.h"
#include "ui/uikit.h"

#include "ui_themefoldersdialog.h"

#include <QCloseEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>

// Lets the user edit the list of folders that belongs to the current theme. Each showing loads the
// list widget from the theme, the buttons change only the widget, and the close button alone saves
// the lines. Closing by any route then opens the theme again from its stored state and brings the
// main window back, so saving has to come before closing. The button handlers and the show and
// close steps run inside guarded.
ThemeFoldersDialog::ThemeFoldersDialog(Theme &theme, const ProgramWindows &windows, QWidget *parent)
    : QWidget(parent)
    , pickFolder(chooseImageFolder)
    , ui(std::make_unique<Ui::ThemeFoldersDialog>())
    , m_theme(theme)
    , m_windows(windows)
{
    ui->setupUi(this);
    setupDialogWindow(this, 365, 233, 713, 240);
    for (QPushButton *b : {ui->addButton, ui->closeButton, ui->removeButton})
        fitButton(b);
    for (QLabel *l : {ui->headingLabel, ui->themeNameLabel, ui->foldersLabel, ui->emptyThemeLabel})
        sizeLabelToText(l);

    ui->headingLabel->setFont(dialogFont(13, true));
    fitLabel(ui->headingLabel, 400);
    ui->themeNameLabel->setFont(dialogFont(13, true));
    fitLabel(ui->foldersLabel, 112);
    fitLabel(ui->emptyThemeLabel, width());

    connect(ui->addButton, &QPushButton::clicked, this, [this] { guarded([this] { onAddClicked(); }); });
    connect(ui->removeButton, &QPushButton::clicked, this, [this] { guarded([this] { onRemoveClicked(); }); });
    connect(ui->closeButton, &QPushButton::clicked, this, [this] { guarded([this] { onCloseClicked(); }); });
}

// Defined here, where the generated Ui class is complete, because the unique_ptr needs its full
// type to delete it.
ThemeFoldersDialog::~ThemeFoldersDialog() = default;

void ThemeFoldersDialog::onShown()
{
    ui->folderList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ui->folderList->clear();
    ui->folderList->addItems(m_theme.folders);
    ui->themeNameLabel->setText(m_theme.name);
    ui->themeNameLabel->adjustSize();
    // The heading names the theme; the list tells it too.
    ui->folderList->setAccessibleDescription(ui->headingLabel->text() + m_theme.name);
}

void ThemeFoldersDialog::onClosed()
{
    // Re-reading the stored folders drops any edit not saved by "&Fermer".
    const bool capacityReached = m_theme.open(m_theme.name);
    if (capacityReached)
        showMessageBox(capacityReachedMessage());
}

void ThemeFoldersDialog::onAddClicked()
{
    QString chosen;
    if (pickFolder)
        pickFolder(chosen);
    // Appended as it stands: a cancelled picker adds an empty line.
    ui->folderList->addItem(chosen);
}

void ThemeFoldersDialog::onRemoveClicked()
{
    // selectedItems returns a separate list of pointers, so the loop stays valid while deleting an
    // item also takes it out of the widget.
    const QList<QListWidgetItem *> selected = ui->folderList->selectedItems();
    for (QListWidgetItem *item : selected)
        delete item;
}

void ThemeFoldersDialog::onCloseClicked()
{
    QStringList lines;
    lines.reserve(ui->folderList->count());
    for (int i = 0; i < ui->folderList->count(); ++i)
        lines << ui->folderList->item(i)->text();
    // Saving must precede closeWindow, whose close event opens the theme again from storage. If
    // saving throws, guarded drops the remaining steps and the dialog stays open with its lines
    // intact.
    saveThemeFolders(m_theme, lines);
    ui->folderList->clear();
    closeWindow(this);
}

void ThemeFoldersDialog::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored. Reloading then would discard the edits in progress.
    if (!event->spontaneous())
        guarded([this] { onShown(); });
}

void ThemeFoldersDialog::closeEvent(QCloseEvent *event)
{
    // The main window comes back even when re-opening the theme failed:
    // the error has been shown and the program must stay reachable.
    guarded([this] { onClosed(); });
    guarded([this] { showMainWindow(m_windows.mainWindow); });
    event->accept();
}
