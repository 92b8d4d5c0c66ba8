// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/themefoldersdialog.h"

#include "settings/settings.h"
#include "theme/theme.h"
#include "ui/dialogkit.h"
#include "ui/mainwindow.h"
#include "ui/uikit.h"

#include <QCloseEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>

QString ChosenFolder;

ThemeFoldersDialog::ThemeFoldersDialog(Theme &theme, const ProgramWindows &windows, QWidget *parent)
    : QWidget(parent)
    , pickFolder(chooseImageFolder)
    , m_theme(theme)
    , m_windows(windows)
{
    setObjectName(QStringLiteral("ThemeFoldersDialog"));
    setWindowTitle(QStringLiteral("Gestion des r\u00e9pertoires d'images"));
    setupDialogWindow(this, 365, 233, 713, 240);

    // Created in tab order: "&Ajouter", "&Fermer", the list, "&Retirer".
    addButton = makeButton(this, "addButton", QStringLiteral("&Ajouter"), 16, 80, 75, 25);
    closeButton = makeButton(this, "closeButton", QStringLiteral("&Fermer"), 288, 178, 121, 33);
    folderList = new QListWidget(this);
    folderList->setObjectName(QStringLiteral("folderList"));
    folderList->setGeometry(112, 48, 577, 97);
    folderList->setUniformItemSizes(true);
    folderList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    removeButton = makeButton(this, "removeButton", QStringLiteral("&Retirer"), 16, 112, 75, 25);
    setTabOrder(addButton, closeButton);
    setTabOrder(closeButton, folderList);
    setTabOrder(folderList, removeButton);

    headingLabel = makeLabel(this, "headingLabel", QString(), 152, 8);
    headingLabel->setFont(dialogFont(13, true));
    headingLabel->setText(QStringLiteral("Gestion des r\u00e9pertoires du th\u00e8me : "));
    fitLabel(headingLabel, 400);
    themeNameLabel = makeLabel(this, "themeNameLabel", QString(), 400, 8);
    themeNameLabel->setFont(dialogFont(13, true));
    QPalette maroon = themeNameLabel->palette();
    maroon.setColor(QPalette::WindowText, QColor(0x80, 0x00, 0x00));
    themeNameLabel->setPalette(maroon);
    foldersLabel = makeLabel(this, "foldersLabel", QStringLiteral("R\u00e9pertoires :"), 24, 48);
    fitLabel(foldersLabel, 112);
    folderList->setAccessibleName(QStringLiteral("R\u00e9pertoires"));
    emptyThemeLabel = makeLabel(this, "emptyThemeLabel",
                       QStringLiteral("Si vous ne sp\u00e9cifiez aucun r\u00e9pertoire, "
                                      "le th\u00e8me sera automatiquement supprim\u00e9."),
                       112, 152);
    fitLabel(emptyThemeLabel, width());

    connect(addButton, &QPushButton::clicked, this, [this] { guarded([this] { onAddClicked(); }); });
    connect(removeButton, &QPushButton::clicked, this, [this] { guarded([this] { onRemoveClicked(); }); });
    connect(closeButton, &QPushButton::clicked, this, [this] { guarded([this] { onCloseClicked(); }); });
}

void ThemeFoldersDialog::onShown()
{
    folderList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    folderList->clear();
    folderList->addItems(m_theme.folders);
    themeNameLabel->setText(m_theme.name);
    themeNameLabel->adjustSize();
    // The heading names the theme; the list tells it too.
    folderList->setAccessibleDescription(headingLabel->text() + m_theme.name);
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
    ChosenFolder.clear();
    if (pickFolder)
        pickFolder(ChosenFolder);
    // Appended as it stands: a cancelled picker adds an empty line.
    folderList->addItem(ChosenFolder);
}

void ThemeFoldersDialog::onRemoveClicked()
{
    const QList<QListWidgetItem *> selected = folderList->selectedItems();
    for (QListWidgetItem *item : selected)
        delete item;
}

void ThemeFoldersDialog::onCloseClicked()
{
    QStringList lines;
    lines.reserve(folderList->count());
    for (int i = 0; i < folderList->count(); ++i)
        lines << folderList->item(i)->text();
    saveThemeFolders(m_theme, lines);
    folderList->clear();
    closeWindow(this);
}

void ThemeFoldersDialog::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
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
