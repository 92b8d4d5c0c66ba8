// SPDX-License-Identifier: GPL-3.0-or-later
#include "wallpaper/wallpaper.h"
#include "wallpaper/paths.h"

#include "platform/platform.h"
#include "settings/apperror.h"
#include "settings/inifile.h"
#include "settings/options.h"
#include "theme/theme.h"

#include <QDir>

#include <algorithm>
#include <iterator>

namespace {

// The timer's interval is 32-bit milliseconds: 71582 minutes is the most
// that multiplies out exactly.
constexpr int MaxMinutes = 71582;
const char *const RunValueName = "ShuffleBackdrop";

} // namespace

QString minuteLabel(const QString &text)
{
    return text == QLatin1String("1") || text == QLatin1String("0") ? QStringLiteral("minute")
                                                                    : QStringLiteral("minutes");
}

quint32 intervalFromText(const QString &text)
{
    const int minutes = parseInteger(text);
    if (minutes < 0 || minutes > MaxMinutes)
        throw AppError(QStringLiteral("Le nombre de minutes doit être compris entre 0 et %1.").arg(MaxMinutes));
    return quint32(minutes) * 60000u;
}

quint32 applyIntervalText(const AppPaths &paths, const QString &text)
{
    const quint32 interval = intervalFromText(text);
    IniFile ini(paths.settingsFile);
    Options::IntervalMilliseconds.setText(ini, QString::number(interval));
    Options::IntervalMinutes.setText(ini, text);
    ini.updateFile();
    return interval;
}

ChangeOutcome periodicChange(const AppPaths &paths, Theme &theme, bool enabled, const WallpaperLayout &layout,
                             const ChangeWarning &warn)
{
    if (!enabled || !theme.images || theme.images->count() == 0)
        return {ChangeOutcome::Unchanged};
    if (layout.screens == ScreenChoice::EachOwn) {
        const int monitors = int(platform::monitors().size());
        if (monitors > 1)
            return setWallpapersPerMonitor(paths, picksForMonitors(*theme.images, monitors, {}), layout.mode, warn);
    }
    return setWallpaper(paths, theme.images->pickRandom(), layout, warn);
}

void setTimerActivate(const AppPaths &paths, bool on)
{
    Options::PeriodicChange.setValue(paths, on);
}

QString setStartWithSession(const AppPaths &paths, bool on)
{
    Options::StartWithSession.setValue(paths, on);
    if (!on) {
        platform::regDeleteValue(platform::RunKey, RunValueName);
        return QString();
    }
    platform::regWriteString(platform::RunKey, RunValueName, runCommand().toStdString(), false);
    // The entry is kept all the same: a helper such as dex may read it.
    return ownStartFileAdvice(platform::sessionOwnStartFile(),
                              QDir::toNativeSeparators(QString::fromStdString(platform::executablePath())));
}

namespace {

// A word in double quotes for a POSIX shell: these start files all hand
// their line to one in the end.
QString shellQuoted(const QString &word)
{
    QString out = QStringLiteral("\"");
    for (QChar c : word) {
        if (c == u'\\' || c == u'"' || c == u'$' || c == u'`')
            out += u'\\';
        out += c;
    }
    return out + u'"';
}

// The sessions that read no autostart entry, and the line each would need
// in its own start-up file. %1 in the line: the quoted command.
struct OwnStartLine {
    platform::OwnStartFile kind;
    QStringView file; // as the advice names it; empty: the session's is unknown
    QStringView path;
    QStringView line;
    bool singleQuoted; // the command goes inside '…' for a shell of its own
};

constexpr OwnStartLine OwnStartLines[] = {
    {platform::OwnStartFile::Sway, u"son fichier de configuration", u"~/.config/sway/config", u"exec %1", false},
    {platform::OwnStartFile::I3, u"son fichier de configuration", u"~/.config/i3/config", u"exec %1", false},
    {platform::OwnStartFile::Hyprland, u"son fichier de configuration", u"~/.config/hypr/hyprland.conf",
     u"exec-once = %1", false},
    // riverctl hands its one argument to the shell.
    {platform::OwnStartFile::River, u"son fichier de d\u00e9marrage", u"~/.config/river/init", u"riverctl spawn '%1'",
     true},
    {platform::OwnStartFile::Labwc, u"son fichier de d\u00e9marrage", u"~/.config/labwc/autostart", u"%1 &", false},
    {platform::OwnStartFile::Wayfire, u"la section [autostart] de son fichier de configuration",
     u"~/.config/wayfire.ini", u"shufflebackdrop = %1", false},
    {platform::OwnStartFile::Wayland, {}, {}, u"%1", false},
};

} // namespace

QString ownStartFileAdvice(platform::OwnStartFile kind, const QString &executable)
{
    const auto row = std::find_if(std::begin(OwnStartLines), std::end(OwnStartLines),
                                  [kind](const OwnStartLine &r) { return r.kind == kind; });
    if (row == std::end(OwnStartLines))
        return QString();
    QString command = shellQuoted(executable) + QStringLiteral(" /WinRun");
    if (row->singleQuoted)
        command.replace(u'\'', QStringLiteral("'\\''"));
    const QString line = row->line.toString().arg(command);
    if (row->file.isEmpty())
        return QStringLiteral("Cette session ne lance peut-\u00eatre pas les programmes de d\u00e9marrage automatique. "
                              "Pour que le logiciel d\u00e9marre avec elle, ajoutez cette commande aux programmes "
                              "que votre compositeur lance au d\u00e9marrage :\n\n")
            + line;
    return QStringLiteral("Cette session ne lance pas les programmes de d\u00e9marrage automatique. "
                          "Pour que le logiciel d\u00e9marre avec elle, ajoutez cette ligne \u00e0 %1 (%2) :\n\n%3")
        .arg(row->file, row->path, line);
}

void setAutoClose(const AppPaths &paths, bool on)
{
    Options::AutoClose.setValue(paths, on);
}

QString runCommand()
{
    const QString exe = QDir::toNativeSeparators(QString::fromStdString(platform::executablePath()));
    return QLatin1Char('"') + exe + QStringLiteral("\" /WinRun");
}
