// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/aboutdialog.h"

#include "platform/platform.h"
#include "ui/accessibility.h"
#include "ui/controls.h"
#include "ui/dialogkit.h"
#include "ui/uikit.h"

#include <QLabel>
#include <QPushButton>

AboutDialog::AboutDialog(QWidget *parent)
    : QWidget(parent)
    , openUrl([](const QString &url) { platform::openUrl(url.toStdString()); })
{
    setObjectName(QStringLiteral("AboutDialog"));
    setWindowTitle(QStringLiteral("A propos"));
    setupDialogWindow(this, 412, 123, 429, 191);

    closeButton = makeButton(this, "closeButton", QStringLiteral("&Fermer"), 136, 113, 121, 33);

    titleLabel = makeLabel(this, "titleLabel", QString(), 48, 16);
    titleLabel->setFont(dialogFont(16, true));
    titleLabel->setText(QStringLiteral("ShuffleBackdrop "));
    titleLabel->adjustSize();
    authorLabel = makeLabel(this, "authorLabel", QString(), 72, 48);
    authorLabel->setFont(dialogFont(11, true));
    authorLabel->setText(QStringLiteral("Programme \u00e9crit par l'\u00e9quipe Ombrelune"));
    fitLabel(authorLabel, width());
    contactLabel = makeLabel(this, "contactLabel", QStringLiteral("Contact :"), 96, 80);
    homePageLink = new ClickableLabel(this);
    homePageLink->setObjectName(QStringLiteral("homePageLink"));
    homePageLink->setTextFormat(Qt::PlainText);
    homePageLink->setText(HomePageUrl);
    homePageLink->move(152, 80);
    homePageLink->adjustSize();
    if (homePageLink->height() < 13)
        homePageLink->resize(homePageLink->width(), 13);
    QFont link = homePageLink->font();
    link.setUnderline(true);
    homePageLink->setFont(link);
    QPalette blue = homePageLink->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    homePageLink->setPalette(blue);
    homePageLink->setCursor(Qt::PointingHandCursor);
    fitLabel(homePageLink, width());
    // Reached with Tab after the button; opened with Space or Enter.
    installAccessibleInterfaces();
    homePageLink->setFocusPolicy(Qt::TabFocus);
    setAccessibleRole(homePageLink, QAccessible::Link);
    homePageLink->setAccessibleDescription(contactLabel->text() + QLatin1Char(' ') + HomePageUrl);

    connect(homePageLink, &ClickableLabel::clicked, this, [this] { guarded([this] { onHomePageLinkClicked(); }); });
    connect(closeButton, &QPushButton::clicked, this, [this] { guarded([this] { onCloseClicked(); }); });

    guarded([this] { showProductName(); });
}

void AboutDialog::showProductName()
{
    titleLabel->setText(QStringLiteral("Gestion de fonds d'\u00e9cran Ombrelune 1.3"));
    fitLabel(titleLabel, width());
}

void AboutDialog::onHomePageLinkClicked()
{
    // A fixed address, never built from input.
    openUrl(HomePageUrl);
}

void AboutDialog::onCloseClicked()
{
    closeWindow(this);
}
