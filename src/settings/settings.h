// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "settings/apppaths.h"

#include <QString>

inline const QString GeneralSection = QStringLiteral("General");
inline const QString DefaultThemeName = QStringLiteral("D\u00e9faut");

// Load settingsFile, read one value, drop. Never writes.
QString readSetting(const QString &settingsFile, const QString &section, const QString &name,
                    const QString &defaultValue);
// Load settingsFile, store one value, write the file back at once.
void writeSetting(const QString &settingsFile, const QString &section, const QString &name, const QString &value);
