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

namespace platform::detail {

namespace {

// Windows may go away while they are looked at: BadWindow is expected.
int ignoreErrors(Display *, XErrorEvent *)
{
    return 0;
}

QList<Window> windowList(Display *dpy, Window w, const char *property)
{
    QList<Window> out;
    const Atom atom = XInternAtom(dpy, property, True);
    if (atom == 0)
        return out;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(dpy, w, atom, 0, 4096, False, XA_WINDOW, &type, &format, &count, &after, &data) == Success
        && type == XA_WINDOW && format == 32 && data) {
        const auto *ids = reinterpret_cast<const unsigned long *>(data);
        for (unsigned long i = 0; i < count; ++i)
            out << Window(ids[i]);
    }
    if (data)
        XFree(data);
    return out;
}

bool isViewableDesktopWindow(Display *dpy, Window w, Atom typeAtom, Atom desktopType)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    bool desktop = false;
    if (XGetWindowProperty(dpy, w, typeAtom, 0, 32, False, XA_ATOM, &type, &format, &count, &after, &data) == Success
        && type == XA_ATOM && format == 32 && data) {
        const auto *atoms = reinterpret_cast<const unsigned long *>(data);
        for (unsigned long i = 0; i < count && !desktop; ++i)
            desktop = Atom(atoms[i]) == desktopType;
    }
    if (data)
        XFree(data);
    if (!desktop)
        return false;
    XWindowAttributes attributes{};
    return XGetWindowAttributes(dpy, w, &attributes) && attributes.map_state == IsViewable;
}

QString utf8Property(Display *dpy, Window w, const char *property)
{
    const Atom atom = XInternAtom(dpy, property, True);
    const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", True);
    if (atom == 0 || utf8 == 0)
        return QString();
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    QString out;
    if (XGetWindowProperty(dpy, w, atom, 0, 256, False, utf8, &type, &format, &count, &after, &data) == Success
        && type == utf8 && format == 8 && data)
        out = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(count));
    if (data)
        XFree(data);
    return out;
}

} // namespace

X11Screen X11WhoDrawsTheDesktop(const QString &display)
{
    X11Screen out;
    const QByteArray name = display.toLocal8Bit();
    Display *dpy = XOpenDisplay(display.isEmpty() ? nullptr : name.constData());
    if (!dpy)
        return out;
    out.reached = true;
    const XErrorHandler previous = XSetErrorHandler(ignoreErrors);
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
    XSync(dpy, False);
    XSetErrorHandler(previous);
    XCloseDisplay(dpy);
    return out;
}

} // namespace platform::detail
