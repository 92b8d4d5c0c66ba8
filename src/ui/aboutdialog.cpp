// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/aboutdialog.h"

#include "platform/platform.h"
#include "ui/accessibility.h"
#include "ui/controls.h"
#include "ui/dialogkit.h"
#include "ui/uikit.h"

#include "ui_aboutdialog.h"

#include <QLabel>
#include <QPushButton>

// Builds the About box from its generated form and wires its two actions, following the home page
// link and closing the window. The constructor sizes the window and labels, gives the link its
// text, look and accessible role, connects both signals and finally sets the title. Link clicks go
// through the openUrl member, so replacing that function redirects them without touching the
// handler.
AboutDialog::AboutDialog(QWidget *parent)
    : QWidget(parent)
    , openUrl([](const QString &url) { platform::openUrl(url.toStdString()); })
    , ui(std::make_unique<Ui::AboutDialog>())
{
    ui->setupUi(this);
    setupDialogWindow(this, 412, 123, 429, 191);
    fitButton(ui->closeButton);
    for (QLabel *l : {ui->titleLabel, ui->authorLabel, ui->contactLabel})
        sizeLabelToText(l);

    // A new font changes the space the text needs, so the label is sized again after the loop
    // above.
    ui->titleLabel->setFont(dialogFont(16, true));
    ui->titleLabel->adjustSize();
    ui->authorLabel->setFont(dialogFont(11, true));
    fitLabel(ui->authorLabel, width());
    ui->homePageLink->setText(HomePageUrl);
    sizeLabelToText(ui->homePageLink);
    styleAsLink(ui->homePageLink, Qt::blue);
    fitLabel(ui->homePageLink, width());
    // Reached with Tab after the button; opened with Space or Enter.
    installAccessibleInterfaces();
    setAccessibleRole(ui->homePageLink, QAccessible::Link);
    ui->homePageLink->setAccessibleDescription(ui->contactLabel->text() + QLatin1Char(' ') + HomePageUrl);

    connect(ui->homePageLink, &ClickableLabel::clicked, this, [this] { guarded([this] { onHomePageLinkClicked(); }); });
    connect(ui->closeButton, &QPushButton::clicked, this, [this] { guarded([this] { onCloseClicked(); }); });

    guarded([this] { showProductName(); });
}

// Defined here because unique_ptr needs the complete Ui::AboutDialog to delete it, and the header
// has just a forward declaration.
AboutDialog::~AboutDialog() = default;

void AboutDialog::showProductName()
{
    ui->titleLabel->setText(QStringLiteral("Gestion de fonds d'\u00e9cran Ombrelune 1.3"));
    fitLabel(ui->titleLabel, width());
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
