// SPDX-License-Identifier: GPL-3.0-or-later
#include "wallpaper/activedesktop.h"

#include "settings/messages.h"
#include "wallpaper/wallpaper.h"

#include <utility>

namespace {
ActiveDesktopQuery g_query = nullptr;
}

ActiveDesktopQuery SetActiveDesktopQuery(ActiveDesktopQuery query)
{
    return std::exchange(g_query, query);
}

bool IsActiveDesktopEnabled()
{
    const platform::ActiveDesktopState state = g_query ? g_query() : platform::QueryActiveDesktop();
    switch (state) {
    case platform::ActiveDesktopState::On:
        return true;
    case platform::ActiveDesktopState::Off:
        return false;
    case platform::ActiveDesktopState::Unavailable:
        break;
    }
    // Without an answer the wallpaper is still set: refusing would leave the
    // program useless on a shell that lacks the object.
    ShowMessage(QStringLiteral("Une erreur est apparue lors de\rl'utilisation de Active Desktop..."));
    return false;
}
