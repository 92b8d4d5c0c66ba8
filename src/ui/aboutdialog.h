// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/controls.h" // ClickableLabel: the link's calls are used with the box

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

// The About box. Created hidden at start-up; no command opens it.
class AboutDialog : public QWidget
{
    Q_OBJECT
public:
    explicit AboutDialog(QWidget *parent = nullptr);

    QLabel *titleLabel;
    QLabel *authorLabel;
    QLabel *contactLabel;
    ClickableLabel *homePageLink;
    QPushButton *closeButton;

    // Opens a web address in the default browser; tests replace it.
    std::function<void(const QString &)> openUrl;

    void showProductName();
    void onHomePageLinkClicked();
    void onCloseClicked();
};
