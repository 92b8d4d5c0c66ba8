// SPDX-License-Identifier: GPL-3.0-or-later
#include "wallpaper/activedesktop.h"

#include <utility>

namespace {
ActiveDesktopQuery g_query = nullptr;
}

ActiveDesktopQuery SetActiveDesktopQuery(ActiveDesktopQuery query)
{
    return std::exchange(g_query, query);
}

platform::ActiveDesktopState ActiveDesktop()
{
    return g_query ? g_query() : platform::QueryActiveDesktop();
}
