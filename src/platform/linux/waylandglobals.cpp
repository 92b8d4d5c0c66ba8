// SPDX-License-Identifier: GPL-3.0-or-later
// What a Wayland compositor offers, asked on its own socket: the registry's
// globals, read with the wire protocol itself (one request for the
// registry, one sync to know when the list is complete). No client library
// is needed for two requests.

#include "platform/linux/linuxplatform.h"

#include <QDeadlineTimer>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform::detail {

namespace {

// Object 1 is the display by protocol; the ids after it are the client's to hand out, without
// gaps, in the order the requests create the objects. registryRequest uses 2 and 3, so
// waylandOutputs goes on from CallbackId + 1, which is 4.
constexpr quint32 DisplayId = 1, RegistryId = 2, CallbackId = 3;

// Copied bytewise because a word inside a QByteArray need not be aligned for a direct read. The
// wire uses the host's byte order, so nothing is swapped.
quint32 word(const char *p)
{
    quint32 v;
    std::memcpy(&v, p, 4);
    return v;
}

void putWord(QByteArray &out, quint32 v)
{
    out.append(reinterpret_cast<const char *>(&v), 4);
}

// A socket connected to the compositor at `socketPath`; -1 when none can be.
int connectToCompositor(const QString &socketPath)
{
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address{};
    if (path.isEmpty() || size_t(path.size()) >= sizeof(address.sun_path))
        return -1;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// wl_display.get_registry (as RegistryId), then wl_display.sync (as
// CallbackId): the globals, then the sign that they are all there.
QByteArray registryRequest()
{
    QByteArray request;
    putWord(request, DisplayId);
    // The second word of a message holds its whole size in the upper 16 bits and the opcode in the
    // lower 16. The size counts the 8 header bytes, so one 4-byte argument makes 12.
    putWord(request, (12u << 16) | 1u); // wl_display.get_registry
    putWord(request, RegistryId);
    putWord(request, DisplayId);
    putWord(request, (12u << 16) | 0u); // wl_display.sync
    putWord(request, CallbackId);
    return request;
}

} // namespace

// Appends what one recv yields, at most 4096 bytes, so callers loop until their message is whole.
// False means the deadline passed, the socket failed or the peer closed it; `into` is then
// unchanged.
bool receiveSome(int fd, QByteArray &into, const QDeadlineTimer &deadline)
{
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // The remaining time is asked anew on each pass, so a wait cut short by a signal does not
        // start the full period again.
        const int ready = ::poll(&p, 1, int(deadline.remainingTime()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0)
            return false;
        into.append(buffer, qsizetype(n));
        return true;
    }
}

// Reads from the start of the stream on every call and keeps no state, so a caller can pass the
// same growing buffer again. A stream that ends before the callback's event returns with the
// globals found so far and neither flag set here, which tells the caller to read more.
WaylandGlobals parseWaylandGlobals(const QByteArray &stream)
{
    WaylandGlobals out;
    qsizetype at = 0;
    while (stream.size() - at >= 8) {
        const char *head = stream.constData() + at;
        const quint32 object = word(head);
        const quint32 sizeAndOpcode = word(head + 4);
        const quint32 size = sizeAndOpcode >> 16;
        const quint32 opcode = sizeAndOpcode & 0xffff;
        // A size below 8 would make the body size wrap around, and a size of 0 would leave `at` in
        // place forever.
        if (size < 8 || size % 4 != 0) {
            out.failed = true;
            return out;
        }
        if (quint64(stream.size() - at) < size)
            break; // the rest has not arrived yet
        const char *body = head + 8;
        const quint32 bodySize = size - 8;
        if (object == DisplayId && opcode == 0) { // wl_display.error
            out.failed = true;
            return out;
        }
        if (object == RegistryId && opcode == 0) { // wl_registry.global
            // name, interface (length with its NUL, padded to 4), version
            if (bodySize < 12) {
                out.failed = true;
                return out;
            }
            const quint32 length = word(body + 4);
            // For wl_output the length is 10 with its NUL, padded to 12, and the body is 4 + 4 +
            // 12 + 4 = 24 bytes. The 64-bit sum keeps a huge length from wrapping into a match;
            // the NUL is looked up only after the sizes agree, so that read stays inside the body.
            const quint64 padded = (quint64(length) + 3) / 4 * 4;
            if (length == 0 || 8 + padded + 4 != bodySize || body[8 + length - 1] != '\0') {
                out.failed = true;
                return out;
            }
            out.interfaces << QString::fromLatin1(body + 8, qsizetype(length - 1));
        }
        if (object == CallbackId && opcode == 0) { // wl_callback.done
            out.complete = true;
            return out;
        }
        // Reached for globals and for events of no interest here alike, which are stepped over by
        // their size.
        at += size;
    }
    return out;
}

QString waylandSocketPath()
{
    const QString name = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (name.isEmpty())
        return QString();
    if (name.startsWith(u'/'))
        return name;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return runtime.isEmpty() ? QString() : runtime + u'/' + name;
}

WaylandGlobals waylandGlobals(const QString &socketPath)
{
    WaylandGlobals out;
    // Failure is the result until a parse says otherwise, which covers a refused connection and a
    // short send.
    out.failed = true;
    const int fd = connectToCompositor(socketPath);
    if (fd < 0)
        return out;
    const QByteArray request = registryRequest();

    QByteArray received;
    if (::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) == request.size()) {
        // A compositor answers at once; one that hangs must not hang us.
        const QDeadlineTimer deadline(2000);
        for (;;) {
            // The first pass parses an empty buffer and falls through to the first read. Each
            // later pass replaces `out` entirely, so interfaces are not listed twice.
            out = parseWaylandGlobals(received);
            if (out.complete || out.failed || received.size() > (1 << 20))
                break;
            // Set for the case that the read below fails; after a successful read the next parse
            // overwrites it.
            out.failed = true;
            if (!receiveSome(fd, received, deadline))
                break;
        }
    }
    ::close(fd);
    // Catches the exit through the size limit, where the last parse was neither complete nor
    // failed.
    if (!out.complete)
        out.failed = true;
    return out;
}

namespace {

// One event: its object, opcode and arguments.
struct WaylandEvent {
    quint32 object, opcode;
    QByteArray body;
};

// The whole events at the start of `stream` (taken out of it); false when
// the stream is not the wire format.
bool takeEvents(QByteArray &stream, QList<WaylandEvent> &events)
{
    qsizetype at = 0;
    while (stream.size() - at >= 8) {
        const quint32 sizeAndOpcode = word(stream.constData() + at + 4);
        const quint32 size = sizeAndOpcode >> 16;
        if (size < 8 || size % 4 != 0)
            return false;
        if (quint64(stream.size() - at) < size)
            break;
        // mid() copies the body, so the event stays valid once its bytes are removed from the
        // stream.
        events.append({word(stream.constData() + at), sizeAndOpcode & 0xffff, stream.mid(at + 8, size - 8)});
        at += size;
    }
    // An event that has only partly arrived stays at the front, to be completed by the next read.
    stream.remove(0, at);
    return true;
}

// A string argument at `at` in `body`, and `at` moved past it; empty when
// it does not fit.
QString stringArgument(const QByteArray &body, qsizetype &at)
{
    if (body.size() - at < 4)
        return QString();
    const quint32 length = word(body.constData() + at);
    const qsizetype padded = qsizetype((quint64(length) + 3) / 4 * 4);
    if (length == 0 || body.size() - at - 4 < padded) {
        // Moving to the end makes the caller's check for a following argument fail too, so nothing
        // is read from the middle of a bad string.
        at = body.size();
        return QString();
    }
    const QString text = QString::fromUtf8(body.constData() + at + 4, qsizetype(length - 1));
    at += 4 + padded;
    return text;
}

void putString(QByteArray &out, const QByteArray &text)
{
    putWord(out, quint32(text.size() + 1));
    out.append(text);
    // Adds one to four zeros, the first being the NUL: 9 characters get 3 and 8 get 4, both
    // filling 12 bytes.
    out.append(QByteArray(4 - text.size() % 4, '\0'));
}

} // namespace

// Takes two round trips on one connection: the first lists the globals, the second binds the
// outputs and collects what they report. A failure in either gives an empty list.
QList<X11Monitor> waylandOutputs(const QString &socketPath)
{
    QList<X11Monitor> out;
    const int fd = connectToCompositor(socketPath);
    if (fd < 0)
        return out;
    // One deadline spans both round trips, so the whole call waits about two seconds at most.
    const QDeadlineTimer deadline(2000);
    QByteArray stream;
    QList<WaylandEvent> events;
    // Sends `request`, then reads until the sync callback `callback` is done.
    const auto roundTrip = [&](const QByteArray &request, quint32 callback) {
        if (::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) != request.size())
            return false;
        for (;;) {
            if (!takeEvents(stream, events))
                return false;
            for (const WaylandEvent &e : events)
                if (e.object == callback && e.opcode == 0)
                    return true;
                else if (e.object == DisplayId && e.opcode == 0)
                    return false; // wl_display.error
            if (stream.size() > (1 << 20) || !receiveSome(fd, stream, deadline))
                return false;
        }
    };
    QByteArray request = registryRequest();
    if (roundTrip(request, CallbackId)) {
        // Each output bound at the version that tells its name (4) if it
        // has it; wl_output's own position is often 0,0: xdg-output tells
        // where it lies in the layout.
        request.clear();
        quint32 id = CallbackId + 1;
        QList<quint32> outputs;
        quint32 xdgManager = 0;
        // Appends one bind to `request` and returns the id given to the new object. The interface
        // and version travel with the id because bind can create any kind of object. For wl_output
        // the message is 8 + 4 + 16 + 4 + 4 = 36 bytes.
        const auto bind = [&](quint32 name, const QByteArray &interface, quint32 version) {
            QByteArray args;
            putWord(args, name);
            putString(args, interface);
            putWord(args, version);
            putWord(args, id);
            putWord(request, RegistryId);
            putWord(request, (quint32(8 + args.size()) << 16) | 0u); // wl_registry.bind
            request.append(args);
            return id++;
        };
        for (const WaylandEvent &e : std::as_const(events)) {
            if (e.object != RegistryId || e.opcode != 0 || e.body.size() < 12)
                continue;
            qsizetype at = 4;
            const quint32 name = word(e.body.constData());
            const QString interface = stringArgument(e.body, at);
            if (e.body.size() - at < 4)
                continue;
            const quint32 version = word(e.body.constData() + at);
            // Asking for a version above the advertised one is a protocol error, hence the
            // minimum.
            if (interface == u"wl_output")
                outputs.append(bind(name, "wl_output", std::min<quint32>(version, 4)));
            else if (interface == u"zxdg_output_manager_v1" && !xdgManager)
                xdgManager = bind(name, "zxdg_output_manager_v1", std::min<quint32>(version, 3));
        }
        QList<quint32> xdgOutputs;
        // Done after all globals are seen, since the manager may be announced after the outputs.
        for (quint32 output : std::as_const(outputs)) {
            if (!xdgManager)
                break;
            putWord(request, xdgManager);
            putWord(request, (16u << 16) | 1u); // zxdg_output_manager_v1.get_xdg_output
            putWord(request, id);
            putWord(request, output);
            xdgOutputs.append(id++);
        }
        // Sent last: requests are handled in order, so its done event follows the events the binds
        // above set off.
        const quint32 sync = id;
        putWord(request, DisplayId);
        putWord(request, (12u << 16) | 0u);
        putWord(request, sync);
        events.clear();
        if (!outputs.isEmpty() && roundTrip(request, sync)) {
            for (qsizetype i = 0; i < outputs.size(); ++i) {
                // Both lists run in step; without a manager the second is empty and value() gives
                // 0, which is no object's id.
                const quint32 output = outputs[i], xdgOutput = xdgOutputs.value(i);
                X11Monitor m;
                QSize size;
                std::optional<QPoint> logicalPosition;
                std::optional<QSize> logicalSize;
                for (const WaylandEvent &e : std::as_const(events)) {
                    if (xdgOutput && e.object == xdgOutput && e.opcode == 3 && m.name.isEmpty()) {
                        qsizetype at = 0; // its name, before wl_output's 4
                        m.name = stringArgument(e.body, at);
                    }
                    if (xdgOutput && e.object == xdgOutput && e.body.size() >= 8) {
                        // Positions are signed: the word 0xFFFFF880 becomes -1920, a monitor left
                        // of the origin.
                        const int a = int(word(e.body.constData())), b = int(word(e.body.constData() + 4));
                        if (e.opcode == 0)
                            logicalPosition = QPoint(a, b);
                        else if (e.opcode == 1)
                            logicalSize = QSize(a, b);
                    }
                    if (e.object != output)
                        continue;
                    if (e.opcode == 0 && e.body.size() >= 8) // geometry: x, y, ...
                        m.geometry.moveTo(int(word(e.body.constData())), int(word(e.body.constData() + 4)));
                    else if (e.opcode == 1 && e.body.size() >= 12 && (word(e.body.constData()) & 1)) // current mode
                        size = QSize(int(word(e.body.constData() + 4)), int(word(e.body.constData() + 8)));
                    else if (e.opcode == 4) { // name
                        qsizetype at = 0;
                        // Replaces a name already taken from xdg-output.
                        m.name = stringArgument(e.body, at);
                    }
                }
                // The logical size wins: a 3840x2160 mode at scale 2 takes up 1920x1080 in the
                // layout. With neither size known the rectangle is empty and the output is dropped
                // below.
                m.geometry.setSize(logicalSize.value_or(size));
                if (logicalPosition)
                    m.geometry.moveTo(*logicalPosition);
                if (!m.geometry.isEmpty())
                    out.append(m);
            }
        }
    }
    ::close(fd);
    return out;
}

} // namespace platform::detail
