// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the crash-safety writer does at each step, and what each file must
// hold after a given step. Shared by the writer (a child process killed at
// random moments) and the test that checks the files after every kill.
//
// Every step changes the file through the program's own code; the file after
// step k is a pure function of k, so a file is good when it equals that
// function for some k that does not go back in time.

#include <QByteArray>
#include <QString>

namespace crash {

enum class Target {
    Settings,      // writeSetting and Theme::saveFolders on ShuffleBackdrop.ini
    Bitmap,        // convertPictureToBitmap of two pictures in turn
    Hive,          // platform::regWriteString on the desktop key
    Autostart,     // platform::regWriteString of the Run value
    NaiveSettings, // the settings bytes written in place, to show the check bites
};

bool targetFromName(const QString &name, Target *target);
QString nameOf(Target target);

// The file the target writes, relative to the current directory (Settings,
// Bitmap) or under $XDG_CONFIG_HOME (Hive, Autostart).
QString fileOf(Target target);

// The first step the writer may take: steps below it set up the initial
// state (the test runs them itself).
int firstStep(Target target);

// One step through the program's code. Throws what the code throws.
void takeStep(Target target, int step);

// The bytes of the file after `step`. The bitmap ones need the two pictures
// converted once beforehand (setBitmapExpectations).
QByteArray expectedBytes(Target target, int step);

// The step whose file these bytes are, or -1 for anything else (truncated,
// mixed, empty, unparsable). For Bitmap the step is 0 or 1 (which picture).
int stepOf(Target target, const QByteArray &bytes);

// The two pictures the bitmap target converts, written into the current
// directory, and the bitmaps they convert to.
QByteArray pictureBytes(int which);
void setBitmapExpectations(const QByteArray &first, const QByteArray &second);
inline const char *const PictureNames[2] = {"premiere.jpg", "seconde.jpg"};

} // namespace crash
