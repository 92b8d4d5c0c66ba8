// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/settings.h"

#include "settings/inifile.h"

// Each call builds its own IniFile and lets it go on return, so nothing is cached between calls
// and a later read loads the file anew.
QString readSetting(const QString &settingsFile, const QString &section, const QString &name,
                    const QString &defaultValue)
{
    const IniFile ini(settingsFile);
    return ini.readString(section, name, defaultValue);
}

void writeSetting(const QString &settingsFile, const QString &section, const QString &name, const QString &value)
{
    IniFile ini(settingsFile);
    ini.writeString(section, name, value);
    ini.updateFile();
}
