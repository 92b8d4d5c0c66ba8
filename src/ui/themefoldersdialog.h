// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/programwindows.h"

#include <QString>
#include <QStringList>
#include <QWidget>

class Theme;

#include <functional>

class QLabel;
class QListWidget;
class QPushButton;
class Theme;

// The folder picker's result, emptied before each use.
extern QString ChosenFolder;

// The folder dialog: edits the current theme's folders.
class ThemeFoldersDialog : public QWidget
{
    Q_OBJECT
public:
    // The dialog edits the folders of `theme`, the one the program uses.
    ThemeFoldersDialog(Theme &theme, const ProgramWindows &windows, QWidget *parent = nullptr);

    QLabel *headingLabel;
    QLabel *themeNameLabel;
    QLabel *foldersLabel;
    QListWidget *folderList;
    QPushButton *addButton;
    QPushButton *removeButton;
    QLabel *emptyThemeLabel;
    QPushButton *closeButton;

    // The folder picker "&Ajouter" runs; tests replace it.
    std::function<bool(QString &)> pickFolder;

    void onShown();
    void onClosed();
    void onAddClicked();
    void onRemoveClicked();
    void onCloseClicked();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    Theme &m_theme;
    const ProgramWindows &m_windows;
};
