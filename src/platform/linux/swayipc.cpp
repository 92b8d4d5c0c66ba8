// SPDX-License-Identifier: GPL-3.0-or-later
// Finding sway's IPC socket when the session does not name it: sway makes
// one in the runtime folder whether or not its clients inherit SWAYSOCK.
// Only a socket that answers as sway does, served by the very process that
// serves our Wayland display, is taken: another user's or a nested sway
// must not get our background.

#include "platform/linux/linuxplatform.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform::detail {

namespace {

constexpr char IpcMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr quint32 GetVersion = 7;
constexpr qsizetype IpcHeaderSize = sizeof(IpcMagic) + 8;

// A connected socket to `path` (closed by the caller), -1 when nobody listens.
int connectTo(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    if (name.isEmpty() || size_t(name.size()) >= sizeof(address.sun_path))
        return -1;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

qint64 peerPid(int fd)
{
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return 0;
    return credentials.pid;
}

// Whether the socket's server answers sway's get_version in time.
bool answersAsSway(int fd)
{
    QByteArray request(IpcMagic, sizeof(IpcMagic));
    const quint32 header[2] = {0, GetVersion};
    request.append(reinterpret_cast<const char *>(header), sizeof(header));
    if (::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) != request.size())
        return false;
    // sway answers at once; a hung one must not hang us.
    const QDeadlineTimer deadline(1000);
    QByteArray reply;
    while (reply.size() < IpcHeaderSize) {
        if (!receiveSome(fd, reply, deadline))
            return false;
    }
    quint32 type;
    std::memcpy(&type, reply.constData() + sizeof(IpcMagic) + 4, 4);
    return reply.startsWith(QByteArray(IpcMagic, sizeof(IpcMagic))) && type == GetVersion;
}

} // namespace

qint64 socketServerPid(const QString &socketPath)
{
    const int fd = connectTo(socketPath);
    if (fd < 0)
        return -1;
    const qint64 pid = peerPid(fd);
    ::close(fd);
    return pid;
}

QString findSwaySocket(const QString &runtimeFolder, qint64 compositorPid)
{
    if (runtimeFolder.isEmpty())
        return QString();
    static const QRegularExpression pattern(QStringLiteral("^sway-ipc\\..*\\.sock$"));
    const QDir folder(runtimeFolder);
    QStringList answering;
    for (const QString &name : folder.entryList(QDir::System | QDir::Files | QDir::Hidden, QDir::Name)) {
        if (!pattern.match(name).hasMatch())
            continue;
        const QString path = folder.filePath(name);
        const int fd = connectTo(path);
        if (fd < 0)
            continue; // left behind by a sway that has ended
        const qint64 pid = peerPid(fd);
        const bool sway = answersAsSway(fd);
        ::close(fd);
        if (!sway)
            continue;
        if (compositorPid > 0 && pid == compositorPid)
            return path;
        answering << path;
    }
    // Without the compositor's pid, only a single sway is surely ours.
    if (compositorPid <= 0 && answering.size() == 1)
        return answering.first();
    return QString();
}

QByteArray swayRequest(const QString &socketPath, quint32 type, const QByteArray &payload)
{
    const int fd = connectTo(socketPath);
    if (fd < 0)
        return {};
    QByteArray request(IpcMagic, sizeof(IpcMagic));
    const quint32 header[2] = {quint32(payload.size()), type};
    request.append(reinterpret_cast<const char *>(header), sizeof(header));
    request.append(payload);
    QByteArray reply;
    if (::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) == request.size()) {
        const QDeadlineTimer deadline(2000);
        quint32 length = 0;
        while (reply.size() < IpcHeaderSize || reply.size() < IpcHeaderSize + qsizetype(length)) {
            if (!receiveSome(fd, reply, deadline)) {
                reply.clear();
                break;
            }
            if (reply.size() >= IpcHeaderSize)
                std::memcpy(&length, reply.constData() + sizeof(IpcMagic), 4);
            if (length > (16u << 20)) {
                reply.clear();
                break;
            }
        }
    }
    ::close(fd);
    if (reply.size() < IpcHeaderSize)
        return {};
    quint32 length, replyType;
    std::memcpy(&length, reply.constData() + sizeof(IpcMagic), 4);
    std::memcpy(&replyType, reply.constData() + sizeof(IpcMagic) + 4, 4);
    if (replyType != type)
        return {};
    return reply.mid(IpcHeaderSize, qsizetype(length));
}

QList<X11Monitor> swayOutputs(const QByteArray &getOutputsReply)
{
    QList<X11Monitor> out;
    const QJsonArray outputs = QJsonDocument::fromJson(getOutputsReply).array();
    for (const QJsonValue &v : outputs) {
        const QJsonObject o = v.toObject();
        const QJsonObject rect = o.value(QLatin1String("rect")).toObject();
        const QRect geometry(rect.value(QLatin1String("x")).toInt(), rect.value(QLatin1String("y")).toInt(),
                             rect.value(QLatin1String("width")).toInt(), rect.value(QLatin1String("height")).toInt());
        // A disabled or unplugged output keeps a name but shows nothing.
        if (!o.value(QLatin1String("active")).toBool() || geometry.isEmpty())
            continue;
        out.append({o.value(QLatin1String("name")).toString(), geometry});
    }
    return out;
}

QString swaySocket()
{
    const QString named = qEnvironmentVariable("SWAYSOCK");
    if (!named.isEmpty())
        return named;
    const QString wayland = waylandSocketPath();
    if (wayland.isEmpty())
        return QString();
    const qint64 compositor = socketServerPid(wayland);
    if (compositor < 0)
        return QString(); // no compositor there
    return findSwaySocket(qEnvironmentVariable("XDG_RUNTIME_DIR"), compositor);
}

} // namespace platform::detail
