// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/x11connection.h"

#include <atomic>
#include <utility>

namespace platform::detail {

// Ties Xlib's resources to C++ scopes: a display that can be moved but not copied, property data
// freed with its reader, and a temporary replacement of the process-wide error handler. A failed
// open or read leaves a null display or a count of 0 rather than throwing. The error count is
// shared by all traps and is not reset, so a single reading says nothing.
X11Connection::X11Connection(const QString &display)
{
    const QByteArray name = display.toLocal8Bit();
    m_dpy = XOpenDisplay(display.isEmpty() ? nullptr : name.constData());
}

X11Connection::~X11Connection()
{
    if (m_dpy)
        XCloseDisplay(m_dpy);
}

X11Connection::X11Connection(X11Connection &&other) noexcept
    : m_dpy(std::exchange(other.m_dpy, nullptr))
{
}

X11Connection &X11Connection::operator=(X11Connection &&other) noexcept
{
    // Moving onto itself would otherwise close the display and keep the dead pointer.
    if (this != &other) {
        if (m_dpy)
            XCloseDisplay(m_dpy);
        m_dpy = std::exchange(other.m_dpy, nullptr);
    }
    return *this;
}

X11Property::X11Property(Display *dpy, Window window, Atom property, Atom type, int format, long maxLength)
{
    read(dpy, window, property, type, format, maxLength);
}

X11Property::X11Property(Display *dpy, Window window, const char *property, Atom type, int format, long maxLength)
{
    // True asks for an existing atom only, so a lookup creates nothing on the server.
    if (const Atom atom = XInternAtom(dpy, property, True))
        read(dpy, window, atom, type, format, maxLength);
}

void X11Property::read(Display *dpy, Window window, Atom property, Atom type, int format, long maxLength)
{
    Atom actualType = 0;
    int actualFormat = 0;
    unsigned long count = 0, after = 0;
    // On a type or format mismatch m_count stays 0, while the destructor still frees whatever Xlib
    // allocated.
    if (XGetWindowProperty(dpy, window, property, 0, maxLength, False, type, &actualType, &actualFormat, &count, &after,
                           &m_data)
            == Success
        && actualType == type && actualFormat == format && m_data)
        m_count = count;
}

X11Property::~X11Property()
{
    if (m_data)
        XFree(m_data);
}

namespace {

std::atomic<int> g_errors{0};

int countError(Display *, XErrorEvent *)
{
    ++g_errors;
    return 0;
}

} // namespace

X11ErrorTrap::X11ErrorTrap(Display *dpy)
    : m_dpy(dpy)
    , m_previous(XSetErrorHandler(countError))
{
}

X11ErrorTrap::~X11ErrorTrap()
{
    XSync(m_dpy, False);
    // Nested traps must end in reverse order, or a handler already replaced would come back.
    XSetErrorHandler(m_previous);
}

int X11ErrorTrap::errorCount()
{
    return g_errors;
}

} // namespace platform::detail
