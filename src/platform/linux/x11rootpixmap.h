// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Include after Qt's headers: Xlib's macros clash with Qt's names.
#include <X11/Xlib.h>

namespace platform::detail {

// The pixmap id a background setter published on `root` under the atom
// `name` (_XROOTPMAP_ID, ESETROOT_PMAP_ID), or 0. A new id tells that the
// desktop was painted anew.
Pixmap rootPixmapAtom(Display *dpy, Window root, const char *name);

// The default screen's _XROOTPMAP_ID, the atom every setter publishes.
inline Pixmap rootPixmap(Display *dpy)
{
    return rootPixmapAtom(dpy, DefaultRootWindow(dpy), "_XROOTPMAP_ID");
}

} // namespace platform::detail
