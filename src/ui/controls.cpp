// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <limits>

// ---- Clicks and keys --------------------------------------------------------

namespace {

// What makes PictureView, RaisedPanel and ClickableLabel clickable, watching
// their events ahead of them. A click is a left press, then a left release
// inside the widget. Space, Enter and Return click; the Menu key and
// Shift+F10 send the context menu event a right click would (a custom menu
// policy turns it into customContextMenuRequested). The widget still gets
// its mouse events; the keys it answers are its own.
class ClickResponder : public QObject
{
public:
    // The widget becomes the parent and deletes the responder with itself, which is why callers
    // can drop the pointer that new returns.
    ClickResponder(QWidget *widget, std::function<void()> click)
        : QObject(widget)
        , m_widget(widget)
        , m_click(std::move(click))
    {
        widget->installEventFilter(this);
    }

protected:
    // Returning false lets the widget process the event as well; true, returned for the keys
    // handled here, ends its delivery.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_widget)
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            // Pressing another button while the left one is down clears the flag, so the left
            // release that follows is no click.
            m_pressed = static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
            return false;
        case QEvent::MouseButtonRelease: {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            const bool click = m_pressed && mouse->button() == Qt::LeftButton
                && m_widget->rect().contains(mouse->position().toPoint());
            // Cleared before the callback runs: a handler may open a box with its own event loop,
            // and events arriving then must not find the old press.
            m_pressed = false;
            // The widget's own handling of the release only ignores it.
            if (click)
                m_click();
            return false;
        }
        case QEvent::KeyPress:
            return actOnKey(static_cast<QKeyEvent *>(event));
        default:
            return false;
        }
    }

private:
    bool actOnKey(QKeyEvent *event)
    {
        const int key = event->key();
        // Keypad Enter carries the keypad flag; without masking it the comparison with NoModifier
        // would fail.
        const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
        if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
            event->accept();
            // A held key clicks once. Its repeats are still consumed, so they do not travel on to
            // the parent.
            if (!event->isAutoRepeat())
                m_click();
            return true;
        }
        if ((key == Qt::Key_Menu && modifiers == Qt::NoModifier)
            || (key == Qt::Key_F10 && modifiers == Qt::ShiftModifier)) {
            event->accept();
            // A key press has no position of its own, so the menu is asked for at the middle of
            // the widget.
            const QPoint centre = m_widget->rect().center();
            QContextMenuEvent menu(QContextMenuEvent::Keyboard, centre, m_widget->mapToGlobal(centre),
                                   event->modifiers());
            QCoreApplication::sendEvent(m_widget, &menu);
            return true;
        }
        return false;
    }

    QWidget *m_widget;
    std::function<void()> m_click;
    bool m_pressed = false;
};

} // namespace

// The style's focus frame, drawn only while the widget has the focus: a
// widget that never takes it looks exactly as before.
static void paintFocus(QWidget *widget, const QRect &rect)
{
    if (!widget->hasFocus())
        return;
    // This opens a painter on the widget, so a caller must have ended its own first: a widget
    // takes one active painter at a time.
    QPainter p(widget);
    QStyleOptionFocusRect option;
    option.initFrom(widget);
    option.rect = rect;
    // Some styles draw it only after a keyboard focus change; these widgets
    // get the focus from the keyboard (or an assistive tool) only.
    option.state |= QStyle::State_KeyboardFocusChange;
    option.backgroundColor = widget->palette().color(widget->backgroundRole());
    widget->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, widget);
}

// ---- PictureView ------------------------------------------------------------

PictureView::PictureView(QWidget *parent)
    : QWidget(parent)
{
    new ClickResponder(this, [this] { emit clicked(); });
}

void PictureView::setPicture(const QImage &picture)
{
    // The scaled copy is rebuilt before the repaint is requested, because paintEvent draws that
    // copy and not m_picture.
    m_picture = picture;
    rescale();
    update();
}

void PictureView::setProportional(bool on)
{
    m_proportional = on;
    rescale();
    update();
}

// Gives the centred place of the picture in widget coordinates. Proportional mode shrinks a
// picture that is too big but never enlarges a small one: 800x600 in a 200x200 widget becomes
// 200x150 at (0, 25). Without that mode it keeps its size and starts at (-300, -200), so the
// middle part shows.
QRect PictureView::pictureRect() const
{
    if (m_picture.isNull())
        return {};
    QSize size = m_picture.size();
    if (m_proportional && (size.width() > width() || size.height() > height()))
        size = size.scaled(this->size(), Qt::KeepAspectRatio);
    // Shrinking a very long picture can round a side to zero: 1000x1 fitted into 100x100 gives
    // 100x0, which this raises to 100x1.
    size = size.expandedTo(QSize(1, 1));
    return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

void PictureView::rescale()
{
    // Scale once per picture or size, not at every paint: big photographs
    // would make each repaint slow.
    m_scaled = QPixmap();
    if (m_picture.isNull())
        return;
    // The rectangle already has the right proportions, so the scaling below can ignore the aspect
    // ratio. An unchanged size skips the resampling.
    const QRect r = pictureRect();
    if (r.size() == m_picture.size())
        m_scaled = QPixmap::fromImage(m_picture);
    else
        m_scaled = QPixmap::fromImage(m_picture.scaled(r.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void PictureView::paintEvent(QPaintEvent *)
{
    if (!m_scaled.isNull()) {
        QPainter p(this);
        p.drawPixmap(pictureRect().topLeft(), m_scaled);
    }
    paintFocus(this, rect());
}

void PictureView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The fitted size depends on the widget's own size, so the cached pixmap is out of date after
    // a resize.
    rescale();
}

// ---- FramedGroupBox ----------------------------------------------------------

void FramedGroupBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QFontMetrics fm = fontMetrics();
    // The top line runs through the middle of the title: with a font height of 16 it lies at y =
    // 8.
    const int top = fm.height() / 2;
    // An outline drawn with a one-pixel pen reaches one pixel past the rectangle's width and
    // height. In a box 100 wide the frame is 99 wide and its right line falls on pixel 99, the
    // last one.
    const QRect frame = rect().adjusted(0, top, -1, -1);
    const QColor dark = palette().color(QPalette::Mid);
    const QColor light = palette().color(QPalette::Light);
    // An etched line: dark, with a light one just inside.
    p.setPen(light);
    p.drawRect(frame.translated(1, 1));
    // Drawn second so that the dark line wins where the two outlines cross.
    p.setPen(dark);
    p.drawRect(frame);
    if (title().isEmpty())
        return;
    const int left = 8;
    const QRect text(left, 0, fm.horizontalAdvance(title()) + 4, fm.height());
    // Wipes the frame line behind the title, so it has to come after the frame and before the
    // text. The 4 extra pixels leave a small gap on both sides.
    p.fillRect(text, palette().color(QPalette::Window));
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    p.drawText(text, Qt::AlignCenter | Qt::TextSingleLine, title());
}

// ---- RaisedPanel ------------------------------------------------------------

RaisedPanel::RaisedPanel(QWidget *parent)
    : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    new ClickResponder(this, [this] { emit clicked(); });
}

void RaisedPanel::setCaption(const QString &caption)
{
    m_caption = caption;
    update();
}

void RaisedPanel::paintEvent(QPaintEvent *event)
{
    // The base class paints the frame first; caption and focus frame then go on top.
    QFrame::paintEvent(event);
    if (m_caption.isEmpty()) {
        paintFocus(this, contentsRect().adjusted(2, 2, -2, -2));
        return;
    }
    {
        // The inner block ends this painter before paintFocus opens another on the same widget.
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(contentsRect(), Qt::AlignCenter | Qt::TextSingleLine, m_caption);
    }
    paintFocus(this, contentsRect().adjusted(2, 2, -2, -2));
}

// ---- ClickableLabel ----------------------------------------------------------

ClickableLabel::ClickableLabel(QWidget *parent)
    : QLabel(parent)
{
    new ClickResponder(this, [this] { emit clicked(); });
}

ClickableLabel::ClickableLabel(const QString &text, QWidget *parent)
    : ClickableLabel(parent)
{
    setText(text);
}

void ClickableLabel::paintEvent(QPaintEvent *event)
{
    // The label's content comes first, so the focus frame is not painted over.
    QLabel::paintEvent(event);
    paintFocus(this, rect());
}

// ---- Single-choice lists -------------------------------------------------

QItemSelectionModel::SelectionFlags keepOneSelected(const QAbstractItemView *view, const QModelIndex &index,
                                                    QItemSelectionModel::SelectionFlags command)
{
    // Filters what the view was about to do so that a single-choice list never loses its choice
    // through a click. Other selection modes keep their normal behaviour.
    if (view->selectionMode() != QAbstractItemView::SingleSelection)
        return command;
    const QItemSelectionModel *selection = view->selectionModel();
    // With nothing selected yet there is no choice to protect, and the first one must get through.
    if (!selection || !selection->hasSelection())
        return command;
    // A click beside the lines would clear; Ctrl on the chosen line would
    // deselect it.
    if (!index.isValid() || (command & (QItemSelectionModel::Deselect | QItemSelectionModel::Toggle)))
        return QItemSelectionModel::NoUpdate;
    return command;
}

// ---- SingleChoiceListWidget ------------------------------------------------------

QItemSelectionModel::SelectionFlags SingleChoiceListWidget::selectionCommand(const QModelIndex &index,
                                                                             const QEvent *event) const
{
    // The list works out its usual command first; the shared rule then lets it pass or turns it
    // into no change.
    return keepOneSelected(this, index, QListWidget::selectionCommand(index, event));
}

// ---- ModelListBox ------------------------------------------------------------

ModelListBox::ModelListBox(QWidget *parent)
    : QListView(parent)
{
}

void ModelListBox::setModel(QAbstractItemModel *model)
{
    // The base call has to come first, since selectionModel() returns the selection model for the
    // new data just after it.
    QListView::setModel(model);
    // A new model brings a new selection model.
    if (QItemSelectionModel *selection = selectionModel())
        connect(selection, &QItemSelectionModel::selectionChanged, this, &ModelListBox::itemSelectionChanged);
}

int ModelListBox::count() const
{
    // Counts the rows under the root index, the ones this view shows; without a model the list
    // counts as empty.
    return model() ? model()->rowCount(rootIndex()) : 0;
}

void ModelListBox::setCurrentRow(int row)
{
    if (!model() || !selectionModel())
        return;
    const QModelIndex index = model()->index(row, modelColumn(), rootIndex());
    // The command depends on the mode: single selection replaces the old choice, and with
    // NoSelection the current index moves without selecting anything.
    QItemSelectionModel::SelectionFlags command = QItemSelectionModel::SelectCurrent;
    if (selectionMode() == SingleSelection)
        command = QItemSelectionModel::ClearAndSelect;
    else if (selectionMode() == NoSelection)
        command = QItemSelectionModel::NoUpdate;
    selectionModel()->setCurrentIndex(index, command);
}

QItemSelectionModel::SelectionFlags ModelListBox::selectionCommand(const QModelIndex &index, const QEvent *event) const
{
    return keepOneSelected(this, index, QListView::selectionCommand(index, event));
}

QString ModelListBox::text(int row) const
{
    if (!model())
        return QString();
    // An invalid index yields no data, which reads as an empty string.
    return model()->index(row, modelColumn(), rootIndex()).data(Qt::DisplayRole).toString();
}

int selectedRow(const QAbstractItemView *list)
{
    // The selected indexes come in no promised order, so the smallest row is searched for: rows 5,
    // 2 and 7 give 2. No selection gives -1.
    int first = -1;
    if (list->selectionModel()) {
        const QModelIndexList rows = list->selectionModel()->selectedIndexes();
        for (const QModelIndex &index : rows) {
            if (first < 0 || index.row() < first)
                first = index.row();
        }
    }
    return first;
}

QString selectedText(const QAbstractItemView *list)
{
    const int first = selectedRow(list);
    if (first < 0 || !list->model())
        return QString();
    // Reads column 0 of the topmost selected row, whichever column was selected.
    return list->model()->index(first, 0, list->rootIndex()).data(Qt::DisplayRole).toString();
}

// ---- SpinArrows -------------------------------------------------------------

SpinArrows::SpinArrows(QWidget *parent)
    : QWidget(parent)
    , m_up(new QToolButton(this))
    , m_down(new QToolButton(this))
{
    for (QToolButton *b : {m_up, m_down}) {
        // Holding an arrow repeats its clicked signal, and so keeps stepping.
        b->setAutoRepeat(true);
        // Clicking an arrow leaves the keyboard focus where it was, for instance in the edit.
        b->setFocusPolicy(Qt::NoFocus);
        b->setIconSize(QSize(7, 4));
    }
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    connect(m_up, &QToolButton::clicked, this, [this] { step(+1); });
    connect(m_down, &QToolButton::clicked, this, [this] { step(-1); });
    setFocusPolicy(Qt::TabFocus);
}

void SpinArrows::setPosition(int position)
{
    // Sets the position without writing it to the buddy. The clamp requires minimum <= maximum.
    m_position = std::clamp(position, minimum, maximum);
}

void SpinArrows::step(int direction)
{
    if (buddy) {
        bool ok = false;
        const int typed = buddy->text().toInt(&ok);
        // A typed number within the range becomes the starting point; anything else is ignored in
        // favour of the last position. With a range of 1 to 60, a step of 5 and position 10, a
        // typed 20 goes up to 25, while a typed 500 gives 15.
        if (ok && typed >= minimum && typed <= maximum)
            m_position = typed;
    }
    // Computed in 64 bits so that a position near the int limit cannot overflow before it is
    // clamped. In a range up to 60, 58 plus 5 ends at 60.
    const qint64 next = qint64(m_position) + qint64(direction) * increment;
    m_position = int(std::clamp<qint64>(next, minimum, maximum));
    if (buddy)
        buddy->setText(QString::number(m_position));
}

void SpinArrows::bindKeys()
{
    // The buddy must be set before this call, or no keys are bound. Calling it again does not make
    // the filter run twice.
    if (buddy)
        buddy->installEventFilter(this);
}

bool SpinArrows::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == buddy && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<const QKeyEvent *>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (modifiers == Qt::NoModifier && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            // Returning true afterwards keeps the key from the edit, so one press makes one step.
            step(key->key() == Qt::Key_Up ? +1 : -1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SpinArrows::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The lower button takes the odd pixel: a height of 21 splits into 10 and 11.
    const int half = height() / 2;
    m_up->setGeometry(0, 0, width(), half);
    m_down->setGeometry(0, half, width(), height() - half);
}

// ---- LongIntervalTimer ------------------------------------------------------

LongIntervalTimer::LongIntervalTimer(quint32 interval, QObject *parent)
    : QObject(parent)
    , m_interval(interval)
{
    // Single shot, because each round is started by hand, with a length that may differ from the
    // last.
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &LongIntervalTimer::onTimer);
    arm();
}

void LongIntervalTimer::setInterval(quint32 interval)
{
    // Setting the same value again must not restart a countdown already under way.
    if (interval == m_interval)
        return;
    m_interval = interval;
    arm();
}

void LongIntervalTimer::arm()
{
    m_timer.stop();
    // An interval of zero leaves the timer stopped, so no timeout comes until setInterval gives
    // another value.
    if (m_interval == 0)
        return;
    // Marks the start of the whole interval. The pieces started in onTimer do not reset it, so
    // elapsed time adds up across them.
    m_since.start();
    // QTimer counts in int milliseconds: longer intervals run in pieces.
    m_timer.start(int(std::min<quint32>(m_interval, std::numeric_limits<int>::max())));
}

void LongIntervalTimer::onTimer()
{
    const qint64 remaining = qint64(m_interval) - m_since.elapsed();
    // For 3000000000 ms the first piece lasts 2147483647 ms and leaves about 852516353 for the
    // next. The second condition makes an interval that fits one piece count as finished even when
    // the timer fires slightly early.
    if (remaining > 0 && m_interval > quint32(std::numeric_limits<int>::max())) {
        m_timer.start(int(std::min<qint64>(remaining, std::numeric_limits<int>::max())));
        return;
    }
    // Re-armed before the signal, so a slot that calls setInterval has the last word; no member is
    // touched after the emit.
    arm();
    emit timeout();
}
