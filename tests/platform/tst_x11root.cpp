// The X11 root-window setter, under a private Xvfb. Every change is made by
// a child process, so what is checked is what outlives the setter.

#include "platform/platform.h"
#include "platform/linux/linuxplatform.h"

#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <cstring>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace platform;

static const int ScreenW = 320, ScreenH = 240;

// ---- Child modes -----------------------------------------------------------

static int childMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString mode = QString::fromLocal8Bit(argv[1]);
    if (mode == u"--set-root" && argc == 5) {
        const int fill = atoi(argv[4]);
        const detail::Fill f = fill == 1 ? detail::Fill::Tile : fill == 2 ? detail::Fill::Center : detail::Fill::Stretch;
        return detail::SetRootWindowWallpaper(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), f) ? 0 : 1;
    }
    if (mode == u"--broadcast") {
        BroadcastWallpaperChange();
        return 0;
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
        while (read(0, buf, sizeof buf) > 0) {
        }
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

    bool runSetter(const QString &path, int fill)
    {
        QProcess p;
        p.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--set-root"), m_display, path, QString::number(fill)});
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
        if (XGetWindowProperty(m_dpy, DefaultRootWindow(m_dpy), a, 0, 1, False, AnyPropertyType, &type, &format,
                               &n, &after, &data) == Success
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
    QImage screen()
    {
        XSetWindowAttributes attrs{};
        attrs.override_redirect = True;
        attrs.background_pixel = WhitePixel(m_dpy, DefaultScreen(m_dpy));
        const Window cover = XCreateWindow(m_dpy, DefaultRootWindow(m_dpy), 0, 0, ScreenW, ScreenH, 0, CopyFromParent,
                                           InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attrs);
        XMapWindow(m_dpy, cover);
        XSync(m_dpy, False);
        XDestroyWindow(m_dpy, cover);
        XSync(m_dpy, False);

        XImage *img = XGetImage(m_dpy, DefaultRootWindow(m_dpy), 0, 0, ScreenW, ScreenH, AllPlanes, ZPixmap);
        QImage out(ScreenW, ScreenH, QImage::Format_RGB32);
        const Visual *v = DefaultVisual(m_dpy, DefaultScreen(m_dpy));
        auto chan = [](unsigned long p, unsigned long mask) {
            int shift = 0;
            while (!((mask >> shift) & 1))
                ++shift;
            const unsigned long max = mask >> shift;
            return int(((p & mask) >> shift) * 255 / max);
        };
        for (int y = 0; y < ScreenH; ++y)
            for (int x = 0; x < ScreenW; ++x) {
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

    static QString hex(QRgb c) { return QString::number(c & 0xffffff, 16).rightJustified(6, u'0'); }

private slots:
    void initTestCase()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            QSKIP("Xvfb is not installed");
        // -noreset: the root atoms and pixmap ids must survive our clients.
        m_xvfb.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                            QStringLiteral("%1x%2x24").arg(ScreenW).arg(ScreenH), QStringLiteral("-nolisten"),
                            QStringLiteral("tcp"), QStringLiteral("-noreset")});
        QVERIFY(m_xvfb.waitForStarted());
        while (!m_xvfb.canReadLine() && m_xvfb.waitForReadyRead(20000)) {
        }
        const QString number = QString::fromUtf8(m_xvfb.readLine()).trimmed();
        QVERIFY2(!number.isEmpty(), "Xvfb gave no display number");
        m_display = u':' + number;
        m_dpy = XOpenDisplay(m_display.toLocal8Bit().constData());
        QVERIFY(m_dpy);
        XSetErrorHandler(countErrors);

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
                quadrants.setPixel(x, y, x < 32 ? (y < 24 ? qRgb(255, 0, 0) : qRgb(0, 0, 255))
                                                : (y < 24 ? qRgb(0, 255, 0) : qRgb(255, 255, 0)));
        m_quadrants = m_dir.filePath(QStringLiteral("quadrants.bmp"));
        QVERIFY(quadrants.save(m_quadrants, "BMP"));
        m_jpeg = m_dir.filePath(QStringLiteral("quadrants.jpeg"));
        QVERIFY(quadrants.save(m_jpeg, "JPEG", 95));

        QImage large(400, 300, QImage::Format_RGB32);
        for (int y = 0; y < large.height(); ++y)
            for (int x = 0; x < large.width(); ++x)
                large.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256) * 100 + (y / 256) * 50));
        m_large = m_dir.filePath(QStringLiteral("large.bmp"));
        QVERIFY(large.save(m_large, "BMP"));
    }

    void cleanupTestCase()
    {
        if (m_dpy)
            XCloseDisplay(m_dpy);
        if (m_xvfb.state() != QProcess::NotRunning) {
            m_xvfb.terminate();
            m_xvfb.waitForFinished(5000);
        }
    }

    void stretched_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("tolerance");
        QTest::newRow("bmp") << QStringLiteral("quadrants.bmp") << 2;
        QTest::newRow("jpeg") << QStringLiteral("quadrants.jpeg") << 12;
    }
    void stretched()
    {
        QFETCH(QString, file);
        QFETCH(int, tolerance);
        QVERIFY(runSetter(m_dir.filePath(file), 0));
        const QImage s = screen();
        const struct { int x, y; QRgb c; } samples[] = {
            {ScreenW / 4, ScreenH / 4, qRgb(255, 0, 0)},      {3 * ScreenW / 4, ScreenH / 4, qRgb(0, 255, 0)},
            {ScreenW / 4, 3 * ScreenH / 4, qRgb(0, 0, 255)},  {3 * ScreenW / 4, 3 * ScreenH / 4, qRgb(255, 255, 0)},
            {2, 2, qRgb(255, 0, 0)},                          {ScreenW - 3, ScreenH - 3, qRgb(255, 255, 0)},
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
        const QImage s = screen();
        const QImage g(m_gradient);
        const int dx = (ScreenW - g.width()) / 2, dy = (ScreenH - g.height()) / 2;
        for (int y = 0; y < ScreenH; y += 3)
            for (int x = 0; x < ScreenW; x += 3) {
                const bool inside = x >= dx && x < dx + g.width() && y >= dy && y < dy + g.height();
                const QRgb want = inside ? g.pixel(x - dx, y - dy) : qRgb(0, 0, 0);
                QVERIFY2(s.pixel(x, y) == want, qPrintable(QStringLiteral("(%1,%2)").arg(x).arg(y)));
            }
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
        while (!holder.canReadLine() && holder.waitForReadyRead(10000)) {
        }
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
        QCOMPARE(screen().pixel(ScreenW - 1, ScreenH - 1), g.pixel((ScreenW - 1) % g.width(), (ScreenH - 1) % g.height()));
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
        RegWriteString(DesktopKey, "WallPaper", m_gradient.toStdString());
        RegWriteString(DesktopKey, "TileWallpaper", "0");
        RegWriteString(DesktopKey, "WallpaperStyle", "0");

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        env.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
        env.remove(QStringLiteral("SWAYSOCK"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--broadcast")});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);

        const QImage s = screen();
        const QImage g(m_gradient);
        const int dx = (ScreenW - g.width()) / 2, dy = (ScreenH - g.height()) / 2;
        QCOMPARE(s.pixel(dx + 5, dy + 7), g.pixel(5, 7));
        QCOMPARE(s.pixel(3, 3), qRgb(0, 0, 0));

        // Removed: a plain colour.
        RegWriteString(DesktopKey, "WallPaper", "");
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--broadcast")});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(screen().pixel(dx + 5, dy + 7), qRgb(0, 0, 0));
        QCOMPARE(atom("_XROOTPMAP_ID"), Pixmap(0));
    }
};

int main(int argc, char **argv)
{
    if (argc > 1 && (std::strcmp(argv[1], "--set-root") == 0 || std::strcmp(argv[1], "--broadcast") == 0
                     || std::strcmp(argv[1], "--hold-pixmap") == 0))
        return childMain(argc, argv);
    QCoreApplication app(argc, argv);
    TestX11Root tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_x11root.moc"
