// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Where the program keeps ShuffleBackdrop.ini, ShuffleBackdrop.bmp and a
// pending self-update.
//
// A copy in a folder the user can write stays portable: everything lives
// next to the executable. Installed system-wide (for example /usr/bin), that
// folder is read-only for the user, so the files move to ShuffleBackdrop in
// the user's configuration folder (platform::configFolder()).

// The decision alone: exeDir when writable, else configHome/ShuffleBackdrop.
QString chooseDataFolder(const QString &exeDir, bool exeDirWritable, const QString &configHome);

// True when a file can be created in dir (probed with a temporary file: the
// permission bits say nothing for root, ACLs or read-only mounts).
bool isWritableFolder(const QString &dir);

// The folder to use for exeDir, from the environment; the configuration
// folder is created when chosen and missing. Silent on any failure: the
// first write then reports it as usual.
QString dataFolder(const QString &exeDir);
