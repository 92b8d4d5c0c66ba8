// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Small widgets that behave like the classic controls the main window is
// laid out with: a picture, a panel with a caption, a clickable label, a
// list box over a model, an up-down bound to an edit, and a window timer
// with a 32-bit interval.
//
// The clickable ones (PictureView, RaisedPanel, ClickableLabel) also answer
// the keyboard once they have the focus: Space, Enter and Return click, the
// Menu key and Shift+F10 ask for the context menu; the focus shows as the
// style's focus frame. Whether they can take the focus is up to the window.

#include <QElapsedTimer>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QItemSelectionModel>
#include <QListView>
#include <QListWidget>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

class QLineEdit;
class QToolButton;

// A picture. By default drawn centred at its own size; with Proportional it
// is scaled down to fit (never enlarged) and centred.
class PictureView : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool proportional READ isProportional WRITE setProportional)
public:
    explicit PictureView(QWidget *parent = nullptr);

    void setPicture(const QImage &picture);
    const QImage &picture() const { return m_picture; }
    void setProportional(bool on);
    bool isProportional() const { return m_proportional; }
    // The rectangle the picture occupies inside the widget.
    QRect pictureRect() const;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rescale();

    QImage m_picture;
    QPixmap m_scaled;
    bool m_proportional = false;
};

// A group box whose title sits on the frame line, as the layout expects:
// controls placed just under the title fall inside the frame.
class FramedGroupBox : public QGroupBox
{
    Q_OBJECT
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A raised panel, optionally with a centred caption.
class RaisedPanel : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
public:
    explicit RaisedPanel(QWidget *parent = nullptr);
    void setCaption(const QString &caption);
    QString caption() const { return m_caption; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_caption;
};

// A label that reports left clicks.
class ClickableLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ClickableLabel(QWidget *parent = nullptr);
    explicit ClickableLabel(const QString &text, QWidget *parent = nullptr);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A single-choice list box keeps its one chosen line: once a line is
// selected, neither Ctrl+click, Ctrl+Space nor a click beside the lines
// leaves the list without one. Only code can clear it. Filters the view's
// own selection command for the given index.
QItemSelectionModel::SelectionFlags keepOneSelected(const QAbstractItemView *view, const QModelIndex &index,
                                                    QItemSelectionModel::SelectionFlags command);

// A list widget of plain lines whose single choice cannot be undone by the
// user (see keepOneSelected).
class SingleChoiceListWidget : public QListWidget
{
    Q_OBJECT
public:
    using QListWidget::QListWidget;

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event = nullptr) const override;
};

// A single-column list box over any list model, with the list widget's
// row-based calls. itemSelectionChanged comes from the view itself, so a
// QSignalBlocker on the list silences it, as it does for a list widget.
// In single selection the user cannot undo the choice (see keepOneSelected).
class ModelListBox : public QListView
{
    Q_OBJECT
public:
    explicit ModelListBox(QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model) override;
    int count() const;
    // Selects only that row (an invalid row clears the selection) and makes
    // it current, like QListWidget::setCurrentRow in single selection.
    void setCurrentRow(int row);
    QString text(int row) const;

signals:
    void itemSelectionChanged();

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event = nullptr) const override;
};

// The first selected item of the list: its row, -1 when nothing is selected.
int selectedRow(const QAbstractItemView *list);
// The first selected item's text, "" when nothing is selected.
QString selectedText(const QAbstractItemView *list);

// Spin arrows bound to an edit. Setting the position from code changes
// neither the edit nor anything else; an arrow takes the edit's number as
// the position when it is one, steps, and writes the result into the edit
// (whose own change signal then runs). Once bound with bindKeys, the Up
// and Down keys in the edit step as the arrows do.
class SpinArrows : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int minimum MEMBER minimum)
    Q_PROPERTY(int maximum MEMBER maximum)
    Q_PROPERTY(int increment MEMBER increment)
    Q_PROPERTY(int position READ position WRITE setPosition)
public:
    explicit SpinArrows(QWidget *parent = nullptr);

    int minimum = 1;
    int maximum = 360;
    int increment = 5;
    QLineEdit *buddy = nullptr;

    int position() const { return m_position; }
    void setPosition(int position); // kept within minimum..maximum
    void step(int direction);       // +1 up, -1 down
    void bindKeys();                // Up and Down in the buddy step

    QToolButton *upButton() const { return m_up; }
    QToolButton *downButton() const { return m_down; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int m_position = 1;
    QToolButton *m_up;
    QToolButton *m_down;
};

// A window timer whose interval is 32-bit unsigned milliseconds (up to
// about 49.7 days). A new interval restarts the countdown, the same one
// leaves it alone, 0 stops the ticks.
class LongIntervalTimer : public QObject
{
    Q_OBJECT
public:
    explicit LongIntervalTimer(quint32 interval, QObject *parent = nullptr);

    quint32 interval() const { return m_interval; }
    void setInterval(quint32 interval);
    bool isTicking() const { return m_timer.isActive(); }

signals:
    void timeout();

private:
    void arm();
    void onTimer();

    quint32 m_interval;
    QTimer m_timer;
    QElapsedTimer m_since;
};
