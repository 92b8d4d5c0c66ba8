// SPDX-License-Identifier: GPL-3.0-or-later
#include "wallpaper/wallpaper.h"

#include "platform/platform.h"
#include "settings/apperror.h"
#include "settings/inifile.h"
#include "settings/options.h"
#include "theme/theme.h"

#include <QDir>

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

ChangeOutcome periodicChange(const AppPaths &paths, Theme &theme, bool enabled, DisplayMode mode,
                             const ChangeWarning &warn)
{
    if (!enabled || !theme.images || theme.images->count() == 0)
        return {ChangeOutcome::Unchanged};
    return setWallpaper(paths, theme.images->pickRandom(), mode, warn);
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

} // namespace

QString ownStartFileAdvice(platform::OwnStartFile kind, const QString &executable)
{
    using platform::OwnStartFile;
    const QString command = shellQuoted(executable) + QStringLiteral(" /WinRun");
    QString file, line;
    switch (kind) {
    case OwnStartFile::None:
        return QString();
    case OwnStartFile::Sway:
        file = QStringLiteral("son fichier de configuration (~/.config/sway/config)");
        line = QStringLiteral("exec ") + command;
        break;
    case OwnStartFile::I3:
        file = QStringLiteral("son fichier de configuration (~/.config/i3/config)");
        line = QStringLiteral("exec ") + command;
        break;
    case OwnStartFile::Hyprland:
        file = QStringLiteral("son fichier de configuration (~/.config/hypr/hyprland.conf)");
        line = QStringLiteral("exec-once = ") + command;
        break;
    case OwnStartFile::River: {
        // riverctl hands its one argument to the shell.
        QString quoted = command;
        quoted.replace(u'\'', QStringLiteral("'\\''"));
        file = QStringLiteral("son fichier de d\u00e9marrage (~/.config/river/init)");
        line = QStringLiteral("riverctl spawn '") + quoted + u'\'';
        break;
    }
    case OwnStartFile::Labwc:
        file = QStringLiteral("son fichier de d\u00e9marrage (~/.config/labwc/autostart)");
        line = command + QStringLiteral(" &");
        break;
    case OwnStartFile::Wayfire:
        file = QStringLiteral("la section [autostart] de son fichier de configuration (~/.config/wayfire.ini)");
        line = QStringLiteral("shufflebackdrop = ") + command;
        break;
    case OwnStartFile::Wayland:
        return QStringLiteral("Cette session ne lance peut-\u00eatre pas les programmes de d\u00e9marrage automatique. "
                              "Pour que le logiciel d\u00e9marre avec elle, ajoutez cette commande aux programmes "
                              "que votre compositeur lance au d\u00e9marrage :\n\n")
            + command;
    }
    return QStringLiteral("Cette session ne lance pas les programmes de d\u00e9marrage automatique. "
                          "Pour que le logiciel d\u00e9marre avec elle, ajoutez cette ligne \u00e0 %1 :\n\n%2")
        .arg(file, line);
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
