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

void fitButton(QPushButton *button)
{
    const int width = button->width();
    // Not sizeHint(): styles round it up to a minimum button width.
    narrowUntil(button, [button, width] {
        const QStyle *style = button->style();
        const int margins = style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button)
            + 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
        return button->fontMetrics().horizontalAdvance(QString(button->text()).remove(QLatin1Char('&'))) + margins
            <= width;
    });
}

void sizeLabelToText(QLabel *label)
{
    label->adjustSize();
    if (label->height() < MinimumLabelHeight)
        label->resize(label->width(), MinimumLabelHeight);
}

void styleAsLink(QLabel *link, const QColor &colour)
{
    QFont font = link->font();
    font.setUnderline(true);
    link->setFont(font);
    QPalette palette = link->palette();
    palette.setColor(QPalette::WindowText, colour);
    link->setPalette(palette);
    link->setCursor(Qt::PointingHandCursor);
}

void fitLabel(QLabel *label, int maxRight)
{
    label->adjustSize();
    narrowUntil(label, [label, maxRight] {
        label->adjustSize();
        return label->x() + label->width() <= maxRight;
    });
    if (label->height() < MinimumLabelHeight)
        label->resize(label->width(), MinimumLabelHeight);
}
