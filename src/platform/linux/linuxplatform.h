// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Linux-only helpers behind platform.h, shared by the Linux sources and
// their tests. Nothing outside src/platform/linux and tests/platform uses it.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QLoggingCategory>
#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>

#include "platform/platform.h"

class QImage;

namespace platform::detail {

// Failures the platform layer passes over on purpose (a desktop tool that
// fails, a browser that does not start): quiet unless enabled with
// QT_LOGGING_RULES="shufflebackdrop.platform=true".
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)

// xdgConfigHome when it is an absolute path, else homePath + "/.config";
// cleaned (no trailing or doubled separators).
QString configHome(const QString &xdgConfigHome, const QString &homePath);
// The same from the environment.
QString configHome();
// xdgDataHome when it is an absolute path (taken as it is, not cleaned),
// else homePath + "/.local/share".
QString dataHome(const QString &xdgDataHome, const QString &homePath);
// The same from the environment.
QString dataHome();
// The emulated current-user hive.
QString hivePath();
// The autostart entry that stands for the Run value `name`.
QString autostartPath(const QString &name);

// Desktop Entry "Exec" value (before the string-type escapes are applied)
// for an argument list, and back.
QString execFromArguments(const QStringList &args);
QStringList argumentsFromExec(const QString &exec);

// Windows-style command line ("quoted path" args) <-> argument list.
QStringList splitCommandLine(const QString &commandLine);
QString joinCommandLine(const QStringList &args);

// Where the links handed to desktops live.
QString shownLinksFolder();
inline constexpr int KeptWallpaperLinks = 2;
// A new name for the picture at `path` (a link in shownLinksFolder(), named
// after the time), keeping only the newest KeptWallpaperLinks links there.
// `path` itself when it is empty or no link can be made.
QString freshWallpaperPath(const QString &path);
// A new small picture of RootBackgroundRgb among those entries, for a
// desktop that cannot show "no picture"; empty when it cannot be written.
QString plainColourPicture();

// The desktop the broadcast talks to. Layered: a Wayland compositor that
// takes a background surface (layer-shell), drawn by swaybg. Unseen: the
// picture cannot be made visible (an unknown program's desktop window
// covers the root window, a Wayland session with no way in).
enum class Desktop { None, Gnome, Budgie, Cinnamon, Mate, Xfce, Plasma, Lxqt, Lxde, Sway, Layered, X11, Unseen };

// What the X server says about who draws the desktop.
struct X11Screen {
    bool reached = false;                  // the display could be opened
    QString windowManager;                 // the window manager's _NET_WM_NAME
    bool desktopWindow = false;            // a viewable _NET_WM_WINDOW_TYPE_DESKTOP window
    QString desktopInstance, desktopClass; // its WM_CLASS
};
// From the display named by `display` (empty: the DISPLAY variable).
X11Screen X11WhoDrawsTheDesktop(const QString &display);

// The registry's globals of a Wayland compositor, as far as they were read.
struct WaylandGlobals {
    QStringList interfaces;
    bool complete = false; // the compositor's sync came back after the list
    bool failed = false;   // unreachable, an error, or not the protocol
};
// The answer to get_registry then sync (object ids 2 and 3), as received.
WaylandGlobals parseWaylandGlobals(const QByteArray &stream);
// Asks the compositor listening on the socket at `socketPath`.
WaylandGlobals waylandGlobals(const QString &socketPath);
// The first output of the compositor at `socketPath` as it shows now, read
// back through zwlr_screencopy_manager_v1; null when it offers no such
// thing or the frame cannot be had.
QImage waylandScreenCopy(const QString &socketPath);
// Whether a screen read back shows `expected` (the picture as laid out for
// it): alike on nine tenths of a coarse grid, colours within a tolerance
// that scaling filters stay inside.
bool picturesAlike(const QImage &shown, const QImage &expected);
// Appends what the socket `fd` has to `into`, waiting until `deadline` at
// most (a compositor that hangs must not hang us); false when nothing came
// in time, the peer closed or the read failed.
bool receiveSome(int fd, QByteArray &into, const QDeadlineTimer &deadline);
// WAYLAND_DISPLAY as a socket path (absolute, or in XDG_RUNTIME_DIR);
// empty when not in a Wayland session.
QString waylandSocketPath();

// The process serving the Unix socket at `socketPath`: -1 when nobody
// listens there, 0 when the system does not say who does.
qint64 socketServerPid(const QString &socketPath);
// The sway IPC socket (sway-ipc.*.sock) in `runtimeFolder` that answers as
// sway does and is served by `compositorPid`; when that pid is unknown (0),
// the only one that answers. Empty when there is none.
QString findSwaySocket(const QString &runtimeFolder, qint64 compositorPid);
// SWAYSOCK, else the sway socket in XDG_RUNTIME_DIR of the compositor of
// WAYLAND_DISPLAY; empty when sway cannot be asked.
QString swaySocket();

// The desktop named by XDG_CURRENT_DESKTOP (colon-separated, first known
// entry wins), None when it names none we know.
Desktop desktopFromName(const QString &currentDesktop);
// The session named by XDG_CURRENT_DESKTOP when it is one that starts its
// programs from a start-up file of its own (first known entry wins); None
// for a desktop environment or a name we do not know.
OwnStartFile ownStartFileFromName(const QString &currentDesktop);
// The desktop whose program owns a desktop window of this WM_CLASS; Unseen
// for a program we do not know.
Desktop desktopFromWindowClass(const QString &instance, const QString &className);
// From XDG_CURRENT_DESKTOP, then SWAYSOCK, then the Wayland compositor
// (WAYLAND_DISPLAY: sway when its IPC socket is found), then what the X server shows (DISPLAY).
Desktop detectDesktop();

// swaybg's pid file for the compositor at `socketPath`: the one the program
// started last, ended when it starts the next.
QString swaybgPidFile(const QString &socketPath);

// Cover: scaled to cover the monitor, proportions kept, the overflow cut
// evenly. Fit: scaled to fit inside it, proportions kept, centred. Span:
// stretched over the rectangle that holds every monitor (the picture is
// made for it).
enum class Fill { Stretch, Tile, Center, Cover, Fit, Span };

// A picture put into the X server ahead of setRootWindowWallpaper, on a
// connection of its own that keeps it until then; dropping it frees it.
struct X11PreparedRoot;
struct X11PreparedRootDeleter {
    void operator()(X11PreparedRoot *prepared) const;
};
using X11PreparedRootPtr = std::unique_ptr<X11PreparedRoot, X11PreparedRootDeleter>;

// Paints the X11 root window of the display named by `display` (empty: the
// DISPLAY variable) with the image at `path`, or a plain colour when `path`
// is empty. Stretch, Center, Cover and Fit lay the image out on each of
// X11Monitors() in turn (a later one drawn over an earlier one where they
// overlap); Tile covers the whole screen from its top left; the rest is
// RootBackgroundRgb. False when there is no display or the image cannot be
// loaded (the background is then left as it was). `prepared`, when given
// and made for the screen as it is now, is shown instead of reading `path`
// again (and is used up).
bool setRootWindowWallpaper(const QString &display, const QString &path, Fill fill,
                            X11PreparedRoot *prepared = nullptr);
// `path` laid out for the screen as setRootWindowWallpaper would paint it,
// put into a pixmap nobody sees yet. Null when there is no display, no
// direct-colour visual, or the picture cannot be read.
X11PreparedRootPtr X11PrepareRoot(const QString &display, const QString &path, Fill fill);

// A monitor of an X11 screen: the name of its (first) RandR output, such as
// "HDMI-1", else RandR's name for the monitor, empty when only Xinerama
// knows it; and where it lies on the root window.
struct X11Monitor {
    QString name;
    QRect geometry;
};
// The monitors of the display named by `display` (empty: the DISPLAY
// variable), clipped to the root window: RandR's (1.5 or later), or
// Xinerama's when RandR has none or sees fewer (Xinerama over several X
// screens), else the whole screen as one unnamed monitor. Empty when there
// is no display.
QList<X11Monitor> X11Monitors(const QString &display);

// `path` laid out for the whole screen exactly as setRootWindowWallpaper
// draws it (each monitor, every mode). Null when there is no display or the
// picture cannot be read.
QImage X11ScreenPicture(const QString &display, const QString &path, Fill fill);

// Paints on the root window each picture on its monitor (laid out as
// `fill` asks at the monitor's size) and keeps what the root window shows
// on the others, as far as its picture is there to read back (else
// RootBackgroundRgb). False when there is no display or a picture cannot
// be read (the background is then left as it was).
struct X11MonitorPicture {
    QRect monitor;
    QString path;
};
bool setRootWindowWallpapers(const QString &display, const QList<X11MonitorPicture> &pictures, Fill fill);

// ---- A picture per monitor on the desktops' own tools
// What one monitor shows: `path` laid out as `fill` asks at the monitor's
// size (Span: the monitor's part of the picture stretched over the
// rectangle that holds every monitor). No path: RootBackgroundRgb.
struct MonitorShown {
    QRect monitor;
    QString path;
    Fill fill = Fill::Stretch;
};
// Every monitor's picture on one Format_RGB32 canvas of `bounds`' size
// (what no monitor shows, or a picture that cannot be read, is
// RootBackgroundRgb). A null image when memory runs out.
QImage composeMonitors(const QRect &bounds, const QList<MonitorShown> &shown);

// Desktops that only take the whole layout (the composed ones, swaybg)
// forget what each monitor shows: the program remembers it, by the
// monitor's geometry, in the hive under MonitorsKey (apart from the
// settings file). A picture whose file has changed since is forgotten.
inline constexpr const char *MonitorsKey = "Software\\ShuffleBackdrop\\Monitors";
void rememberMonitorPicture(const MonitorShown &shown);
MonitorShown rememberedMonitorPicture(const QRect &monitor);

// The script for plasmashell's evaluateScript that gives each desktop whose
// screen lies exactly on one of the monitors that monitor's picture.
QString plasmaMonitorsScript(const QList<MonitorShown> &shown);

// sway's IPC: the reply's payload to one message (empty when sway does not
// answer in time), and the active outputs of a get_outputs reply.
QByteArray swayRequest(const QString &socketPath, quint32 type, const QByteArray &payload = QByteArray());
QList<X11Monitor> swayOutputs(const QByteArray &getOutputsReply);
// The outputs of the Wayland compositor at `socketPath` (wl_output: where
// each lies, its current mode, its name from version 4); empty when it
// does not answer.
QList<X11Monitor> waylandOutputs(const QString &socketPath);

// The window manager's _NET_NUMBER_OF_DESKTOPS (1 when it has none or
// there is no display).
int X11WorkspaceCount(const QString &display);

// The plain colour shown around a centred image and when there is none.
inline constexpr unsigned RootBackgroundRgb = 0x000000;

} // namespace platform::detail
