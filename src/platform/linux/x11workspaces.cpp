// SPDX-License-Identifier: GPL-3.0-or-later
// The window manager's number of workspaces, for desktops that keep one
// wallpaper setting per workspace.

#include "platform/linux/linuxplatform.h"

// Xlib last: its macros clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "platform/linux/x11connection.h"

namespace platform::detail {

int X11WorkspaceCount(const QString &display)
{
    const X11Connection connection(display);
    if (!connection)
        return 1;
    long count = 1;
    const X11Property property(connection.get(), DefaultRootWindow(connection.get()), "_NET_NUMBER_OF_DESKTOPS",
                               XA_CARDINAL, 32, 1);
    if (property.count() == 1)
        count = long(property.item(0));
    // A window manager's odd value must not make thousands of settings.
    return count >= 1 && count <= 64 ? int(count) : 1;
}

} // namespace platform::detail
