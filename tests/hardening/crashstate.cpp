// SPDX-License-Identifier: GPL-3.0-or-later
#include "crashstate.h"

#include "platform/linux/linuxplatform.h"
#include "platform/platform.h"
#include "seeds.h"
#include "settings/inifile.h"
#include "settings/settings.h"
#include "theme/theme.h"
#include "wallpaper/wallpaper.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace crash {
namespace {

// Keeps two descriptions of the same history side by side: one performs numbered steps on a real
// file, the other computes the bytes that file must hold after any given step. Going backwards, a
// step number is read out of a file's bytes and then confirmed by rebuilding that step's bytes and
// comparing them whole. The two sides share the step texts and the key names, so a change to what
// a step writes has to show up in the expected bytes too. The bitmap target differs: its expected
// bytes come from outside and must be set before any comparison.
const QString kTheme = QStringLiteral("Essai");
const QString kStepKey = QStringLiteral("Etape");
const char *const kDesktopNames[3] = {"WallPaper", "TileWallpaper", "WallpaperStyle"};
const char *const kRunName = "ShuffleBackdrop";

// Enough folders that the file takes several kilobytes, with gaps where a
// folder is empty (SaveDirectories skips those).
QStringList foldersOf(int step)
{
    QStringList folders;
    for (int i = 0; i < 80; ++i)
        folders << (i % 7 == 3 ? QString() : QStringLiteral("/photos/\u00e9tape %1/dossier %2").arg(step).arg(i));
    return folders;
}

// The largest j <= step with j % period == rest.
int lastOf(int step, int period, int rest)
{
    // C++ remainders take the sign of the dividend, so the period is added before the second
    // modulo to keep the distance back non-negative. lastOf(7, 3, 2) goes back 2 and gives 5. When
    // step is below rest the result is negative: lastOf(0, 2, 1) is -1.
    return step - ((step - rest) % period + period) % period;
}

// Even steps write the number and odd steps the folders, so the file shows the latest of each:
// after step 5 it holds number 4 and the folders of step 5. The number is written first because
// step 0 creates it before step 1 creates the theme, and the comparison is byte for byte.
QByteArray settingsAfter(int step)
{
    IniFile ini(QStringLiteral("inutilise.ini"));
    ini.loadBytes(QByteArray());
    ini.writeString(GeneralSection, kStepKey, QString::number(lastOf(step, 2, 0)));
    const QStringList folders = foldersOf(lastOf(step, 2, 1));
    for (qsizetype n = 0; n < folders.size(); ++n) {
        // Skipped folders keep their index, so the keys run Rep2, Rep4 with no Rep3. Index 0 is
        // never skipped, and stepOf relies on that to read Rep0.
        if (!folders.at(n).isEmpty())
            ini.writeString(kTheme, QStringLiteral("Rep") + QString::number(n), folders.at(n));
    }
    return ini.toBytes();
}

QString hiveValue(int step)
{
    // Long enough that the file is more than a few bytes.
    return QStringLiteral("/images/\u00e9tape %1/").arg(step) + QString(200, QChar(u'a' + step % 26));
}

QByteArray hiveAfter(int step)
{
    IniFile ini(QStringLiteral("inutilise.ini"));
    ini.loadBytes(QByteArray());
    // Each step replaces one of the three values, so after step 7 they come from steps 6, 7 and 5.
    // Going from 0 to 2 repeats the order in which the first three steps create them.
    for (int r = 0; r < 3; ++r)
        ini.writeString(QLatin1String(platform::DesktopKey), QLatin1String(kDesktopNames[r]),
                        hiveValue(lastOf(step, 3, r)));
    return ini.toBytes();
}

QString runValue(int step)
{
    return QStringLiteral("\"/opt/Ombre lune/\u00e9tape %1/ShuffleBackdrop\" /WinRun").arg(step);
}

// What regWriteString leaves in the autostart file, from a scratch folder.
QByteArray autostartAfter(int step)
{
    // Each step's bytes are produced once per process, then reused, which spares a scratch folder
    // and a write on every later comparison.
    static QHash<int, QByteArray> cache;
    if (const auto it = cache.constFind(step); it != cache.constEnd())
        return *it;
    QTemporaryDir scratch;
    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    // Both the write and the path lookup below depend on this variable, so it is put back only
    // after the file has been read. Otherwise the real target file would be the one touched.
    qputenv("XDG_CONFIG_HOME", scratch.path().toUtf8());
    platform::regWriteString(platform::RunKey, kRunName, runValue(step).toStdString());
    QFile f(platform::detail::autostartPath(QLatin1String(kRunName)));
    const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    qputenv("XDG_CONFIG_HOME", previous);
    cache.insert(step, bytes);
    return bytes;
}

// Indexed by step % 2, like PictureNames. Both stay empty until setBitmapExpectations is called.
QByteArray bitmaps[2];

// The number after "étape " in the text, or -1.
int stepIn(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("\u00e9tape (\\d+)"));
    const QRegularExpressionMatch m = re.match(text);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

} // namespace

// Leaves *target untouched when the name is unknown.
bool targetFromName(const QString &name, Target *target)
{
    for (Target t : {Target::Settings, Target::Bitmap, Target::Hive, Target::Autostart, Target::NaiveSettings}) {
        if (nameOf(t) == name) {
            *target = t;
            return true;
        }
    }
    return false;
}

QString nameOf(Target target)
{
    switch (target) {
    case Target::Settings:
        return QStringLiteral("settings");
    case Target::Bitmap:
        return QStringLiteral("bitmap");
    case Target::Hive:
        return QStringLiteral("hive");
    case Target::Autostart:
        return QStringLiteral("autostart");
    case Target::NaiveSettings:
        return QStringLiteral("naive-settings");
    }
    return QString();
}

QString fileOf(Target target)
{
    switch (target) {
    case Target::Settings:
    case Target::NaiveSettings:
        return SettingsFileName;
    case Target::Bitmap:
        return BitmapFileName;
    case Target::Hive:
        return platform::detail::hivePath();
    case Target::Autostart:
        return platform::detail::autostartPath(QLatin1String(kRunName));
    }
    return QString();
}

int firstStep(Target target)
{
    switch (target) {
    case Target::Settings:
    case Target::NaiveSettings:
        return 2; // steps 0 and 1 create the key and the theme
    case Target::Hive:
        return 3; // steps 0 to 2 create the three values
    case Target::Autostart:
    case Target::Bitmap:
        return 1;
    }
    return 0;
}

void takeStep(Target target, int step)
{
    switch (target) {
    case Target::Settings:
        // The parity here must match the rests passed to lastOf in settingsAfter.
        if (step % 2 == 0) {
            writeSetting(SettingsFileName, GeneralSection, kStepKey, QString::number(step));
        } else {
            Theme theme(SettingsFileName);
            theme.name = kTheme;
            theme.saveFolders(SettingsFileName, QStringLiteral("Rep"), foldersOf(step));
        }
        return;
    case Target::NaiveSettings: {
        // In place, in pieces: what the program must not do.
        const QByteArray bytes = settingsAfter(step);
        QFile f(SettingsFileName);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        const qsizetype third = bytes.size() / 3;
        // The division rounds down, so 1000 bytes go out as three pieces of 333 and one of 1. A
        // size under 3 would make the piece length zero and the loop endless; the folder list
        // keeps the file far above that.
        for (qsizetype at = 0; at < bytes.size(); at += third) {
            f.write(bytes.mid(at, third));
            // Hands each piece to the system at once, so a kill between pieces leaves a shortened
            // file on disk.
            f.flush();
        }
        return;
    }
    case Target::Bitmap:
        convertPictureToBitmap(QLatin1String(PictureNames[step % 2]), BitmapFileName);
        return;
    case Target::Hive:
        platform::regWriteString(platform::DesktopKey, kDesktopNames[step % 3], hiveValue(step).toStdString());
        return;
    case Target::Autostart:
        platform::regWriteString(platform::RunKey, kRunName, runValue(step).toStdString());
        return;
    }
}

QByteArray expectedBytes(Target target, int step)
{
    switch (target) {
    case Target::Settings:
    case Target::NaiveSettings:
        return settingsAfter(step);
    case Target::Bitmap:
        return bitmaps[step % 2];
    case Target::Hive:
        return hiveAfter(step);
    case Target::Autostart:
        return autostartAfter(step);
    }
    return QByteArray();
}

int stepOf(Target target, const QByteArray &bytes)
{
    int step = -1;
    switch (target) {
    case Target::Settings:
    case Target::NaiveSettings: {
        IniFile ini(QStringLiteral("inutilise.ini"));
        ini.loadBytes(bytes);
        bool ok = false;
        const int even = ini.readString(GeneralSection, kStepKey, QString()).toInt(&ok);
        const int odd = stepIn(ini.readString(kTheme, QStringLiteral("Rep0"), QString()));
        // Consecutive steps alternate between the two parts, so a whole file holds neighbours such
        // as 6 and 5, and the larger is the latest step. After step 0 alone there is no Rep0,
        // which gives -1.
        if (!ok || odd < 0 || std::abs(even - odd) != 1)
            return -1;
        step = std::max(even, odd);
        break;
    }
    case Target::Bitmap:
        for (int which = 0; which < 2; ++which) {
            // An expectation not yet set is empty and must not match an empty file.
            if (!bitmaps[which].isEmpty() && bytes == bitmaps[which])
                return which;
        }
        return -1;
    case Target::Hive: {
        IniFile ini(QStringLiteral("inutilise.ini"));
        ini.loadBytes(bytes);
        // The newest of the three values names the step; a missing one counts as -1 and is left
        // for the final comparison to reject.
        for (const char *name : kDesktopNames)
            step = std::max(
                step, stepIn(ini.readString(QLatin1String(platform::DesktopKey), QLatin1String(name), QString())));
        break;
    }
    case Target::Autostart:
        step = stepIn(QString::fromUtf8(bytes));
        break;
    }
    // The number found so far is only a candidate, since a file cut off near its end can still
    // yield one. Comparing every byte is what rejects such damage.
    return step >= 0 && bytes == expectedBytes(target, step) ? step : -1;
}

QByteArray pictureBytes(int which)
{
    // Large enough that a conversion takes a few milliseconds.
    JpegOptions o;
    o.width = 900;
    o.height = 500;
    o.quality = 80;
    // Gives patterns 5 and 82, so two pictures of equal size can still convert to different
    // bitmaps, without which stepOf could not tell them apart.
    o.pattern = unsigned(which * 77 + 5);
    return EncodeJpeg(o);
}

void setBitmapExpectations(const QByteArray &first, const QByteArray &second)
{
    bitmaps[0] = first;
    bitmaps[1] = second;
}

} // namespace crash
