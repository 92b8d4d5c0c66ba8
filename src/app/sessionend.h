// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

// Runs `closeMainWindow` on the GUI thread when the session ends: on Linux
// SIGTERM, SIGINT and SIGHUP (logout, Ctrl+C, kill), on Windows the session
// manager's end-of-session request. Call once, after the application object
// exists.
void WatchSessionEnd(std::function<void()> closeMainWindow);
