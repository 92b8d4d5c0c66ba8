// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The wallpaper engine: everything that changes the desktop, without widgets.
// The main window reads its controls and passes what it read.

#include <QString>
#include <QtGlobal>

class Theme;

// ---- Setter ---------------------------------------------------------------
// Cover: scaled to cover the screen, proportions kept, the overflow cut.
// Fit: scaled to fit inside it, proportions kept, centred.
enum DisplayModeValue { Stretch = 0, Tile = 1, Center = 2, Cover = 3, Fit = 4 };

// "ShuffleBackdrop.bmp", written in the current directory.
inline const QString BitmapFileName = QStringLiteral("ShuffleBackdrop.bmp");

// Refuses with the Active Desktop box when it is on; converts a ".jpg" to
// the bitmap next to the executable; writes WallPaper, TileWallpaper,
// WallpaperStyle and broadcasts. Throws AppError / platform::Error.
void SetWallpaper(QString path, int mode);
// Empties "WallPaper" and broadcasts.
void RemoveWallpaper();
bool IsActiveDesktopEnabled();
// Decodes the JPEG at path and writes BitmapFileName (crash-safe). Throws
// AppError with a French message on any failure.
void ConvertJpegToBitmap(const QString &path);

// ---- Random change and history -------------------------------------------
extern bool AntiRepetition;

// Window size N for a catalogue of `count` images.
int HistoryWindow(int count);
// One random change of the theme's images avoiding recent ones, then
// recorded. Shows "Il n'y a aucune image dans le thème." when empty.
void ChangeNow(Theme &theme, int mode);
void RecordInHistory(const Theme &theme, const QString &path);
// Sets the image whose list line is `selection` ("" = nothing selected).
void SetSelectedImage(Theme &theme, const QString &selection, int mode);
// Stores "AntiRepetitionActivate" and updates AntiRepetition.
void SetAntiRepetition(bool on);

// ---- Automatic changes ---------------------------------------------------
// "minute" for exactly "1" or "0", otherwise "minutes".
QString MinuteLabel(const QString &text);
// Minutes text -> interval in ms; stores "Intervalle" then "TimerNumber".
// Throws AppError with the conversion message, or the range message, and
// stores nothing then.
quint32 ApplyIntervalText(const QString &text);
// The conversion and range check alone (same errors), for a caller that sets
// its timer before storing.
quint32 IntervalFromText(const QString &text);
// The periodic tick: a plain random pick, no history.
void PeriodicChange(Theme &theme, bool enabled, int mode);
// Stores "TimerActivate".
void SetTimerActivate(bool on);
// Stores "WinStartupActivate" and writes or deletes the Run value.
void SetStartWithSession(bool on);
// Stores "AutoClose".
void SetAutoClose(bool on);
// The Run value's data: the quoted executable path followed by " /WinRun".
QString RunCommand();

// ---- Default wallpaper ---------------------------------------------------
// "Vous n'avez pas définit de papier peint par défaut, faites un clic-droit
// sur l'icone pour le définir."
QString NoDefaultWallpaperMessage();
void ApplyDefaultWallpaper(int mode);
// Stores the catalogue path of the selected line as "PPDefaut".
void SetDefaultFromSelection(const Theme &theme, const QString &selection);
