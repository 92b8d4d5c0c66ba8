// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/settings.h"

#include "settings/inifile.h"

QString ReadSetting(const QString &section, const QString &name, const QString &defaultValue)
{
    const IniFile ini(SettingsFileName);
    return ini.ReadString(section, name, defaultValue);
}

void WriteSetting(const QString &section, const QString &name, const QString &value)
{
    IniFile ini(SettingsFileName);
    ini.WriteString(section, name, value);
    ini.UpdateFile();
}
