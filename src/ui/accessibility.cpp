// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/accessibility.h"

#include "ui/controls.h"
#include "ui_mainwindow.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>

namespace {

const char RoleProperty[] = "sbAccessibleRole";

QAccessible::Role chosenRole(const QObject *object, QAccessible::Role fallback)
{
    const QVariant role = object->property(RoleProperty);
    return role.isValid() ? QAccessible::Role(role.toInt()) : fallback;
}

// A custom control: a picture, a panel or a label, announced as what it
// does. Buttons and links can be pressed; any focusable one can be focused.
class ControlInterface : public QAccessibleWidget
{
public:
    ControlInterface(QWidget *widget, QAccessible::Role role)
        : QAccessibleWidget(widget, role)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        QString s = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && s.isEmpty()) {
            if (const auto *label = qobject_cast<const QLabel *>(object()))
                s = label->text();
            else if (const auto *panel = qobject_cast<const RaisedPanel *>(object()))
                s = panel->caption();
            else
                s = widget()->toolTip().section(QLatin1Char('\n'), 0, 0);
        }
        return s;
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (pressable())
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString &name) override
    {
        if (name == pressAction() && pressable()) {
            // Queued: a handler that opens a message box must not hold the
            // assistive tool's call until the box is closed.
            QMetaObject::invokeMethod(object(), "clicked", Qt::QueuedConnection);
            return;
        }
        QAccessibleWidget::doAction(name);
    }

    QStringList keyBindingsForAction(const QString &name) const override
    {
        if (name == pressAction() && pressable())
            return {QStringLiteral("Space")};
        return QAccessibleWidget::keyBindingsForAction(name);
    }

private:
    bool pressable() const
    {
        const QAccessible::Role r = role();
        return widget()->isEnabled() && (r == QAccessible::Button || r == QAccessible::Link);
    }
};

// The arrows and their edit are one spin box to an assistive tool: the
// value is the arrows' count, stepping is the arrows' job, and the focus
// goes to the edit. The two arrow buttons are not announced on their own:
// they never take the focus, and the spin box's actions do what they do.
class SpinArrowsInterface
    : public QAccessibleWidget
    , public QAccessibleValueInterface
{
public:
    explicit SpinArrowsInterface(SpinArrows *arrows)
        : QAccessibleWidget(arrows, QAccessible::SpinBox)
    {
    }

    SpinArrows *arrows() const { return static_cast<SpinArrows *>(object()); }

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }

    QString text(QAccessible::Text t) const override
    {
        QString s = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && s.isEmpty() && arrows()->buddy)
            s = arrows()->buddy->accessibleName();
        if (t == QAccessible::Value)
            s = QString::number(currentNumber());
        return s;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (const QLineEdit *edit = arrows()->buddy) {
            s.focusable = edit->focusPolicy() != Qt::NoFocus;
            s.focused = edit->hasFocus();
        }
        return s;
    }

    QStringList actionNames() const override { return {increaseAction(), decreaseAction(), setFocusAction()}; }

    void doAction(const QString &name) override
    {
        if (name == increaseAction())
            arrows()->step(+1);
        else if (name == decreaseAction())
            arrows()->step(-1);
        else if (name == setFocusAction() && arrows()->buddy)
            arrows()->buddy->setFocus(Qt::OtherFocusReason);
    }

    QStringList keyBindingsForAction(const QString &name) const override
    {
        if (name == increaseAction())
            return {QStringLiteral("Up")};
        if (name == decreaseAction())
            return {QStringLiteral("Down")};
        return {};
    }

    QVariant currentValue() const override { return currentNumber(); }
    void setCurrentValue(const QVariant &value) override
    {
        if (arrows()->buddy)
            arrows()->buddy->setText(QString::number(qBound(arrows()->minimum, value.toInt(), arrows()->maximum)));
    }
    QVariant maximumValue() const override { return arrows()->maximum; }
    QVariant minimumValue() const override { return arrows()->minimum; }
    QVariant minimumStepSize() const override { return arrows()->increment; }

private:
    // What the user sees: the edit's number when it is one, else the
    // arrows' own position.
    int currentNumber() const
    {
        bool ok = false;
        const int typed = arrows()->buddy ? arrows()->buddy->text().toInt(&ok) : 0;
        return ok ? typed : arrows()->position();
    }
};

QAccessibleInterface *controlInterfaces(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    if (className == QLatin1String("PictureView"))
        return new ControlInterface(widget, chosenRole(object, QAccessible::Graphic));
    if (className == QLatin1String("RaisedPanel"))
        return new ControlInterface(widget, chosenRole(object, QAccessible::Pane));
    if (className == QLatin1String("ClickableLabel"))
        return new ControlInterface(widget, chosenRole(object, QAccessible::Link));
    if (className == QLatin1String("SpinArrows"))
        return new SpinArrowsInterface(static_cast<SpinArrows *>(widget));
    return nullptr;
}

// The caption names the current theme: tell it when it changes, as the
// window's title alone does not reach every tool.
class CaptionAnnouncer : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::WindowTitleChange) {
            QAccessibleEvent changed(watched, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&changed);
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void setAccessibleRole(QWidget *widget, QAccessible::Role role)
{
    widget->setProperty(RoleProperty, int(role));
}

void installAccessibleInterfaces()
{
    QAccessible::installFactory(controlInterfaces); // no-op once installed
}

// Before any widget exists: an interface made for a control before the
// factory is there (a label announces its first text) would stay cached.
Q_COREAPP_STARTUP_FUNCTION(installAccessibleInterfaces)

QString imageListName(const QString &countLine)
{
    return countLine.isEmpty() ? QStringLiteral("Images du th\u00e8me actuel") : countLine;
}

void makeAccessible(QMainWindow &w, const Ui::MainWindow &ui)
{
    installAccessibleInterfaces();

    // The commands a mouse user has on pictures, the promotion panel and
    // the site link. Tab only: a click must not leave a focus frame that a
    // mouse user never had.
    const struct {
        QWidget *control;
        QAccessible::Role role;
        QString name;
    } commands[] = {
        {ui.slideshowButton, QAccessible::Button, QStringLiteral("Fait d\u00e9filer les images du th\u00e8me actuel.")},
        {ui.morePicturesPanel, QAccessible::Link, ui.morePicturesPanel->caption()},
        {ui.removeWallpaperButton, QAccessible::Button, ui.removeWallpaperButton->toolTip()},
        {ui.defaultWallpaperButton, QAccessible::Button, ui.defaultWallpaperButton->toolTip()},
        {ui.homePageLink, QAccessible::Link, ui.homePageLink->text()},
    };
    for (const auto &c : commands) {
        c.control->setFocusPolicy(Qt::TabFocus);
        setAccessibleRole(c.control, c.role);
        c.control->setAccessibleName(c.name);
    }
    ui.homePageLink->setAccessibleDescription(ui.infoLabel->text() + QLatin1Char(' ') + ui.homePageLink->text());

    // Controls whose caption is elsewhere, or reads badly aloud.
    ui.themeList->setAccessibleName(QStringLiteral("Th\u00e8me actuel"));
    ui.imageList->setAccessibleName(imageListName(ui.imageCountLabel->text()));
    ui.startWithSessionCheck->setAccessibleName(QStringLiteral("Au d\u00e9marrage de Windows"));
    const QString every = QStringLiteral("Toutes les \u2026 minutes");
    ui.periodicChangeCheck->setAccessibleName(every);
    ui.intervalEdit->setAccessibleName(every);
    ui.intervalUpDown->setAccessibleName(every);
    ui.intervalUpDown->upButton()->setAccessibleName(QStringLiteral("Plus"));
    ui.intervalUpDown->downButton()->setAccessibleName(QStringLiteral("Moins"));
    ui.intervalUpDown->bindKeys();

    w.installEventFilter(new CaptionAnnouncer(&w));
}
