// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The settings file, named relatively: start-up makes the executable's folder
// the current directory.
inline const QString SettingsFileName = QStringLiteral("ShuffleBackdrop.ini");
inline const QString GeneralSection = QStringLiteral("General");
inline const QString DefaultThemeName = QStringLiteral("D\u00e9faut");

// Load, read one value, drop. Never writes.
QString readSetting(const QString &section, const QString &name, const QString &defaultValue);
// Load, store one value, write the file back at once.
void writeSetting(const QString &section, const QString &name, const QString &value);
