// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/apropos.h"

#include "platform/platform.h"
#include "ui/dialogkit.h"
#include "ui/uikit.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

// Builds the About box in code, with a title, an author line, a contact link and a close button.
// Label3 is a plain QLabel, so an event filter on it turns a left release into Label3Click, which
// passes the fixed address to OpenUrl. Replacing OpenUrl therefore redirects the link. FormCreate
// runs last, once the label it changes exists.
TForm2::TForm2(QWidget *parent)
    : QWidget(parent)
    , OpenUrl([](const QString &url) { platform::OpenUrl(url.toStdString()); })
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("A propos"));
    SetupDialogWindow(this, 412, 123, 429, 191);

    Button1 = MakeButton(this, "Button1", QStringLiteral("&Fermer"), 136, 113, 121, 33);

    Label4 = MakeLabel(this, "Label4", QString(), 48, 16);
    Label4->setFont(DialogFont(16, true));
    Label4->setText(QStringLiteral("ShuffleBackdrop "));
    Label4->adjustSize();
    Label1 = MakeLabel(this, "Label1", QString(), 72, 48);
    Label1->setFont(DialogFont(11, true));
    Label1->setText(QStringLiteral("Programme \u00e9crit par l'\u00e9quipe Ombrelune"));
    FitLabel(Label1, width());
    Label2 = MakeLabel(this, "Label2", QStringLiteral("Contact :"), 96, 80);
    Label3 = MakeLabel(this, "Label3", HomePageUrl, 152, 80);
    // Font and palette are copied, changed and set back, so the link keeps the rest of the label's
    // look.
    QFont link = Label3->font();
    link.setUnderline(true);
    Label3->setFont(link);
    QPalette blue = Label3->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    Label3->setPalette(blue);
    Label3->setCursor(Qt::PointingHandCursor);
    FitLabel(Label3, width());
    Label3->installEventFilter(this);

    connect(Button1, &QPushButton::clicked, this, [this] { Guarded([this] { Button1Click(); }); });

    Guarded([this] { FormCreate(); });
}

void TForm2::FormCreate()
{
    // Replaces the text given in the constructor, so the label has to be fitted again to the new
    // length.
    Label4->setText(QStringLiteral("Gestion de fonds d'\u00e9cran Ombrelune 1.3"));
    FitLabel(Label4, width());
}

void TForm2::Label3Click()
{
    // A fixed address, never built from input.
    OpenUrl(HomePageUrl);
}

void TForm2::Button1Click()
{
    CloseForm(this);
}

bool TForm2::eventFilter(QObject *watched, QEvent *event)
{
    // A click: the left button released over the label.
    if (watched == Label3 && event->type() == QEvent::MouseButtonRelease) {
        auto *me = static_cast<QMouseEvent *>(event);
        // The position is relative to the label, so dragging off it before releasing cancels the
        // click.
        if (me->button() == Qt::LeftButton && Label3->rect().contains(me->position().toPoint())) {
            Guarded([this] { Label3Click(); });
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
