// Our own wallpaper for X11 sessions without a known desktop: the picture is
// drawn into a screen-sized pixmap that becomes the root window's
// background and outlives this process (RetainPermanent), published under
// the two root atoms that other setters and transparent terminals read.

#include "platform/linux/linuxplatform.h"

#include <QImage>
#include <QImageReader>

#include <cstdlib>
#include <cstring>
#include <vector>

// Xlib last: its macros (None, Bool, Status...) clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace platform::detail {

namespace {

// Xlib's default handler ends the process; errors here are expected
// (a stale pixmap id) and are only counted.
int g_xErrors = 0;
int countingErrorHandler(Display *, XErrorEvent *)
{
    ++g_xErrors;
    return 0;
}

struct ErrorTrap {
    XErrorHandler previous;
    ErrorTrap() : previous(XSetErrorHandler(countingErrorHandler)) {}
    ~ErrorTrap() { XSetErrorHandler(previous); }
};

// The root atom's pixmap id, or 0.
Pixmap rootPixmapAtom(Display *dpy, Window root, const char *name)
{
    const Atom atom = XInternAtom(dpy, name, True);
    if (atom == 0)
        return 0;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    Pixmap id = 0;
    if (XGetWindowProperty(dpy, root, atom, 0, 1, False, AnyPropertyType, &type, &format, &count,
                           &after, &data) == Success
        && type == XA_PIXMAP && format == 32 && count == 1 && data)
        id = Pixmap(*reinterpret_cast<unsigned long *>(data));
    if (data)
        XFree(data);
    return id;
}

// The previous setter kept its pixmap alive for good; free it, but only
// when both atoms agree (the setter's convention) and the id still names
// a drawable: killing a stale id could hit an unrelated client, even us.
void freePreviousPixmap(Display *dpy, Window root)
{
    const Pixmap a = rootPixmapAtom(dpy, root, "_XROOTPMAP_ID");
    const Pixmap b = rootPixmapAtom(dpy, root, "ESETROOT_PMAP_ID");
    if (a == 0 || a != b)
        return;
    XSync(dpy, False);
    const int before = g_xErrors;
    Window r = 0;
    int x = 0, y = 0;
    unsigned w = 0, h = 0, border = 0, depth = 0;
    const Status ok = XGetGeometry(dpy, a, &r, &x, &y, &w, &h, &border, &depth);
    XSync(dpy, False);
    if (!ok || g_xErrors != before)
        return;
    XKillClient(dpy, a);
    XSync(dpy, False);
}

void setRootAtoms(Display *dpy, Window root, Pixmap pm)
{
    for (const char *name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) {
        const Atom atom = XInternAtom(dpy, name, False);
        if (pm) {
            unsigned long id = pm;
            XChangeProperty(dpy, root, atom, XA_PIXMAP, 32, PropModeReplace,
                            reinterpret_cast<unsigned char *>(&id), 1);
        } else {
            XDeleteProperty(dpy, root, atom);
        }
    }
}

// The picture laid out on a screen-sized canvas.
QImage compose(const QImage &picture, int width, int height, Fill fill)
{
    const QImage src = picture.convertToFormat(QImage::Format_RGB32);
    if (fill == Fill::Stretch)
        return src.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    QImage canvas(width, height, QImage::Format_RGB32);
    canvas.fill(QColor::fromRgb(0xff000000u | RootBackgroundRgb));
    const int sw = src.width(), sh = src.height();
    if (fill == Fill::Tile) {
        for (int y = 0; y < height; ++y) {
            const auto *in = reinterpret_cast<const quint32 *>(src.constScanLine(y % sh));
            auto *out = reinterpret_cast<quint32 *>(canvas.scanLine(y));
            for (int x = 0; x < width; x += sw)
                std::memcpy(out + x, in, sizeof(quint32) * size_t(qMin(sw, width - x)));
        }
        return canvas;
    }
    // Centred; a picture larger than the screen shows its middle.
    const int dx = (width - sw) / 2, dy = (height - sh) / 2;
    const int x0 = qMax(0, dx), y0 = qMax(0, dy);
    const int x1 = qMin(width, dx + sw), y1 = qMin(height, dy + sh);
    for (int y = y0; y < y1; ++y) {
        const auto *in = reinterpret_cast<const quint32 *>(src.constScanLine(y - dy));
        auto *out = reinterpret_cast<quint32 *>(canvas.scanLine(y));
        std::memcpy(out + x0, in + (x0 - dx), sizeof(quint32) * size_t(x1 - x0));
    }
    return canvas;
}

int lowBit(unsigned long mask)
{
    int n = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++n;
    }
    return n;
}

// One channel (0..255) placed into a visual's mask.
unsigned long channel(unsigned v, unsigned long mask)
{
    if (!mask)
        return 0;
    const int shift = lowBit(mask);
    const unsigned long max = mask >> shift;
    return ((v * max + 127) / 255) << shift;
}

unsigned long pixelFor(const Visual *visual, QRgb rgb)
{
    return channel(qRed(rgb), visual->red_mask) | channel(qGreen(rgb), visual->green_mask)
        | channel(qBlue(rgb), visual->blue_mask);
}

Pixmap makePixmap(Display *dpy, Window root, Visual *visual, int depth, const QImage &canvas)
{
    const int w = canvas.width(), h = canvas.height();
    XImage *img = XCreateImage(dpy, visual, unsigned(depth), ZPixmap, 0, nullptr, unsigned(w),
                               unsigned(h), 32, 0);
    if (!img)
        return 0;
    img->data = static_cast<char *>(std::malloc(size_t(img->bytes_per_line) * size_t(h)));
    if (!img->data) {
        XDestroyImage(img);
        return 0;
    }
    for (int y = 0; y < h; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(canvas.constScanLine(y));
        for (int x = 0; x < w; ++x)
            XPutPixel(img, x, y, pixelFor(visual, row[x]));
    }
    const Pixmap pm = XCreatePixmap(dpy, root, unsigned(w), unsigned(h), unsigned(depth));
    GC gc = XCreateGC(dpy, pm, 0, nullptr);
    XPutImage(dpy, pm, gc, img, 0, 0, 0, 0, unsigned(w), unsigned(h));
    XFreeGC(dpy, gc);
    XDestroyImage(img); // frees the pixel buffer too
    return pm;
}

} // namespace

bool SetRootWindowWallpaper(const QString &display, const QString &path, Fill fill)
{
    QImage picture;
    if (!path.isEmpty()) {
        QImageReader reader(path);
        reader.setAutoTransform(false);
        picture = reader.read();
        if (picture.isNull())
            return false;
    }

    const QByteArray name = display.toLocal8Bit();
    Display *dpy = XOpenDisplay(display.isEmpty() ? nullptr : name.constData());
    if (!dpy)
        return false;
    ErrorTrap trap;

    const int screen = DefaultScreen(dpy);
    const Window root = RootWindow(dpy, screen);
    Visual *visual = DefaultVisual(dpy, screen);
    const int depth = DefaultDepth(dpy, screen);
    // Only direct colour visuals: masks tell where each channel goes.
    const bool trueColour = visual->red_mask && visual->green_mask && visual->blue_mask;

    // Before this connection makes anything: a stale id in the atoms may
    // be the very id our next pixmap gets, and freeing it would kill us.
    freePreviousPixmap(dpy, root);

    bool ok = true;
    if (picture.isNull() || !trueColour) {
        setRootAtoms(dpy, root, 0);
        XSetWindowBackground(dpy, root, trueColour ? pixelFor(visual, RootBackgroundRgb)
                                                   : BlackPixel(dpy, screen));
        XClearWindow(dpy, root);
        XSync(dpy, False);
        ok = picture.isNull();
    } else {
        const QImage canvas = compose(picture, DisplayWidth(dpy, screen), DisplayHeight(dpy, screen), fill);
        const int before = g_xErrors;
        const Pixmap pm = makePixmap(dpy, root, visual, depth, canvas);
        XSync(dpy, False);
        if (!pm || g_xErrors != before) {
            ok = false;
        } else {
            setRootAtoms(dpy, root, pm);
            XSetWindowBackgroundPixmap(dpy, root, pm);
            XClearWindow(dpy, root);
            // The pixmap stays when this connection closes; the next setter
            // frees it through the atoms.
            XSetCloseDownMode(dpy, RetainPermanent);
            XSync(dpy, False);
        }
    }
    XCloseDisplay(dpy);
    return ok;
}

} // namespace platform::detail
