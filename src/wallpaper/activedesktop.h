// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/platform.h"

// Lets tests stand in for the shell's answer (On, Unavailable) that no
// Linux desktop can give. nullptr restores the platform's own query.
using ActiveDesktopQuery = platform::ActiveDesktopState (*)();
ActiveDesktopQuery setActiveDesktopQuery(ActiveDesktopQuery query);
// The shell's answer, or the stand-in's.
platform::ActiveDesktopState activeDesktop();
