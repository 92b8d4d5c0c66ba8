// SPDX-License-Identifier: GPL-3.0-or-later
// The window manager's number of workspaces, for desktops that keep one
// wallpaper setting per workspace.

#include "platform/linux/linuxplatform.h"

// Xlib last: its macros clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace platform::detail {

int X11WorkspaceCount(const QString &display)
{
    const QByteArray name = display.toLocal8Bit();
    Display *dpy = XOpenDisplay(display.isEmpty() ? nullptr : name.constData());
    if (!dpy)
        return 1;
    long count = 1;
    const Atom atom = XInternAtom(dpy, "_NET_NUMBER_OF_DESKTOPS", True);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    if (atom != 0
        && XGetWindowProperty(dpy, DefaultRootWindow(dpy), atom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                              &after, &data) == Success
        && type == XA_CARDINAL && format == 32 && items == 1 && data)
        count = *reinterpret_cast<long *>(data);
    if (data)
        XFree(data);
    XCloseDisplay(dpy);
    // A window manager's odd value must not make thousands of settings.
    return count >= 1 && count <= 64 ? int(count) : 1;
}

} // namespace platform::detail
