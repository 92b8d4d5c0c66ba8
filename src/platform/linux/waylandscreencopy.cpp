// SPDX-License-Identifier: GPL-3.0-or-later
// Reading back what a wlroots-style compositor shows, through
// zwlr_screencopy_manager_v1 on the wire protocol itself: a background
// surface of ours may lie under one of the compositor's own, and only the
// screen tells. One frame of the first output into a shared-memory buffer.

#include "platform/linux/linuxplatform.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QImage>

#include <cerrno>
#include <cstring>

#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform::detail {

namespace {

// Holds a short conversation with the compositor over a Unix socket: list the globals, bind three
// of them, ask for one capture, answer the frame's buffer event with shared memory, then turn the
// filled memory into a QImage. Connection packs requests and cuts the received byte stream back
// into events, whose arguments word() picks out. These ids are chosen on the client's side and
// must be used in counting order, so the order of the requests that create objects has to match
// this enum. One deadline of 2000 ms is shared by all waits for events. The coarse comparison at
// the end needs no connection.
enum : quint32 { DisplayId = 1, RegistryId, RegistrySyncId, ShmId, ManagerId, OutputId, FrameId, PoolId, BufferId };

// wl_shm formats this reads; the others are given up on.
constexpr quint32 Argb8888 = 0, Xrgb8888 = 1, Abgr8888 = 0x34324241, Xbgr8888 = 0x34324258;

// Owns the socket and the bytes received but not yet parsed. A message is a run of 32-bit words in
// host byte order: the object id, then the size in the upper 16 bits with the opcode in the lower
// 16, then the arguments.
class Connection
{
public:
    explicit Connection(const QString &socketPath)
    {
        const QByteArray path = QFile::encodeName(socketPath);
        sockaddr_un address{};
        // The strict bound leaves room for the terminating zero that address{} supplies. On an
        // early return m_fd stays -1, so isOpen() reports the failure.
        if (path.isEmpty() || size_t(path.size()) >= sizeof(address.sun_path))
            return;
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd >= 0 && ::connect(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~Connection()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isOpen() const { return m_fd >= 0; }

    // One request; `fd`, when given, travels beside it.
    bool send(quint32 object, quint32 opcode, const QList<quint32> &args, int fd = -1)
    {
        QByteArray message;
        put(message, object);
        // The size counts the 8 header bytes too: one argument makes 12, so opcode 1 gives
        // 0x000C0001.
        put(message, quint32((8 + 4 * args.size()) << 16) | opcode);
        for (quint32 a : args)
            put(message, a);
        return sendRaw(message, fd);
    }
    bool sendWithString(quint32 object, quint32 opcode, quint32 before, const QByteArray &text,
                        const QList<quint32> &after)
    {
        QByteArray body;
        put(body, before);
        put(body, quint32(text.size() + 1));
        // A string is sent with its length including the final zero, then padded to a multiple of
        // 4. "wl_shm" has 6 characters: length 7, rounded up to 8, so 2 zero bytes follow the
        // text.
        body += text + QByteArray(int((text.size() + 1 + 3) / 4 * 4 - text.size()), '\0');
        for (quint32 a : after)
            put(body, a);
        QByteArray message;
        put(message, object);
        put(message, quint32((8 + body.size()) << 16) | opcode);
        return sendRaw(message + body, -1);
    }

    // The next event, false when the connection ends or time is up.
    bool next(quint32 &object, quint32 &opcode, QByteArray &body, const QDeadlineTimer &deadline)
    {
        for (;;) {
            // A read may end inside an event or bring several at once. An incomplete one waits
            // here for more bytes, and what follows a complete one stays in m_received for the
            // next call.
            if (m_received.size() >= 8) {
                quint32 sizeAndOpcode;
                std::memcpy(&object, m_received.constData(), 4);
                std::memcpy(&sizeAndOpcode, m_received.constData() + 4, 4);
                const quint32 size = sizeAndOpcode >> 16;
                // A size below the header's 8 would make size - 8 wrap around, and after a bad
                // size the start of the next event is unknown, so reading ends.
                if (size < 8 || size % 4 != 0)
                    return false;
                if (quint64(m_received.size()) >= size) {
                    opcode = sizeAndOpcode & 0xffff;
                    body = m_received.mid(8, size - 8);
                    m_received.remove(0, size);
                    return true;
                }
            }
            if (!receiveSome(m_fd, m_received, deadline))
                return false;
        }
    }

private:
    static void put(QByteArray &out, quint32 v) { out.append(reinterpret_cast<const char *>(&v), 4); }

    bool sendRaw(const QByteArray &message, int fd)
    {
        iovec data{const_cast<char *>(message.constData()), size_t(message.size())};
        msghdr header{};
        header.msg_iov = &data;
        header.msg_iovlen = 1;
        // Aligned because the buffer is accessed as a cmsghdr. The receiver gets its own duplicate
        // of the descriptor, so the caller still has to close this one.
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
        if (fd >= 0) {
            header.msg_control = control;
            header.msg_controllen = sizeof(control);
            cmsghdr *c = CMSG_FIRSTHDR(&header);
            c->cmsg_level = SOL_SOCKET;
            c->cmsg_type = SCM_RIGHTS;
            c->cmsg_len = CMSG_LEN(sizeof(int));
            std::memcpy(CMSG_DATA(c), &fd, sizeof(int));
        }
        // A partial write counts as failure. MSG_NOSIGNAL turns a closed peer into an error return
        // instead of a SIGPIPE that would end the process.
        return ::sendmsg(m_fd, &header, MSG_NOSIGNAL) == message.size();
    }

    int m_fd = -1;
    QByteArray m_received;
};

// Argument `index` of an event, counted in 32-bit words; 0 when the body is too short, which the
// callers' checks for zero names, lengths and sizes then turn away.
quint32 word(const QByteArray &body, int index)
{
    quint32 v = 0;
    if (body.size() >= 4 * (index + 1))
        std::memcpy(&v, body.constData() + 4 * index, 4);
    return v;
}

// A name of 0 means the registry has not announced it.
struct Global {
    quint32 name = 0, version = 0;
};

// A frame's pixels in shared memory, unmapped and closed when dropped.
struct SharedBuffer {
    int fd = -1;
    // MAP_FAILED, not null, is what mmap returns on failure; it also shows later that no buffer
    // was announced.
    void *data = MAP_FAILED;
    size_t size = 0;
    ~SharedBuffer()
    {
        if (data != MAP_FAILED)
            ::munmap(data, size);
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

// Gives a null image on any failure or timeout.
QImage waylandScreenCopy(const QString &socketPath)
{
    Connection c(socketPath);
    if (!c.isOpen())
        return {};
    const QDeadlineTimer deadline(2000);
    // get_registry, then sync. Requests are handled in order, so the sync's answer arrives after
    // the globals that exist now and marks the end of the list.
    if (!c.send(DisplayId, 1, {RegistryId}) || !c.send(DisplayId, 0, {RegistrySyncId}))
        return {};
    Global shm, manager, output;
    quint32 object, opcode;
    QByteArray body;
    for (bool listed = false; !listed;) {
        // Event 0 of the display object is a fatal protocol error.
        if (!c.next(object, opcode, body, deadline) || (object == DisplayId && opcode == 0))
            return {};
        if (object == RegistryId && opcode == 0) {
            const quint32 length = word(body, 1);
            // The name and the length word take 8 bytes before the text. For "wl_shm" the length
            // is 7, the text with padding fills words 2 and 3, and the version is word 2 + (7 + 3)
            // / 4 = 4.
            if (length == 0 || quint64(length) + 8 > quint64(body.size()))
                return {};
            const QByteArray interface = body.mid(8, length - 1);
            const Global g{word(body, 0), word(body, 2 + int((length + 3) / 4))};
            if (interface == "wl_shm")
                shm = g;
            else if (interface == "zwlr_screencopy_manager_v1")
                manager = g;
            else if (interface == "wl_output" && output.name == 0)
                output = g;
        }
        listed = object == RegistrySyncId;
    }
    if (manager.name == 0 || shm.name == 0 || output.name == 0)
        return {};
    // Version 1 of each: the frame then announces one shared-memory buffer.
    if (!c.sendWithString(RegistryId, 0, shm.name, "wl_shm", {1, ShmId})
        || !c.sendWithString(RegistryId, 0, manager.name, "zwlr_screencopy_manager_v1", {1, ManagerId})
        || !c.sendWithString(RegistryId, 0, output.name, "wl_output", {1, OutputId})
        || !c.send(ManagerId, 0, {FrameId, 0, OutputId})) // capture_output, no cursor
        return {};

    quint32 format = 0, width = 0, height = 0, stride = 0;
    bool flipped = false;
    SharedBuffer buffer;
    for (;;) {
        if (!c.next(object, opcode, body, deadline) || (object == DisplayId && opcode == 0))
            return {};
        // Events of the bound globals and of the display arrive in between and are passed over.
        if (object != FrameId)
            continue;
        if (opcode == 0) { // buffer: format, width, height, stride
            format = word(body, 0);
            width = word(body, 1);
            height = word(body, 2);
            stride = word(body, 3);
            // The width limit is tested before width * 4, so that product cannot wrap. The stride
            // must hold a full row of 4-byte pixels, as the QImage below reads the memory by these
            // numbers.
            if ((format != Argb8888 && format != Xrgb8888 && format != Abgr8888 && format != Xbgr8888) || width == 0
                || height == 0 || width > 16384 || height > 16384 || stride < width * 4 || stride > 65536 * 4)
                return {};
            buffer.size = size_t(stride) * height;
            buffer.fd = ::memfd_create("shufflebackdrop-screencopy", MFD_CLOEXEC);
            // A new memfd is empty; it needs its full length before either side touches the mapped
            // pages.
            if (buffer.fd < 0 || ::ftruncate(buffer.fd, off_t(buffer.size)) != 0)
                return {};
            // Read-only here: the compositor writes through its own mapping of the same file, and
            // MAP_SHARED makes those writes visible.
            buffer.data = ::mmap(nullptr, buffer.size, PROT_READ, MAP_SHARED, buffer.fd, 0);
            if (buffer.data == MAP_FAILED)
                return {};
            // Each request names the object made by the one before: the pool over the descriptor,
            // the buffer at offset 0 in it, then the copy into that buffer.
            if (!c.send(ShmId, 0, {PoolId, quint32(buffer.size)}, buffer.fd)
                || !c.send(PoolId, 0, {BufferId, 0, width, height, stride, format})
                || !c.send(FrameId, 0, {BufferId})) // copy
                return {};
        } else if (opcode == 1) { // flags
            // Bit 0 says the rows run from bottom to top.
            flipped = word(body, 0) & 1;
        } else if (opcode == 2) { // ready
            break;
        } else if (opcode == 3) { // failed
            return {};
        }
    }
    // Ready without a buffer event leaves nothing to read.
    if (buffer.data == MAP_FAILED)
        return {};
    // On a little-endian host the Abgr and Xbgr layouts have red in the first byte, as RGBX8888
    // does; the other two match RGB32. The alpha byte is ignored either way.
    const bool rgbOrder = format == Abgr8888 || format == Xbgr8888;
    const QImage view(static_cast<const uchar *>(buffer.data), int(width), int(height), qsizetype(stride),
                      rgbOrder ? QImage::Format_RGBX8888 : QImage::Format_RGB32);
    // A deep copy: converting to the format it already has would share the
    // mapping, which ends here.
    QImage shown = rgbOrder ? view.convertToFormat(QImage::Format_RGB32) : view.copy();
    return flipped ? shown.mirrored(false, true) : shown;
}

bool picturesAlike(const QImage &shown, const QImage &expected)
{
    if (shown.isNull() || expected.isNull())
        return false;
    // Coarse cells: scaling filters and a few pixels of placement do not
    // count, another picture or a plain colour does.
    constexpr int Columns = 16, Rows = 12;
    const QImage a = shown.convertToFormat(QImage::Format_RGB32)
                         .scaled(Columns, Rows, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage b = expected.convertToFormat(QImage::Format_RGB32)
                         .scaled(Columns, Rows, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    int alike = 0;
    for (int y = 0; y < Rows; ++y)
        for (int x = 0; x < Columns; ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (qAbs(qRed(p) - qRed(q)) <= 40 && qAbs(qGreen(p) - qGreen(q)) <= 40 && qAbs(qBlue(p) - qBlue(q)) <= 40)
                ++alike;
        }
    // Nine tenths in whole numbers: of 192 cells at least 173 must be alike, so up to 19 may
    // differ.
    return alike * 10 >= Columns * Rows * 9;
}

} // namespace platform::detail
