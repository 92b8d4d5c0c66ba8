// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/aboutdialog.h"

#include "platform/platform.h"
#include "ui/dialogkit.h"
#include "ui/uikit.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

AboutDialog::AboutDialog(QWidget *parent)
    : QWidget(parent)
    , openUrl([](const QString &url) { platform::OpenUrl(url.toStdString()); })
{
    setObjectName(QStringLiteral("AboutDialog"));
    setWindowTitle(QStringLiteral("A propos"));
    SetupDialogWindow(this, 412, 123, 429, 191);

    closeButton = MakeButton(this, "closeButton", QStringLiteral("&Fermer"), 136, 113, 121, 33);

    titleLabel = MakeLabel(this, "titleLabel", QString(), 48, 16);
    titleLabel->setFont(DialogFont(16, true));
    titleLabel->setText(QStringLiteral("ShuffleBackdrop "));
    titleLabel->adjustSize();
    authorLabel = MakeLabel(this, "authorLabel", QString(), 72, 48);
    authorLabel->setFont(DialogFont(11, true));
    authorLabel->setText(QStringLiteral("Programme \u00e9crit par l'\u00e9quipe Ombrelune"));
    FitLabel(authorLabel, width());
    contactLabel = MakeLabel(this, "contactLabel", QStringLiteral("Contact :"), 96, 80);
    homePageLink = MakeLabel(this, "homePageLink", HomePageUrl, 152, 80);
    QFont link = homePageLink->font();
    link.setUnderline(true);
    homePageLink->setFont(link);
    QPalette blue = homePageLink->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    homePageLink->setPalette(blue);
    homePageLink->setCursor(Qt::PointingHandCursor);
    FitLabel(homePageLink, width());
    homePageLink->installEventFilter(this);

    connect(closeButton, &QPushButton::clicked, this, [this] { Guarded([this] { onCloseClicked(); }); });

    Guarded([this] { showProductName(); });
}

void AboutDialog::showProductName()
{
    titleLabel->setText(QStringLiteral("Gestion de fonds d'\u00e9cran Ombrelune 1.3"));
    FitLabel(titleLabel, width());
}

void AboutDialog::onHomePageLinkClicked()
{
    // A fixed address, never built from input.
    openUrl(HomePageUrl);
}

void AboutDialog::onCloseClicked()
{
    CloseForm(this);
}

bool AboutDialog::eventFilter(QObject *watched, QEvent *event)
{
    // A click: the left button released over the label.
    if (watched == homePageLink && event->type() == QEvent::MouseButtonRelease) {
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() == Qt::LeftButton && homePageLink->rect().contains(me->position().toPoint())) {
            Guarded([this] { onHomePageLinkClicked(); });
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
