// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Finishes a self-update in folder `dir`: the downloaded "update" program
// (with the running executable's extension) replaces ShuffleBackdrop in one
// atomic step and stays executable. Returns the sentence to show: success
// only when the replacement really happened, otherwise what failed.
QString finishSelfUpdate(const QString &dir, const QString &extension);

// "Le logiciel a bien été mis à jour."
QString updateSuccessMessage();

// The title a message gets before the program has set its own: the
// executable's file name up to its first dot, every letter after the first
// in lower case ("ShuffleBackdrop.exe" -> "Shufflebackdrop").
QString defaultApplicationTitle(const QString &executablePath);
