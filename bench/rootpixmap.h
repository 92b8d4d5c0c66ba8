// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Include after Qt's headers: Xlib's macros clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace bench {

// The root pixmap a background setter announced (_XROOTPMAP_ID), 0 if none:
// a new id tells that the desktop was painted anew.
inline unsigned long rootPixmap(Display *dpy)
{
    const Atom atom = XInternAtom(dpy, "_XROOTPMAP_ID", True);
    if (atom == 0)
        return 0;
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char *data = nullptr;
    unsigned long id = 0;
    if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), atom, 0, 1, False, XA_PIXMAP, &type, &format, &n, &after,
                           &data)
            == Success
        && data && n == 1 && format == 32)
        id = *reinterpret_cast<unsigned long *>(data);
    if (data)
        XFree(data);
    return id;
}

} // namespace bench
