// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/programwindows.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class Theme;

namespace Ui {
class ThemeFoldersDialog;
}

// The folder dialog: edits the current theme's folders.
class ThemeFoldersDialog : public QWidget
{
    Q_OBJECT
public:
    // The dialog edits the folders of `theme`, the one the program uses.
    ThemeFoldersDialog(Theme &theme, const ProgramWindows &windows, QWidget *parent = nullptr);
    ~ThemeFoldersDialog() override;

    // The folder picker "&Ajouter" runs, given an emptied folder to fill;
    // tests replace it.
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
    std::unique_ptr<Ui::ThemeFoldersDialog> ui;
    Theme &m_theme;
    const ProgramWindows &m_windows;
};
