// Showing the wallpaper on the running Linux desktop.

#include "platform/platform.h"
#include "platform/linux/linuxplatform.h"

namespace platform {

namespace detail {

Desktop DetectDesktop()
{
    return Desktop::None;
}

bool SetRootWindowWallpaper(const QString &, const QString &, Fill)
{
    return false;
}

} // namespace detail

void BroadcastWallpaperChange()
{
}

} // namespace platform
