// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ajouttheme.h"

#include "settings/cp1252.h"
#include "settings/settings.h"
#include "theme/theme.h"
#include "ui/dialogkit.h"
#include "ui/repertoires.h"
#include "ui/uikit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// Validates a typed theme name and runs the form that opens the theme. A name is refused when it
// is empty or when its upper-case lookup key equals that of the default theme or the general
// section, so case differences do not get round the check. TForm4 builds its widgets in code;
// Button3Click opens the name in CurrentTheme, then enables Button2, which shows Form3. An
// application-wide event filter remembers the last active window and calls FormActivate to reset
// the form on arrival from another one.
bool IsValidThemeName(const QString &name)
{
    if (name.isEmpty())
        return false;
    const QString key = cp1252::toUpperForLookup(name);
    return key != cp1252::toUpperForLookup(DefaultThemeName)
        && key != cp1252::toUpperForLookup(GeneralSection);
}

TForm4::TForm4(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("Ajouter un th\u00e8me"));
    SetupDialogWindow(this, 506, 313, 290, 128);

    // Created in tab order: "&Annuler", the name, "Définir…", "OK".
    Button1 = MakeButton(this, "Button1", QStringLiteral("&Annuler"), 152, 64, 121, 25);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(72, 16, 121, 21);
    Button2 = MakeButton(this, "Button2", QStringLiteral("D\u00e9finir ses r\u00e9pertoires"), 16, 64, 121, 25);
    Button2->setEnabled(false);
    Button3 = MakeButton(this, "Button3", QStringLiteral("OK"), 208, 16, 41, 25);
    Label2 = MakeLabel(this, "Label2", QStringLiteral("Nom :"), 24, 16);
    // Each call puts its second widget right after its first, so the calls have to follow the
    // chain from its start.
    setTabOrder(Button1, Edit1);
    setTabOrder(Edit1, Button2);
    setTabOrder(Button2, Button3);

    connect(Button3, &QPushButton::clicked, this, [this] { Guarded([this] { Button3Click(); }); });
    connect(Button1, &QPushButton::clicked, this, [this] { Guarded([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { Guarded([this] { Button2Click(); }); });

    // The application-wide filter lets the form learn which other window was active before it.
    qApp->installEventFilter(this);
}

void TForm4::FormActivate()
{
    // Undoes the state Button3Click leaves behind: an empty name, no access to Button2, and
    // Button1 usable again.
    Edit1->clear();
    Button2->setEnabled(false);
    Button1->setEnabled(true);
}

void TForm4::FormClose()
{
    ShowMainForm();
}

void TForm4::Button3Click()
{
    const QString name = Edit1->text();
    if (!IsValidThemeName(name)) {
        // Coming back from this box is no return from another window.
        m_lastActiveWasModal = true;
        ShowMessageBox(QStringLiteral("Le nom du th\u00e8me n'est pas valide."));
        return;
    }
    // The result reports just that the capacity was reached; the form moves on to its next state
    // either way.
    const bool capacityReached = CurrentTheme->open(name);
    if (capacityReached) {
        m_lastActiveWasModal = true;
        ShowMessageBox(CapacityReachedMessage());
    }
    Button2->setEnabled(true);
    Button1->setEnabled(false);
}

void TForm4::Button1Click()
{
    CloseForm(this);
}

void TForm4::Button2Click()
{
    // Form3 may be null, in which case the click does nothing.
    if (!Form3)
        return;
    Form3->show();
    Form3->raise();
    Form3->activateWindow();
}

bool TForm4::eventFilter(QObject *watched, QEvent *event)
{
    // FormActivate runs when the user comes to this dialog from another
    // window of the program: not when a box it raised closes, and not when
    // the whole program gets the focus back from another application.
    if (event->type() == QEvent::WindowActivate && watched->isWidgetType()) {
        auto *w = static_cast<QWidget *>(watched);
        const Qt::WindowType type = w->windowType();
        if (w->isWindow() && (type == Qt::Window || type == Qt::Dialog)) {
            if (w == this) {
                // Both conditions are read before the record is overwritten below. After a message
                // box the flag is true, so the name the user was correcting is kept.
                const bool fromElsewhere = m_lastActive != this && !m_lastActiveWasModal;
                m_lastActive = this;
                m_lastActiveWasModal = false;
                if (fromElsewhere)
                    Guarded([this] { FormActivate(); });
            } else {
                m_lastActive = w;
                m_lastActiveWasModal = w->isModal();
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TForm4::closeEvent(QCloseEvent *event)
{
    // Closing by any route that sends a close event brings the main form back before the event is
    // accepted.
    Guarded([this] { FormClose(); });
    event->accept();
}
