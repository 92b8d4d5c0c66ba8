// SPDX-License-Identifier: GPL-3.0-or-later
// Showing the wallpaper on the running Linux desktop. Each desktop has its
// own tool and its own names for the display modes; every tool is started
// with an argument list, never through a shell, and its result is only
// logged.

#include "platform/platform.h"
#include "platform/linux/linuxplatform.h"
#include "platform/linux/rootcanvas.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <limits>

#include <signal.h>

namespace platform {

namespace detail {

Desktop desktopFromName(const QString &currentDesktop)
{
    static const struct {
        const char *name;
        Desktop desktop;
    } known[] = {
        {"GNOME", Desktop::Gnome},
        {"Unity", Desktop::Gnome},
        {"Budgie", Desktop::Budgie},
        {"X-Cinnamon", Desktop::Cinnamon},
        {"Cinnamon", Desktop::Cinnamon},
        {"MATE", Desktop::Mate},
        {"XFCE", Desktop::Xfce},
        {"KDE", Desktop::Plasma},
        {"LXQt", Desktop::Lxqt},
        {"LXDE", Desktop::Lxde},
        {"sway", Desktop::Sway},
        // Its background lives in its own compositor's canvas.
        {"Enlightenment", Desktop::Unseen},
    };
    const QStringList names = currentDesktop.split(u':', Qt::SkipEmptyParts);
    for (const QString &name : names) {
        const QString n = name.trimmed();
        for (const auto &k : known)
            if (n.compare(QLatin1String(k.name), Qt::CaseInsensitive) == 0)
                return k.desktop;
        // Raspberry Pi OS's sessions (LXDE-pi-x, LXDE-pi-wayfire,
        // LXDE-pi-labwc): its own pcmanfm draws the desktop on each.
        if (n.startsWith(QLatin1String("LXDE-pi"), Qt::CaseInsensitive))
            return Desktop::Lxde;
    }
    return Desktop::None;
}

OwnStartFile ownStartFileFromName(const QString &currentDesktop)
{
    static const struct {
        const char *name;
        OwnStartFile kind;
    } known[] = {
        {"sway", OwnStartFile::Sway},   {"i3", OwnStartFile::I3},       {"Hyprland", OwnStartFile::Hyprland},
        {"river", OwnStartFile::River}, {"labwc", OwnStartFile::Labwc}, {"wayfire", OwnStartFile::Wayfire},
    };
    for (const QString &name : currentDesktop.split(u':', Qt::SkipEmptyParts)) {
        const QString n = name.trimmed();
        for (const auto &k : known)
            if (n.compare(QLatin1String(k.name), Qt::CaseInsensitive) == 0)
                return k.kind;
    }
    return OwnStartFile::None;
}

Desktop desktopFromWindowClass(const QString &instance, const QString &className)
{
    static const struct {
        const char *name;
        Desktop desktop;
    } known[] = {
        {"pcmanfm", Desktop::Lxde},
        {"pcmanfm-qt", Desktop::Lxqt},
        {"xfdesktop", Desktop::Xfce},
        {"caja", Desktop::Mate},
        {"nemo-desktop", Desktop::Cinnamon},
        {"plasmashell", Desktop::Plasma},
        // Both draw GNOME's own background setting.
        {"nautilus", Desktop::Gnome},
        {"budgie-desktop-view", Desktop::Budgie},
    };
    for (const auto &k : known)
        if (instance.compare(QLatin1String(k.name), Qt::CaseInsensitive) == 0
            || className.compare(QLatin1String(k.name), Qt::CaseInsensitive) == 0)
            return k.desktop;
    return Desktop::Unseen;
}

namespace {

// Window managers that draw the background themselves, by the name they
// give on their check window.
Desktop desktopFromWindowManager(const QString &name)
{
    if (name == u"GNOME Shell")
        return Desktop::Gnome;
    if (name.contains(QLatin1String("Budgie"), Qt::CaseInsensitive))
        return Desktop::Budgie;
    if (name.contains(QLatin1String("Muffin"), Qt::CaseInsensitive))
        return Desktop::Cinnamon;
    if (name.startsWith(QLatin1String("Enlightenment"), Qt::CaseInsensitive))
        return Desktop::Unseen;
    return Desktop::None;
}

} // namespace

Desktop detectDesktop()
{
    const Desktop named = desktopFromName(qEnvironmentVariable("XDG_CURRENT_DESKTOP"));
    if (named != Desktop::None)
        return named;
    if (!qEnvironmentVariableIsEmpty("SWAYSOCK"))
        return Desktop::Sway;
    const QString wayland = waylandSocketPath();
    if (!wayland.isEmpty()) {
        // sway's own background client would cover one of ours: sway is
        // asked to draw it whenever it can be asked.
        if (!swaySocket().isEmpty())
            return Desktop::Sway;
        // X11 programs there draw on XWayland's root window, which nobody
        // sees: only a background surface of our own shows.
        const WaylandGlobals globals = waylandGlobals(wayland);
        if (globals.interfaces.contains(QLatin1String("zwlr_layer_shell_v1")))
            return Desktop::Layered;
        qCInfo(lcPlatform) << "the Wayland compositor offers no background layer"
                           << (globals.failed ? "(no answer)" : "");
        return Desktop::Unseen;
    }
    if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
        const X11Screen screen = X11WhoDrawsTheDesktop(QString());
        if (screen.desktopWindow) {
            const Desktop owner = desktopFromWindowClass(screen.desktopInstance, screen.desktopClass);
            if (owner == Desktop::Unseen)
                qCInfo(lcPlatform) << "the desktop window of" << screen.desktopInstance << screen.desktopClass
                                   << "covers the root window";
            return owner;
        }
        const Desktop manager = desktopFromWindowManager(screen.windowManager);
        return manager != Desktop::None ? manager : Desktop::X11;
    }
    return Desktop::None;
}

QString shownLinksFolder()
{
    return dataHome() + QStringLiteral("/ShuffleBackdrop");
}

namespace {

// The entries already in `dir`, newest (highest number) first.
QList<QPair<qint64, QString>> shownEntries(const QDir &dir)
{
    QList<QPair<qint64, QString>> entries;
    static const QRegularExpression pattern(QStringLiteral("^wallpaper-(\\d+)(\\.[^/]*)?$"));
    for (const QString &name : dir.entryList(QDir::Files | QDir::System | QDir::Hidden)) {
        const QRegularExpressionMatch m = pattern.match(name);
        if (m.hasMatch())
            entries.append({m.captured(1).toLongLong(), name});
    }
    std::sort(entries.begin(), entries.end(), [](const auto &x, const auto &y) { return x.first > y.first; });
    return entries;
}

// Makes a new entry with `make`, numbered after the time (never handed out
// twice, even across runs; the number also orders them), then keeps it and
// the one before it (a desktop may still be reading that one): older ones
// would only pile up. The number is also past every entry already there:
// after the clock has gone back, or several changes within one millisecond,
// the new entry would otherwise count as the oldest and be removed at once.
// Empty when nothing could be made.
// `keep` entries are kept (the new one among them).
template <typename Make>
QString newShownEntry(const QString &suffix, Make make, qsizetype keep = KeptWallpaperLinks)
{
    const QString folder = shownLinksFolder();
    if (!QDir().mkpath(folder))
        return QString();
    QDir dir(folder);
    const QList<QPair<qint64, QString>> before = shownEntries(dir);
    qint64 n = QDateTime::currentMSecsSinceEpoch();
    if (!before.isEmpty() && before.first().first >= n
        && before.first().first < std::numeric_limits<qint64>::max() - 100)
        n = before.first().first + 1;
    QString entry;
    for (int attempt = 0; attempt < 100 && entry.isEmpty(); ++attempt, ++n) {
        const QString name = folder + QStringLiteral("/wallpaper-") + QString::number(n) + suffix;
        if (!QFileInfo(name).isSymLink() && !QFileInfo::exists(name) && make(name))
            entry = name;
    }
    if (entry.isEmpty())
        return entry;

    const QList<QPair<qint64, QString>> entries = shownEntries(dir);
    for (qsizetype i = keep; i < entries.size(); ++i)
        if (!dir.remove(entries[i].second))
            qCInfo(lcPlatform) << "old wallpaper link not removed:" << dir.filePath(entries[i].second);
    return entry;
}

} // namespace

namespace {

QString freshPath(const QString &path, qsizetype keep)
{
    if (path.isEmpty())
        return path;
    const QFileInfo target(path);
    const QString suffix = target.suffix().isEmpty() ? QString() : u'.' + target.suffix();
    const QString link = newShownEntry(
        suffix, [&](const QString &name) { return QFile::link(target.absoluteFilePath(), name); }, keep);
    return link.isEmpty() ? path : link;
}

} // namespace

QString freshWallpaperPath(const QString &path)
{
    return freshPath(path, KeptWallpaperLinks);
}

QString plainColourPicture()
{
    return newShownEntry(QStringLiteral(".bmp"), [](const QString &name) {
        QImage plain(8, 8, QImage::Format_RGB32);
        plain.fill(QColor::fromRgb(RootBackgroundRgb));
        return plain.save(name, "BMP");
    });
}

QString screenPicture(const QString &path, Fill fill)
{
    const QImage screen = X11ScreenPicture(QString(), path, fill);
    if (screen.isNull())
        return QString();
    return newShownEntry(QStringLiteral(".bmp"), [&](const QString &name) { return screen.save(name, "BMP"); });
}

QImage composeMonitors(const QRect &bounds, const QList<MonitorShown> &shown)
{
    QImage canvas(bounds.size(), QImage::Format_RGB32);
    if (canvas.isNull())
        return canvas;
    canvas.fill(QColor::fromRgb(RootBackgroundRgb));
    QPainter painter(&canvas);
    for (const MonitorShown &m : shown) {
        const QRect at = m.monitor.translated(-bounds.topLeft());
        if (m.path.isEmpty() || at.isEmpty())
            continue;
        const QImage picture(m.path);
        if (picture.isNull())
            continue;
        QImage part;
        if (m.fill == Fill::Span)
            part = composeCanvas(picture, bounds.width(), bounds.height(), Fill::Stretch).copy(at);
        else
            part = composeCanvas(picture, at.width(), at.height(), m.fill);
        painter.drawImage(at.topLeft(), part);
    }
    return canvas;
}

namespace {

QString monitorValueName(const QRect &monitor)
{
    return QStringLiteral("%1x%2+%3+%4").arg(monitor.width()).arg(monitor.height()).arg(monitor.x()).arg(monitor.y());
}

} // namespace

// Each value: "fill|modified|path", `modified` the file's time then, in
// milliseconds, the path's bytes percent-encoded (the hive keeps no line
// break).
void rememberMonitorPicture(const MonitorShown &shown)
{
    const std::string name = monitorValueName(shown.monitor).toStdString();
    if (shown.path.isEmpty()) {
        regDeleteValue(MonitorsKey, name);
        return;
    }
    const QString value = QStringLiteral("%1|%2|%3")
                              .arg(int(shown.fill))
                              .arg(QFileInfo(shown.path).lastModified().toMSecsSinceEpoch())
                              .arg(QString::fromLatin1(QFile::encodeName(shown.path).toPercentEncoding()));
    try {
        regWriteString(MonitorsKey, name, value.toStdString());
    } catch (const std::exception &) {
        qCInfo(lcPlatform) << "what a monitor shows was not remembered:" << shown.path;
    }
}

MonitorShown rememberedMonitorPicture(const QRect &monitor)
{
    MonitorShown out{monitor, QString(), Fill::Stretch};
    const QString value = QString::fromStdString(
        regReadString(MonitorsKey, monitorValueName(monitor).toStdString()).value_or(std::string()));
    const qsizetype first = value.indexOf(u'|');
    const qsizetype second = first < 0 ? -1 : value.indexOf(u'|', first + 1);
    if (second < 0)
        return out;
    bool fillOk = false, timeOk = false;
    const int fill = value.left(first).toInt(&fillOk);
    const qint64 modified = value.mid(first + 1, second - first - 1).toLongLong(&timeOk);
    const QString path = QFile::decodeName(QByteArray::fromPercentEncoding(value.mid(second + 1).toLatin1()));
    // The file was rewritten for another picture since (a monitor's own
    // bitmap): what it shows is no longer known.
    if (!fillOk || !timeOk || fill < 0 || fill > int(Fill::Span)
        || QFileInfo(path).lastModified().toMSecsSinceEpoch() != modified)
        return out;
    out.path = path;
    out.fill = Fill(fill);
    return out;
}

} // namespace detail

using namespace detail;

namespace {

// What "Control Panel\desktop" asks for.
struct Request {
    QString path; // empty: no wallpaper
    Fill fill = Fill::Stretch;
};

Fill fillFor(const std::string &tile, const std::string &style)
{
    if (tile == "1")
        return Fill::Tile;
    if (style == "0")
        return Fill::Center;
    if (style == "10")
        return Fill::Cover;
    if (style == "6")
        return Fill::Fit;
    if (style == SpanStyle)
        return Fill::Span;
    return Fill::Stretch;
}

Request readRequest()
{
    Request r;
    r.path = QString::fromStdString(regReadString(DesktopKey, "WallPaper").value_or(std::string()));
    r.fill = fillFor(regReadString(DesktopKey, "TileWallpaper").value_or("0"),
                     regReadString(DesktopKey, "WallpaperStyle").value_or("0"));
    return r;
}

// Each desktop's names for the display modes, and for "no picture" where
// it has one.
struct ModeNames {
    const char *stretch, *tile, *center, *cover, *fit, *none;
    const char *span = nullptr; // null: cannot spread one picture over every monitor
    QString operator()(Fill f) const
    {
        switch (f) {
        case Fill::Tile:
            return QLatin1String(tile);
        case Fill::Center:
            return QLatin1String(center);
        case Fill::Cover:
            return QLatin1String(cover);
        case Fill::Fit:
            return QLatin1String(fit);
        case Fill::Span:
            if (span)
                return QLatin1String(span);
            break;
        case Fill::Stretch:
            break;
        }
        return QLatin1String(stretch);
    }
};
constexpr ModeNames GnomeModes{"stretched", "wallpaper", "centered", "zoom", "scaled", "none", "spanned"};
constexpr ModeNames CinnamonModes = GnomeModes;
constexpr ModeNames MateModes{"stretched", "wallpaper", "centered", "zoom", "scaled", nullptr, "spanned"};
constexpr ModeNames XfceModes{"3", "2", "1", "5", "4", "0", "6"};
constexpr ModeNames PlasmaModes{"0", "3", "6", "2", "1", nullptr};
constexpr ModeNames LxqtModes{"stretch", "tile", "center", "zoom", "fit", nullptr};
constexpr ModeNames SwayModes{"stretch", "tile", "center", "fill", "fit", nullptr};
constexpr ModeNames LxdeModes{"stretch", "tile", "center", "crop", "fit", "color", "screen"};

QByteArray run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    // A hung tool must not freeze the program: one bound for starting and
    // finishing together, since a loaded machine may take seconds to start
    // a tool that then finishes at once. A tool given up on is killed, so
    // that it cannot go on to change the desktop after the program moved on.
    const QDeadlineTimer deadline(10000);
    p.start();
    if (!p.waitForStarted(int(deadline.remainingTime()))) {
        qCInfo(lcPlatform) << program << "did not start:" << p.errorString();
        p.kill();
        p.waitForFinished(1000);
        return {};
    }
    if (!p.waitForFinished(int(deadline.remainingTime()))) {
        qCWarning(lcPlatform) << program << args << "still running after 10 s, killed";
        p.kill();
        p.waitForFinished(1000);
        return {};
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        qCInfo(lcPlatform) << program << args << "failed, exit code" << p.exitCode();
    return p.readAllStandardOutput();
}

// A GVariant text string literal: gsettings parses its value argument.
QString gvariantString(const QString &s)
{
    QString out = QStringLiteral("'");
    for (QChar c : s) {
        if (c == u'\\' || c == u'\'')
            out += u'\\';
        out += c;
    }
    return out + u'\'';
}

QString fileUri(const QString &path)
{
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

// A JSON string literal, also valid JavaScript.
QString jsonString(const QString &s)
{
    QString doc = QString::fromUtf8(QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact));
    doc = doc.mid(1, doc.size() - 2);
    // Line separators end a JavaScript string in older engines.
    doc.replace(QChar(0x2028), QStringLiteral("\\u2028"));
    doc.replace(QChar(0x2029), QStringLiteral("\\u2029"));
    return doc;
}

// sway splits its command on blanks, ';' and ',' outside quotes, then runs
// the file name through wordexp(), which would expand "$(...)". Every ASCII
// character that is not plainly safe is backslash-escaped, which both
// layers read as the character itself; a newline goes in single quotes, as
// a backslash before it would join lines.
QString swayWord(const QString &path)
{
    QString out;
    for (QChar c : path) {
        const ushort u = c.unicode();
        const bool plain = u >= 0x80 || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')
            || u == '/' || u == '.' || u == '_' || u == '-';
        if (u == '\n')
            out += QStringLiteral("'\n'");
        else if (plain)
            out += c;
        else
            out += QChar(u'\\') + QString(c);
    }
    return out;
}

void showGsettings(const char *schema, const char *pathKey, bool uri, bool darkToo, const ModeNames &modes,
                   const Request &r)
{
    const QString s = QLatin1String(schema);
    if (r.path.isEmpty()) {
        if (modes.none)
            run(QStringLiteral("gsettings"),
                {QStringLiteral("set"), s, QStringLiteral("picture-options"),
                 gvariantString(QLatin1String(modes.none))});
        else // no "none" among its options: no picture is an empty file name
            run(QStringLiteral("gsettings"),
                {QStringLiteral("set"), s, QLatin1String(pathKey), gvariantString(QString())});
        return;
    }
    const QString value = gvariantString(uri ? fileUri(r.path) : r.path);
    run(QStringLiteral("gsettings"), {QStringLiteral("set"), s, QLatin1String(pathKey), value});
    if (darkToo)
        run(QStringLiteral("gsettings"), {QStringLiteral("set"), s, QStringLiteral("picture-uri-dark"), value});
    run(QStringLiteral("gsettings"),
        {QStringLiteral("set"), s, QStringLiteral("picture-options"), gvariantString(modes(r.fill))});
}

void showXfce(const Request &r)
{
    const QString channel = QStringLiteral("xfce4-desktop");
    const QByteArray list = run(QStringLiteral("xfconf-query"), {QStringLiteral("-c"), channel, QStringLiteral("-l")});
    static const QRegularExpression lastImage(QStringLiteral("^/backdrop/.+/last-image$"));
    QStringList props;
    for (const QString &line : QString::fromUtf8(list).split(u'\n'))
        if (lastImage.match(line.trimmed()).hasMatch())
            props << line.trimmed();
    // xfdesktop writes these only once it has run: name the properties it
    // will read, one per monitor (by output name; by number when unnamed)
    // and workspace.
    if (props.isEmpty()) {
        const QList<X11Monitor> monitors = X11Monitors(QString());
        const int workspaces = X11WorkspaceCount(QString());
        for (qsizetype i = 0; i < monitors.size(); ++i)
            for (int w = 0; w < workspaces; ++w)
                props << QStringLiteral("/backdrop/screen0/monitor%1/workspace%2/last-image")
                             .arg(monitors[i].name.isEmpty() ? QString::number(i) : monitors[i].name)
                             .arg(w);
    }
    for (const QString &prop : props) {
        const QString styleProp = prop.left(prop.size() - int(qstrlen("last-image"))) + QStringLiteral("image-style");
        if (!r.path.isEmpty())
            run(QStringLiteral("xfconf-query"),
                {QStringLiteral("-c"), channel, QStringLiteral("-p"), prop, QStringLiteral("-n"), QStringLiteral("-t"),
                 QStringLiteral("string"), QStringLiteral("-s"), r.path});
        run(QStringLiteral("xfconf-query"),
            {QStringLiteral("-c"), channel, QStringLiteral("-p"), styleProp, QStringLiteral("-n"), QStringLiteral("-t"),
             QStringLiteral("int"), QStringLiteral("-s"),
             r.path.isEmpty() ? QLatin1String(XfceModes.none) : XfceModes(r.fill)});
    }
}

void showPlasma(const Request &r)
{
    QString script;
    if (r.path.isEmpty()) {
        script = QStringLiteral("var ds = desktops();"
                                "for (var i = 0; i < ds.length; i++) {"
                                " var d = ds[i];"
                                " d.wallpaperPlugin = \"org.kde.color\";"
                                " d.currentConfigGroup = [\"Wallpaper\", \"org.kde.color\", \"General\"];"
                                " d.writeConfig(\"Color\", \"0,0,0\");"
                                "}");
    } else {
        // The file only ever enters the script as a JSON string literal.
        script = QStringLiteral("var image = %1;"
                                "var ds = desktops();"
                                "for (var i = 0; i < ds.length; i++) {"
                                " var d = ds[i];"
                                " d.wallpaperPlugin = \"org.kde.image\";"
                                " d.currentConfigGroup = [\"Wallpaper\", \"org.kde.image\", \"General\"];"
                                " d.writeConfig(\"Image\", image);"
                                " d.writeConfig(\"FillMode\", %2);"
                                "}")
                     .arg(jsonString(fileUri(r.path)), PlasmaModes(r.fill));
    }
    run(QStringLiteral("dbus-send"),
        {QStringLiteral("--session"), QStringLiteral("--type=method_call"),
         QStringLiteral("--dest=org.kde.plasmashell"), QStringLiteral("/PlasmaShell"),
         QStringLiteral("org.kde.PlasmaShell.evaluateScript"), QStringLiteral("string:") + script});
}

void showLxqt(const Request &r)
{
    // pcmanfm-qt's command line ignores "zoom" and never stores the mode
    // it is given, and its "color" mode leaves the picture on screen: it is
    // handed the screen already laid out (as our own X11 setter draws it),
    // or a plain picture for none, always stretched.
    QString shown = r.path.isEmpty() ? plainColourPicture() : screenPicture(r.path, r.fill);
    QString mode = LxqtModes(Fill::Stretch);
    if (shown.isEmpty() && !r.path.isEmpty()) {
        // No display to measure (or no room to write): its own layout.
        shown = freshWallpaperPath(r.path);
        mode = LxqtModes(r.fill);
    }
    if (shown.isEmpty())
        return;
    run(QStringLiteral("pcmanfm-qt"),
        {QStringLiteral("--set-wallpaper"), shown, QStringLiteral("--wallpaper-mode"), mode});
}

void showSway(const Request &r)
{
    QStringList head{QStringLiteral("output"), QStringLiteral("*"), QStringLiteral("bg")};
    // swaymsg finds sway by SWAYSOCK; a socket found otherwise is named.
    if (qEnvironmentVariableIsEmpty("SWAYSOCK")) {
        const QString socket = swaySocket();
        if (!socket.isEmpty())
            head = QStringList{QStringLiteral("-s"), socket} + head;
    }
    if (r.path.isEmpty())
        run(QStringLiteral("swaymsg"), head + QStringList{QStringLiteral("#000000"), QStringLiteral("solid_color")});
    else
        run(QStringLiteral("swaymsg"), head + QStringList{swayWord(r.path), SwayModes(r.fill)});
}

void showLxde(const Request &r)
{
    // pcmanfm hands the request to the one that draws the desktop.
    if (r.path.isEmpty())
        run(QStringLiteral("pcmanfm"), {QStringLiteral("--wallpaper-mode"), QLatin1String(LxdeModes.none)});
    else
        run(QStringLiteral("pcmanfm"),
            {QStringLiteral("--set-wallpaper"), r.path, QStringLiteral("--wallpaper-mode"), LxdeModes(r.fill)});
}

// /proc/<pid>/stat's start time: with the pid, it names one process for good.
QByteArray processStartTime(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    // After the command name, which may hold blanks and parentheses.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 19 ? fields[19] : QByteArray();
}

// Whether the compositor shows what swaybg `pid` was asked to draw: its
// first output is read back until it shows the picture as laid out for the
// mode. True where nothing can be read back (nothing to go by); false when
// something else stays in front of it, such as the compositor's own
// background client, on whose layer ours goes under.
bool layeredPictureShows(const QString &socket, const Request &r)
{
    QImage shown = waylandScreenCopy(socket);
    if (shown.isNull()) {
        qCInfo(lcPlatform) << "the compositor's screen cannot be read back: the background is not checked";
        return true;
    }
    QImage expected;
    QRect area = shown.rect();
    if (r.path.isEmpty()) {
        expected = QImage(shown.size(), QImage::Format_RGB32);
        expected.fill(QColor::fromRgb(RootBackgroundRgb));
    } else {
        const QImage picture(r.path);
        if (picture.isNull())
            return true;
        expected = composeCanvas(picture, shown.width(), shown.height(), r.fill);
        // swaybg leaves the rest see-through: only the picture is compared.
        if (r.fill == Fill::Center || r.fill == Fill::Fit)
            area = placedRect(picture.size(), shown.rect(), r.fill).intersected(shown.rect());
    }
    if (area.isEmpty())
        return true;
    // swaybg may take a while to read a large picture and draw it.
    const QDeadlineTimer deadline(5000);
    for (;;) {
        if (shown.size() == expected.size() && picturesAlike(shown.copy(area), expected.copy(area)))
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(200);
        shown = waylandScreenCopy(socket);
        if (shown.isNull())
            return true;
    }
}

// A background surface of our own, drawn by swaybg on every output. It must
// outlive the program (a logon start ends at once), so it is started on its
// own and the next change ends it once its successor runs. False when it
// does not show, and then it is ended at once.
// swaybg's arguments for one output (or "*": every output).
QStringList swaybgOutput(const QString &output, const Request &r)
{
    QStringList args{QStringLiteral("-o"), output};
    if (r.path.isEmpty())
        args << QStringLiteral("-c") << QStringLiteral("#000000") << QStringLiteral("-m")
             << QStringLiteral("solid_color");
    else
        args << QStringLiteral("-i") << r.path << QStringLiteral("-m") << SwayModes(r.fill);
    return args;
}

// `r`: what the compositor's first output must then show.
bool startSwaybg(const QStringList &args, const Request &r);

bool showLayered(const Request &r)
{
    return startSwaybg(swaybgOutput(QStringLiteral("*"), r), r);
}

bool startSwaybg(const QStringList &args, const Request &r)
{
    const QString pidFile = swaybgPidFile(waylandSocketPath());
    QByteArray previous;
    {
        QFile f(pidFile);
        if (f.open(QIODevice::ReadOnly))
            previous = f.readAll();
    }

    QProcess p;
    p.setProgram(QStringLiteral("swaybg"));
    p.setArguments(args);
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!p.startDetached(&pid)) {
        qCInfo(lcPlatform) << "swaybg did not start";
        return true;
    }
    QFile f(pidFile);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(QByteArray::number(pid) + ' ' + processStartTime(pid) + '\n');
    else
        qCInfo(lcPlatform) << "swaybg's pid not written:" << pidFile;

    // The one started before, if it is still that very process.
    const QList<QByteArray> was = previous.trimmed().split(' ');
    const qint64 old = was.value(0).toLongLong();
    if (old > 0 && old != pid && was.size() == 2 && !was[1].isEmpty() && processStartTime(old) == was[1]) {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(old));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "swaybg")
            ::kill(pid_t(old), SIGTERM);
    }

    if (layeredPictureShows(waylandSocketPath(), r))
        return true;
    qCInfo(lcPlatform) << "swaybg's picture does not show: something of the compositor's own covers it";
    ::kill(pid_t(pid), SIGTERM);
    QFile::remove(pidFile);
    // Nothing is left as if it had been shown.
    if (!r.path.isEmpty() && QFileInfo(r.path).absolutePath() == shownLinksFolder())
        QFile::remove(r.path);
    return false;
}

} // namespace

QString detail::plasmaMonitorsScript(const QList<MonitorShown> &shown)
{
    // Each file only ever enters the script as a JSON string literal.
    QStringList rows;
    for (const MonitorShown &m : shown)
        rows << QStringLiteral("[%1, %2, %3, %4, %5, %6]")
                    .arg(m.monitor.x())
                    .arg(m.monitor.y())
                    .arg(m.monitor.width())
                    .arg(m.monitor.height())
                    .arg(jsonString(fileUri(m.path)), PlasmaModes(m.fill));
    return QStringLiteral("var shown = [%1];"
                          "var ds = desktops();"
                          "for (var i = 0; i < ds.length; i++) {"
                          " var d = ds[i];"
                          " var g = screenGeometry(d.screen);"
                          " for (var j = 0; j < shown.length; j++) {"
                          "  var s = shown[j];"
                          "  if (g.x != s[0] || g.y != s[1] || g.width != s[2] || g.height != s[3]) continue;"
                          "  d.wallpaperPlugin = \"org.kde.image\";"
                          "  d.currentConfigGroup = [\"Wallpaper\", \"org.kde.image\", \"General\"];"
                          "  d.writeConfig(\"Image\", s[4]);"
                          "  d.writeConfig(\"FillMode\", s[5]);"
                          " }"
                          "}")
        .arg(rows.join(QStringLiteral(", ")));
}

namespace {

// New names for the pictures, as desktops skip a path they show already;
// the previous change's names stay while the desktop may still read them.
QList<MonitorShown> freshNames(QList<MonitorShown> shown)
{
    for (qsizetype i = 0; i < shown.size(); ++i)
        shown[i].path = freshPath(shown[i].path, KeptWallpaperLinks + i);
    return shown;
}

// One picture spread over every monitor, cut into each monitor's part
// (shown stretched). Empty when the picture cannot be read or written.
QList<MonitorShown> spanParts(const QString &path, const QList<X11Monitor> &monitors)
{
    QRect bounds;
    for (const X11Monitor &m : monitors)
        bounds |= m.geometry;
    const QImage picture(path);
    if (picture.isNull() || bounds.isEmpty())
        return {};
    const QImage whole = composeCanvas(picture, bounds.width(), bounds.height(), Fill::Stretch);
    QList<MonitorShown> parts;
    for (const X11Monitor &m : monitors) {
        const QImage part = whole.copy(m.geometry.translated(-bounds.topLeft()));
        const QString entry = newShownEntry(
            QStringLiteral(".bmp"), [&](const QString &name) { return part.save(name, "BMP"); },
            KeptWallpaperLinks + parts.size());
        if (entry.isEmpty())
            return {};
        parts.append({m.geometry, entry, Fill::Stretch});
    }
    return parts;
}

// The outputs as sway names them; empty when sway does not answer.
QList<X11Monitor> swayMonitors()
{
    const QString socket = swaySocket();
    return socket.isEmpty() ? QList<X11Monitor>() : swayOutputs(swayRequest(socket, 3 /* get_outputs */));
}

QString monitorName(const QList<X11Monitor> &monitors, const QRect &geometry)
{
    for (const X11Monitor &m : monitors)
        if (m.geometry == geometry)
            return m.name;
    return QString();
}

void showSwayMonitors(const QList<MonitorShown> &shown)
{
    const QList<X11Monitor> outputs = swayMonitors();
    QStringList head;
    if (qEnvironmentVariableIsEmpty("SWAYSOCK")) {
        const QString socket = swaySocket();
        if (!socket.isEmpty())
            head = QStringList{QStringLiteral("-s"), socket};
    }
    for (const MonitorShown &m : shown) {
        // sway unescapes every argument of a command; only the file also
        // goes through wordexp().
        const QString name = monitorName(outputs, m.monitor);
        if (name.isEmpty())
            continue;
        run(QStringLiteral("swaymsg"),
            head
                + QStringList{QStringLiteral("output"), swayWord(name), QStringLiteral("bg"), swayWord(m.path),
                              SwayModes(m.fill)});
    }
}

void showPlasmaMonitors(const QList<MonitorShown> &shown)
{
    run(QStringLiteral("dbus-send"),
        {QStringLiteral("--session"), QStringLiteral("--type=method_call"),
         QStringLiteral("--dest=org.kde.plasmashell"), QStringLiteral("/PlasmaShell"),
         QStringLiteral("org.kde.PlasmaShell.evaluateScript"),
         QStringLiteral("string:") + plasmaMonitorsScript(shown)});
}

// xfdesktop keeps a backdrop per monitor (by its output name, by number
// when unnamed) and workspace.
void showXfceMonitors(const QList<MonitorShown> &shown)
{
    const QString channel = QStringLiteral("xfce4-desktop");
    const QList<X11Monitor> monitors = X11Monitors(QString());
    const int workspaces = X11WorkspaceCount(QString());
    for (const MonitorShown &m : shown) {
        qsizetype index = -1;
        for (qsizetype i = 0; i < monitors.size() && index < 0; ++i)
            if (monitors[i].geometry == m.monitor)
                index = i;
        if (index < 0)
            continue;
        const QString monitor = monitors[index].name.isEmpty() ? QString::number(index) : monitors[index].name;
        for (int w = 0; w < workspaces; ++w) {
            const QString prop = QStringLiteral("/backdrop/screen0/monitor%1/workspace%2/").arg(monitor).arg(w);
            run(QStringLiteral("xfconf-query"),
                {QStringLiteral("-c"), channel, QStringLiteral("-p"), prop + QStringLiteral("last-image"),
                 QStringLiteral("-n"), QStringLiteral("-t"), QStringLiteral("string"), QStringLiteral("-s"), m.path});
            run(QStringLiteral("xfconf-query"),
                {QStringLiteral("-c"), channel, QStringLiteral("-p"), prop + QStringLiteral("image-style"),
                 QStringLiteral("-n"), QStringLiteral("-t"), QStringLiteral("int"), QStringLiteral("-s"),
                 XfceModes(m.fill)});
        }
    }
}

// GNOME, Budgie, Cinnamon, MATE and LXDE: the request handed to the
// desktop's own setting.
void showThroughSetting(Desktop desktop, Request r)
{
    switch (desktop) {
    case Desktop::Gnome:
        showGsettings("org.gnome.desktop.background", "picture-uri", true, true, GnomeModes, r);
        break;
    case Desktop::Budgie:
        // budgie-wm reads GNOME's setting but keeps the picture at "none":
        // no picture is a plain one.
        if (r.path.isEmpty())
            r = {plainColourPicture(), Fill::Stretch};
        showGsettings("org.gnome.desktop.background", "picture-uri", true, true, GnomeModes, r);
        break;
    case Desktop::Cinnamon:
        showGsettings("org.cinnamon.desktop.background", "picture-uri", true, false, CinnamonModes, r);
        break;
    case Desktop::Mate:
        showGsettings("org.mate.background", "picture-filename", false, false, MateModes, r);
        break;
    case Desktop::Lxde:
        showLxde(r);
        break;
    default:
        break;
    }
}

// Desktops that take one picture for the whole layout: every monitor's
// picture (the ones named, else what each showed) composed into one,
// spread over them all.
bool showComposed(Desktop desktop, const QList<MonitorShown> &shown)
{
    const QList<X11Monitor> monitors = X11Monitors(QString());
    if (monitors.isEmpty())
        return false;
    QRect bounds;
    QList<MonitorShown> layout;
    for (const X11Monitor &m : monitors) {
        bounds |= m.geometry;
        const auto named = std::find_if(shown.begin(), shown.end(),
                                        [&](const MonitorShown &p) { return p.monitor == m.geometry; });
        if (named != shown.end()) {
            layout.append(*named);
            rememberMonitorPicture(*named);
        } else {
            layout.append(rememberedMonitorPicture(m.geometry));
        }
    }
    const QImage canvas = composeMonitors(bounds, layout);
    if (canvas.isNull())
        return false;
    const QString entry = newShownEntry(QStringLiteral(".bmp"),
                                        [&](const QString &name) { return canvas.save(name, "BMP"); });
    if (entry.isEmpty())
        return false;
    if (desktop == Desktop::Lxqt) // its laid-out screen picture, always stretched
        run(QStringLiteral("pcmanfm-qt"),
            {QStringLiteral("--set-wallpaper"), entry, QStringLiteral("--wallpaper-mode"), LxqtModes(Fill::Stretch)});
    else
        showThroughSetting(desktop, {entry, Fill::Span});
    return true;
}

// What the composed desktops and swaybg show from now on on every monitor.
void rememberOnEveryMonitor(const QList<X11Monitor> &monitors, const Request &r)
{
    for (const X11Monitor &m : monitors)
        rememberMonitorPicture({m.geometry, r.path, r.fill});
}

// One swaybg for every output: the pictures named, and on the other
// outputs what they showed (swaybg draws only the outputs it is given).
bool showLayeredMonitors(const QList<MonitorShown> &shown)
{
    const QList<X11Monitor> outputs = waylandOutputs(waylandSocketPath());
    if (outputs.isEmpty())
        return false;
    QStringList args;
    Request first;
    for (const X11Monitor &o : outputs) {
        if (o.name.isEmpty())
            return false;
        const auto named = std::find_if(shown.begin(), shown.end(),
                                        [&](const MonitorShown &p) { return p.monitor == o.geometry; });
        MonitorShown m = named != shown.end() ? *named : rememberedMonitorPicture(o.geometry);
        if (named != shown.end())
            rememberMonitorPicture(m);
        if (m.fill == Fill::Span && !m.path.isEmpty()) {
            // Its part of a picture spread across: made anew.
            const QImage part = composeMonitors(o.geometry, {m});
            m = {o.geometry,
                 newShownEntry(
                     QStringLiteral(".bmp"), [&](const QString &name) { return part.save(name, "BMP"); },
                     KeptWallpaperLinks + outputs.size()),
                 Fill::Stretch};
        }
        const Request r{m.path, m.fill};
        if (args.isEmpty())
            first = r;
        args << swaybgOutput(o.name, r);
    }
    return startSwaybg(args, first);
}

bool isComposed(Desktop desktop)
{
    switch (desktop) {
    case Desktop::Gnome:
    case Desktop::Budgie:
    case Desktop::Cinnamon:
    case Desktop::Mate:
    case Desktop::Lxde:
    case Desktop::Lxqt:
        return true;
    default:
        return false;
    }
}

} // namespace

OwnStartFile sessionOwnStartFile()
{
    const QString current = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    const OwnStartFile named = ownStartFileFromName(current);
    if (named != OwnStartFile::None || desktopFromName(current) != Desktop::None)
        return named;
    // What each of them leaves in its programs' environment.
    if (!qEnvironmentVariableIsEmpty("SWAYSOCK"))
        return OwnStartFile::Sway;
    if (!qEnvironmentVariableIsEmpty("HYPRLAND_INSTANCE_SIGNATURE"))
        return OwnStartFile::Hyprland;
    if (!qEnvironmentVariableIsEmpty("I3SOCK"))
        return OwnStartFile::I3;
    // A desktop environment names itself; a bare compositor often does not.
    if (current.isEmpty() && !waylandSocketPath().isEmpty())
        return swaySocket().isEmpty() ? OwnStartFile::Wayland : OwnStartFile::Sway;
    return OwnStartFile::None;
}

QString detail::swaybgPidFile(const QString &socketPath)
{
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QFileInfo(folder).isAbsolute())
        folder = shownLinksFolder();
    const QByteArray key
        = QCryptographicHash::hash(QFile::encodeName(socketPath), QCryptographicHash::Sha1).toHex().left(12);
    return folder + QStringLiteral("/ShuffleBackdrop-swaybg-") + QLatin1String(key) + QStringLiteral(".pid");
}

class PreparedWallpaper
{
public:
    Request request;
    Desktop desktop = Desktop::None;
    detail::X11PreparedRootPtr root; // for the root window this program paints
};

std::shared_ptr<PreparedWallpaper> prepareWallpaperChange(int pictureHandle, const std::string &path,
                                                          const std::string &tile, const std::string &style)
{
    auto prepared = std::make_shared<PreparedWallpaper>();
    prepared->request = {QString::fromStdString(path), fillFor(tile, style)};
    prepared->desktop = detectDesktop();
    if (prepared->desktop == Desktop::X11 && pictureHandle >= 0 && !path.empty())
        prepared->root = detail::X11PrepareRoot(QString(), QStringLiteral("/proc/self/fd/%1").arg(pictureHandle),
                                                prepared->request.fill);
    return prepared;
}

std::vector<Monitor> monitors()
{
    std::vector<Monitor> out;
    QList<X11Monitor> found;
    switch (detectDesktop()) {
    case Desktop::Sway:
        found = swayMonitors();
        break;
    case Desktop::Layered:
        found = waylandOutputs(waylandSocketPath());
        break;
    case Desktop::Unseen:
        return out;
    default:
        found = X11Monitors(QString());
        break;
    }
    for (const X11Monitor &m : found)
        out.push_back({m.name.toStdString(), m.geometry.x(), m.geometry.y(), m.geometry.width(), m.geometry.height()});
    return out;
}

bool showWallpapersOnMonitors(const std::vector<MonitorPicture> &pictures, const std::string &tile,
                              const std::string &style)
{
    const Fill fill = fillFor(tile, style);
    QList<MonitorShown> shown;
    for (const MonitorPicture &p : pictures)
        shown.append(
            {QRect(p.monitor.x, p.monitor.y, p.monitor.width, p.monitor.height), QString::fromStdString(p.path), fill});
    const Desktop desktop = detectDesktop();
    if (isComposed(desktop))
        return showComposed(desktop, shown);
    switch (desktop) {
    case Desktop::Xfce:
        showXfceMonitors(freshNames(shown));
        return true;
    case Desktop::Plasma:
        showPlasmaMonitors(freshNames(shown));
        return true;
    case Desktop::Sway:
        showSwayMonitors(freshNames(shown));
        return true;
    case Desktop::Layered:
        return showLayeredMonitors(shown);
    case Desktop::X11: {
        QList<X11MonitorPicture> shown;
        for (const MonitorPicture &p : pictures)
            shown.append(
                {QRect(p.monitor.x, p.monitor.y, p.monitor.width, p.monitor.height), QString::fromStdString(p.path)});
        return setRootWindowWallpapers(QString(), shown, fill);
    }
    default:
        // Not yet laid out per monitor for these: said, not pretended.
        return false;
    }
}

bool broadcastWallpaperChange(PreparedWallpaper *prepared)
{
    Request r = readRequest();
    // Worked out for another change (the values were changed meanwhile): of no use.
    if (prepared && (prepared->request.path != r.path || prepared->request.fill != r.fill))
        prepared = nullptr;
    const Desktop desktop = prepared ? prepared->desktop : detectDesktop();
    // One picture over every monitor: these lay a picture out per monitor
    // only, so each is shown its part.
    if (r.fill == Fill::Span && !r.path.isEmpty()) {
        if (desktop == Desktop::Layered) {
            const QList<MonitorShown> parts = spanParts(r.path, waylandOutputs(waylandSocketPath()));
            return !parts.isEmpty() && showLayeredMonitors(parts);
        }
        if (desktop == Desktop::Plasma || desktop == Desktop::Sway) {
            const QList<MonitorShown> parts = spanParts(
                r.path, desktop == Desktop::Sway ? swayMonitors() : X11Monitors(QString()));
            if (parts.isEmpty())
                return false;
            if (desktop == Desktop::Sway)
                showSwayMonitors(parts);
            else
                showPlasmaMonitors(parts);
            return true;
        }
    }
    if (isComposed(desktop))
        rememberOnEveryMonitor(X11Monitors(QString()), r);
    else if (desktop == Desktop::Layered)
        rememberOnEveryMonitor(waylandOutputs(waylandSocketPath()), r);
    // The converted JPEG is always the same file, and desktops that are
    // handed the path they show already skip it: each change gets a new name.
    if (desktop != Desktop::X11 && desktop != Desktop::None && desktop != Desktop::Lxqt && desktop != Desktop::Unseen)
        r.path = freshWallpaperPath(r.path);
    switch (desktop) {
    case Desktop::Gnome:
    case Desktop::Budgie:
    case Desktop::Cinnamon:
    case Desktop::Mate:
    case Desktop::Lxde:
        showThroughSetting(desktop, r);
        break;
    case Desktop::Xfce:
        showXfce(r);
        break;
    case Desktop::Plasma:
        showPlasma(r);
        break;
    case Desktop::Lxqt:
        showLxqt(r);
        break;
    case Desktop::Sway:
        showSway(r);
        break;
    case Desktop::Layered:
        if (!showLayered(r))
            return false;
        break;
    case Desktop::X11:
        setRootWindowWallpaper(QString(), r.path, r.fill, prepared ? prepared->root.get() : nullptr);
        break;
    case Desktop::None:
        break;
    case Desktop::Unseen:
        return false;
    }
    return true;
}

} // namespace platform
