// SPDX-License-Identifier: GPL-3.0-or-later
#include "wallpaper/activedesktop.h"

#include <utility>

namespace {
ActiveDesktopQuery g_query = nullptr;
}

ActiveDesktopQuery setActiveDesktopQuery(ActiveDesktopQuery query)
{
    // Returns the query being replaced, so a caller can reinstate it afterwards.
    return std::exchange(g_query, query);
}

platform::ActiveDesktopState activeDesktop()
{
    // Asked afresh on each call; no answer is kept here.
    return g_query ? g_query() : platform::queryActiveDesktop();
}
