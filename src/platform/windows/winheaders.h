// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// <windows.h> for every Win32 source: without the rarely used parts, and
// without the min and max macros that break std::min and std::max.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
