// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/programwindows.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class Theme;

namespace Ui {
class AddThemeDialog;
}

// The add-theme dialog: names a new theme and makes it the current theme.
class AddThemeDialog : public QWidget
{
    Q_OBJECT
public:
    // The dialog opens a theme into `theme`, the one the program uses.
    AddThemeDialog(Theme &theme, const ProgramWindows &windows, QWidget *parent = nullptr);
    ~AddThemeDialog() override;

    void onActivated();
    void onClosed();
    void onOkClicked();
    void onCancelClicked();
    void onFoldersClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    std::unique_ptr<Ui::AddThemeDialog> ui;
    // The window of this program that was active before the last
    // activation change, and whether it was a modal box.
    Theme &m_theme;
    const ProgramWindows &m_windows;
    QPointer<QWidget> m_lastActive;
    bool m_lastActiveWasModal = false;
};
