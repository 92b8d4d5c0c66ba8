// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The wallpaper engine: everything that changes the desktop, without widgets.
// The main window reads its controls and passes what it read.

#include "platform/platform.h"
#include "settings/messages.h"
#include "settings/options.h"

#include <QImage>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

class Theme;

// Every call that reads or writes the program's files is handed their
// AppPaths.

// ---- Setter ---------------------------------------------------------------
// How a change lays its pictures out: the display mode, and what it does
// where there are several monitors.
struct WallpaperLayout {
    DisplayMode mode = DisplayMode::Stretch;
    ScreenChoice screens = ScreenChoice::Same;
    // EachOwn: a point of the main window; a picture set from the list goes
    // to the monitor that holds it (the first one when none does).
    QPoint windowAt;

    WallpaperLayout(DisplayMode mode)
        : mode(mode)
    {
    }
    WallpaperLayout(DisplayMode mode, ScreenChoice screens, QPoint windowAt = QPoint())
        : mode(mode)
        , screens(screens)
        , windowAt(windowAt)
    {
    }
};

// What a request to change the wallpaper came to. Nothing here shows it:
// the window says it with outcomeMessages().
struct ChangeOutcome {
    enum Result {
        Changed,         // the desktop was handed the picture
        Unchanged,       // nothing to do and nothing to say
        ActiveDesktopOn, // refused: Active Desktop must be off
        NoImageInTheme,
        NothingSelected,
        NoDefaultWallpaper,
        NotShown, // this desktop does not show the wallpaper set
    };
    Result result = Changed;
    // ActiveDesktopOn: the change's own warning already told the user.
    bool toldBefore = false;
};

// A box that tells an outcome, or a warning.
struct OutcomeMessage {
    MessageKind kind;
    QString caption; // for MessageKind::System
    QString text;
};
// The boxes that tell an outcome, in the order they are shown.
QList<OutcomeMessage> outcomeMessages(const ChangeOutcome &outcome);
// The system box that refuses a change while Active Desktop is on.
OutcomeMessage activeDesktopRefusal();
// "Ce bureau n'affiche pas le fond d'écran défini par le logiciel."
QString notShownMessage();

// What the user must hear in the middle of a change, before anything is
// written: the refusal while Active Desktop is on, or the warning that the
// shell could not say. The change waits for it to return. Without one the
// refusal comes back in the outcome and the warning is not given.
using ChangeWarning = std::function<void(const OutcomeMessage &warning)>;

// Refused when Active Desktop is on; converts every picture but a ".bmp" to
// paths.bitmapFile; writes WallPaper, TileWallpaper, WallpaperStyle and
// broadcasts: NotShown when the desktop does not show what the program
// sets. Throws AppError / platform::Error.
// Across several monitors, the picture is laid over the rectangle that
// holds them all into paths.bitmapFile (a BMP too) and spread over them.
// EachOwn: the picture goes to the monitor of layout.windowAt alone.
ChangeOutcome setWallpaper(const AppPaths &paths, QString path, const WallpaperLayout &layout,
                           const ChangeWarning &warn = {});
// One picture per monitor (paths[i] on the monitor i of
// platform::monitors(), as many as there are of both), each converted to
// its own bitmap (monitorBitmapFile), the monitors left out unchanged.
ChangeOutcome setWallpapersPerMonitor(const AppPaths &paths, const QStringList &pictures, DisplayMode mode,
                                      const ChangeWarning &warn = {});
// Where monitor `index` (from 0) keeps its converted bitmap: the one
// bitmap for the first, then "ShuffleBackdrop2.bmp" and on beside it.
QString monitorBitmapFile(const AppPaths &paths, int index);
// `picture` laid over an area of `area` as `mode` lays it on one screen;
// what it leaves uncovered is black.
QImage layAcross(const QImage &picture, QSize area, DisplayMode mode);
// Empties "WallPaper" and broadcasts.
ChangeOutcome removeWallpaper();
// Decodes the picture at path (JPEG, PNG, WebP, HEIF, AVIF or JPEG XL, told
// by its bytes), upright, and writes it to bitmapFile (crash-safe). Throws
// AppError with a French message on any failure. `whileCommitting`, when
// given, is called with a read-only handle on the new, complete bitmap
// while that is flushed to the disk and put in place (after, when no thread
// can be spared; never where the system offers no such handle). It must
// throw nothing; when the bitmap then cannot be put in place, what it
// worked out is for nothing.
void convertPictureToBitmap(const QString &path, const QString &bitmapFile,
                            const std::function<void(int bitmapHandle)> &whileCommitting = {});
// The same for a picture first handed to `layOut` (a BMP is decoded too):
// what that returns is written.
void convertPictureLaidOut(const QString &path, const QString &bitmapFile,
                           const std::function<QImage(const QImage &picture)> &layOut);

// ---- Random change and history -------------------------------------------
// Window size N for a catalogue of `count` images.
int historyWindow(int count);
// One random change of the theme's images, avoiding the recent ones when
// asked, then recorded; EachOwn: one per monitor, all different while the
// theme has enough, each avoiding the recent ones and recorded (even when Active Desktop refused it, after the
// refusal was told through warn).
// NoImageInTheme when empty.
ChangeOutcome changeNow(const AppPaths &paths, Theme &theme, const WallpaperLayout &layout, bool avoidRepetition,
                        const ChangeWarning &warn = {});
void recordInHistory(const AppPaths &paths, const Theme &theme, const QString &path);
// Sets and records the image whose list line is `selection`: NothingSelected
// for "", Unchanged for a line that names no image.
ChangeOutcome setSelectedImage(const AppPaths &paths, Theme &theme, const QString &selection,
                               const WallpaperLayout &layout, const ChangeWarning &warn = {});
// Stores "AntiRepetitionActivate".
void setAvoidRepetition(const AppPaths &paths, bool on);

// ---- Automatic changes ---------------------------------------------------
// "minute" for exactly "1" or "0", otherwise "minutes".
QString minuteLabel(const QString &text);
// Minutes text -> interval in ms; stores "Intervalle" then "TimerNumber".
// Throws AppError with the conversion message, or the range message, and
// stores nothing then.
quint32 applyIntervalText(const AppPaths &paths, const QString &text);
// The conversion and range check alone (same errors), for a caller that sets
// its timer before storing.
quint32 intervalFromText(const QString &text);
// The periodic tick: a plain random pick (one per monitor for EachOwn), no
// history; Unchanged when off or
// the theme is empty.
ChangeOutcome periodicChange(const AppPaths &paths, Theme &theme, bool enabled, const WallpaperLayout &layout,
                             const ChangeWarning &warn = {});
// Stores "TimerActivate".
void setTimerActivate(const AppPaths &paths, bool on);
// Stores "WinStartupActivate" and writes or deletes the Run value. When
// turned on in a session that never reads the autostart entries, what to
// add to its own start-up file instead (ownStartFileAdvice); else empty.
QString setStartWithSession(const AppPaths &paths, bool on);
// For a session that starts its programs from a start-up file of its own:
// the box that gives the one line starting `executable` at logon, written
// in that file's own syntax. Empty for None.
QString ownStartFileAdvice(platform::OwnStartFile kind, const QString &executable);
// Stores "AutoClose".
void setAutoClose(const AppPaths &paths, bool on);
// The Run value's data: the quoted executable path followed by " /WinRun".
QString runCommand();

// ---- Default wallpaper ---------------------------------------------------
// "Vous n'avez pas définit de papier peint par défaut, faites un clic-droit
// sur l'icone pour le définir."
QString noDefaultWallpaperMessage();
// NoDefaultWallpaper when none is stored.
ChangeOutcome applyDefaultWallpaper(const AppPaths &paths, const WallpaperLayout &layout,
                                    const ChangeWarning &warn = {});
// Stores the catalogue path of the selected line as "PPDefaut": Changed when
// stored, NothingSelected for "", Unchanged for a line that names no image.
ChangeOutcome setDefaultFromSelection(const AppPaths &paths, const Theme &theme, const QString &selection);
