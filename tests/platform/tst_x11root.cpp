// SPDX-License-Identifier: GPL-3.0-or-later
// The X11 root-window setter, under a private Xvfb. Every change is made by
// a child process, so what is checked is what outlives the setter.

#include "platform/platform.h"
#include "platform/linux/linuxplatform.h"
#include "testfiles.h"
#include "platform/linux/rootcanvas.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

using namespace platform;

static const int ScreenW = 320, ScreenH = 240;

// ---- Bitmaps written by hand, in layouts Qt's writer never makes -----------

struct BmpLayout {
    int bits = 24; // 8 (from an Indexed8 or Grayscale8 image), 24 or 32
    bool topDown = false;
    int infoSize = 40; // 40, 108 (V4) or 124 (V5)
    bool rle8 = false;
    int spare = 0; // the fourth byte of 32-bit pixels
};

static void put16(QByteArray &b, int at, int v)
{
    b[at] = char(v);
    b[at + 1] = char(v >> 8);
}
static void put32(QByteArray &b, int at, qint64 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char(v >> (8 * i));
}

static QByteArray bmpFile(const QImage &img, const BmpLayout &l)
{
    const int w = img.width(), h = img.height();
    QList<QRgb> table = img.colorTable();
    if (l.bits == 8 && table.isEmpty())
        for (int i = 0; i < 256; ++i)
            table.append(qRgb(i, i, i));
    QByteArray pixels;
    for (int i = 0; i < h; ++i) {
        const int y = l.topDown ? i : h - 1 - i;
        const uchar *in = img.constScanLine(y);
        QByteArray row;
        for (int x = 0; x < w; ++x) {
            if (l.bits == 8) {
                row.append(char(in[x]));
                continue;
            }
            const QRgb c = img.pixel(x, y);
            row.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c)));
            if (l.bits == 32)
                row.append(char(l.spare));
        }
        if (l.rle8) {
            for (int x = 0; x < w;) {
                int n = 1;
                while (x + n < w && n < 255 && row[x + n] == row[x])
                    ++n;
                pixels.append(char(n)).append(row[x]);
                x += n;
            }
            pixels.append('\0').append(i == h - 1 ? '\1' : '\0');
        } else {
            pixels.append(row).append(QByteArray((4 - row.size() % 4) % 4, '\0'));
        }
    }
    const int paletteSize = l.bits == 8 ? int(table.size()) * 4 : 0;
    const int offset = 14 + l.infoSize + paletteSize;
    QByteArray b(offset, '\0');
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, offset + pixels.size());
    put32(b, 10, offset);
    put32(b, 14, l.infoSize);
    put32(b, 18, w);
    put32(b, 22, l.topDown ? -h : h);
    put16(b, 26, 1);
    put16(b, 28, l.bits);
    put32(b, 30, l.rle8 ? 1 : 0);
    put32(b, 34, pixels.size());
    if (l.bits == 8) {
        put32(b, 46, table.size());
        for (int i = 0; i < table.size(); ++i) {
            b[14 + l.infoSize + 4 * i] = char(qBlue(table[i]));
            b[14 + l.infoSize + 4 * i + 1] = char(qGreen(table[i]));
            b[14 + l.infoSize + 4 * i + 2] = char(qRed(table[i]));
        }
    }
    return b + pixels;
}

// A photo-like picture: smooth slopes with fine noise, so that a shifted
// or badly weighted scaler shows.
static QImage photo(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int noise = int(seed >> 27);
            img.setPixel(x, y, qRgb(x * 223 / w + noise, y * 223 / h + noise, (x + y) * 200 / (w + h) + 31 - noise));
        }
    return img;
}

static QImage indexed(const QImage &img, bool grey)
{
    if (grey)
        return img.convertToFormat(QImage::Format_Grayscale8);
    // Colours outside a smooth ramp, and fewer than 256 of them.
    QList<QRgb> table;
    for (int i = 0; i < 200; ++i)
        table.append(qRgb((i * 37) % 256, 255 - i, (i * i) % 256));
    QImage out(img.size(), QImage::Format_Indexed8);
    out.setColorTable(table);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            out.scanLine(y)[x] = uchar((qRed(img.pixel(x, y)) + x) % 200);
    return out;
}

static int maxDifference(const QImage &a, const QImage &b, QPoint *where)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int d = qMax(qAbs(qRed(p) - qRed(q)), qMax(qAbs(qGreen(p) - qGreen(q)), qAbs(qBlue(p) - qBlue(q))));
            if (d > worst) {
                worst = d;
                *where = QPoint(x, y);
            }
        }
    return worst;
}

// A picture whose every pixel tells where in it it lies: red across,
// green down (blue tells it from the black background). Scaled copies of
// it keep telling, since both scalers are linear on a ramp.
static QRgb rampAt(double x, double y, QSize size)
{
    return qRgb(qRound(x * 255 / (size.width() - 1)), qRound(y * 255 / (size.height() - 1)), 200);
}
static QImage ramp(QSize size)
{
    QImage img(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            img.setPixel(x, y, rampAt(x, y, size));
    return img;
}

// Checks a layout of the ramp: each pixel comes from the last monitor
// holding it, whose picture lies at placed[i] (the background around it);
// outside every monitor, the background. Unscaled pictures must match
// exactly, scaled ones within `tolerance`. Empty when all is right.
static QString layoutMismatch(const QImage &shown, const QList<QRect> &monitors, const QList<QRect> &placed,
                              QSize picture, int tolerance)
{
    const QRgb background = 0xff000000u | detail::RootBackgroundRgb;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            qsizetype i = monitors.size() - 1;
            while (i >= 0 && !monitors[i].contains(x, y))
                --i;
            QRgb want = background;
            int allowed = 0;
            if (i >= 0 && placed[i].contains(x, y)) {
                const QRect &p = placed[i];
                if (p.size() == picture) {
                    want = rampAt(x - p.x(), y - p.y(), picture);
                } else {
                    // Where the scaler samples: pixel centres mapped back.
                    const double sx = (x - p.x() + 0.5) * picture.width() / p.width() - 0.5;
                    const double sy = (y - p.y() + 0.5) * picture.height() / p.height() - 0.5;
                    want = rampAt(qBound(0.0, sx, picture.width() - 1.0), qBound(0.0, sy, picture.height() - 1.0),
                                  picture);
                    allowed = tolerance;
                }
            }
            const QRgb got = shown.pixel(x, y);
            if (qAbs(qRed(got) - qRed(want)) > allowed || qAbs(qGreen(got) - qGreen(want)) > allowed
                || qAbs(qBlue(got) - qBlue(want)) > allowed)
                return QStringLiteral("(%1,%2) is #%3, not #%4 (monitor %5)")
                    .arg(x)
                    .arg(y)
                    .arg(got & 0xffffff, 6, 16, QLatin1Char('0'))
                    .arg(want & 0xffffff, 6, 16, QLatin1Char('0'))
                    .arg(i);
        }
    return QString();
}

Q_DECLARE_METATYPE(detail::Fill)

// ---- Child modes -----------------------------------------------------------

static int childMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString mode = QString::fromLocal8Bit(argv[1]);
    if (mode == u"--set-root" && argc == 5) {
        const int fill = atoi(argv[4]);
        if (fill < int(detail::Fill::Stretch) || fill > int(detail::Fill::Span))
            return 2;
        return detail::setRootWindowWallpaper(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                                              detail::Fill(fill))
            ? 0
            : 1;
    }
    if (mode == u"--set-monitors" && argc >= 4 && argc % 2 == 0) {
        // display, fill, then pairs of picture and "x,y,w,h".
        QList<detail::X11MonitorPicture> pictures;
        for (int i = 4; i + 1 < argc; i += 2) {
            const QStringList r = QString::fromLocal8Bit(argv[i + 1]).split(u',');
            if (r.size() != 4)
                return 2;
            pictures.append(
                {QRect(r[0].toInt(), r[1].toInt(), r[2].toInt(), r[3].toInt()), QString::fromLocal8Bit(argv[i])});
        }
        return detail::setRootWindowWallpapers(QString::fromLocal8Bit(argv[2]), pictures, detail::Fill(atoi(argv[3])))
            ? 0
            : 1;
    }
    if (mode == u"--broadcast") {
        broadcastWallpaperChange();
        return 0;
    }
    if ((mode == u"--broadcast-prepared" || mode == u"--prepare-only") && argc == 6) {
        // Worked out from the file open as argv[2], for the change to argv[3]
        // in the mode argv[4] (tile) and argv[5] (style).
        const int picture = ::open(argv[2], O_RDONLY | O_CLOEXEC);
        const auto prepared = prepareWallpaperChange(picture, argv[3], argv[4], argv[5]);
        ::close(picture);
        if (std::strcmp(argv[1], "--broadcast-prepared") == 0)
            broadcastWallpaperChange(prepared.get());
        return 0; // --prepare-only: dropped unused
    }
    if (mode == u"--hold-pixmap" && argc == 3) {
        // A live client whose pixmap only one of the two atoms names.
        Display *dpy = XOpenDisplay(argv[2]);
        if (!dpy)
            return 1;
        const Window root = DefaultRootWindow(dpy);
        const Pixmap pm = XCreatePixmap(dpy, root, 8, 8, unsigned(DefaultDepth(dpy, DefaultScreen(dpy))));
        unsigned long id = pm;
        XChangeProperty(dpy, root, XInternAtom(dpy, "_XROOTPMAP_ID", False), XA_PIXMAP, 32, PropModeReplace,
                        reinterpret_cast<unsigned char *>(&id), 1);
        XDeleteProperty(dpy, root, XInternAtom(dpy, "ESETROOT_PMAP_ID", False));
        XSync(dpy, False);
        std::printf("%lu\n", id);
        std::fflush(stdout);
        char buf[64];
        while (read(0, buf, sizeof buf) > 0) {}
        XCloseDisplay(dpy);
        return 0;
    }
    return 2;
}

// ---- Test side ---------------------------------------------------------------

static int g_errors = 0;
static int countErrors(Display *, XErrorEvent *)
{
    ++g_errors;
    return 0;
}

class TestX11Root : public QObject
{
    Q_OBJECT

    QProcess m_xvfb;
    QString m_display;
    Display *m_dpy = nullptr;
    QTemporaryDir m_dir;
    QString m_gradient, m_quadrants, m_large, m_jpeg;
    // Servers of several monitors: RandR monitors laid out by the test on
    // one screen, and Xinerama over two X screens.
    QProcess m_randrXvfb, m_xineramaXvfb;
    QString m_randrDisplay, m_xineramaDisplay;
    Display *m_randrDpy = nullptr, *m_xineramaDpy = nullptr;
    bool m_serversTried = false, m_serversFailed = false;

    // This program again, in one of its child modes, on the test display
    // with no desktop named; the emulated registry in `config` if given.
    bool runChild(const QStringList &arguments, const QString &config = QString())
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        if (!config.isEmpty())
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        env.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
        env.remove(QStringLiteral("SWAYSOCK"));
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationFilePath(), arguments);
        return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    // The first of every `step`th pixel of the screen that is not the
    // gradient centred on black; empty when there is none.
    QString centredGradientMismatch(int step)
    {
        const QImage s = screen();
        const QImage g(m_gradient);
        const int dx = (ScreenW - g.width()) / 2, dy = (ScreenH - g.height()) / 2;
        for (int y = 0; y < ScreenH; y += step)
            for (int x = 0; x < ScreenW; x += step) {
                const bool inside = x >= dx && x < dx + g.width() && y >= dy && y < dy + g.height();
                const QRgb want = inside ? g.pixel(x - dx, y - dy) : qRgb(0, 0, 0);
                if (s.pixel(x, y) != want)
                    return QStringLiteral("(%1,%2) is %3, not %4").arg(x).arg(y).arg(hex(s.pixel(x, y)), hex(want));
            }
        return QString();
    }

    bool runSetter(const QString &path, int fill, const QString &display = QString())
    {
        QProcess p;
        // What it says (a sanitizer's report too) shows in the test's output.
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--set-root"), display.isEmpty() ? m_display : display, path, QString::number(fill)});
        return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    Pixmap atom(const char *name)
    {
        const Atom a = XInternAtom(m_dpy, name, False);
        Atom type = 0;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char *data = nullptr;
        Pixmap id = 0;
        if (XGetWindowProperty(m_dpy, DefaultRootWindow(m_dpy), a, 0, 1, False, AnyPropertyType, &type, &format, &n,
                               &after, &data)
                == Success
            && type == XA_PIXMAP && n == 1)
            id = Pixmap(*reinterpret_cast<unsigned long *>(data));
        if (data)
            XFree(data);
        return id;
    }

    // Size of a pixmap, or an empty size when the id names nothing.
    QSize pixmapSize(Pixmap id)
    {
        XSync(m_dpy, False);
        const int before = g_errors;
        Window r;
        int x, y;
        unsigned w = 0, h = 0, b, d;
        const Status ok = XGetGeometry(m_dpy, id, &r, &x, &y, &w, &h, &b, &d);
        XSync(m_dpy, False);
        return ok && g_errors == before ? QSize(int(w), int(h)) : QSize();
    }

    // The screen as shown after a forced repaint of the root window.
    QImage screen() { return screen(m_dpy); }
    static QImage screen(Display *dpy)
    {
        const int width = DisplayWidth(dpy, DefaultScreen(dpy)), height = DisplayHeight(dpy, DefaultScreen(dpy));
        XSetWindowAttributes attrs{};
        attrs.override_redirect = True;
        attrs.background_pixel = WhitePixel(dpy, DefaultScreen(dpy));
        const Window cover = XCreateWindow(dpy, DefaultRootWindow(dpy), 0, 0, unsigned(width), unsigned(height), 0,
                                           CopyFromParent, InputOutput, CopyFromParent,
                                           CWOverrideRedirect | CWBackPixel, &attrs);
        XMapWindow(dpy, cover);
        XSync(dpy, False);
        XDestroyWindow(dpy, cover);
        XSync(dpy, False);

        XImage *img = XGetImage(dpy, DefaultRootWindow(dpy), 0, 0, unsigned(width), unsigned(height), AllPlanes,
                                ZPixmap);
        QImage out(width, height, QImage::Format_RGB32);
        const Visual *v = DefaultVisual(dpy, DefaultScreen(dpy));
        auto chan = [](unsigned long p, unsigned long mask) {
            int shift = 0;
            while (!((mask >> shift) & 1))
                ++shift;
            const unsigned long max = mask >> shift;
            return int(((p & mask) >> shift) * 255 / max);
        };
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const unsigned long p = XGetPixel(img, x, y);
                out.setPixel(x, y, qRgb(chan(p, v->red_mask), chan(p, v->green_mask), chan(p, v->blue_mask)));
            }
        XDestroyImage(img);
        return out;
    }

    static bool near(QRgb a, QRgb b, int tolerance)
    {
        return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance
            && qAbs(qBlue(a) - qBlue(b)) <= tolerance;
    }

    // A private Xvfb of the test's screen size; its display name, or empty.
    static QString startXvfb(QProcess &xvfb, int depth)
    {
        return startXvfb(xvfb,
                         {QStringLiteral("-screen"), QStringLiteral("0"),
                          QStringLiteral("%1x%2x%3").arg(ScreenW).arg(ScreenH).arg(depth)});
    }
    static QString startXvfb(QProcess &xvfb, const QStringList &screens)
    {
        // -noreset: the root atoms, pixmap ids and monitors must survive
        // our clients.
        xvfb.start(QStandardPaths::findExecutable(QStringLiteral("Xvfb")),
                   QStringList{QStringLiteral("-displayfd"), QStringLiteral("1")} + screens
                       + QStringList{QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")});
        if (!xvfb.waitForStarted())
            return QString();
        while (!xvfb.canReadLine() && xvfb.waitForReadyRead(20000)) {}
        const QString number = QString::fromUtf8(xvfb.readLine()).trimmed();
        return number.isEmpty() ? QString() : u':' + number;
    }

    static QString hex(QRgb c) { return QString::number(c & 0xffffff, 16).rightJustified(6, u'0'); }

    // A RandR monitor of the test's own, on the server's single output or
    // on none; it lasts as long as the server (-noreset).
    static bool addMonitor(Display *dpy, const char *name, const QRect &r, bool onOutput, bool primary)
    {
        const Window root = DefaultRootWindow(dpy);
        XRRMonitorInfo *m = XRRAllocateMonitor(dpy, onOutput ? 1 : 0);
        if (!m)
            return false;
        m->name = XInternAtom(dpy, name, False);
        m->primary = primary;
        m->x = r.x();
        m->y = r.y();
        m->width = r.width();
        m->height = r.height();
        m->mwidth = r.width() / 4;
        m->mheight = r.height() / 4;
        if (onOutput) {
            XRRScreenResources *res = XRRGetScreenResourcesCurrent(dpy, root);
            const bool haveOutput = res && res->noutput > 0;
            if (haveOutput)
                m->outputs[0] = res->outputs[0];
            if (res)
                XRRFreeScreenResources(res);
            if (!haveOutput) {
                XRRFreeMonitors(m);
                return false;
            }
        }
        XRRSetMonitor(dpy, root, m);
        XRRFreeMonitors(m);
        XSync(dpy, False);
        return true;
    }

    QString displayOf(const QString &server) const
    {
        return server == u"randr" ? m_randrDisplay : server == u"xinerama" ? m_xineramaDisplay : m_display;
    }
    Display *connectionTo(const QString &server) const
    {
        return server == u"randr" ? m_randrDpy : server == u"xinerama" ? m_xineramaDpy : m_dpy;
    }
    // The monitors initTestCase gave each server, in the order RandR or
    // Xinerama lists them (RandR: the primary first), with their names:
    // a monitor's output, else its own name; Xinerama's have none.
    static QList<detail::X11Monitor> monitorsOf(const QString &server)
    {
        if (server == u"randr")
            return {{QStringLiteral("DROITE"), QRect(288, 0, 192, 108)},
                    {QStringLiteral("screen"), QRect(0, 0, 288, 216)}};
        if (server == u"xinerama")
            return {{QString(), QRect(0, 0, 1024, 768)}, {QString(), QRect(0, 0, 800, 600)}};
        return {{QStringLiteral("screen"), QRect(0, 0, ScreenW, ScreenH)}};
    }

    // Three servers: one screen, RandR monitors, Xinerama; and the
    // pictures the setter is given.
    void startServers()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return; // init() skips what needs a display
        m_display = startXvfb(m_xvfb, 24);
        QVERIFY2(!m_display.isEmpty(), "Xvfb gave no display number");
        m_dpy = XOpenDisplay(m_display.toLocal8Bit().constData());
        QVERIFY(m_dpy);
        XSetErrorHandler(countErrors);

        // Two monitors side by side on one screen, of different shapes,
        // that leave parts of the root window to no monitor.
        m_randrDisplay = startXvfb(m_randrXvfb,
                                   {QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("480x300x24")});
        QVERIFY2(!m_randrDisplay.isEmpty(), "Xvfb gave no display number");
        m_randrDpy = XOpenDisplay(m_randrDisplay.toLocal8Bit().constData());
        QVERIFY(m_randrDpy);
        QVERIFY(addMonitor(m_randrDpy, "GAUCHE", QRect(0, 0, 288, 216), true, false));
        QVERIFY(addMonitor(m_randrDpy, "DROITE", QRect(288, 0, 192, 108), false, true));
        // Xvfb puts both screens at the top left: the second lies over
        // the first, and RandR sees only the first.
        m_xineramaDisplay = startXvfb(m_xineramaXvfb,
                                      {QStringLiteral("+xinerama"), QStringLiteral("-screen"), QStringLiteral("0"),
                                       QStringLiteral("1024x768x24"), QStringLiteral("-screen"), QStringLiteral("1"),
                                       QStringLiteral("800x600x24")});
        QVERIFY2(!m_xineramaDisplay.isEmpty(), "Xvfb gave no display number");
        m_xineramaDpy = XOpenDisplay(m_xineramaDisplay.toLocal8Bit().constData());
        QVERIFY(m_xineramaDpy);

        // Every pixel differs, so a shifted or mis-tiled copy shows.
        QImage gradient(60, 40, QImage::Format_RGB32);
        for (int y = 0; y < gradient.height(); ++y)
            for (int x = 0; x < gradient.width(); ++x)
                gradient.setPixel(x, y, qRgb(x * 4, y * 6, 255 - x * 2 - y));
        m_gradient = m_dir.filePath(QStringLiteral("dégradé #1 (copie).bmp"));
        QVERIFY(gradient.save(m_gradient, "BMP"));

        QImage quadrants(64, 48, QImage::Format_RGB32);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                quadrants.setPixel(x, y,
                                   x < 32 ? (y < 24 ? qRgb(255, 0, 0) : qRgb(0, 0, 255))
                                          : (y < 24 ? qRgb(0, 255, 0) : qRgb(255, 255, 0)));
        m_quadrants = m_dir.filePath(QStringLiteral("quadrants.bmp"));
        QVERIFY(quadrants.save(m_quadrants, "BMP"));
        m_jpeg = m_dir.filePath(QStringLiteral("quadrants.jpeg"));
        QVERIFY(quadrants.save(m_jpeg, "JPEG", 95));
        // The same, larger than the screen (shrunk when stretched), and in
        // the layouts that take other paths through the setter.
        const QImage bigQuadrants = quadrants.scaled(640, 480);
        QVERIFY(bigQuadrants.save(m_dir.filePath(QStringLiteral("quadrants-large.bmp")), "BMP"));
        QVERIFY(bigQuadrants.save(m_dir.filePath(QStringLiteral("quadrants-large.jpeg")), "JPEG", 95));
        const QImage quadrants8 = quadrants.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
        QVERIFY(writeFile(m_dir.filePath(QStringLiteral("quadrants-8.bmp")), bmpFile(quadrants8, {8})));
        QVERIFY(
            writeFile(m_dir.filePath(QStringLiteral("quadrants-rle8.bmp")), bmpFile(quadrants8, {8, false, 40, true})));

        QImage large(400, 300, QImage::Format_RGB32);
        for (int y = 0; y < large.height(); ++y)
            for (int x = 0; x < large.width(); ++x)
                large.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256) * 100 + (y / 256) * 50));
        m_large = m_dir.filePath(QStringLiteral("large.bmp"));
        QVERIFY(large.save(m_large, "BMP"));

        QVERIFY(ramp(QSize(120, 60)).save(m_dir.filePath(QStringLiteral("rampe.bmp")), "BMP"));
        QVERIFY(ramp(QSize(2400, 1800)).save(m_dir.filePath(QStringLiteral("rampe-grande.jpeg")), "JPEG", 95));
    }

private slots:
    // The canvas tests need no display and come first; the servers start
    // with the first test that needs one. Under ThreadSanitizer a process
    // that has started a child may start no thread of its own afterwards,
    // and the canvas converts on threads of the test's own process.
    void init()
    {
        if (QByteArray(QTest::currentTestFunction()).startsWith("canvas"))
            return;
        if (!m_serversTried) {
            m_serversTried = true;
            startServers();
            m_serversFailed = QTest::currentTestFailed();
        } else if (m_serversFailed) {
            QFAIL("The test's X servers did not start");
        }
        if (!m_dpy)
            QSKIP("Xvfb is not installed");
    }

    void cleanupTestCase()
    {
        for (Display *dpy : {m_dpy, m_randrDpy, m_xineramaDpy})
            if (dpy)
                XCloseDisplay(dpy);
        for (QProcess *xvfb : {&m_xvfb, &m_randrXvfb, &m_xineramaXvfb})
            if (xvfb->state() != QProcess::NotRunning) {
                xvfb->terminate();
                xvfb->waitForFinished(5000);
            }
    }

    // ---- The canvas alone, no display needed ----

    // Uncompressed bitmaps are read straight from the file; the result
    // must be what Qt's reader and scaler give.
    void canvasMatchesQt_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<bool>("grey");
        QTest::addColumn<bool>("topDown");
        QTest::addColumn<int>("infoSize");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<detail::Fill>("fill");
        QTest::addColumn<int>("tolerance");
        using detail::Fill;
        // clang-format off
        QTest::newRow("24-bit shrunk") << 24 << false << false << 40 << QSize(1000, 700) << Fill::Stretch << 3;
        QTest::newRow("24-bit enlarged") << 24 << false << false << 40 << QSize(90, 70) << Fill::Stretch << 3;
        QTest::newRow("24-bit shrunk across, enlarged down") << 24 << false << false << 40 << QSize(1001, 61)
                                                             << Fill::Stretch << 3;
        QTest::newRow("24-bit screen-sized") << 24 << false << false << 40 << QSize(ScreenW, ScreenH) << Fill::Stretch
                                             << 0;
        QTest::newRow("24-bit padded rows") << 24 << false << false << 40 << QSize(333, 251) << Fill::Stretch << 3;
        QTest::newRow("24-bit top-down") << 24 << false << true << 40 << QSize(701, 333) << Fill::Stretch << 3;
        QTest::newRow("24-bit V5 header") << 24 << false << false << 124 << QSize(641, 479) << Fill::Stretch << 3;
        QTest::newRow("24-bit V4 header") << 24 << false << false << 108 << QSize(150, 100) << Fill::Stretch << 3;
        QTest::newRow("32-bit") << 32 << false << false << 40 << QSize(777, 555) << Fill::Stretch << 3;
        QTest::newRow("8-bit grey") << 8 << true << false << 40 << QSize(999, 601) << Fill::Stretch << 3;
        QTest::newRow("8-bit palette") << 8 << false << false << 40 << QSize(555, 444) << Fill::Stretch << 3;
        QTest::newRow("8-bit palette enlarged") << 8 << false << false << 40 << QSize(45, 31) << Fill::Stretch << 3;
        QTest::newRow("24-bit tiled") << 24 << false << false << 40 << QSize(61, 43) << Fill::Tile << 0;
        QTest::newRow("24-bit tiled, taller than the screen") << 24 << false << true << 40 << QSize(50, 300)
                                                              << Fill::Tile << 0;
        QTest::newRow("8-bit palette tiled") << 8 << false << false << 40 << QSize(70, 33) << Fill::Tile << 0;
        QTest::newRow("24-bit centred") << 24 << false << false << 40 << QSize(101, 77) << Fill::Center << 0;
        QTest::newRow("24-bit centred, larger") << 24 << false << false << 40 << QSize(501, 377) << Fill::Center << 0;
        QTest::newRow("32-bit centred, top-down") << 32 << false << true << 40 << QSize(201, 300) << Fill::Center
                                                  << 0;
        QTest::newRow("32-bit centred, larger") << 32 << false << false << 40 << QSize(451, 301) << Fill::Center << 0;
        QTest::newRow("8-bit palette centred, larger") << 8 << false << true << 40 << QSize(333, 250) << Fill::Center
                                                       << 0;
        QTest::newRow("8-bit grey centred") << 8 << true << false << 40 << QSize(121, 81) << Fill::Center << 0;
        QTest::newRow("24-bit covered, wide") << 24 << false << false << 40 << QSize(800, 400) << Fill::Cover << 3;
        QTest::newRow("24-bit covered, tall, top-down") << 24 << false << true << 40 << QSize(300, 700) << Fill::Cover
                                                       << 3;
        QTest::newRow("24-bit covered, enlarged") << 24 << false << false << 40 << QSize(61, 30) << Fill::Cover << 3;
        QTest::newRow("32-bit fitted, wide") << 32 << false << false << 40 << QSize(900, 401) << Fill::Fit << 3;
        QTest::newRow("8-bit palette fitted, tall") << 8 << false << false << 40 << QSize(333, 600) << Fill::Fit
                                                    << 3;
        QTest::newRow("8-bit grey fitted, enlarged") << 8 << true << false << 40 << QSize(40, 50) << Fill::Fit << 3;
        QTest::newRow("24-bit covered, screen-sized") << 24 << false << false << 40 << QSize(ScreenW, ScreenH)
                                                      << Fill::Cover << 0;
        // Screen-sized pictures are copied in two halves at once.
        QTest::newRow("24-bit screen-sized, top-down") << 24 << false << true << 40 << QSize(ScreenW, ScreenH)
                                                       << Fill::Center << 0;
        QTest::newRow("32-bit screen-sized, tiled") << 32 << false << false << 40 << QSize(ScreenW, ScreenH)
                                                    << Fill::Tile << 0;
        QTest::newRow("8-bit palette screen-sized, top-down") << 8 << false << true << 40 << QSize(ScreenW, ScreenH)
                                                              << Fill::Fit << 0;
        // clang-format on
    }
    void canvasMatchesQt()
    {
        QFETCH(int, bits);
        QFETCH(bool, grey);
        QFETCH(bool, topDown);
        QFETCH(int, infoSize);
        QFETCH(QSize, picture);
        QFETCH(detail::Fill, fill);
        QFETCH(int, tolerance);

        BmpLayout layout;
        layout.bits = bits;
        layout.topDown = topDown;
        layout.infoSize = infoSize;
        layout.spare = 0x7f; // not an alpha channel
        QImage source = photo(picture.width(), picture.height());
        if (bits == 8)
            source = indexed(source, grey);
        const QString path = m_dir.filePath(QStringLiteral("picture.bmp"));
        QVERIFY(writeFile(path, bmpFile(source, layout)));

        QImageReader reader(path);
        const QImage decoded = reader.read();
        QVERIFY2(!decoded.isNull(), qPrintable(reader.errorString()));
        const QImage expected = detail::composeCanvas(decoded, ScreenW, ScreenH, fill);

        const std::optional<QImage> canvas = detail::bmpCanvas(path, ScreenW, ScreenH, fill);
        QVERIFY2(canvas.has_value(), "left to the general reader");
        QCOMPARE(canvas->size(), QSize(ScreenW, ScreenH));
        QCOMPARE(canvas->format(), QImage::Format_RGB32);
        QPoint at;
        const int worst = maxDifference(*canvas, expected, &at);
        QVERIFY2(worst <= tolerance,
                 qPrintable(QStringLiteral("off by %1 at (%2,%3)").arg(worst).arg(at.x()).arg(at.y())));
    }

    // A real screen's canvas is large enough for its own mapping (huge
    // pages): it holds the right pixels, for every monitor layout, and
    // stays whole in a copy that outlives the original.
    void canvasOfLargePicture_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QList<QRect>>("monitors");
        // clang-format off
        QTest::newRow("screen-sized, one monitor") << QSize(1920, 1080) << QList<QRect>{QRect(0, 0, 1920, 1080)};
        QTest::newRow("stretched over two monitors") << QSize(800, 600)
                                                     << QList<QRect>{QRect(0, 0, 960, 1080), QRect(960, 0, 960, 1080)};
        // clang-format on
    }
    void canvasOfLargePicture()
    {
        QFETCH(QSize, picture);
        QFETCH(QList<QRect>, monitors);
        const QString path = m_dir.filePath(QStringLiteral("large.bmp"));
        QVERIFY(writeFile(path, bmpFile(photo(picture.width(), picture.height()), {})));
        QImageReader reader(path);
        const QImage expected = detail::composeCanvas(reader.read(), QSize(1920, 1080), monitors,
                                                      detail::Fill::Stretch);
        QImage copy;
        {
            const std::optional<QImage> canvas = detail::bmpCanvas(path, QSize(1920, 1080), monitors,
                                                                   detail::Fill::Stretch);
            QVERIFY(canvas.has_value() && !canvas->isNull());
            copy = *canvas;
        }
        QCOMPARE(copy.size(), QSize(1920, 1080));
        QPoint at;
        const int worst = maxDifference(copy, expected, &at);
        QVERIFY2(worst <= 3, qPrintable(QStringLiteral("off by %1 at (%2,%3)").arg(worst).arg(at.x()).arg(at.y())));
        copy.fill(Qt::red); // writable, as any canvas
        QCOMPARE(copy.pixel(1919, 1079), QColor(Qt::red).rgb());
    }

    // Whatever the direct reader does not take goes to Qt's readers.
    void canvasDeclines_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QImage small = photo(40, 30);
        const QByteArray plain = bmpFile(small, {});
        BmpLayout rle;
        rle.bits = 8;
        rle.rle8 = true;
        // clang-format off
        QTest::newRow("RLE8") << bmpFile(indexed(small, false), rle);
        // clang-format on
        BmpLayout v5;
        v5.bits = 32;
        v5.infoSize = 124;
        // clang-format off
        QTest::newRow("32-bit with a V5 header (alpha)") << bmpFile(small, v5);
        // clang-format on
        QByteArray bitfields = plain;
        put32(bitfields, 30, 3);
        // clang-format off
        QTest::newRow("bit fields") << bitfields;
        // clang-format on
        QByteArray os2 = plain;
        put32(os2, 14, 12);
        // clang-format off
        QTest::newRow("OS/2 header") << os2;
        // clang-format on
        QByteArray sixteen = plain;
        put16(sixteen, 28, 16);
        // clang-format off
        QTest::newRow("16-bit") << sixteen;
        QTest::newRow("cut short") << plain.left(plain.size() - 10);
        // clang-format on
        // The missing top rows lie outside what a centred picture shows.
        const QByteArray tall = bmpFile(photo(40, 600), {});
        // clang-format off
        QTest::newRow("cut short, outside the middle") << tall.left(tall.size() - 10);
        // clang-format on
        QByteArray noOffset = plain;
        put32(noOffset, 10, 0);
        // clang-format off
        QTest::newRow("pixels inside the header") << noOffset;
        QTest::newRow("no bitmap") << QByteArray("BM this is no bitmap");
        // clang-format on
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        small.save(&buffer, "JPEG");
        // clang-format off
        QTest::newRow("JPEG") << jpeg;
        // clang-format on
    }
    void canvasDeclines()
    {
        QFETCH(QByteArray, bytes);
        const QString path = m_dir.filePath(QStringLiteral("declined.bmp"));
        QVERIFY(writeFile(path, bytes));
        for (const detail::Fill fill :
             {detail::Fill::Stretch, detail::Fill::Tile, detail::Fill::Center, detail::Fill::Cover, detail::Fill::Fit})
            QVERIFY(!detail::bmpCanvas(path, ScreenW, ScreenH, fill).has_value());
    }

    // Cover, Fit and layouts on several monitors, the same from the direct
    // reader and from Qt's: `placed` is where each monitor's picture lies.
    void canvasLayout_data()
    {
        QTest::addColumn<QSize>("root");
        QTest::addColumn<QList<QRect>>("monitors");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<detail::Fill>("fill");
        QTest::addColumn<QList<QRect>>("placed");
        using detail::Fill;
        using Rects = QList<QRect>;
        const QSize root(320, 240);
        const Rects whole{QRect(0, 0, 320, 240)};
        // 2:1 on 4:3: the middle, 80 columns cut on each side; or whole,
        // with 40 rows of background above and below.
        // clang-format off
        QTest::newRow("wide covered") << root << whole << QSize(400, 200) << Fill::Cover << Rects{{-80, 0, 480, 240}};
        QTest::newRow("wide fitted") << root << whole << QSize(400, 200) << Fill::Fit << Rects{{0, 40, 320, 160}};
        QTest::newRow("tall covered") << root << whole << QSize(100, 200) << Fill::Cover << Rects{{0, -200, 320, 640}};
        QTest::newRow("tall fitted") << root << whole << QSize(100, 200) << Fill::Fit << Rects{{100, 0, 120, 240}};
        QTest::newRow("small wide covered") << root << whole << QSize(40, 20) << Fill::Cover
                                            << Rects{{-80, 0, 480, 240}};
        QTest::newRow("small tall fitted") << root << whole << QSize(20, 40) << Fill::Fit << Rects{{100, 0, 120, 240}};
        QTest::newRow("same shape covered") << root << whole << QSize(64, 48) << Fill::Cover << whole;
        // 481 wide: the odd column goes to the right.
        QTest::newRow("odd overflow covered") << root << whole << QSize(401, 200) << Fill::Cover
                                              << Rects{{-80, 0, 481, 240}};
        // Scaled as a whole it would be 9600 columns wide.
        QTest::newRow("panorama covered") << root << whole << QSize(4000, 100) << Fill::Cover
                                          << Rects{{-4640, 0, 9600, 240}};
        // clang-format on

        // A 4:3 monitor and a 16:9 one to its right; below the second
        // and below both, no monitor.
        const Rects two{{0, 0, 192, 144}, {192, 0, 128, 72}};
        // clang-format off
        QTest::newRow("two monitors stretched") << root << two << QSize(60, 40) << Fill::Stretch << two;
        QTest::newRow("two monitors centred") << root << two << QSize(60, 40) << Fill::Center
                                              << Rects{{66, 52, 60, 40}, {226, 16, 60, 40}};
        // The second's picture reaches into the first's columns: cut off.
        QTest::newRow("two monitors covered") << root << two << QSize(400, 200) << Fill::Cover
                                              << Rects{{-48, 0, 288, 144}, {184, 0, 144, 72}};
        QTest::newRow("two monitors fitted") << root << two << QSize(400, 200) << Fill::Fit
                                             << Rects{{0, 24, 192, 96}, {192, 4, 128, 64}};
        QTest::newRow("two monitors fitted, tall") << root << two << QSize(100, 200) << Fill::Fit
                                                   << Rects{{60, 0, 72, 144}, {238, 0, 36, 72}};
        QTest::newRow("two tall monitors covered") << root << Rects{{0, 0, 160, 240}, {160, 0, 160, 240}}
                                                        << QSize(60, 40) << Fill::Cover
                                                        << Rects{{-100, 0, 360, 240}, {60, 0, 360, 240}};
        // A smaller monitor over a larger one: its own background bands
        // hide the larger one's picture.
        QTest::newRow("overlapping monitors fitted") << root << Rects{{0, 0, 320, 240}, {0, 0, 160, 120}}
                                                     << QSize(400, 200) << Fill::Fit
                                                     << Rects{{0, 40, 320, 160}, {0, 20, 160, 80}};
        // clang-format on
    }
    void canvasLayout()
    {
        QFETCH(QSize, root);
        QFETCH(QList<QRect>, monitors);
        QFETCH(QSize, picture);
        QFETCH(detail::Fill, fill);
        QFETCH(QList<QRect>, placed);
        const QString path = m_dir.filePath(QStringLiteral("layout.bmp"));

        // The ramp tells which part of the picture each monitor shows.
        const QImage source = ramp(picture);
        QVERIFY(source.save(path, "BMP"));
        std::optional<QImage> direct = detail::bmpCanvas(path, root, monitors, fill);
        QVERIFY2(direct.has_value(), "left to the general reader");
        const struct {
            const char *reader;
            QImage canvas;
        } results[] = {{"direct", *direct}, {"Qt", detail::composeCanvas(source, root, monitors, fill)}};
        for (const auto &r : results) {
            QCOMPARE(r.canvas.size(), root);
            QCOMPARE(r.canvas.format(), QImage::Format_RGB32);
            const QString wrong = layoutMismatch(r.canvas, monitors, placed, picture, 3);
            QVERIFY2(wrong.isEmpty(), qPrintable(QString::fromLatin1(r.reader) + QStringLiteral(": ") + wrong));
        }

        // A noisy photo, to the pixel: a crop off by one column shows.
        const QImage noisy = photo(picture.width(), picture.height());
        QVERIFY(noisy.save(path, "BMP"));
        QImage expected(root, QImage::Format_RGB32);
        expected.fill(qRgb(0, 0, 0));
        {
            QPainter painter(&expected);
            for (qsizetype i = 0; i < monitors.size(); ++i) {
                painter.setClipRect(monitors[i]);
                painter.fillRect(monitors[i], Qt::black);
                painter.drawImage(placed[i].topLeft(),
                                  noisy.scaled(placed[i].size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            }
        }
        direct = detail::bmpCanvas(path, root, monitors, fill);
        QVERIFY(direct.has_value());
        // Qt scales only the part shown of a very long picture: a little
        // off the whole one's sampling.
        const int qtTolerance = picture.width() > 20 * picture.height() ? 6 : 3;
        const struct {
            const char *reader;
            QImage canvas;
            int tolerance;
        } exact[] = {{"direct", *direct, 3}, {"Qt", detail::composeCanvas(noisy, root, monitors, fill), qtTolerance}};
        for (const auto &r : exact) {
            QPoint at;
            const int worst = maxDifference(r.canvas, expected, &at);
            QVERIFY2(worst <= r.tolerance,
                     qPrintable(QStringLiteral("%1: off by %2 at (%3,%4)")
                                    .arg(QLatin1String(r.reader))
                                    .arg(worst)
                                    .arg(at.x())
                                    .arg(at.y())));
        }
    }

    void canvasMissingFileDeclined()
    {
        QVERIFY(
            !detail::bmpCanvas(m_dir.filePath(QStringLiteral("absent.bmp")), ScreenW, ScreenH, detail::Fill::Stretch)
                 .has_value());
    }

    // ---- On the test's X servers ----

    // What the setter lays pictures out on, with the names desktops key
    // their settings by.
    void monitorList_data()
    {
        QTest::addColumn<QString>("server");
        // clang-format off
        QTest::newRow("one screen, one RandR monitor") << QStringLiteral("main");
        QTest::newRow("RandR monitors") << QStringLiteral("randr");
        QTest::newRow("Xinerama, RandR seeing only the first screen") << QStringLiteral("xinerama");
        // clang-format on
    }
    void monitorList()
    {
        QFETCH(QString, server);
        const QList<detail::X11Monitor> got = detail::X11Monitors(displayOf(server));
        const QList<detail::X11Monitor> want = monitorsOf(server);
        QCOMPARE(got.size(), want.size());
        for (qsizetype i = 0; i < got.size(); ++i) {
            QCOMPARE(got[i].name, want[i].name);
            QCOMPARE(got[i].geometry, want[i].geometry);
        }
    }

    void monitorListWithoutDisplay() { QVERIFY(detail::X11Monitors(QStringLiteral(":4711")).isEmpty()); }

    // The real setter on several monitors: Stretch, Center, Cover and Fit
    // on each one (a later one over an earlier one), Tile once across the
    // root window, and no monitor's areas in the background colour.
    void monitors_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("file");
        QTest::addColumn<detail::Fill>("fill");
        QTest::addColumn<int>("tolerance");
        using detail::Fill;
        const struct {
            Fill fill;
            const char *name;
        } fills[] = {{Fill::Stretch, "stretched"},
                     {Fill::Center, "centred"},
                     {Fill::Cover, "covered"},
                     {Fill::Fit, "fitted"},
                     {Fill::Tile, "tiled"}};
        for (const char *server : {"randr", "xinerama"})
            for (const auto &f : fills)
                // clang-format off
                QTest::addRow("%s, %s", server, f.name)
                    << QString::fromLatin1(server) << QStringLiteral("rampe.bmp") << f.fill << 3;
        // Through Qt's reader, decoded once small enough for every monitor.
        QTest::newRow("randr, large JPEG covered")
            << QStringLiteral("randr") << QStringLiteral("rampe-grande.jpeg") << Fill::Cover << 10;
        QTest::newRow("xinerama, large JPEG stretched")
            << QStringLiteral("xinerama") << QStringLiteral("rampe-grande.jpeg") << Fill::Stretch << 10;
        // clang-format on
    }
    void monitors()
    {
        QFETCH(QString, server);
        QFETCH(QString, file);
        QFETCH(detail::Fill, fill);
        QFETCH(int, tolerance);
        const QString path = m_dir.filePath(file);
        const QSize picture = QImageReader(path).size();
        QVERIFY(runSetter(path, int(fill), displayOf(server)));
        const QImage s = screen(connectionTo(server));

        if (fill == detail::Fill::Tile) {
            for (int y = 0; y < s.height(); ++y)
                for (int x = 0; x < s.width(); ++x)
                    QVERIFY2(s.pixel(x, y) == rampAt(x % picture.width(), y % picture.height(), picture),
                             qPrintable(QStringLiteral("(%1,%2) is %3").arg(x).arg(y).arg(hex(s.pixel(x, y)))));
            return;
        }
        QList<QRect> monitors, placed;
        for (const detail::X11Monitor &m : monitorsOf(server)) {
            monitors.append(m.geometry);
            placed.append(detail::placedRect(picture, m.geometry, fill));
        }
        const QString wrong = layoutMismatch(s, monitors, placed, picture, tolerance);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    // A picture per monitor: each monitor gets its own, laid out at its own
    // size, and the monitors not named keep what they showed.
    void picturePerMonitor()
    {
        const QRect left(0, 0, 288, 216), right(288, 0, 192, 108);
        const auto rect = [](const QRect &r) {
            return QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        };
        const auto setMonitors = [&](const QStringList &args) {
            QProcess p;
            p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p.start(QCoreApplication::applicationFilePath(),
                    QStringList{QStringLiteral("--set-monitors"), m_randrDisplay,
                                QString::number(int(detail::Fill::Stretch))}
                        + args);
            return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        };
        const QString green = m_dir.filePath(QStringLiteral("vert.bmp"));
        const QString violet = m_dir.filePath(QStringLiteral("violet.bmp"));
        for (const auto &[file, colour] : {std::pair{green, qRgb(0, 200, 0)}, std::pair{violet, qRgb(150, 0, 200)}}) {
            QImage plain(30, 20, QImage::Format_RGB32);
            plain.fill(colour);
            QVERIFY(plain.save(file, "BMP"));
        }
        QVERIFY(runSetter(m_quadrants, int(detail::Fill::Stretch), m_randrDisplay));

        QVERIFY(setMonitors({green, rect(right)}));
        QImage s = screen(m_randrDpy);
        QCOMPARE(s.pixel(right.center()), qRgb(0, 200, 0));
        QCOMPARE(s.pixel(right.topLeft()), qRgb(0, 200, 0));
        QCOMPARE(s.pixel(right.bottomRight()), qRgb(0, 200, 0));
        // The left one still shows its quadrants, the rest is background.
        QVERIFY(near(s.pixel(40, 40), qRgb(255, 0, 0), 3));
        QVERIFY(near(s.pixel(250, 180), qRgb(255, 255, 0), 3));
        QCOMPARE(s.pixel(400, 250), qRgb(0, 0, 0));

        QVERIFY(setMonitors({violet, rect(left)}));
        s = screen(m_randrDpy);
        QCOMPARE(s.pixel(left.center()), qRgb(150, 0, 200));
        QCOMPARE(s.pixel(left.bottomRight()), qRgb(150, 0, 200));
        QCOMPARE(s.pixel(right.center()), qRgb(0, 200, 0));

        // Both at once, then one that cannot be read: nothing changes.
        QVERIFY(setMonitors({green, rect(left), violet, rect(right)}));
        s = screen(m_randrDpy);
        QCOMPARE(s.pixel(left.center()), qRgb(0, 200, 0));
        QCOMPARE(s.pixel(right.center()), qRgb(150, 0, 200));
        QVERIFY(!setMonitors({green, rect(right), m_dir.filePath(QStringLiteral("absente.bmp")), rect(left)}));
        s = screen(m_randrDpy);
        QCOMPARE(s.pixel(left.center()), qRgb(0, 200, 0));
        QCOMPARE(s.pixel(right.center()), qRgb(150, 0, 200));
    }

    // One picture spread over the rectangle that holds both monitors: each
    // shows its own part of it.
    void spannedOverMonitors()
    {
        QVERIFY(runSetter(m_quadrants, int(detail::Fill::Span), m_randrDisplay));
        const QImage s = screen(m_randrDpy);
        // The rectangle is 480 x 216: its halves meet at x 240 and y 108.
        QVERIFY(near(s.pixel(100, 50), qRgb(255, 0, 0), 3));
        QVERIFY(near(s.pixel(260, 50), qRgb(0, 255, 0), 3)); // the left monitor, right of the middle
        QVERIFY(near(s.pixel(400, 50), qRgb(0, 255, 0), 3)); // the right monitor
        QVERIFY(near(s.pixel(100, 180), qRgb(0, 0, 255), 3));
        QVERIFY(near(s.pixel(270, 180), qRgb(255, 255, 0), 3));
    }

    void stretched_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("tolerance");
        // clang-format off
        QTest::newRow("bmp") << QStringLiteral("quadrants.bmp") << 2;
        QTest::newRow("jpeg") << QStringLiteral("quadrants.jpeg") << 12;
        QTest::newRow("bmp larger than the screen") << QStringLiteral("quadrants-large.bmp") << 2;
        QTest::newRow("jpeg larger than the screen") << QStringLiteral("quadrants-large.jpeg") << 12;
        QTest::newRow("bmp 8-bit") << QStringLiteral("quadrants-8.bmp") << 2;
        QTest::newRow("bmp RLE8") << QStringLiteral("quadrants-rle8.bmp") << 2;
        // clang-format on
    }
    void stretched()
    {
        QFETCH(QString, file);
        QFETCH(int, tolerance);
        QVERIFY(runSetter(m_dir.filePath(file), 0));
        const QImage s = screen();
        const struct {
            int x, y;
            QRgb c;
        } samples[] = {
            {ScreenW / 4, ScreenH / 4, qRgb(255, 0, 0)},
            {3 * ScreenW / 4, ScreenH / 4, qRgb(0, 255, 0)},
            {ScreenW / 4, 3 * ScreenH / 4, qRgb(0, 0, 255)},
            {3 * ScreenW / 4, 3 * ScreenH / 4, qRgb(255, 255, 0)},
            {2, 2, qRgb(255, 0, 0)},
            {ScreenW - 3, ScreenH - 3, qRgb(255, 255, 0)},
        };
        for (const auto &p : samples)
            QVERIFY2(near(s.pixel(p.x, p.y), p.c, tolerance),
                     qPrintable(QStringLiteral("(%1,%2) is %3").arg(p.x).arg(p.y).arg(hex(s.pixel(p.x, p.y)))));
    }

    void tiled()
    {
        QVERIFY(runSetter(m_gradient, 1));
        const QImage s = screen();
        const QImage g(m_gradient);
        for (int y = 0; y < ScreenH; y += 7)
            for (int x = 0; x < ScreenW; x += 5)
                QVERIFY2(s.pixel(x, y) == g.pixel(x % g.width(), y % g.height()),
                         qPrintable(QStringLiteral("(%1,%2)").arg(x).arg(y)));
    }

    void centred()
    {
        QVERIFY(runSetter(m_gradient, 2));
        const QString wrong = centredGradientMismatch(3);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        const QImage s = screen();
        const QImage g(m_gradient);
        const int dx = (ScreenW - g.width()) / 2, dy = (ScreenH - g.height()) / 2;
        QCOMPARE(s.pixel(dx - 1, dy), qRgb(0, 0, 0));
        QCOMPARE(s.pixel(dx, dy), g.pixel(0, 0));
        QCOMPARE(s.pixel(dx + g.width() - 1, dy + g.height() - 1), g.pixel(g.width() - 1, g.height() - 1));
        QCOMPARE(s.pixel(dx + g.width(), dy), qRgb(0, 0, 0));
    }

    // A picture larger than the screen shows its middle.
    void centredLargerThanScreen()
    {
        QVERIFY(runSetter(m_large, 2));
        const QImage s = screen();
        const QImage l(m_large);
        const int ox = (l.width() - ScreenW) / 2, oy = (l.height() - ScreenH) / 2;
        for (int y = 0; y < ScreenH; y += 11)
            for (int x = 0; x < ScreenW; x += 13)
                QVERIFY2(s.pixel(x, y) == l.pixel(x + ox, y + oy), qPrintable(QStringLiteral("(%1,%2)").arg(x).arg(y)));
    }

    // The pixmap outlives the process that made it; the next setter frees
    // it, and the removal frees the last one.
    void pixmapLifecycle()
    {
        QVERIFY(runSetter(m_quadrants, 0));
        const Pixmap first = atom("_XROOTPMAP_ID");
        QVERIFY(first != 0);
        QCOMPARE(atom("ESETROOT_PMAP_ID"), first);
        QCOMPARE(pixmapSize(first), QSize(ScreenW, ScreenH));

        QVERIFY(runSetter(m_gradient, 1));
        const Pixmap second = atom("_XROOTPMAP_ID");
        QVERIFY(second != 0 && second != first);
        QCOMPARE(atom("ESETROOT_PMAP_ID"), second);
        QCOMPARE(pixmapSize(second), QSize(ScreenW, ScreenH));
        QVERIFY(!pixmapSize(first).isValid());

        QVERIFY(runSetter(QString(), 0));
        QCOMPARE(atom("_XROOTPMAP_ID"), Pixmap(0));
        QCOMPARE(atom("ESETROOT_PMAP_ID"), Pixmap(0));
        QVERIFY(!pixmapSize(second).isValid());
        const QImage s = screen();
        for (int y = 0; y < ScreenH; y += 10)
            for (int x = 0; x < ScreenW; x += 10)
                QCOMPARE(s.pixel(x, y), qRgb(0, 0, 0));
    }

    // Only when both atoms agree is the pixmap a setter's to free: another
    // client's must survive, and so must that client.
    void foreignPixmapLeftAlone()
    {
        QProcess holder;
        holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-pixmap"), m_display});
        QVERIFY(holder.waitForStarted());
        while (!holder.canReadLine() && holder.waitForReadyRead(10000)) {}
        const Pixmap foreign = Pixmap(holder.readLine().trimmed().toULong());
        QVERIFY(foreign != 0);

        QVERIFY(runSetter(m_gradient, 2));
        QCOMPARE(holder.state(), QProcess::Running);
        QCOMPARE(pixmapSize(foreign), QSize(8, 8));
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished());
        QCOMPARE(holder.exitCode(), 0);
    }

    // Atoms left naming a pixmap that is gone must not derail the setter.
    void staleAtoms()
    {
        QVERIFY(runSetter(m_quadrants, 0));
        const Pixmap gone = atom("_XROOTPMAP_ID");
        QVERIFY(runSetter(m_gradient, 0));
        QVERIFY(!pixmapSize(gone).isValid());
        unsigned long id = gone;
        for (const char *name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"})
            XChangeProperty(m_dpy, DefaultRootWindow(m_dpy), XInternAtom(m_dpy, name, False), XA_PIXMAP, 32,
                            PropModeReplace, reinterpret_cast<unsigned char *>(&id), 1);
        XSync(m_dpy, False);

        QVERIFY(runSetter(m_gradient, 1));
        const Pixmap now = atom("_XROOTPMAP_ID");
        QCOMPARE(pixmapSize(now), QSize(ScreenW, ScreenH));
        const QImage g(m_gradient);
        QCOMPARE(screen().pixel(ScreenW - 1, ScreenH - 1),
                 g.pixel((ScreenW - 1) % g.width(), (ScreenH - 1) % g.height()));
    }

    void unreadablePictureChangesNothing()
    {
        QVERIFY(runSetter(m_gradient, 1));
        const Pixmap before = atom("_XROOTPMAP_ID");
        const QString bogus = m_dir.filePath(QStringLiteral("not-a-picture.bmp"));
        QFile f(bogus);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("BM this is no bitmap");
        f.close();
        QVERIFY(!runSetter(bogus, 0));
        QCOMPARE(atom("_XROOTPMAP_ID"), before);
        QCOMPARE(pixmapSize(before), QSize(ScreenW, ScreenH));
    }

    // Through the broadcast: an X11 session with no known desktop gets the
    // hive's picture in the hive's mode.
    void broadcastOnPlainX11()
    {
        QTemporaryDir config;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        regWriteString(DesktopKey, "WallPaper", m_gradient.toStdString());
        regWriteString(DesktopKey, "TileWallpaper", "0");
        regWriteString(DesktopKey, "WallpaperStyle", "0");
        QVERIFY(runChild({QStringLiteral("--broadcast")}, config.path()));

        const QImage s = screen();
        const QImage g(m_gradient);
        const int dx = (ScreenW - g.width()) / 2, dy = (ScreenH - g.height()) / 2;
        QCOMPARE(s.pixel(dx + 5, dy + 7), g.pixel(5, 7));
        QCOMPARE(s.pixel(3, 3), qRgb(0, 0, 0));

        // Removed: a plain colour.
        regWriteString(DesktopKey, "WallPaper", "");
        QVERIFY(runChild({QStringLiteral("--broadcast")}, config.path()));
        QCOMPARE(screen().pixel(dx + 5, dy + 7), qRgb(0, 0, 0));
        QCOMPARE(atom("_XROOTPMAP_ID"), Pixmap(0));
    }

    // A change worked out ahead is painted only when it is the change the
    // hive asks for; here, the gradient centred.
    void preparedBroadcast_data()
    {
        QTest::addColumn<bool>("otherPicture");
        QTest::addColumn<QString>("tile");
        QTest::addColumn<QString>("style");
        // clang-format off
        QTest::newRow("prepared for this very change") << false << "0" << "0";
        QTest::newRow("prepared tiled") << false << "1" << "2";
        QTest::newRow("prepared for another picture") << true << "0" << "0";
        // clang-format on
    }
    void preparedBroadcast()
    {
        QFETCH(bool, otherPicture);
        QFETCH(QString, tile);
        QFETCH(QString, style);
        QTemporaryDir config;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        regWriteString(DesktopKey, "WallPaper", m_gradient.toStdString());
        regWriteString(DesktopKey, "TileWallpaper", "0");
        regWriteString(DesktopKey, "WallpaperStyle", "0");
        QVERIFY(runSetter(m_quadrants, 0)); // something else on the screen first
        const Pixmap previous = atom("_XROOTPMAP_ID");
        const QString picture = otherPicture ? m_quadrants : m_gradient;
        QVERIFY(runChild({QStringLiteral("--broadcast-prepared"), picture, picture, tile, style}, config.path()));

        const QString wrong = centredGradientMismatch(9);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        // The previous setter's pixmap is freed, the new one kept.
        QVERIFY(!pixmapSize(previous).isValid());
        const Pixmap shown = atom("_XROOTPMAP_ID");
        QCOMPARE(atom("ESETROOT_PMAP_ID"), shown);
        QCOMPARE(pixmapSize(shown), QSize(ScreenW, ScreenH));
    }

    // A change worked out ahead and then dropped (the bitmap could not be
    // put in place) shows nothing and frees nothing of the previous one.
    void preparedThenDroppedLeavesNoTrace()
    {
        QVERIFY(runSetter(m_quadrants, 0));
        const Pixmap previous = atom("_XROOTPMAP_ID");
        const QImage before = screen();
        QVERIFY(runChild(
            {QStringLiteral("--prepare-only"), m_gradient, m_gradient, QStringLiteral("0"), QStringLiteral("0")}));

        QVERIFY(screen() == before);
        QCOMPARE(atom("_XROOTPMAP_ID"), previous);
        QCOMPARE(atom("ESETROOT_PMAP_ID"), previous);
        QCOMPARE(pixmapSize(previous), QSize(ScreenW, ScreenH));
    }

    // Who draws the desktop, as the screen tells it: a viewable window of
    // the desktop type and its class, wherever it sits in the tree, and
    // the window manager's own name.
    void whoDrawsTheDesktop_data()
    {
        QTest::addColumn<QString>("type"); // the window's _NET_WM_WINDOW_TYPE
        QTest::addColumn<bool>("mapped");
        QTest::addColumn<bool>("framed");
        QTest::addColumn<bool>("found");
        // clang-format off
        QTest::newRow("nothing over the root") << QString() << true << false << false;
        QTest::newRow("a desktop window") << "_NET_WM_WINDOW_TYPE_DESKTOP" << true << false << true;
        QTest::newRow("a desktop window in a frame") << "_NET_WM_WINDOW_TYPE_DESKTOP" << true << true << true;
        QTest::newRow("a desktop window not mapped") << "_NET_WM_WINDOW_TYPE_DESKTOP" << false << false << false;
        QTest::newRow("a normal window of that class") << "_NET_WM_WINDOW_TYPE_NORMAL" << true << false << false;
        // clang-format on
    }
    void whoDrawsTheDesktop()
    {
        QFETCH(QString, type);
        QFETCH(bool, mapped);
        QFETCH(bool, framed);
        QFETCH(bool, found);
        const Window root = DefaultRootWindow(m_dpy);
        // The window manager's check window names itself.
        const Window check = XCreateSimpleWindow(m_dpy, root, 0, 0, 1, 1, 0, 0, 0);
        const Atom checkAtom = XInternAtom(m_dpy, "_NET_SUPPORTING_WM_CHECK", False);
        XChangeProperty(m_dpy, root, checkAtom, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(&check), 1);
        XChangeProperty(m_dpy, check, checkAtom, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(&check), 1);
        const QByteArray wmName = "Gestionnaire d'été";
        XChangeProperty(m_dpy, check, XInternAtom(m_dpy, "_NET_WM_NAME", False),
                        XInternAtom(m_dpy, "UTF8_STRING", False), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(wmName.constData()), int(wmName.size()));
        const Window frame = framed ? XCreateSimpleWindow(m_dpy, root, 0, 0, ScreenW, ScreenH, 0, 0, 0) : root;
        const Window w = XCreateSimpleWindow(m_dpy, frame, 0, 0, ScreenW, ScreenH, 0, 0, 0);
        if (!type.isEmpty()) {
            const Atom t = XInternAtom(m_dpy, type.toLatin1().constData(), False);
            XChangeProperty(m_dpy, w, XInternAtom(m_dpy, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(&t), 1);
        }
        char instance[] = "pcmanfm", className[] = "Pcmanfm";
        XClassHint hint{instance, className};
        XSetClassHint(m_dpy, w, &hint);
        if (framed)
            XMapWindow(m_dpy, frame);
        if (mapped)
            XMapWindow(m_dpy, w);
        XSync(m_dpy, False);

        const detail::X11Screen screen = detail::X11WhoDrawsTheDesktop(m_display);
        XDestroyWindow(m_dpy, framed ? frame : w);
        XDestroyWindow(m_dpy, check);
        XDeleteProperty(m_dpy, root, checkAtom);
        XSync(m_dpy, False);

        QVERIFY(screen.reached);
        QCOMPARE(screen.windowManager, QString::fromUtf8(wmName));
        QCOMPARE(screen.desktopWindow, found);
        QCOMPARE(screen.desktopInstance, found ? QStringLiteral("pcmanfm") : QString());
        QCOMPARE(screen.desktopClass, found ? QStringLiteral("Pcmanfm") : QString());
        QVERIFY(!detail::X11WhoDrawsTheDesktop(QStringLiteral(":9999")).reached);
    }

    // A 5-6-5 visual: pixels packed channel by channel, not copied.
    void sixteenBitVisual()
    {
        QProcess xvfb;
        const QString display = startXvfb(xvfb, 16);
        QVERIFY2(!display.isEmpty(), "Xvfb gave no display number");
        Display *dpy = XOpenDisplay(display.toLocal8Bit().constData());
        QVERIFY(dpy);
        QCOMPARE(DefaultDepth(dpy, DefaultScreen(dpy)), 16);

        QVERIFY(runSetter(m_gradient, 1, display));
        const QImage s = screen(dpy);
        XCloseDisplay(dpy);
        xvfb.terminate();
        xvfb.waitForFinished(5000);

        const QImage g(m_gradient);
        for (int y = 0; y < ScreenH; y += 7)
            for (int x = 0; x < ScreenW; x += 5)
                QVERIFY2(near(s.pixel(x, y), g.pixel(x % g.width(), y % g.height()), 8),
                         qPrintable(QStringLiteral("(%1,%2) is %3").arg(x).arg(y).arg(hex(s.pixel(x, y)))));
    }
};

int main(int argc, char **argv)
{
    if (argc > 1
        && (std::strcmp(argv[1], "--set-root") == 0 || std::strcmp(argv[1], "--set-monitors") == 0
            || std::strcmp(argv[1], "--broadcast") == 0 || std::strcmp(argv[1], "--broadcast-prepared") == 0
            || std::strcmp(argv[1], "--prepare-only") == 0 || std::strcmp(argv[1], "--hold-pixmap") == 0))
        return childMain(argc, argv);
    QCoreApplication app(argc, argv);
    TestX11Root tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_x11root.moc"
