// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Owners for what the X11 code takes from Xlib: the connection, one read
// of a property, and the error handler while requests may fail.
// Include after Qt's headers: Xlib's macros clash with Qt's names.

#include <QByteArray>
#include <QString>

#include <X11/Xlib.h>

namespace platform::detail {

// A connection to an X server, closed once, when its owner ends.
class X11Connection
{
public:
    X11Connection() = default;
    // `display` empty: the DISPLAY variable. Null when it cannot be reached.
    explicit X11Connection(const QString &display);
    ~X11Connection();
    X11Connection(X11Connection &&other) noexcept;
    X11Connection &operator=(X11Connection &&other) noexcept;
    X11Connection(const X11Connection &) = delete;
    X11Connection &operator=(const X11Connection &) = delete;

    Display *get() const { return m_dpy; }
    explicit operator bool() const { return m_dpy != nullptr; }

private:
    Display *m_dpy = nullptr;
};

// One read of a window's property, the first `maxLength` 32-bit units of
// it. Empty unless it holds items of `type` in `format` (8 or 32 bits).
class X11Property
{
public:
    X11Property(Display *dpy, Window window, Atom property, Atom type, int format, long maxLength);
    // The property named `property`; empty when the server has no such atom.
    X11Property(Display *dpy, Window window, const char *property, Atom type, int format, long maxLength);
    ~X11Property();
    X11Property(const X11Property &) = delete;
    X11Property &operator=(const X11Property &) = delete;

    unsigned long count() const { return m_count; }
    // Item i of a 32-bit property: Xlib hands each one as a long.
    unsigned long item(unsigned long i) const { return reinterpret_cast<const unsigned long *>(m_data)[i]; }
    // The bytes of an 8-bit property.
    QByteArray bytes() const { return QByteArray(reinterpret_cast<const char *>(m_data), qsizetype(m_count)); }

private:
    void read(Display *dpy, Window window, Atom property, Atom type, int format, long maxLength);

    unsigned char *m_data = nullptr;
    unsigned long m_count = 0;
};

// Xlib's default error handler ends the process. While a trap lives,
// errors are counted instead, and the requests still on their way are
// flushed through it before it ends. `dpy` must outlive the trap.
class X11ErrorTrap
{
public:
    explicit X11ErrorTrap(Display *dpy);
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap &) = delete;
    X11ErrorTrap &operator=(const X11ErrorTrap &) = delete;

    // The errors counted so far, by every trap: two readings on either side
    // of requests and an XSync tell whether any of them failed.
    static int errorCount();

private:
    Display *m_dpy;
    XErrorHandler m_previous;
};

} // namespace platform::detail
