// SPDX-License-Identifier: GPL-3.0-or-later
// Test helper run under Wine: waits, without a window, until it is killed.
// Wine's virtual desktop lives as long as a program runs in it; this one
// keeps it open between the program's own runs, with nothing drawn over the
// wallpaper.
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show)
{
    (void)instance;
    (void)previous;
    (void)commandLine;
    (void)show;
    Sleep(INFINITE);
    return 0;
}
