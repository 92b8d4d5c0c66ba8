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

quint32 applyIntervalText(const QString &text)
{
    const quint32 interval = intervalFromText(text);
    IniFile ini(SettingsFileName);
    Options::IntervalMilliseconds.setText(ini, QString::number(interval));
    Options::IntervalMinutes.setText(ini, text);
    ini.updateFile();
    return interval;
}

ChangeOutcome periodicChange(Theme &theme, bool enabled, DisplayMode mode, const ChangeWarning &warn)
{
    if (!enabled || !theme.images || theme.images->count() == 0)
        return {ChangeOutcome::Unchanged};
    return setWallpaper(theme.images->pickRandom(), mode, warn);
}

void setTimerActivate(bool on)
{
    Options::PeriodicChange.setValue(on);
}

void setStartWithSession(bool on)
{
    Options::StartWithSession.setValue(on);
    if (on)
        platform::regWriteString(platform::RunKey, RunValueName, runCommand().toStdString(), false);
    else
        platform::regDeleteValue(platform::RunKey, RunValueName);
}

void setAutoClose(bool on)
{
    Options::AutoClose.setValue(on);
}

QString runCommand()
{
    const QString exe = QDir::toNativeSeparators(QString::fromStdString(platform::executablePath()));
    return QLatin1Char('"') + exe + QStringLiteral("\" /WinRun");
}
