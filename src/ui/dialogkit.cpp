// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogkit.h"

#include "ui/fontfitting.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QWidget>

#include <functional>

namespace {

// A sizeable frame with its caption bar, as the window sizes are given.
constexpr int FrameWidth = 8;
constexpr int FrameHeight = 27;

// The control's font as it is, then the narrower ones from its size down
// (the font as it is stands for its size's normal width). When none fits,
// the last one tried stays.
void narrowUntil(QWidget *w, const std::function<bool()> &fits)
{
    if (fits())
        return;
    const QFont base = w->font();
    const int basePixels = base.pixelSize() > 0 ? base.pixelSize() : LayoutFontPixels;
    firstFittingFont(basePixels, NormalWidth::Skipped, [w, &base, &fits](const FontCandidate &candidate) {
        w->setFont(candidate.appliedTo(base));
        return fits();
    });
}

} // namespace

QFont dialogFont(int pixelHeight, bool bold)
{
    QFont f = QApplication::font();
    f.setPixelSize(pixelHeight);
    f.setBold(bold);
    return f;
}

void setupDialogWindow(QWidget *window, int x, int y, int outerWidth, int outerHeight)
{
    window->setAttribute(Qt::WA_QuitOnClose, false);
    window->setFont(dialogFont());
    window->move(x, y);
    window->resize(outerWidth - FrameWidth, outerHeight - FrameHeight);
}

QPushButton *makeButton(QWidget *parent, const char *name, const QString &text,
                        int x, int y, int width, int height)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    b->setGeometry(x, y, width, height);
    // Not sizeHint(): styles round it up to a minimum button width.
    narrowUntil(b, [b, width] {
        const QStyle *style = b->style();
        const int margins = style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b)
            + 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
        return b->fontMetrics().horizontalAdvance(QString(b->text()).remove(QLatin1Char('&'))) + margins <= width;
    });
    return b;
}

QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, int x, int y)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setTextFormat(Qt::PlainText);
    l->move(x, y);
    l->setText(text);
    l->adjustSize();
    if (l->height() < 13)
        l->resize(l->width(), 13);
    return l;
}

void fitLabel(QLabel *label, int maxRight)
{
    label->adjustSize();
    narrowUntil(label, [label, maxRight] {
        label->adjustSize();
        return label->x() + label->width() <= maxRight;
    });
    if (label->height() < 13)
        label->resize(label->width(), 13);
}
