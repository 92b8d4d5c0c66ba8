// SPDX-License-Identifier: GPL-3.0-or-later
#include "wallpaper/wallpaper.h"
#include "wallpaper/activedesktop.h"
#include "wallpaper/paths.h"

#include "platform/platform.h"
#include "theme/picturekinds.h"

#include <QPainter>
#include <QRect>

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

namespace {

// Puts a picture on the desktop in one of three ways: as the registry's one wallpaper, as a
// picture for a given monitor, or as one picture drawn across the area of all monitors. The
// functions that set pictures ask about Active Desktop first, so a refusal leaves files and
// registry untouched. Conversion to a bitmap comes next and throws on failure, before the registry
// is written or the desktop told. The result comes back as a ChangeOutcome, which outcomeMessages
// turns into text for the user.
ChangeOutcome broadcast(platform::PreparedWallpaper *prepared = nullptr)
{
    if (platform::broadcastWallpaperChange(prepared))
        return {ChangeOutcome::Changed};
    return {ChangeOutcome::NotShown};
}

} // namespace

QString notShownMessage()
{
    return QStringLiteral("Ce bureau n'affiche pas le fond d'\u00e9cran d\u00e9fini par le logiciel.");
}

// Shared by the early warning and by outcomeMessages, so the user reads the same text whichever
// way the refusal is told.
OutcomeMessage activeDesktopRefusal()
{
    return {MessageKind::System, QStringLiteral("Gestion de fonds d'écran Ombrelune"),
            QStringLiteral("Active Desktop doit être désactivé pour que le logiciel fonctionne.")};
}

QList<OutcomeMessage> outcomeMessages(const ChangeOutcome &outcome)
{
    QList<OutcomeMessage> messages;
    switch (outcome.result) {
    case ChangeOutcome::Changed:
    case ChangeOutcome::Unchanged:
        break;
    case ChangeOutcome::ActiveDesktopOn:
        // A refusal already told through warn adds nothing here, otherwise the user would see the
        // same box twice.
        if (!outcome.toldBefore)
            messages.append(activeDesktopRefusal());
        break;
    case ChangeOutcome::NoImageInTheme:
        messages.append({MessageKind::Plain, QString(), QStringLiteral("Il n'y a aucune image dans le thème.")});
        break;
    case ChangeOutcome::NothingSelected:
        messages.append({MessageKind::Plain, QString(), QStringLiteral("Vous devez sélectionner une image.")});
        break;
    case ChangeOutcome::NoDefaultWallpaper:
        messages.append({MessageKind::Plain, QString(), noDefaultWallpaperMessage()});
        break;
    case ChangeOutcome::NotShown:
        messages.append({MessageKind::Plain, QString(), notShownMessage()});
        break;
    }
    return messages;
}

namespace {

// The refusal while Active Desktop is on, told through warn when given;
// nothing when the change may go on (after the warning that the shell
// could not say, when it could not).
std::optional<ChangeOutcome> activeDesktopRefuses(const ChangeWarning &warn)
{
    switch (activeDesktop()) {
    case platform::ActiveDesktopState::On: {
        // Told while nothing is written yet: the caller records the pick only
        // once the box is closed.
        ChangeOutcome refused{ChangeOutcome::ActiveDesktopOn};
        if (warn) {
            warn(activeDesktopRefusal());
            refused.toldBefore = true;
        }
        return refused;
    }
    case platform::ActiveDesktopState::Off:
        break;
    case platform::ActiveDesktopState::Unavailable:
        // Without an answer the wallpaper is still set: refusing would leave
        // the program useless on a shell that lacks the object.
        if (warn)
            warn({MessageKind::Plain, QString(),
                  QStringLiteral("Une erreur est apparue lors de\rl'utilisation de Active Desktop...")});
        break;
    }
    // Reached for Off and for Unavailable: an empty optional tells the caller to go on.
    return std::nullopt;
}

// "TileWallpaper" and "WallpaperStyle" for a mode.
struct DesktopStyle {
    const char *tile = "0";
    const char *style = "0";
};

// A mode outside the listed ones ends like Center, with "0" for both values.
DesktopStyle desktopStyle(DisplayMode mode)
{
    switch (mode) {
    case DisplayMode::Stretch:
        return {"0", "2"};
    case DisplayMode::Tile:
        return {"1", "2"};
    // The values the desktop's own settings write for these two.
    case DisplayMode::Cover:
        return {"0", "10"};
    case DisplayMode::Fit:
        return {"0", "6"};
    case DisplayMode::Center:
        break;
    }
    return {"0", "0"};
}

bool isConverted(const QString &path)
{
    const QByteArray name = path.toUtf8();
    // The view points into name's bytes, so name has to stay alive until the call returns.
    return isConvertedPicture(std::string_view(name.constData(), size_t(name.size())));
}

QRect monitorRect(const platform::Monitor &m)
{
    return QRect(m.x, m.y, m.width, m.height);
}

// The picture on the registry's one wallpaper, drawn as tile/style ask.
ChangeOutcome showOne(const AppPaths &paths, QString path, const char *tile, const char *style)
{
    std::shared_ptr<platform::PreparedWallpaper> prepared;
    if (isConverted(path)) {
        const QString &bitmap = paths.bitmapFile;
        // The callback runs before convertPictureToBitmap returns, so capturing locals by
        // reference is sound. It may also not run at all, when no second handle to the bitmap can
        // be had; prepared then stays null.
        convertPictureToBitmap(path, bitmap, [&](int bitmapHandle) {
            // Only saves time: without it the desktop is told as usual.
            try {
                // An exception let out of here would end the change with the new bitmap in place
                // but the registry not yet written.
                prepared = platform::prepareWallpaperChange(bitmapHandle, bitmap.toStdString(), tile, style);
            } catch (const std::exception &) {
                prepared.reset();
            }
        });
        path = bitmap;
    }
    // All three values are written before the broadcast, so that the desktop finds picture and
    // style together when it is told.
    platform::regWriteString(platform::DesktopKey, "WallPaper", path.toStdString());
    platform::regWriteString(platform::DesktopKey, "TileWallpaper", tile);
    platform::regWriteString(platform::DesktopKey, "WallpaperStyle", style);
    return broadcast(prepared.get());
}

// Converted where it must be to monitor `index`'s own bitmap.
QString monitorPicture(const AppPaths &paths, const QString &path, int index)
{
    if (!isConverted(path))
        return path;
    // Each monitor index has its own file, so converting for one monitor does not overwrite the
    // picture another one shows.
    const QString bitmap = monitorBitmapFile(paths, index);
    convertPictureToBitmap(path, bitmap);
    return bitmap;
}

ChangeOutcome showPerMonitor(const std::vector<platform::MonitorPicture> &shown, DisplayMode mode)
{
    const DesktopStyle s = desktopStyle(mode);
    return platform::showWallpapersOnMonitors(shown, s.tile, s.style) ? ChangeOutcome{ChangeOutcome::Changed}
                                                                      : ChangeOutcome{ChangeOutcome::NotShown};
}

} // namespace

// The first monitor uses the common bitmap; the others get their number, counted from 1, before
// the last dot. With "wall.bmp", index 1 gives "wall2.bmp" and index 2 gives "wall3.bmp".
QString monitorBitmapFile(const AppPaths &paths, int index)
{
    if (index <= 0)
        return paths.bitmapFile;
    QString name = paths.bitmapFile;
    const qsizetype dot = name.lastIndexOf(u'.');
    return name.insert(dot, QString::number(index + 1));
}

QImage layAcross(const QImage &picture, QSize area, DisplayMode mode)
{
    QImage canvas(area, QImage::Format_RGB32);
    // A null canvas goes back as it is, and convertPictureLaidOut reports it as lack of memory. A
    // null picture must not get further: its size is 0 x 0, so the tile loops would never advance.
    if (canvas.isNull() || picture.isNull())
        return canvas;
    // A new QImage holds undefined pixels, and Center and Fit can leave margins uncovered.
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect whole(QPoint(0, 0), area);
    const QSize size = picture.size();
    switch (mode) {
    case DisplayMode::Tile:
        // Tiles start at the top left and the painter clips the last ones: 800 pixel tiles on a
        // width of 1920 start at 0, 800 and 1600, the third cut to 320.
        for (int y = 0; y < area.height(); y += size.height())
            for (int x = 0; x < area.width(); x += size.width())
                painter.drawImage(QPoint(x, y), picture);
        break;
    case DisplayMode::Stretch:
        painter.drawImage(whole, picture);
        break;
    case DisplayMode::Center:
    case DisplayMode::Cover:
    case DisplayMode::Fit: {
        // For a 1000 x 500 picture on 3840 x 1080, Center keeps the size, Cover gives 3840 x 1920
        // and Fit gives 2160 x 1080.
        QSize placed = size;
        if (mode == DisplayMode::Cover)
            placed = size.scaled(area, Qt::KeepAspectRatioByExpanding);
        else if (mode == DisplayMode::Fit)
            placed = size.scaled(area, Qt::KeepAspectRatio);
        // The offset is negative when the picture exceeds the area, which crops both sides evenly:
        // that Cover example starts at y = (1080 - 1920) / 2 = -420, and Fit at x = 840.
        const QRect target(QPoint((area.width() - placed.width()) / 2, (area.height() - placed.height()) / 2), placed);
        painter.drawImage(target, picture);
        break;
    }
    }
    return canvas;
}

ChangeOutcome setWallpaper(const AppPaths &paths, QString path, const WallpaperLayout &layout,
                           const ChangeWarning &warn)
{
    if (const std::optional<ChangeOutcome> refused = activeDesktopRefuses(warn))
        return *refused;
    const DesktopStyle s = desktopStyle(layout.mode);
    if (layout.screens == ScreenChoice::Same)
        return showOne(paths, path, s.tile, s.style);
    const std::vector<platform::Monitor> monitors = platform::monitors();
    if (layout.screens == ScreenChoice::EachOwn && monitors.size() > 1) {
        // Stays at the first monitor when the window's point lies on none of them.
        int index = 0;
        for (int i = 0; i < int(monitors.size()); ++i) {
            if (monitorRect(monitors[size_t(i)]).contains(layout.windowAt)) {
                index = i;
                break;
            }
        }
        return showPerMonitor({{monitors[size_t(index)], monitorPicture(paths, path, index).toStdString()}},
                              layout.mode);
    }
    if (layout.screens == ScreenChoice::Across && monitors.size() > 1) {
        QRect all;
        // Uniting with the initial null rectangle gives the other one unchanged. Two 1920 x 1080
        // monitors side by side make 3840 x 1080; only the size is used, so a monitor at a
        // negative x does no harm.
        for (const platform::Monitor &m : monitors)
            all |= monitorRect(m);
        const QString &bitmap = paths.bitmapFile;
        convertPictureLaidOut(path, bitmap,
                              [&](const QImage &picture) { return layAcross(picture, all.size(), layout.mode); });
        // The mode was already applied in drawing the canvas, so the style passed here is the
        // spanning one, not the mode's own.
        return showOne(paths, bitmap, "0", platform::SpanStyle);
    }
    // One monitor, or none the system names: one picture as ever.
    return showOne(paths, path, s.tile, s.style);
}

ChangeOutcome setWallpapersPerMonitor(const AppPaths &paths, const QStringList &pictures, DisplayMode mode,
                                      const ChangeWarning &warn)
{
    if (const std::optional<ChangeOutcome> refused = activeDesktopRefuses(warn))
        return *refused;
    const std::vector<platform::Monitor> monitors = platform::monitors();
    // With a single monitor or picture the registry's one wallpaper is enough. An empty list
    // writes nothing and reports Unchanged.
    if (monitors.size() <= 1 || pictures.size() <= 1) {
        const DesktopStyle s = desktopStyle(mode);
        return pictures.isEmpty() ? ChangeOutcome{ChangeOutcome::Unchanged}
                                  : showOne(paths, pictures.first(), s.tile, s.style);
    }
    std::vector<platform::MonitorPicture> shown;
    // Pictures and monitors are paired by position and the surplus of either is left out: three
    // monitors and two pictures give two pairs.
    const int count = int(std::min<qsizetype>(qsizetype(monitors.size()), pictures.size()));
    for (int i = 0; i < count; ++i)
        shown.push_back({monitors[size_t(i)], monitorPicture(paths, pictures[i], i).toStdString()});
    // Called only once every picture is converted, so a failure on a later one throws before any
    // monitor is changed.
    return showPerMonitor(shown, mode);
}

ChangeOutcome removeWallpaper()
{
    // TileWallpaper and WallpaperStyle keep their values; only the path is cleared.
    platform::regWriteString(platform::DesktopKey, "WallPaper", std::string());
    return broadcast();
}
