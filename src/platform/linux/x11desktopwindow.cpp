// SPDX-License-Identifier: GPL-3.0-or-later
// Who draws the desktop, asked of the X server: a file manager or a shell
// that draws the desktop maps a window of type _NET_WM_WINDOW_TYPE_DESKTOP
// over the root window, and whatever the root window shows is then hidden.

#include "platform/linux/linuxplatform.h"

#include <QSet>

// Xlib last: its macros clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "platform/linux/x11connection.h"

namespace platform::detail {

namespace {

QList<Window> windowList(Display *dpy, Window w, const char *property)
{
    QList<Window> out;
    const X11Property windows(dpy, w, property, XA_WINDOW, 32, 4096);
    for (unsigned long i = 0; i < windows.count(); ++i)
        out << Window(windows.item(i));
    return out;
}

bool isViewableDesktopWindow(Display *dpy, Window w, Atom typeAtom, Atom desktopType)
{
    const X11Property types(dpy, w, typeAtom, XA_ATOM, 32, 32);
    bool desktop = false;
    for (unsigned long i = 0; i < types.count() && !desktop; ++i)
        desktop = Atom(types.item(i)) == desktopType;
    if (!desktop)
        return false;
    XWindowAttributes attributes{};
    return XGetWindowAttributes(dpy, w, &attributes) && attributes.map_state == IsViewable;
}

QString utf8Property(Display *dpy, Window w, const char *property)
{
    const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", True);
    if (utf8 == 0)
        return QString();
    return QString::fromUtf8(X11Property(dpy, w, property, utf8, 8, 256).bytes());
}

} // namespace

X11Screen X11WhoDrawsTheDesktop(const QString &display)
{
    X11Screen out;
    const X11Connection connection(display);
    if (!connection)
        return out;
    out.reached = true;
    Display *dpy = connection.get();
    // Windows may go away while they are looked at: BadWindow is expected.
    const X11ErrorTrap trap(dpy);
    const Window root = DefaultRootWindow(dpy);

    // The window manager names itself on its check window.
    const QList<Window> check = windowList(dpy, root, "_NET_SUPPORTING_WM_CHECK");
    if (!check.isEmpty() && windowList(dpy, check.first(), "_NET_SUPPORTING_WM_CHECK").value(0) == check.first())
        out.windowManager = utf8Property(dpy, check.first(), "_NET_WM_NAME");

    const Atom typeAtom = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE", True);
    const Atom desktopType = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE_DESKTOP", True);
    if (typeAtom != 0 && desktopType != 0) {
        // The managed clients, and the root's children and grandchildren:
        // a desktop window may be left unmanaged, or sit in a frame.
        QList<Window> candidates = windowList(dpy, root, "_NET_CLIENT_LIST");
        Window rootReturn = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(dpy, root, &rootReturn, &parent, &children, &count) && children) {
            for (unsigned int i = 0; i < count; ++i) {
                candidates << children[i];
                Window *inner = nullptr;
                unsigned int innerCount = 0;
                if (XQueryTree(dpy, children[i], &rootReturn, &parent, &inner, &innerCount) && inner) {
                    for (unsigned int j = 0; j < innerCount; ++j)
                        candidates << inner[j];
                    XFree(inner);
                }
            }
            XFree(children);
        }
        QSet<Window> seen;
        for (Window w : candidates) {
            if (seen.contains(w))
                continue;
            seen.insert(w);
            if (!isViewableDesktopWindow(dpy, w, typeAtom, desktopType))
                continue;
            out.desktopWindow = true;
            XClassHint hint{};
            if (XGetClassHint(dpy, w, &hint)) {
                out.desktopInstance = QString::fromLocal8Bit(hint.res_name);
                out.desktopClass = QString::fromLocal8Bit(hint.res_class);
                XFree(hint.res_name);
                XFree(hint.res_class);
            }
            if (!out.desktopInstance.isEmpty() || !out.desktopClass.isEmpty())
                break;
        }
    }
    return out;
}

} // namespace platform::detail
