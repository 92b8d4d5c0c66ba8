// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

// Runs `closeMainWindow` on the GUI thread when the session ends, as the
// platform layer sees it or else as Qt's session manager asks. Call once,
// after the application object exists.
void watchSessionEnd(std::function<void()> closeMainWindow);
