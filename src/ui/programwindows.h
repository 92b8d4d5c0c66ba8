// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class AboutDialog;
class AddThemeDialog;
class MainWindow;
class ThemeFoldersDialog;
class UpdateDownloadDialog;

// The program's windows. The entry creates them in this order (the main
// window first: its construction is the start-up sequence), owns them, and
// hands this to every window that opens or shows another. A window not
// created yet, or already destroyed, is null.
struct ProgramWindows {
    MainWindow *mainWindow = nullptr;
    AddThemeDialog *addTheme = nullptr;
    AboutDialog *about = nullptr;
    ThemeFoldersDialog *themeFolders = nullptr;
    UpdateDownloadDialog *updateDownload = nullptr;
};
