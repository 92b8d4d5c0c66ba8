// SPDX-License-Identifier: GPL-3.0-or-later
// Showing the wallpaper on the running Linux desktop. Each desktop has its
// own tool and its own names for the display modes; every tool is started
// with an argument list, never through a shell, and its result is ignored.

#include "platform/platform.h"
#include "platform/linux/linuxplatform.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

namespace platform {

namespace detail {

Desktop DetectDesktop()
{
    static const struct {
        const char *name;
        Desktop desktop;
    } known[] = {
        {"GNOME", Desktop::Gnome},      {"Unity", Desktop::Gnome},
        {"Budgie", Desktop::Gnome},     {"X-Cinnamon", Desktop::Cinnamon},
        {"Cinnamon", Desktop::Cinnamon}, {"MATE", Desktop::Mate},
        {"XFCE", Desktop::Xfce},        {"KDE", Desktop::Plasma},
        {"LXQt", Desktop::Lxqt},        {"sway", Desktop::Sway},
    };
    const QStringList names = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts);
    for (const QString &name : names)
        for (const auto &k : known)
            if (name.trimmed().compare(QLatin1String(k.name), Qt::CaseInsensitive) == 0)
                return k.desktop;
    if (!qEnvironmentVariableIsEmpty("SWAYSOCK"))
        return Desktop::Sway;
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        return Desktop::X11;
    return Desktop::None;
}

} // namespace detail

using namespace detail;

namespace {

// What "Control Panel\desktop" asks for.
struct Request {
    QString path; // empty: no wallpaper
    Fill fill = Fill::Stretch;
};

Request readRequest()
{
    Request r;
    r.path = QString::fromStdString(RegReadString(DesktopKey, "WallPaper").value_or(std::string()));
    const std::string tile = RegReadString(DesktopKey, "TileWallpaper").value_or("0");
    const std::string style = RegReadString(DesktopKey, "WallpaperStyle").value_or("0");
    if (tile == "1")
        r.fill = Fill::Tile;
    else if (style == "0")
        r.fill = Fill::Center;
    else
        r.fill = Fill::Stretch;
    return r;
}

// Each desktop's names for the three modes, and for "no picture" where it
// has one.
struct ModeNames {
    const char *stretch, *tile, *center, *none;
    QString operator()(Fill f) const
    {
        return QLatin1String(f == Fill::Tile ? tile : f == Fill::Center ? center : stretch);
    }
};
constexpr ModeNames GnomeModes{"stretched", "wallpaper", "centered", "none"};
constexpr ModeNames CinnamonModes{"stretched", "wallpaper", "centered", "none"};
constexpr ModeNames MateModes{"stretched", "wallpaper", "centered", "none"};
constexpr ModeNames XfceModes{"3", "2", "1", "0"};
constexpr ModeNames PlasmaModes{"0", "3", "6", nullptr};
constexpr ModeNames LxqtModes{"stretch", "tile", "center", "color"};
constexpr ModeNames SwayModes{"stretch", "tile", "center", nullptr};

QByteArray run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start();
    if (!p.waitForStarted(5000))
        return {};
    // A hung tool must not freeze the program.
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(1000);
        return {};
    }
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
        const bool plain = u >= 0x80 || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z')
            || (u >= '0' && u <= '9') || u == '/' || u == '.' || u == '_' || u == '-';
        if (u == '\n')
            out += QStringLiteral("'\n'");
        else if (plain)
            out += c;
        else
            out += QChar(u'\\') + QString(c);
    }
    return out;
}

void showGsettings(const char *schema, const char *pathKey, bool uri, bool darkToo,
                   const ModeNames &modes, const Request &r)
{
    const QString s = QLatin1String(schema);
    if (r.path.isEmpty()) {
        run(QStringLiteral("gsettings"), {QStringLiteral("set"), s, QStringLiteral("picture-options"),
                                          gvariantString(QLatin1String(modes.none))});
        return;
    }
    const QString value = gvariantString(uri ? fileUri(r.path) : r.path);
    run(QStringLiteral("gsettings"), {QStringLiteral("set"), s, QLatin1String(pathKey), value});
    if (darkToo)
        run(QStringLiteral("gsettings"), {QStringLiteral("set"), s, QStringLiteral("picture-uri-dark"), value});
    run(QStringLiteral("gsettings"), {QStringLiteral("set"), s, QStringLiteral("picture-options"),
                                      gvariantString(modes(r.fill))});
}

void showXfce(const Request &r)
{
    const QString channel = QStringLiteral("xfce4-desktop");
    const QByteArray list = run(QStringLiteral("xfconf-query"), {QStringLiteral("-c"), channel, QStringLiteral("-l")});
    static const QRegularExpression lastImage(QStringLiteral("^/backdrop/.+/last-image$"));
    for (const QString &line : QString::fromUtf8(list).split(u'\n')) {
        const QString prop = line.trimmed();
        if (!lastImage.match(prop).hasMatch())
            continue;
        const QString styleProp = prop.left(prop.size() - int(qstrlen("last-image"))) + QStringLiteral("image-style");
        if (!r.path.isEmpty())
            run(QStringLiteral("xfconf-query"), {QStringLiteral("-c"), channel, QStringLiteral("-p"), prop,
                                                 QStringLiteral("-s"), r.path});
        run(QStringLiteral("xfconf-query"),
            {QStringLiteral("-c"), channel, QStringLiteral("-p"), styleProp, QStringLiteral("-n"),
             QStringLiteral("-t"), QStringLiteral("int"), QStringLiteral("-s"),
             r.path.isEmpty() ? QLatin1String(XfceModes.none) : XfceModes(r.fill)});
    }
}

void showPlasma(const Request &r)
{
    QString script;
    if (r.path.isEmpty()) {
        script = QStringLiteral(
            "var ds = desktops();"
            "for (var i = 0; i < ds.length; i++) {"
            " var d = ds[i];"
            " d.wallpaperPlugin = \"org.kde.color\";"
            " d.currentConfigGroup = [\"Wallpaper\", \"org.kde.color\", \"General\"];"
            " d.writeConfig(\"Color\", \"0,0,0\");"
            "}");
    } else {
        // The file only ever enters the script as a JSON string literal.
        script = QStringLiteral(
                     "var image = %1;"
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
    if (r.path.isEmpty())
        run(QStringLiteral("pcmanfm-qt"), {QStringLiteral("--wallpaper-mode"), QLatin1String(LxqtModes.none)});
    else
        run(QStringLiteral("pcmanfm-qt"), {QStringLiteral("--set-wallpaper"), r.path,
                                           QStringLiteral("--wallpaper-mode"), LxqtModes(r.fill)});
}

void showSway(const Request &r)
{
    const QStringList head{QStringLiteral("output"), QStringLiteral("*"), QStringLiteral("bg")};
    if (r.path.isEmpty())
        run(QStringLiteral("swaymsg"), head + QStringList{QStringLiteral("#000000"), QStringLiteral("solid_color")});
    else
        run(QStringLiteral("swaymsg"), head + QStringList{swayWord(r.path), SwayModes(r.fill)});
}

} // namespace

void BroadcastWallpaperChange()
{
    const Request r = readRequest();
    switch (DetectDesktop()) {
    case Desktop::Gnome:
        showGsettings("org.gnome.desktop.background", "picture-uri", true, true, GnomeModes, r);
        break;
    case Desktop::Cinnamon:
        showGsettings("org.cinnamon.desktop.background", "picture-uri", true, false, CinnamonModes, r);
        break;
    case Desktop::Mate:
        showGsettings("org.mate.background", "picture-filename", false, false, MateModes, r);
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
    case Desktop::X11:
        SetRootWindowWallpaper(QString(), r.path, r.fill);
        break;
    case Desktop::None:
        break;
    }
}

} // namespace platform
