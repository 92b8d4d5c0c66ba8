// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The options of section "General": each key, its default and how its stored
// text reads, declared once. Every reader and writer of the section goes
// through these, so a key cannot be spelled or defaulted two ways.

#include "settings/settings.h"

#include <QString>

#include <optional>

class IniFile;

// Whole number, optional sign, nothing else (not even blanks): the text is
// stored as typed and read back by the same rule at the next start.
std::optional<int> toInteger(const QString &text);
// The same, or AppError "'%1' n'est pas une valeur entière correcte".
int parseInteger(const QString &text);

// How the picture covers the desktop. Cover: scaled to cover the screen,
// proportions kept, the overflow cut. Fit: scaled to fit inside it,
// proportions kept, centred.
enum class DisplayMode { Stretch, Tile, Center, Cover, Fit };
inline constexpr DisplayMode AllDisplayModes[] = {DisplayMode::Stretch, DisplayMode::Tile, DisplayMode::Center,
                                                  DisplayMode::Cover, DisplayMode::Fit};

// What the wallpaper does where there are several monitors: one picture on
// each of them alike, a picture of its own on each, or one picture laid
// across the rectangle that holds them all.
enum class ScreenChoice { Same, EachOwn, Across };

// One option of "General". The stored text is kept as typed (an interval
// written "+5" reads back "+5"); value() parses it by the type's rule:
// - bool: "1"/"0"; only the opposite of the default's text changes the
//   value, anything else reads as the default;
// - int: parseInteger (throws AppError);
// - DisplayMode: "0" Center, "1" Stretch, "2" Tile, "3" Cover, "4" Fit;
//   anything else reads as the default;
// - ScreenChoice: "0" Same, "1" EachOwn, "2" Across; anything else reads
//   as the default;
// - QString: as stored.
template <typename T>
class Option
{
public:
    Option(QString key, T defaultValue);

    const QString &key() const { return m_key; }
    T defaultValue() const { return m_default; }
    // The default as text: what an absent key reads as.
    QString defaultText() const { return toText(m_default); }

    // The stored text, or fallback when the key is absent.
    QString text(const IniFile &ini, const QString &fallback) const;
    QString text(const IniFile &ini) const { return text(ini, defaultText()); }
    T value(const IniFile &ini) const { return fromText(text(ini)); }
    void setText(IniFile &ini, const QString &text) const;
    void setValue(IniFile &ini, const T &value) const { setText(ini, toText(value)); }

    // The same on the program's settings file: load, read, drop; or load,
    // store, write back at once.
    QString text(const AppPaths &paths, const QString &fallback) const;
    QString text(const AppPaths &paths) const { return text(paths, defaultText()); }
    T value(const AppPaths &paths) const { return fromText(text(paths)); }
    void setText(const AppPaths &paths, const QString &text) const;
    void setValue(const AppPaths &paths, const T &value) const { setText(paths, toText(value)); }

    QString toText(const T &value) const;
    T fromText(const QString &text) const;

private:
    QString m_key;
    T m_default;
};

template <>
QString Option<bool>::toText(const bool &value) const;
template <>
bool Option<bool>::fromText(const QString &text) const;
template <>
QString Option<int>::toText(const int &value) const;
template <>
int Option<int>::fromText(const QString &text) const;
template <>
QString Option<QString>::toText(const QString &value) const;
template <>
QString Option<QString>::fromText(const QString &text) const;
template <>
QString Option<DisplayMode>::toText(const DisplayMode &value) const;
template <>
DisplayMode Option<DisplayMode>::fromText(const QString &text) const;
template <>
QString Option<ScreenChoice>::toText(const ScreenChoice &value) const;
template <>
ScreenChoice Option<ScreenChoice>::fromText(const QString &text) const;

extern template class Option<bool>;
extern template class Option<int>;
extern template class Option<QString>;
extern template class Option<DisplayMode>;
extern template class Option<ScreenChoice>;

namespace Options {

// The theme the next run opens.
inline const Option<QString> ThemeName{QStringLiteral("nom"), DefaultThemeName};
inline const Option<DisplayMode> Display{QStringLiteral("OptionAffich"), DisplayMode::Stretch};
// Written only once the user picks one: a file without it stays as it is.
inline const Option<ScreenChoice> Screens{QStringLiteral("OptionEcrans"), ScreenChoice::Same};
// Periodic change: the minutes as typed, and the interval in milliseconds
// (written for whoever reads the file; the program reads the minutes).
inline const Option<bool> PeriodicChange{QStringLiteral("TimerActivate"), false};
inline const Option<int> IntervalMinutes{QStringLiteral("TimerNumber"), 60};
inline const Option<QString> IntervalMilliseconds{QStringLiteral("Intervalle"), QString()};
inline const Option<bool> StartWithSession{QStringLiteral("WinStartupActivate"), false};
inline const Option<bool> AutoClose{QStringLiteral("AutoClose"), false};
inline const Option<bool> AvoidRepetition{QStringLiteral("AntiRepetitionActivate"), true};
inline const Option<bool> ShowImageInfo{QStringLiteral("InfosImageActivate"), true};
inline const Option<bool> SwapQuitAndMinimize{QStringLiteral("InverserBouttonsActivate"), false};
inline const Option<bool> TrayIcon{QStringLiteral("IconeSysTray"), false};
// A full path; empty when none was chosen.
inline const Option<QString> DefaultWallpaper{QStringLiteral("PPDefaut"), QString()};
inline const Option<int> SlideshowSeconds{QStringLiteral("NbSecondeDefile"), 2};

// The history of recent wallpapers: slots 1 to HistorySlots, each a full
// path, "0" or empty when free.
inline constexpr int HistorySlots = 10;
Option<QString> historySlot(int k);

} // namespace Options
