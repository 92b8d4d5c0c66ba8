// SPDX-License-Identifier: GPL-3.0-or-later
#include "wallpaper/wallpaper.h"

#include "platform/platform.h"
#include "settings/apperror.h"
#include "settings/inifile.h"
#include "settings/settings.h"
#include "theme/theme.h"

#include <QDir>

#include <limits>

namespace {

// The timer's interval is 32-bit milliseconds: 71582 minutes is the most
// that multiplies out exactly.
constexpr int MaxMinutes = 71582;
const char *const RunValueName = "ShuffleBackdrop";

QString flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// Decimal with an optional sign and nothing else, not even blanks: the text
// is stored as typed and read back by the same rule at the next start.
bool toInteger(const QString &text, int *value)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    if (i == text.size())
        return false;
    qint64 magnitude = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        magnitude = magnitude * 10 + (c.unicode() - '0');
        if (magnitude > qint64(1) << 31)
            return false;
    }
    const qint64 result = negative ? -magnitude : magnitude;
    if (result > std::numeric_limits<int>::max())
        return false;
    *value = static_cast<int>(result);
    return true;
}

} // namespace

QString MinuteLabel(const QString &text)
{
    return text == QLatin1String("1") || text == QLatin1String("0") ? QStringLiteral("minute")
                                                                     : QStringLiteral("minutes");
}

quint32 IntervalFromText(const QString &text)
{
    int minutes = 0;
    if (!toInteger(text, &minutes))
        throw AppError(QStringLiteral("'%1' n'est pas une valeur entière correcte").arg(text));
    if (minutes < 0 || minutes > MaxMinutes)
        throw AppError(QStringLiteral("Le nombre de minutes doit être compris entre 0 et %1.").arg(MaxMinutes));
    return quint32(minutes) * 60000u;
}

quint32 ApplyIntervalText(const QString &text)
{
    const quint32 interval = IntervalFromText(text);
    IniFile ini(SettingsFileName);
    ini.WriteString(GeneralSection, QStringLiteral("Intervalle"), QString::number(interval));
    ini.WriteString(GeneralSection, QStringLiteral("TimerNumber"), text);
    ini.UpdateFile();
    return interval;
}

void PeriodicChange(Theme &theme, bool enabled, int mode)
{
    if (!enabled || !theme.images || theme.images->count() == 0)
        return;
    QString pick;
    theme.images->pickRandom(pick);
    SetWallpaper(pick, mode);
}

void SetTimerActivate(bool on)
{
    WriteSetting(GeneralSection, QStringLiteral("TimerActivate"), flag(on));
}

void SetStartWithSession(bool on)
{
    WriteSetting(GeneralSection, QStringLiteral("WinStartupActivate"), flag(on));
    if (on)
        platform::RegWriteString(platform::RunKey, RunValueName, RunCommand().toStdString(), false);
    else
        platform::RegDeleteValue(platform::RunKey, RunValueName);
}

void SetAutoClose(bool on)
{
    WriteSetting(GeneralSection, QStringLiteral("AutoClose"), flag(on));
}

QString RunCommand()
{
    const QString exe = QDir::toNativeSeparators(QString::fromStdString(platform::ExecutablePath()));
    return QLatin1Char('"') + exe + QStringLiteral("\" /WinRun");
}
