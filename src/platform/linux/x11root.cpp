// SPDX-License-Identifier: GPL-3.0-or-later
// Our own wallpaper for X11 sessions without a known desktop: the picture is
// drawn into a screen-sized pixmap, once per monitor, that becomes the root
// window's background and outlives this process (RetainPermanent),
// published under the two root atoms that other setters and transparent
// terminals read.

#include "platform/linux/linuxplatform.h"
#include "platform/linux/rootcanvas.h"

#include <QImage>
#include <QImageReader>
#include <QSysInfo>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>

// Xlib last: its macros (None, Bool, Status...) clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

#include "platform/linux/x11connection.h"
#include "platform/linux/x11rootpixmap.h"

namespace platform::detail {

Pixmap rootPixmapAtom(Display *dpy, Window root, const char *name)
{
    const X11Property id(dpy, root, name, XA_PIXMAP, 32, 1);
    return id.count() == 1 ? Pixmap(id.item(0)) : 0;
}

namespace {

// The previous setter kept its pixmap alive for good. It may be freed only
// when both atoms agree (the setter's convention) and the id still names a
// drawable: killing a stale id could hit an unrelated client, even us. So
// this is asked before the connection makes anything; 0 when there is
// nothing to free.
Pixmap livePreviousPixmap(Display *dpy, Window root)
{
    const Pixmap a = rootPixmapAtom(dpy, root, "_XROOTPMAP_ID");
    const Pixmap b = rootPixmapAtom(dpy, root, "ESETROOT_PMAP_ID");
    if (a == 0 || a != b)
        return 0;
    XSync(dpy, False);
    const int before = X11ErrorTrap::errorCount();
    Window r = 0;
    int x = 0, y = 0;
    unsigned w = 0, h = 0, border = 0, depth = 0;
    const Status ok = XGetGeometry(dpy, a, &r, &x, &y, &w, &h, &border, &depth);
    XSync(dpy, False);
    return ok && X11ErrorTrap::errorCount() == before ? a : 0;
}

void freePreviousPixmap(Display *dpy, Window root)
{
    if (const Pixmap previous = livePreviousPixmap(dpy, root)) {
        XKillClient(dpy, previous);
        XSync(dpy, False);
    }
}

void setRootAtoms(Display *dpy, Window root, Pixmap pm)
{
    for (const char *name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) {
        const Atom atom = XInternAtom(dpy, name, False);
        if (pm) {
            unsigned long id = pm;
            XChangeProperty(dpy, root, atom, XA_PIXMAP, 32, PropModeReplace, reinterpret_cast<unsigned char *>(&id), 1);
        } else {
            XDeleteProperty(dpy, root, atom);
        }
    }
}

// How 0..255 channels go into a direct-colour visual's pixels, worked out
// once per visual rather than per pixel.
struct PixelPacker {
    std::array<unsigned long, 256> red{}, green{}, blue{};
    // The visual's pixels are a QImage::Format_RGB32 row as it is in memory.
    bool sameAsRgb32 = false;

    PixelPacker(const Visual *visual, const XImage *img)
    {
        fill(red, visual->red_mask);
        fill(green, visual->green_mask);
        fill(blue, visual->blue_mask);
        const int hostOrder = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? LSBFirst : MSBFirst;
        sameAsRgb32 = img && img->bits_per_pixel == 32 && img->byte_order == hostOrder && visual->red_mask == 0xff0000
            && visual->green_mask == 0xff00 && visual->blue_mask == 0xff;
    }

    unsigned long operator()(QRgb rgb) const { return red[qRed(rgb)] | green[qGreen(rgb)] | blue[qBlue(rgb)]; }

    static void fill(std::array<unsigned long, 256> &table, unsigned long mask)
    {
        if (!mask)
            return;
        int shift = 0;
        while (!((mask >> shift) & 1))
            ++shift;
        const unsigned long max = mask >> shift;
        for (unsigned v = 0; v < 256; ++v)
            table[v] = ((v * max + 127) / 255) << shift;
    }
};

unsigned long pixelFor(const Visual *visual, QRgb rgb)
{
    return PixelPacker(visual, nullptr)(rgb);
}

Pixmap makePixmap(Display *dpy, Window root, Visual *visual, int depth, const QImage &canvas)
{
    const int w = canvas.width(), h = canvas.height();
    XImage *img = XCreateImage(dpy, visual, unsigned(depth), ZPixmap, 0, nullptr, unsigned(w), unsigned(h), 32, 0);
    if (!img)
        return 0;
    const PixelPacker pack(visual, img);
    if (pack.sameAsRgb32) {
        // The canvas already is the image: lend its rows, no copy. The top
        // byte (0xff) lies outside a depth-24 pixel, and is opaque alpha at 32.
        img->data = const_cast<char *>(reinterpret_cast<const char *>(canvas.constBits()));
        img->bytes_per_line = int(canvas.bytesPerLine());
    } else {
        img->data = static_cast<char *>(std::malloc(size_t(img->bytes_per_line) * size_t(h)));
        if (!img->data) {
            XDestroyImage(img);
            return 0;
        }
        for (int y = 0; y < h; ++y) {
            const auto *row = reinterpret_cast<const QRgb *>(canvas.constScanLine(y));
            for (int x = 0; x < w; ++x)
                XPutPixel(img, x, y, pack(row[x]));
        }
    }
    const Pixmap pm = XCreatePixmap(dpy, root, unsigned(w), unsigned(h), unsigned(depth));
    GC gc = XCreateGC(dpy, pm, 0, nullptr);
    XPutImage(dpy, pm, gc, img, 0, 0, 0, 0, unsigned(w), unsigned(h));
    XFreeGC(dpy, gc);
    if (pack.sameAsRgb32)
        img->data = nullptr; // the canvas's, not Xlib's to free
    XDestroyImage(img);      // frees the pixel buffer too
    return pm;
}

// RandR's monitors (1.5 or later), with the name of each one's first output
// (what desktops key their settings by), else the monitor's own name.
QList<X11Monitor> randrMonitors(Display *dpy, Window root)
{
    QList<X11Monitor> out;
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XRRQueryExtension(dpy, &event, &error) || !XRRQueryVersion(dpy, &major, &minor) || (major == 1 && minor < 5)
        || major < 1)
        return out;
    int count = 0;
    XRRMonitorInfo *monitors = XRRGetMonitors(dpy, root, True, &count);
    if (!monitors)
        return out;
    XRRScreenResources *resources = nullptr;
    for (int i = 0; i < count; ++i) {
        const XRRMonitorInfo &m = monitors[i];
        QString name;
        if (m.noutput > 0) {
            if (!resources)
                resources = XRRGetScreenResourcesCurrent(dpy, root);
            if (XRROutputInfo *output = resources ? XRRGetOutputInfo(dpy, resources, m.outputs[0]) : nullptr) {
                name = QString::fromLatin1(output->name, output->nameLen);
                XRRFreeOutputInfo(output);
            }
        }
        if (name.isEmpty() && m.name) {
            if (char *atom = XGetAtomName(dpy, m.name)) {
                name = QString::fromLatin1(atom);
                XFree(atom);
            }
        }
        out.append({name, QRect(m.x, m.y, m.width, m.height)});
    }
    if (resources)
        XRRFreeScreenResources(resources);
    XRRFreeMonitors(monitors);
    return out;
}

QList<X11Monitor> xineramaMonitors(Display *dpy)
{
    QList<X11Monitor> out;
    int event = 0, error = 0;
    if (!XineramaQueryExtension(dpy, &event, &error) || !XineramaIsActive(dpy))
        return out;
    int count = 0;
    XineramaScreenInfo *screens = XineramaQueryScreens(dpy, &count);
    for (int i = 0; screens && i < count; ++i)
        out.append({QString(), QRect(screens[i].x_org, screens[i].y_org, screens[i].width, screens[i].height)});
    if (screens)
        XFree(screens);
    return out;
}

QList<X11Monitor> monitorsOf(Display *dpy, int screen)
{
    const X11ErrorTrap trap(dpy); // an output unplugged meanwhile is only skipped
    const QRect all(0, 0, DisplayWidth(dpy, screen), DisplayHeight(dpy, screen));
    QList<X11Monitor> monitors = randrMonitors(dpy, RootWindow(dpy, screen));
    // Xinerama over several X screens: RandR knows only the first of them.
    QList<X11Monitor> xinerama = xineramaMonitors(dpy);
    if (xinerama.size() > monitors.size())
        monitors = std::move(xinerama);
    QList<X11Monitor> out;
    for (X11Monitor &m : monitors) {
        m.geometry &= all;
        if (!m.geometry.isEmpty())
            out.append(std::move(m));
    }
    if (out.isEmpty())
        out.append({QString(), all});
    return out;
}

// The picture on a screen-sized canvas: uncompressed BMP files straight
// from the file, anything else through Qt's readers. A null image when
// the file cannot be read.
QImage loadCanvas(const QString &path, QSize root, QList<QRect> monitors, Fill fill)
{
    if (fill == Fill::Span) {
        // Made for the rectangle that holds them all: stretched over it.
        QRect all;
        for (const QRect &m : monitors)
            all |= m;
        monitors = {all};
        fill = Fill::Stretch;
    }
    if (std::optional<QImage> canvas = bmpCanvas(path, root, monitors, fill))
        return *canvas;
    QImageReader reader(path);
    reader.setAutoTransform(false);
    // A JPEG decodes straight to a smaller size when only shrunk copies
    // are wanted: to the one size all monitors need, or else (when that
    // saves work: the decoder halves at best) to one that none of them
    // needs to enlarge.
    const QSize size = reader.size();
    const QByteArray format = reader.format();
    if ((format == "jpeg" || format == "jpg") && !size.isEmpty() && fill != Fill::Tile && fill != Fill::Center) {
        QList<QSize> sizes;
        double largest = 0;
        for (const QRect &m : monitors) {
            const QSize s = placedRect(size, m, fill).size();
            if (!sizes.contains(s))
                sizes.append(s);
            largest = std::max({largest, double(s.width()) / size.width(), double(s.height()) / size.height()});
        }
        if (sizes.size() == 1 && sizes.front().width() < size.width() && sizes.front().height() < size.height())
            reader.setScaledSize(sizes.front());
        else if (sizes.size() > 1 && largest <= 0.5)
            reader.setScaledSize(
                QSize(int(std::ceil(size.width() * largest)), int(std::ceil(size.height() * largest))));
    }
    const QImage picture = reader.read();
    if (picture.isNull())
        return picture;
    return composeCanvas(picture, root, monitors, fill);
}

// What a canvas is laid out for: the root window's size and the monitors.
struct ScreenShape {
    QSize root;
    QList<QRect> monitors;
    bool operator==(const ScreenShape &) const = default;
};

ScreenShape screenShape(Display *dpy, int screen)
{
    ScreenShape shape{QSize(DisplayWidth(dpy, screen), DisplayHeight(dpy, screen)), {}};
    for (const X11Monitor &m : monitorsOf(dpy, screen))
        shape.monitors.append(m.geometry);
    return shape;
}

// Shows a pixmap made on `dpy` and keeps it when the connection closes.
void showPixmap(Display *dpy, Window root, Pixmap pm)
{
    setRootAtoms(dpy, root, pm);
    XSetWindowBackgroundPixmap(dpy, root, pm);
    XClearWindow(dpy, root);
    // The pixmap stays when this connection closes; the next setter frees
    // it through the atoms.
    XSetCloseDownMode(dpy, RetainPermanent);
    XSync(dpy, False);
}

} // namespace

struct X11PreparedRoot {
    X11Connection connection; // closing it frees the pixmap, unless shown
    ScreenShape shape;
    Pixmap pixmap = 0;
    Pixmap previous = 0; // the previous setter's, alive before this connection made anything
};

void X11PreparedRootDeleter::operator()(X11PreparedRoot *prepared) const
{
    delete prepared;
}

X11PreparedRootPtr X11PrepareRoot(const QString &display, const QString &path, Fill fill)
{
    X11Connection connection(display);
    if (!connection)
        return nullptr;
    X11PreparedRootPtr prepared(new X11PreparedRoot);
    prepared->connection = std::move(connection);
    Display *dpy = prepared->connection.get();
    const int screen = DefaultScreen(dpy);
    Visual *visual = DefaultVisual(dpy, screen);
    if (!visual->red_mask || !visual->green_mask || !visual->blue_mask)
        return nullptr; // left to setRootWindowWallpaper's plain colour
    prepared->shape = screenShape(dpy, screen);
    const QImage canvas = loadCanvas(path, prepared->shape.root, prepared->shape.monitors, fill);
    if (canvas.isNull())
        return nullptr;
    const X11ErrorTrap trap(dpy);
    const Window root = RootWindow(dpy, screen);
    prepared->previous = livePreviousPixmap(dpy, root);
    const int before = X11ErrorTrap::errorCount();
    prepared->pixmap = makePixmap(dpy, root, visual, DefaultDepth(dpy, screen), canvas);
    // Within the trap: an error reported later would end the process.
    XSync(dpy, False);
    if (!prepared->pixmap || X11ErrorTrap::errorCount() != before)
        return nullptr;
    return prepared;
}

bool setRootWindowWallpaper(const QString &display, const QString &path, Fill fill, X11PreparedRoot *prepared)
{
    if (prepared && prepared->connection && !path.isEmpty()) {
        Display *dpy = prepared->connection.get();
        const int screen = DefaultScreen(dpy);
        if (screenShape(dpy, screen) == prepared->shape) {
            // Closed once shown, past the trap's end.
            const X11Connection connection = std::move(prepared->connection);
            const X11ErrorTrap trap(dpy);
            const Window root = RootWindow(dpy, screen);
            // Freed only if the atoms still name it: another setter may
            // have freed it meanwhile.
            if (prepared->previous && rootPixmapAtom(dpy, root, "_XROOTPMAP_ID") == prepared->previous
                && rootPixmapAtom(dpy, root, "ESETROOT_PMAP_ID") == prepared->previous)
                XKillClient(dpy, prepared->previous);
            showPixmap(dpy, root, prepared->pixmap);
            return true;
        }
    }
    const X11Connection connection(display);
    if (!connection)
        return false;
    Display *dpy = connection.get();

    const int screen = DefaultScreen(dpy);
    // Read at the screen's size, before anything on the display changes.
    QImage canvas;
    if (!path.isEmpty()) {
        const ScreenShape shape = screenShape(dpy, screen);
        canvas = loadCanvas(path, shape.root, shape.monitors, fill);
        if (canvas.isNull())
            return false;
    }
    const X11ErrorTrap trap(dpy);

    const Window root = RootWindow(dpy, screen);
    Visual *visual = DefaultVisual(dpy, screen);
    const int depth = DefaultDepth(dpy, screen);
    // Only direct colour visuals: masks tell where each channel goes.
    const bool trueColour = visual->red_mask && visual->green_mask && visual->blue_mask;

    // Before this connection makes anything: a stale id in the atoms may
    // be the very id our next pixmap gets, and freeing it would kill us.
    freePreviousPixmap(dpy, root);

    bool ok = true;
    if (canvas.isNull() || !trueColour) {
        setRootAtoms(dpy, root, 0);
        XSetWindowBackground(dpy, root, trueColour ? pixelFor(visual, RootBackgroundRgb) : BlackPixel(dpy, screen));
        XClearWindow(dpy, root);
        XSync(dpy, False);
        ok = canvas.isNull();
    } else {
        const int before = X11ErrorTrap::errorCount();
        const Pixmap pm = makePixmap(dpy, root, visual, depth, canvas);
        XSync(dpy, False);
        if (!pm || X11ErrorTrap::errorCount() != before) {
            ok = false;
        } else {
            showPixmap(dpy, root, pm);
        }
    }
    return ok;
}

QImage X11ScreenPicture(const QString &display, const QString &path, Fill fill)
{
    ScreenShape shape;
    {
        const X11Connection connection(display);
        if (!connection)
            return QImage();
        shape = screenShape(connection.get(), DefaultScreen(connection.get()));
    }
    return loadCanvas(path, shape.root, shape.monitors, fill);
}

bool setRootWindowWallpapers(const QString &display, const QList<X11MonitorPicture> &pictures, Fill fill)
{
    const X11Connection connection(display);
    if (!connection)
        return false;
    Display *dpy = connection.get();
    const int screen = DefaultScreen(dpy);
    const QRect rootRect(0, 0, DisplayWidth(dpy, screen), DisplayHeight(dpy, screen));
    // Each picture at its monitor's size, read before anything changes.
    QList<QPair<QRect, QImage>> canvases;
    for (const X11MonitorPicture &p : pictures) {
        const QRect monitor = p.monitor.intersected(rootRect);
        if (monitor.isEmpty())
            continue;
        const QRect local(QPoint(0, 0), monitor.size());
        QImage canvas = loadCanvas(p.path, local.size(), {local}, fill == Fill::Span ? Fill::Stretch : fill);
        if (canvas.isNull())
            return false;
        canvases.append({monitor, std::move(canvas)});
    }
    const X11ErrorTrap trap(dpy);
    const Window root = RootWindow(dpy, screen);
    Visual *visual = DefaultVisual(dpy, screen);
    const int depth = DefaultDepth(dpy, screen);
    if (!visual->red_mask || !visual->green_mask || !visual->blue_mask)
        return false;
    const int before = X11ErrorTrap::errorCount();
    // The other monitors keep what the previous picture shows there.
    const Pixmap previous = livePreviousPixmap(dpy, root);
    Window r = 0;
    int x = 0, y = 0;
    unsigned w = 0, h = 0, border = 0, previousDepth = 0;
    const bool reusable = previous && XGetGeometry(dpy, previous, &r, &x, &y, &w, &h, &border, &previousDepth)
        && int(w) == rootRect.width() && int(h) == rootRect.height() && int(previousDepth) == depth;
    const Pixmap pm = XCreatePixmap(dpy, root, unsigned(rootRect.width()), unsigned(rootRect.height()),
                                    unsigned(depth));
    GC gc = XCreateGC(dpy, pm, 0, nullptr);
    if (reusable) {
        XCopyArea(dpy, previous, pm, gc, 0, 0, w, h, 0, 0);
    } else {
        XSetForeground(dpy, gc, pixelFor(visual, RootBackgroundRgb));
        XFillRectangle(dpy, pm, gc, 0, 0, unsigned(rootRect.width()), unsigned(rootRect.height()));
    }
    for (const auto &[monitor, canvas] : canvases) {
        const Pixmap part = makePixmap(dpy, root, visual, depth, canvas);
        if (!part)
            continue;
        XCopyArea(dpy, part, pm, gc, 0, 0, unsigned(canvas.width()), unsigned(canvas.height()), monitor.x(),
                  monitor.y());
        XFreePixmap(dpy, part);
    }
    XFreeGC(dpy, gc);
    XSync(dpy, False);
    if (X11ErrorTrap::errorCount() != before) {
        XFreePixmap(dpy, pm);
        XSync(dpy, False);
        return false;
    }
    // Copied: the previous one can go.
    if (previous) {
        XKillClient(dpy, previous);
        XSync(dpy, False);
    }
    showPixmap(dpy, root, pm);
    return true;
}

QList<X11Monitor> X11Monitors(const QString &display)
{
    const X11Connection connection(display);
    if (!connection)
        return {};
    return monitorsOf(connection.get(), DefaultScreen(connection.get()));
}

} // namespace platform::detail
