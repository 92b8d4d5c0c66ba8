// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The only code that knows the operating system lives behind this header.
// Plain C++ (no Qt) so that the Windows side builds on its own.
// Every string is UTF-8; paths use the platform's own separator.

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Failures that the user must see. what() is a French UTF-8 sentence; the
// GUI's guard shows it like any other error.
class Error : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// ---- Current user's registry -------------------------------------------
// Key paths are relative to HKEY_CURRENT_USER, with backslashes:
//   "Control Panel\\desktop", "Software\\Microsoft\\Windows\\CurrentVersion\\Run".
// On Linux the hive is $XDG_CONFIG_HOME/ShuffleBackdrop/HKEY_CURRENT_USER.ini,
// and the Run key is the XDG autostart folder.
inline constexpr const char *DesktopKey = "Control Panel\\desktop";
inline constexpr const char *RunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// Writes a string value, creating the key when createKey is true.
// Throws Error("Echec à la création de la clé %s") when the key cannot be
// created or opened, Error("Echec à la définition des données pour '%s'")
// when the value cannot be set.
void regWriteString(const std::string &keyPath, const std::string &name, const std::string &value,
                    bool createKey = true);

// The value, or nothing when the key or value is missing.
std::optional<std::string> regReadString(const std::string &keyPath, const std::string &name);

// Deletes a value; a missing key or value is no error (returns false).
bool regDeleteValue(const std::string &keyPath, const std::string &name);

// ---- Desktop -------------------------------------------------------------
// Makes the desktop re-read "Control Panel\desktop" (WallPaper, TileWallpaper,
// WallpaperStyle) and show it. False when this desktop does not show the
// wallpaper the program sets (nothing was handed to it); true when it was
// handed, whatever its tool then did.
class PreparedWallpaper;
bool broadcastWallpaperChange(PreparedWallpaper *prepared = nullptr);

// What a change of the wallpaper to the picture open as `pictureHandle`
// (to be found at `path` once in place), drawn as the DesktopKey values
// `tile` and `style` would ask, can work out before it is in place: which
// desktop to tell and, where this program paints the screen itself, the
// picture at the screen's size, already in the display server. Shows
// nothing and writes nothing, so it can run while the picture is still
// being flushed to the disk; dropped unused, it leaves no trace.
// broadcastWallpaperChange takes it (once) only for the very change it was
// made for; null where there is nothing to work out ahead.
std::shared_ptr<PreparedWallpaper> prepareWallpaperChange(int pictureHandle, const std::string &path,
                                                          const std::string &tile, const std::string &style);

// ---- Monitors ------------------------------------------------------------
// A monitor where the desktop lies on it, in pixels.
struct Monitor {
    std::string name; // the system's name for it, such as "HDMI-1"; may be empty
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Monitor &) const = default;
};
// The desktop's monitors, in its own order; empty where they cannot be told.
std::vector<Monitor> monitors();

// One picture for one monitor.
struct MonitorPicture {
    Monitor monitor;
    std::string path;
};
// Shows each picture on its monitor, drawn as the DesktopKey values `tile`
// and `style` ask, and leaves the monitors not named as they are. False
// when this desktop cannot show a picture per monitor (nothing was then
// handed to it).
bool showWallpapersOnMonitors(const std::vector<MonitorPicture> &pictures, const std::string &tile,
                              const std::string &style);

// The "WallpaperStyle" that spreads one picture over the rectangle holding
// every monitor (with "TileWallpaper" "0").
inline constexpr const char *SpanStyle = "22";

enum class ActiveDesktopState {
    Off,
    On,
    Unavailable, // the shell object could not be created or queried
};
ActiveDesktopState queryActiveDesktop();

// ---- Process -------------------------------------------------------------
// Takes the per-session single-instance guard named `name` and keeps it for
// the life of the process. False when another instance holds it.
bool acquireSingleInstance(const std::string &name);

// Whether the file system takes names that differ only in letter case for
// one and the same file (Windows) or for different files (Linux).
bool fileNamesIgnoreCase();

// Full path of the running executable.
std::string executablePath();

// Opens a web address in the default browser; never through a shell.
void openUrl(const std::string &url);

// Replaces `target` by `source` in one atomic step (rename over). Where files
// carry execute bits, `source` first gets those its read bits allow, so that
// a replaced program stays runnable. On failure nothing is deleted and
// errorText receives the system's reason.
bool replaceFileAtomic(const std::string &source, const std::string &target, std::string *errorText);

// Starts writing `length` bytes of the open file `handle` from `offset` to
// the disk without waiting for them, so that a later flush has less left
// to wait for. Does nothing where the system offers no such thing.
void startWritingToDisk(int handle, long long offset, long long length);

// Gives the open file `handle` its first `length` bytes of storage at once,
// so that a disk too full for it refuses it now, before the work of filling
// it, and its blocks are handed out in one piece. False, with errno set,
// only when the space is refused; where the file system cannot reserve
// ahead, nothing is reserved and the writes find out as before.
bool reserveFileSpace(int handle, long long length);

// A read-only handle of its own on the file open as `handle`: it stays
// valid when that one is closed, and reading through it moves nothing of
// the other. -1 where the system offers no such thing.
class FileView
{
public:
    explicit FileView(int handle);
    ~FileView();
    FileView(const FileView &) = delete;
    FileView &operator=(const FileView &) = delete;
    int handle() const { return m_handle; }

private:
    int m_handle = -1;
};

// Frees the files that HeldFile objects drop while it exists, one at a
// time on a thread of its own; its end waits for the last of them. The
// program keeps one for its whole run; without one, a dropped HeldFile
// frees its file on the thread that drops it. One at a time per process.
class FileReleases
{
public:
    FileReleases();
    ~FileReleases();
    FileReleases(const FileReleases &) = delete;
    FileReleases &operator=(const FileReleases &) = delete;
};

// The file at `path` as it is when this is made, held until the object is
// dropped: a replacement renamed over it meanwhile does not wait for its
// storage to be freed (a large file on a disk that discards freed blocks
// takes as long as writing it). Dropping the object frees it through the
// FileReleases that exists, if any. Holds nothing where replacing a file
// held open would fail (Windows).
class HeldFile
{
public:
    explicit HeldFile(const std::string &path);
    ~HeldFile();
    HeldFile(const HeldFile &) = delete;
    HeldFile &operator=(const HeldFile &) = delete;

private:
    int m_handle = -1;
};

// ---- Session ---------------------------------------------------------------
// Has `onEnd` called from the application's event loop, never from a signal
// handler, when the session ends: on Linux SIGTERM, SIGINT and SIGHUP
// (logout, Ctrl+C, kill). Call once, after the application object exists.
// False when the system tells the end of the session through the GUI
// toolkit's session manager instead (Windows): the caller watches that.
bool watchSessionEnd(std::function<void()> onEnd);

// ---- Logon start -------------------------------------------------------------
// Sessions that start their programs from a start-up file of their own and
// never read the autostart entries the Run key stands for. Wayland: a
// Wayland compositor that does not name itself.
enum class OwnStartFile { None, Sway, I3, Hyprland, River, Labwc, Wayfire, Wayland };
// The running session's kind; None where the Run key is read (Windows, the
// desktop environments).
OwnStartFile sessionOwnStartFile();

// ---- Start-up ----------------------------------------------------------------
// The reading of the system's font configuration, for the caller to run on
// a thread of its own so that it overlaps the creation of the application
// object; empty where fonts need no such reading. Dropped unrun, it leaves
// nothing behind.
std::function<void()> fontConfigurationReading();

// ---- Folders ---------------------------------------------------------------
// Calls onName with the name of every entry of `folder`: files, folders,
// links whether or not they lead anywhere, hidden and system ones; not "."
// and "..". In the file system's own order; nothing when the folder cannot
// be read.
void listFolder(const std::string &folder, const std::function<void(std::string_view name)> &onName);

// The user's configuration folder: on Linux $XDG_CONFIG_HOME when it is an
// absolute path, else ".config" in the home folder; on Windows the roaming
// application data folder (%APPDATA%). An installed copy that cannot write
// next to itself keeps its files in "ShuffleBackdrop" there.
std::string configFolder();

} // namespace platform
