// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

#include <algorithm>
#include <limits>

// ---- TImage ------------------------------------------------------------

TImage::TImage(QWidget *parent)
    : QWidget(parent)
{
}

void TImage::setPicture(const QImage &picture)
{
    m_picture = picture;
    rescale();
    update();
}

void TImage::setProportional(bool on)
{
    m_proportional = on;
    rescale();
    update();
}

QRect TImage::pictureRect() const
{
    if (m_picture.isNull())
        return {};
    QSize size = m_picture.size();
    if (m_proportional && (size.width() > width() || size.height() > height()))
        size = size.scaled(this->size(), Qt::KeepAspectRatio);
    size = size.expandedTo(QSize(1, 1));
    return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

void TImage::rescale()
{
    // Scale once per picture or size, not at every paint: big photographs
    // would make each repaint slow.
    m_scaled = QPixmap();
    if (m_picture.isNull())
        return;
    const QRect r = pictureRect();
    if (r.size() == m_picture.size())
        m_scaled = QPixmap::fromImage(m_picture);
    else
        m_scaled = QPixmap::fromImage(m_picture.scaled(r.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void TImage::paintEvent(QPaintEvent *)
{
    if (m_scaled.isNull())
        return;
    QPainter p(this);
    p.drawPixmap(pictureRect().topLeft(), m_scaled);
}

void TImage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    rescale();
}

void TImage::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    QWidget::mousePressEvent(event);
}

void TImage::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    QWidget::mouseReleaseEvent(event);
    if (click)
        emit clicked();
}

// ---- TGroupBox ----------------------------------------------------------

void TGroupBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QFontMetrics fm = fontMetrics();
    const int top = fm.height() / 2;
    const QRect frame = rect().adjusted(0, top, -1, -1);
    const QColor dark = palette().color(QPalette::Mid);
    const QColor light = palette().color(QPalette::Light);
    // An etched line: dark, with a light one just inside.
    p.setPen(light);
    p.drawRect(frame.translated(1, 1));
    p.setPen(dark);
    p.drawRect(frame);
    if (title().isEmpty())
        return;
    const int left = 8;
    const QRect text(left, 0, fm.horizontalAdvance(title()) + 4, fm.height());
    p.fillRect(text, palette().color(QPalette::Window));
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    p.drawText(text, Qt::AlignCenter | Qt::TextSingleLine, title());
}

// ---- TPanel ------------------------------------------------------------

TPanel::TPanel(QWidget *parent)
    : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
}

void TPanel::setCaption(const QString &caption)
{
    m_caption = caption;
    update();
}

void TPanel::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    if (m_caption.isEmpty())
        return;
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(contentsRect(), Qt::AlignCenter | Qt::TextSingleLine, m_caption);
}

void TPanel::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    QFrame::mousePressEvent(event);
}

void TPanel::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    QFrame::mouseReleaseEvent(event);
    if (click)
        emit clicked();
}

// ---- TLinkLabel ----------------------------------------------------------

void TLinkLabel::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    QLabel::mouseReleaseEvent(event);
    if (click)
        emit clicked();
}

// ---- Single-choice lists -------------------------------------------------

QItemSelectionModel::SelectionFlags KeepOneSelected(const QAbstractItemView *view, const QModelIndex &index,
                                                    QItemSelectionModel::SelectionFlags command)
{
    if (view->selectionMode() != QAbstractItemView::SingleSelection)
        return command;
    const QItemSelectionModel *selection = view->selectionModel();
    if (!selection || !selection->hasSelection())
        return command;
    // A click beside the lines would clear; Ctrl on the chosen line would
    // deselect it.
    if (!index.isValid() || (command & (QItemSelectionModel::Deselect | QItemSelectionModel::Toggle)))
        return QItemSelectionModel::NoUpdate;
    return command;
}

// ---- TChoiceListBox ------------------------------------------------------

QItemSelectionModel::SelectionFlags TChoiceListBox::selectionCommand(const QModelIndex &index,
                                                                     const QEvent *event) const
{
    return KeepOneSelected(this, index, QListWidget::selectionCommand(index, event));
}

// ---- TListBox ------------------------------------------------------------

TListBox::TListBox(QWidget *parent)
    : QListView(parent)
{
}

void TListBox::setModel(QAbstractItemModel *model)
{
    QListView::setModel(model);
    // A new model brings a new selection model.
    if (QItemSelectionModel *selection = selectionModel())
        connect(selection, &QItemSelectionModel::selectionChanged, this, &TListBox::itemSelectionChanged);
}

int TListBox::count() const
{
    return model() ? model()->rowCount(rootIndex()) : 0;
}

void TListBox::setCurrentRow(int row)
{
    if (!model() || !selectionModel())
        return;
    const QModelIndex index = model()->index(row, modelColumn(), rootIndex());
    QItemSelectionModel::SelectionFlags command = QItemSelectionModel::SelectCurrent;
    if (selectionMode() == SingleSelection)
        command = QItemSelectionModel::ClearAndSelect;
    else if (selectionMode() == NoSelection)
        command = QItemSelectionModel::NoUpdate;
    selectionModel()->setCurrentIndex(index, command);
}

QItemSelectionModel::SelectionFlags TListBox::selectionCommand(const QModelIndex &index, const QEvent *event) const
{
    return KeepOneSelected(this, index, QListView::selectionCommand(index, event));
}

QString TListBox::text(int row) const
{
    if (!model())
        return QString();
    return model()->index(row, modelColumn(), rootIndex()).data(Qt::DisplayRole).toString();
}

// ---- TUpDown -------------------------------------------------------------

TUpDown::TUpDown(QWidget *parent)
    : QWidget(parent)
    , m_up(new QToolButton(this))
    , m_down(new QToolButton(this))
{
    for (QToolButton *b : {m_up, m_down}) {
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setIconSize(QSize(7, 4));
    }
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    connect(m_up, &QToolButton::clicked, this, [this] { step(+1); });
    connect(m_down, &QToolButton::clicked, this, [this] { step(-1); });
    setFocusPolicy(Qt::TabFocus);
}

void TUpDown::setPosition(int position)
{
    m_position = std::clamp(position, Min, Max);
}

void TUpDown::step(int direction)
{
    if (Associate) {
        bool ok = false;
        const int typed = Associate->text().toInt(&ok);
        if (ok && typed >= Min && typed <= Max)
            m_position = typed;
    }
    const qint64 next = qint64(m_position) + qint64(direction) * Increment;
    m_position = int(std::clamp<qint64>(next, Min, Max));
    if (Associate)
        Associate->setText(QString::number(m_position));
}

void TUpDown::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int half = height() / 2;
    m_up->setGeometry(0, 0, width(), half);
    m_down->setGeometry(0, half, width(), height() - half);
}

// ---- TIntervalTimer ------------------------------------------------------

TIntervalTimer::TIntervalTimer(quint32 interval, QObject *parent)
    : QObject(parent)
    , m_interval(interval)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &TIntervalTimer::onTimer);
    arm();
}

void TIntervalTimer::setInterval(quint32 interval)
{
    if (interval == m_interval)
        return;
    m_interval = interval;
    arm();
}

void TIntervalTimer::arm()
{
    m_timer.stop();
    if (m_interval == 0)
        return;
    m_since.start();
    // QTimer counts in int milliseconds: longer intervals run in pieces.
    m_timer.start(int(std::min<quint32>(m_interval, std::numeric_limits<int>::max())));
}

void TIntervalTimer::onTimer()
{
    const qint64 remaining = qint64(m_interval) - m_since.elapsed();
    if (remaining > 0 && m_interval > quint32(std::numeric_limits<int>::max())) {
        m_timer.start(int(std::min<qint64>(remaining, std::numeric_limits<int>::max())));
        return;
    }
    arm();
    emit timeout();
}
