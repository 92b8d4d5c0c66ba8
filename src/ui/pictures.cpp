// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>

namespace {

// Paints the program's pictures with QPainter at run time, each into an image of its own. The
// button pictures and icons start from a transparent image, while the start picture fills an
// opaque one with a gradient. One emblem routine, which scales to the rectangle it is given,
// serves the start picture, the slideshow button and both icons. The other three buttons share a
// monitor with fixed coordinates and pass in a function that paints on its screen. Nothing is kept
// between calls except the application icon's images.
QImage blank(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    // QImage leaves its pixels uninitialised, so without this fill the areas no shape covers would
    // show random content instead of transparency.
    img.fill(Qt::transparent);
    return img;
}

// A small landscape under a crescent moon, the program's emblem.
void drawEmblem(QPainter &p, const QRectF &r)
{
    // The pen, brush, clip and render hints set below last until restore(), so callers get their
    // painter back as it was.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Positions are given on a 32 x 32 grid and stretched separately in x and y. Pen widths,
    // corner radii and the moon use the smaller scale u, so they stay round in a rectangle that
    // isn't square. In the slideshow's 23 x 14 rectangle ux is about 0.72, while uy and u are
    // about 0.44.
    const qreal ux = r.width() / 32.0;
    const qreal uy = r.height() / 32.0;
    const qreal u = qMin(ux, uy);
    const auto at = [&](qreal x, qreal y) { return QPointF(r.left() + x * ux, r.top() + y * uy); };
    QPainterPath frame;
    frame.addRoundedRect(r.adjusted(u, u, -u, -u), 4 * u, 4 * u);
    QLinearGradient sky(r.topLeft(), r.bottomLeft());
    sky.setColorAt(0, QColor(0x1d, 0x2b, 0x64));
    sky.setColorAt(1, QColor(0x5a, 0x7b, 0xc8));
    p.setPen(QPen(QColor(0x10, 0x18, 0x38), u));
    p.setBrush(sky);
    p.drawPath(frame);
    // Set after the outline is drawn, so that the outline keeps its full width. From here on the
    // clip cuts what is painted to the rounded frame, which lets the hills run to the square
    // corners of r.
    p.setClipPath(frame);
    // Crescent: a pale disc with a sky-coloured disc over it.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xf4, 0xe7, 0x9c));
    p.drawEllipse(at(20, 10), 6 * u, 6 * u);
    // A flat colour close to the gradient's at this height: a quarter of the way down the sky is
    // about 2c 3f 7d. Changing the sky's colours means changing this one too, or the covering disc
    // shows.
    p.setBrush(QColor(0x2a, 0x3c, 0x80));
    p.drawEllipse(at(20, 10) + QPointF(3 * u, -2 * u), 5.5 * u, 5.5 * u);
    // Hills.
    QPainterPath hills;
    hills.moveTo(at(0, 24));
    hills.cubicTo(at(8, 17), at(14, 19), at(19, 23));
    hills.cubicTo(at(24, 19), at(29, 18), at(32, 21));
    hills.lineTo(r.bottomRight());
    hills.lineTo(r.bottomLeft());
    hills.closeSubpath();
    p.setBrush(QColor(0x2f, 0x7d, 0x4a));
    p.drawPath(hills);
    p.restore();
}

// A monitor outline; returns the screen area.
QRectF drawMonitor(QPainter &p, const QColor &screen)
{
    // These coordinates do not scale: with its pen the monitor reaches about 30.25 both ways, so
    // it suits only pictures of about 32 pixels. The painter is left without a pen and with the
    // screen's brush, so whoever draws next sets its own.
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1.5));
    p.setBrush(QColor(0xc8, 0xc8, 0xc8));
    p.drawRoundedRect(QRectF(2.5, 3.5, 27, 20), 2, 2);
    p.setBrush(QColor(0x70, 0x70, 0x70));
    p.drawRect(QRectF(13, 23.5, 6, 3));
    p.drawRoundedRect(QRectF(8.5, 26.5, 15, 3), 1, 1);
    const QRectF area(5, 6, 22, 15);
    p.setPen(Qt::NoPen);
    p.setBrush(screen);
    p.drawRect(area);
    return area;
}

// A picture button: the monitor, then what `drawScreen` paints on its screen.
template <typename DrawScreen>
QImage monitorPicture(int side, const QColor &screenColour, DrawScreen drawScreen)
{
    QImage img = blank(side, side);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The monitor is drawn while the arguments are evaluated, hence before drawScreen paints over
    // it. The rectangle passed on is the screen, (5, 6) to (27, 21).
    drawScreen(p, drawMonitor(p, screenColour));
    return img;
}

} // namespace

QImage startPicture(const QSize &size)
{
    QImage img(size, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient bg(0, 0, 0, size.height());
    bg.setColorAt(0, QColor(0xe9, 0xee, 0xf7));
    bg.setColorAt(1, QColor(0xc4, 0xd0, 0xe6));
    // Covers the whole image, whose pixels are uninitialised until then.
    p.fillRect(img.rect(), bg);
    // Sizes follow the picture: at 400 x 300 the emblem's side is 135, placed at (132.5, 48), and
    // the title starts at y = 191, 8 pixels under it.
    const qreal side = qMin(size.width(), size.height()) * 0.45;
    drawEmblem(p, QRectF((size.width() - side) / 2, size.height() * 0.16, side, side));
    QFont f = p.font();
    // The division is in whole numbers, 300 / 18 giving 16. The lower bound keeps the text legible
    // in a small preview and the size above zero, as setPixelSize requires.
    f.setPixelSize(qMax(10, size.height() / 18));
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(0x1d, 0x2b, 0x64));
    p.drawText(QRectF(0, size.height() * 0.16 + side + 8, size.width(), size.height() / 8.0),
               Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("Ombrelune"));
    f.setBold(false);
    f.setPixelSize(qMax(9, size.height() / 28));
    p.setFont(f);
    p.setPen(QColor(0x40, 0x48, 0x60));
    p.drawText(QRectF(0, size.height() * 0.82, size.width(), size.height() * 0.1), Qt::AlignHCenter | Qt::AlignTop,
               QStringLiteral("Choisissez une image dans la liste pour la voir ici"));
    return img;
}

QImage helpPicture()
{
    return monitorPicture(32, QColor(0x2a, 0x5d, 0xb0), [](QPainter &p, const QRectF &screen) {
        // A question mark drawn as strokes: a font of its own, at start-up,
        // for one character would cost more than the rest of the picture.
        const QPointF c = screen.center();
        // Two curves joined at the right of the hook, (3, -3) from the screen's centre. The centre
        // is (16, 13.5), so the hook and its dot, which ends at y = 19.9, stay within the screen.
        QPainterPath hook;
        hook.moveTo(c + QPointF(-3, -2.5));
        hook.cubicTo(c + QPointF(-3, -6.5), c + QPointF(3, -6.5), c + QPointF(3, -3));
        hook.cubicTo(c + QPointF(3, -1), c + QPointF(0, -0.5), c + QPointF(0, 2));
        p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(hook);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(c + QPointF(0, 5), 1.4, 1.4);
    });
}

QImage removePicture()
{
    return monitorPicture(33, QColor(0x20, 0x20, 0x20), [](QPainter &p, const QRectF &screen) {
        p.setPen(QPen(QColor(0xd0, 0x20, 0x20), 3, Qt::SolidLine, Qt::RoundCap));
        // QRectF corners are exact, without QRect's one pixel less, so the two strokes mirror each
        // other: (10, 8) to (22, 19), then (22, 8) to (10, 19).
        p.drawLine(screen.topLeft() + QPointF(5, 2), screen.bottomRight() - QPointF(5, 2));
        p.drawLine(screen.topRight() + QPointF(-5, 2), screen.bottomLeft() + QPointF(5, -2));
    });
}

QImage defaultPicture()
{
    return monitorPicture(33, QColor(0x5a, 0x7b, 0xc8), [](QPainter &p, const QRectF &screen) {
        // A house: the wallpaper one comes back to.
        const QPointF c = screen.center();
        QPainterPath roof;
        roof.moveTo(c.x() - 7, c.y());
        roof.lineTo(c.x(), c.y() - 6);
        roof.lineTo(c.x() + 7, c.y());
        roof.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xc0, 0x39, 0x2b));
        p.drawPath(roof);
        p.setBrush(QColor(0xf4, 0xe7, 0x9c));
        p.drawRect(QRectF(c.x() - 5, c.y(), 10, 6));
        p.setBrush(QColor(0x6b, 0x3e, 0x1e));
        // The door's foot, at 2 + 4 below the centre, meets the foot of the 6 high wall.
        p.drawRect(QRectF(c.x() - 1.5, c.y() + 2, 3, 4));
    });
}

QImage slideshowPicture()
{
    QImage img = blank(33, 33);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // A strip of film with a play sign over it.
    p.setPen(QPen(QColor(0x20, 0x20, 0x20), 1));
    p.setBrush(QColor(0x38, 0x38, 0x38));
    p.drawRoundedRect(QRectF(3.5, 5.5, 26, 22), 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xf0, 0xf0, 0xf0));
    // Six holes a row, 4 pixels apart: the last spans 25.5 to 27.5, leaving the same 2 pixel
    // margin to the strip's edge as the first. The rows end at y = 9 and begin at y = 24, and the
    // emblem fits between them.
    for (int i = 0; i < 6; ++i) {
        p.drawRect(QRectF(5.5 + i * 4, 7, 2, 2));
        p.drawRect(QRectF(5.5 + i * 4, 24, 2, 2));
    }
    drawEmblem(p, QRectF(5, 9.5, 23, 14));
    QPainterPath play;
    play.moveTo(13, 12);
    play.lineTo(21, 16.5);
    play.lineTo(13, 21);
    play.closeSubpath();
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(QColor(0xe0, 0x8a, 0x10));
    p.drawPath(play);
    return img;
}

QIcon applicationIcon()
{
    // The application and the main window both take it at start-up: drawn once.
    static const QList<QImage> sides = [] {
        QList<QImage> drawn;
        // Up to 128: the largest a window's icon is shown at; a 256 one
        // would cost more than all the others, drawn and sent to the X server.
        for (int side : {16, 24, 32, 48, 64, 128}) {
            QImage img = blank(side, side);
            QPainter p(&img);
            drawEmblem(p, QRectF(0, 0, side, side));
            // Painting is finished before the image is shared with the list.
            p.end();
            drawn.append(img);
        }
        return drawn;
    }();
    // The cached images become pixmaps anew at each call, and a QPixmap needs the QGuiApplication
    // to exist already.
    QIcon icon;
    for (const QImage &img : sides)
        icon.addPixmap(QPixmap::fromImage(img));
    return icon;
}

QIcon trayIconPicture()
{
    // Drawn again at each call, in this one size; QIcon scales it down where a smaller one is
    // asked for.
    QImage img = blank(32, 32);
    QPainter p(&img);
    drawEmblem(p, QRectF(0, 0, 32, 32));
    p.end();
    return QIcon(QPixmap::fromImage(img));
}
