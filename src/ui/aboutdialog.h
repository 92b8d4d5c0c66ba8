// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class AboutDialog;
}

// The About box. Created hidden at start-up; no command opens it.
class AboutDialog : public QWidget
{
    Q_OBJECT
public:
    explicit AboutDialog(QWidget *parent = nullptr);
    ~AboutDialog() override;

    // Opens a web address in the default browser; tests replace it.
    std::function<void(const QString &)> openUrl;

    void showProductName();
    void onHomePageLinkClicked();
    void onCloseClicked();

private:
    std::unique_ptr<Ui::AboutDialog> ui;
};
