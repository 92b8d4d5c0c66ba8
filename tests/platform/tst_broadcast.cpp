// SPDX-License-Identifier: GPL-3.0-or-later
// The wallpaper broadcast on Linux desktops: stand-in programs first on
// PATH record the arguments each desktop's tool receives.

#include "platform/platform.h"
#include "platform/linux/linuxplatform.h"

#include "desktopstandins.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cstring>
#include <functional>
#include <tuple>
#include <thread>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace platform;
using platform::detail::KeptWallpaperLinks;
using platform::detail::shownLinksFolder;

// Changes the wallpaper settings, calls the broadcast and compares what the desktop's tool was
// given with what that desktop expects. Most cases follow one path: set XDG_CURRENT_DESKTOP, write
// the settings through setWallpaper, call broadcastWallpaperChange, then read the recorded
// arguments back through calls(). Where a compositor or sway must answer, small servers on Unix
// sockets run in threads of this same process. The cases share the environment, the temporary
// folder and the call log; init() resets PATH, the display variables and the log before each row,
// while other variables carry over from one case to the next. Other cases call the helpers in
// platform::detail directly, without any tool.
Q_DECLARE_METATYPE(Calls)

namespace {

// Every mark that a careless quoting would lose or act upon.
QString nastyPath(const QString &base)
{
    // The arg() binds to the literal alone, so a percent sign in the base is not taken for a place
    // marker, and "100% " stays as it is because no digit follows the sign. If a shell ever
    // expanded the name, touch would create the file "pwned" in the base folder; the tests look
    // for that file afterwards.
    return base
        + QStringLiteral("/Mes images/l'été \"au lac\" #2 100% $(touch %1) `id` \\ ; , [x] ~ ünï 日本.jpg")
              .arg(base + QStringLiteral("/pwned"));
}

// What a compositor answers to get_registry then sync: one global per
// interface, then the sync's done. Words in the machine's own order.
QByteArray registryAnswer(const QStringList &interfaces, bool done = true)
{
    // The ids are fixed in advance: 2 for the registry and 3 for the sync's callback. The bytes
    // therefore suit a client that numbers its objects in that order, starting after the display's
    // own id 1.
    QByteArray out;
    auto put = [&](quint32 v) { out.append(reinterpret_cast<const char *>(&v), 4); };
    quint32 name = 1;
    for (const QString &interface : interfaces) {
        const QByteArray text = interface.toLatin1() + '\0';
        // Strings are padded to whole 32-bit words. "wl_compositor" with its NUL is 14 bytes, so
        // (14 + 3) / 4 * 4 gives 16, and the whole message below takes 8 + 4 + 4 + 16 + 4 = 36
        // bytes.
        const quint32 padded = (quint32(text.size()) + 3) / 4 * 4;
        put(2);
        // The upper 16 bits carry the message's size, header included, and the lower 16 its
        // opcode, 0 for the registry's global event.
        put(((8 + 4 + 4 + padded + 4) << 16) | 0);
        put(name++);
        // The length sent counts the NUL but not the padding, so a reader has to round it up
        // itself to find the version that follows.
        put(quint32(text.size()));
        out += text + QByteArray(int(padded - text.size()), '\0');
        put(1);
    }
    // Without the done event the client cannot know that the list is over; registryAnswers uses
    // this for its "no sync yet" row. The event is 12 bytes: the 8 of the header and one word of
    // callback data.
    if (done) {
        put(3);
        put((12u << 16) | 0);
        put(0);
    }
    return out;
}

// A server on a socket of its own: it reads each client's request of a
// known length, sends what `answer` gives and hangs up. Not listening: the
// file of a server that has ended (nobody listens).
class FakeSocketServer
{
public:
    // The socket is bound and listening before the thread starts, so a client that connects as
    // soon as the constructor returns waits in the queue instead of being refused. `answer` runs
    // on the server's thread, once per client, and so must not touch what the test changes
    // meanwhile.
    FakeSocketServer(const QString &path, qsizetype requestSize, std::function<QByteArray()> answer,
                     bool listening = true)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        const QByteArray p = QFile::encodeName(path);
        // The address was zeroed whole, which gives the copied path its ending NUL as long as the
        // path is shorter than sun_path.
        std::memcpy(a.sun_path, p.constData(), size_t(p.size()));
        ::unlink(p.constData());
        // bind() fails on a path that already exists, hence the unlink before it. The destructor
        // leaves its file behind, and unnamedCompositor puts several servers one after the other
        // at the same path.
        if (::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof(a)) != 0 || ::listen(m_fd, 8) != 0)
            return;
        // Closing the socket does not remove its file, so a client finds the path but is refused.
        // With m_fd back at -1 and no thread started, the destructor has nothing to do.
        if (!listening) {
            ::close(m_fd);
            m_fd = -1;
            return;
        }
        // Clients are served one after the other: while `answer` sleeps for one of them, the next
        // waits in the queue. The loop ends when accept() fails, which is what the destructor
        // brings about.
        m_thread = std::thread([this, requestSize, answer = std::move(answer)] {
            for (;;) {
                const int c = ::accept(m_fd, nullptr, nullptr);
                if (c < 0)
                    return;
                QByteArray request(requestSize, '\0');
                qsizetype got = 0;
                // A stream socket may hand over the request in pieces, so reading goes on until
                // the known length is there. A client that hangs up early ends the wait, and is
                // still counted and answered.
                while (got < requestSize) {
                    const ssize_t n = ::recv(c, request.data() + got, size_t(requestSize - got), 0);
                    if (n <= 0)
                        break;
                    got += n;
                }
                ++asked;
                // MSG_NOSIGNAL matters in the send that follows: a client that has already gone
                // away would otherwise raise SIGPIPE and end the whole test program.
                const QByteArray reply = answer();
                ::send(c, reply.constData(), size_t(reply.size()), MSG_NOSIGNAL);
                ::close(c);
            }
        });
    }
    ~FakeSocketServer()
    {
        // Shutting the socket down wakes a thread blocked in accept(), which then returns from its
        // loop; only after that can join() come back. A server that was made without listening has
        // -1 here and skips this.
        if (m_fd >= 0) {
            ::shutdown(m_fd, SHUT_RDWR);
            ::close(m_fd);
        }
        if (m_thread.joinable())
            m_thread.join();
    }
    // Clients served so far. Atomic because the server's thread counts while the test reads.
    std::atomic<int> asked{0};

private:
    int m_fd = -1;
    std::thread m_thread;
};

// A compositor that only answers the registry: get_registry then sync.
class FakeCompositor : public FakeSocketServer
{
public:
    // The 24 bytes are two requests of 12, each a header of 8 and one new id of 4. An empty answer
    // makes a compositor that accepts, reads and hangs up without a word.
    FakeCompositor(const QString &path, const QByteArray &answer)
        : FakeSocketServer(path, 24, [answer] { return answer; })
    {
    }
};

// A socket in sway's IPC's place. Answers: as sway answers get_version;
// Stranger: a server of another kind; Silent: never answers; Stale: the
// file of a sway that has ended.
enum class SwayKind { Answers, Stranger, Silent, Stale };

class FakeSway : public FakeSocketServer
{
public:
    // The 14 bytes are an IPC header: the six letters "i3-ipc", then two 32-bit words for the
    // payload's length and the message type. The lambda holds only the kind and calls a static
    // function, so the thread started by the base constructor needs nothing of this class, which
    // is not yet fully built by then.
    FakeSway(const QString &path, SwayKind kind)
        : FakeSocketServer(
            path, 14, [kind] { return answer(kind); }, kind != SwayKind::Stale)
    {
    }

private:
    static QByteArray answer(SwayKind kind)
    {
        if (kind == SwayKind::Answers) {
            const QByteArray json = R"({"human_readable":"1.7","major":1,"minor":7,"patch":0})";
            // The payload's length, then type 7, the reply to get_version. Both words go out in
            // the machine's own byte order, as the IPC asks.
            const quint32 header[2] = {quint32(json.size()), 7};
            return QByteArray("i3-ipc") + QByteArray(reinterpret_cast<const char *>(header), 8) + json;
        }
        if (kind == SwayKind::Stranger)
            return "HTTP/1.0 400 Bad Request\r\n\r\n";
        // The connection stays open and mute for a second and a half, so the client has to give up
        // by a limit of its own to be quicker than that. The destructor's join() waits for the
        // rest of this sleep too.
        QThread::msleep(1500);
        return QByteArray();
    }
};

bool processAlive(qint64 pid)
{
    // A zombie has ended its work: its stat says 'Z'.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // No stat file means that the process is gone and has been reaped.
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The program's name stands in parentheses and may itself hold spaces or a closing one, so the
    // search starts from the last. In "42 (swaybg) S 1" that is index 10, and the state letter is
    // at 12.
    return line.mid(line.lastIndexOf(')') + 2, 1) != "Z";
}

// A compositor with two outputs for one client: the registry, then each
// wl_output bound (its name when bound at version 4) and, with xdg-output,
// where each lies. wl_output itself says 0,0 for both, as wlroots does.
class FakeOutputsCompositor
{
public:
    // Listens before its thread starts, like FakeSocketServer, but serves one client and then
    // ends. `xdg` decides whether zxdg_output_manager_v1 is announced; `outputVersion` is the
    // version announced for both wl_output globals and decides whether they send their names.
    FakeOutputsCompositor(const QString &path, bool xdg, quint32 outputVersion)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        const QByteArray p = QFile::encodeName(path);
        std::memcpy(a.sun_path, p.constData(), size_t(p.size()));
        ::unlink(p.constData());
        if (::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof(a)) != 0 || ::listen(m_fd, 1) != 0)
            return;
        m_thread = std::thread([this, xdg, outputVersion] { serve(xdg, outputVersion); });
    }
    // If no client ever connected, the thread is still in accept(): the shutdown wakes it so that
    // join() returns.
    ~FakeOutputsCompositor()
    {
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    static void put(QByteArray &out, quint32 v) { out.append(reinterpret_cast<const char *>(&v), 4); }
    static void putString(QByteArray &out, const QByteArray &text)
    {
        // The length counts the NUL, and between one and four zero bytes follow, so the NUL is
        // there whatever the length. "maker" has 5 letters: length 6, three zeros, 8 bytes in all.
        // A text of 4 letters gets four zeros.
        put(out, quint32(text.size() + 1));
        out += text + QByteArray(int(4 - text.size() % 4), '\0');
    }
    static void event(QByteArray &out, quint32 object, quint32 opcode, const QByteArray &body)
    {
        // Object, then size and opcode in one word, then the arguments. The size includes these 8
        // bytes of header.
        put(out, object);
        put(out, (quint32(8 + body.size()) << 16) | opcode);
        out += body;
    }
    // The whole requests received until a wl_display.sync: (object, opcode, body).
    static QList<std::tuple<quint32, quint32, QByteArray>> readUntilSync(int c)
    {
        QList<std::tuple<quint32, quint32, QByteArray>> out;
        QByteArray buffer;
        // One recv() may bring half a request or several, so the bytes gather in the buffer and
        // whole requests are taken from its front. Bytes beyond the sync are dropped on return,
        // which suits a client that waits for the answer before it sends more. If the client hangs
        // up, what came so far is returned.
        for (;;) {
            char chunk[4096];
            const ssize_t n = ::recv(c, chunk, sizeof(chunk), 0);
            if (n <= 0)
                return out;
            buffer.append(chunk, n);
            while (buffer.size() >= 8) {
                quint32 object, sizeAndOpcode;
                std::memcpy(&object, buffer.constData(), 4);
                std::memcpy(&sizeAndOpcode, buffer.constData() + 4, 4);
                const qsizetype size = sizeAndOpcode >> 16;
                if (size < 8 || buffer.size() < size)
                    break;
                out.append({object, sizeAndOpcode & 0xffff, buffer.mid(8, size - 8)});
                buffer.remove(0, size);
                // Object 1 is the wl_display, and its request 0 is sync. It is appended before the
                // return, so a caller finds it as the last entry.
                if (object == 1 && (sizeAndOpcode & 0xffff) == 0)
                    return out;
            }
        }
    }
    // Two rounds with the client. The first answers get_registry and sync with the list of
    // globals; the second answers the binds, the xdg-output requests and the sync after them. Each
    // round ends with the callback's done event, by which the client knows that it has everything.
    void serve(bool xdg, quint32 outputVersion)
    {
        const int c = ::accept(m_fd, nullptr, nullptr);
        if (c < 0)
            return;
        auto requests = readUntilSync(c);
        QByteArray answer;
        // Adds one registry global to the answer. The registry is taken to be object 2, the first
        // id a client gives out after the display's 1.
        const auto global = [&](quint32 name, const QByteArray &interface, quint32 version) {
            QByteArray body;
            put(body, name);
            putString(body, interface);
            put(body, version);
            event(answer, 2, 0, body);
        };
        global(1, "wl_compositor", 4);
        global(2, "wl_output", outputVersion);
        if (xdg)
            global(3, "zxdg_output_manager_v1", 3);
        // The second output keeps the name 4 even when 3 was not announced, so the table of
        // outputs below holds in both cases.
        global(4, "wl_output", outputVersion);
        // The sync's only argument is the id of its callback, and the done event must carry that
        // id as its object. readUntilSync leaves the sync at the end of the list, hence last().
        quint32 callback = 0;
        if (!requests.isEmpty() && std::get<2>(requests.last()).size() == 4)
            std::memcpy(&callback, std::get<2>(requests.last()).constData(), 4);
        event(answer, callback, 0, QByteArray(4, '\0'));
        ::send(c, answer.constData(), size_t(answer.size()), MSG_NOSIGNAL);

        // name -> (output's name, size, place)
        struct Output {
            QByteArray name;
            QRect rect;
        };
        // The keys are the registry names given to the two wl_output globals above. The outputs
        // differ in size and place, so a mix-up between them shows.
        const QHash<quint32, Output> outputs{{2, {"HEADLESS-1", QRect(0, 0, 1024, 768)}},
                                             {4, {"HEADLESS-2", QRect(1024, 0, 800, 600)}}};
        requests = readUntilSync(c);
        answer.clear();
        QHash<quint32, Output> bound; // by the client's id
        // Taken in the order sent: a bind has to come before the xdg-output request that refers to
        // its id, since the bind is what fills `bound`.
        for (const auto &[object, opcode, body] : requests) {
            quint32 a, id;
            if (object == 2 && opcode == 0) { // wl_registry.bind(name, interface, version, id)
                std::memcpy(&a, body.constData(), 4);
                // The id is read from the end of the body because the interface name in between
                // has no fixed length.
                std::memcpy(&id, body.constData() + body.size() - 4, 4);
                // Binding anything but an output, such as the xdg-output manager, calls for no
                // event here.
                if (!outputs.contains(a))
                    continue;
                bound.insert(id, outputs[a]);
                const Output &o = outputs[a];
                QByteArray geometry;
                // Place, physical size in millimetres and subpixel layout, then maker, model and
                // transform. The place is 0,0 for both outputs, so a client that relies on this
                // event alone sees them on top of each other.
                for (quint32 v : {0u, 0u, 300u, 200u, 0u})
                    put(geometry, v);
                putString(geometry, "maker");
                putString(geometry, "model");
                put(geometry, 0);
                event(answer, id, 0, geometry);
                QByteArray mode;
                // Flag 1 marks the current mode; then come width, height and the refresh rate in
                // thousandths of a hertz, 60000 being 60 Hz.
                for (quint32 v : {1u, quint32(o.rect.width()), quint32(o.rect.height()), 60000u})
                    put(mode, v);
                event(answer, id, 1, mode);
                // The name event exists from version 4 of wl_output. Under that, the client can
                // learn the name through xdg-output alone.
                if (outputVersion >= 4) {
                    QByteArray name;
                    putString(name, o.name);
                    event(answer, id, 4, name);
                }
            } else if (opcode == 1 && body.size() == 8) { // get_xdg_output(id, output)
                // Recognised by its opcode and its body of two ids, whatever object it is sent to,
                // because the id under which the client bound the manager is not kept.
                std::memcpy(&id, body.constData(), 4);
                std::memcpy(&a, body.constData() + 4, 4);
                // value() gives an empty output for an id that was never bound, so such a request
                // is answered with zeros and no name.
                const Output o = bound.value(a);
                QByteArray position, size, name;
                put(position, quint32(o.rect.x()));
                put(position, quint32(o.rect.y()));
                put(size, quint32(o.rect.width()));
                put(size, quint32(o.rect.height()));
                putString(name, o.name);
                // These are xdg-output's logical position (0), logical size (1) and name (3).
                // Unlike the geometry event, this position tells the two outputs apart.
                event(answer, id, 0, position);
                event(answer, id, 1, size);
                event(answer, id, 3, name);
            } else if (object == 1 && opcode == 0) { // wl_display.sync
                // The sync ends the batch, so its done event is last in the answer and follows the
                // events of all the binds.
                std::memcpy(&id, body.constData(), 4);
                event(answer, id, 0, QByteArray(4, '\0'));
            }
        }
        ::send(c, answer.constData(), size_t(answer.size()), MSG_NOSIGNAL);
        ::close(c);
    }

    int m_fd = -1;
    std::thread m_thread;
};

} // namespace

// Qt Test runs the private slots in the order declared, and a slot ending in _data supplies the
// rows of the slot it is named after. init() and cleanup() run around each row.
// XDG_CURRENT_DESKTOP, XDG_DATA_HOME and XDG_CONFIG_HOME are not reset between rows, so a case
// that depends on one of them has to set it itself.
class TestBroadcast : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_bin, m_log, m_xfconfList;
    // PATH as it was before the first case. init() builds on this copy and not on the current
    // value, so the variable does not grow from row to row.
    QByteArray m_path;

    // Reads the whole log anew each time. Calls add up until the log is removed, so a case that
    // broadcasts more than once removes it in between.
    Calls calls() const { return ReadStandInCalls(m_log); }

    void setWallpaper(const QString &path, int mode)
    {
        // What the setter writes: TileWallpaper, WallpaperStyle per mode.
        static const char *tile[] = {"0", "1", "0", "0", "0"};
        // Both tables are indexed by the mode numbers of commands_data. Mode 3, cover, writes
        // TileWallpaper "0" and WallpaperStyle "10"; mode 1, tile, is the one with TileWallpaper
        // "1".
        static const char *style[] = {"2", "2", "0", "10", "6"};
        regWriteString(DesktopKey, "WallPaper", path.toStdString());
        // A negative mode stands for a removal: the path is written and the two mode values stay
        // as the previous call left them. Other modes must lie between 0 and 4, the bounds of the
        // tables.
        if (mode >= 0) {
            regWriteString(DesktopKey, "TileWallpaper", tile[mode]);
            regWriteString(DesktopKey, "WallpaperStyle", style[mode]);
        }
    }

private slots:
    void initTestCase()
    {
        // A failed check in this slot makes Qt Test skip all the cases, which would be meaningless
        // without the folder and the programs in it.
        QVERIFY(m_dir.isValid());
        m_bin = m_dir.path() + QStringLiteral("/bin");
        m_log = m_dir.path() + QStringLiteral("/calls");
        m_xfconfList = m_dir.path() + QStringLiteral("/xfconf-list");
        QVERIFY(QDir().mkpath(m_bin));
        QVERIFY(InstallStandIns(m_bin));
        QFile list(m_xfconfList);
        QVERIFY(list.open(QIODevice::WriteOnly));
        // Two of the four properties end in last-image, on different monitors and workspaces. The
        // XFCE branch of commands() expects calls for these two and none for the other lines.
        list.write("/backdrop/screen0/monitor0/workspace0/color-style\n"
                   "/backdrop/screen0/monitor0/workspace0/last-image\n"
                   "/backdrop/screen0/monitorVirtual-1/workspace1/last-image\n"
                   "/desktop-icons/style\n");
        list.close();
        m_path = qgetenv("PATH");
        qputenv("SB_STANDIN_LOG", QFile::encodeName(m_log));
        qputenv("SB_XFCONF_LIST", QFile::encodeName(m_xfconfList));
        // Keeps settings and links within the temporary folder, away from those of whoever runs
        // the tests.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/data")));
    }

    void init()
    {
        qputenv("PATH", QFile::encodeName(m_bin) + ':' + m_path);
        // The tests may be run from within a real session. Left set, these three variables would
        // let the detection find that session's sway, Wayland or X11 server.
        qunsetenv("SWAYSOCK");
        qunsetenv("DISPLAY");
        qunsetenv("WAYLAND_DISPLAY");
        // From here on, calls() tells of this row alone.
        QFile::remove(m_log);
    }

    void cleanup() { qputenv("PATH", m_path); }

    void detection_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("swaysock");
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("schema");
        // What broadcastWallpaperChange must return. An empty tool means that no program may be
        // run at all; an empty schema means that it is not checked.
        QTest::addColumn<bool>("shown");
        // clang-format off
        QTest::newRow("GNOME") << "GNOME" << "" << "gsettings" << "org.gnome.desktop.background" << true;
        QTest::newRow("ubuntu:GNOME") << "ubuntu:GNOME" << "" << "gsettings" << "org.gnome.desktop.background" << true;
        QTest::newRow("Unity") << "Unity" << "" << "gsettings" << "org.gnome.desktop.background" << true;
        QTest::newRow("Budgie:GNOME") << "Budgie:GNOME" << "" << "gsettings" << "org.gnome.desktop.background" << true;
        QTest::newRow("X-Cinnamon") << "X-Cinnamon" << "" << "gsettings" << "org.cinnamon.desktop.background" << true;
        QTest::newRow("MATE") << "MATE" << "" << "gsettings" << "org.mate.background" << true;
        QTest::newRow("XFCE") << "XFCE" << "" << "xfconf-query" << "" << true;
        QTest::newRow("KDE") << "KDE" << "" << "dbus-send" << "" << true;
        QTest::newRow("LXQt") << "LXQt" << "" << "pcmanfm-qt" << "" << true;
        QTest::newRow("LXDE") << "LXDE" << "" << "pcmanfm" << "" << true;
        QTest::newRow("LXDE-pi-x") << "LXDE-pi-x" << "" << "pcmanfm" << "" << true;
        QTest::newRow("LXDE-pi-wayfire") << "LXDE-pi-wayfire" << "" << "pcmanfm" << "" << true;
        QTest::newRow("LXDE-pi-labwc") << "LXDE-pi-labwc" << "" << "pcmanfm" << "" << true;
        QTest::newRow("sway") << "sway" << "" << "swaymsg" << "" << true;
        // The desktop has no name here; the sway socket variable alone must lead to swaymsg.
        QTest::newRow("sway by socket") << "" << "/run/user/1000/sway-ipc.sock" << "swaymsg" << "" << true;
        QTest::newRow("lower case") << "kde" << "" << "dbus-send" << "" << true;
        QTest::newRow("Enlightenment") << "Enlightenment" << "" << "" << "" << false;
        // Unlike Enlightenment above, which must give false, this row expects true though no tool
        // runs: init() removed DISPLAY and WAYLAND_DISPLAY, so there is no server to ask or to
        // draw on.
        QTest::newRow("nothing known, no display") << "Hyprland" << "" << "" << "" << true;
        // clang-format on
    }
    void detection()
    {
        QFETCH(QString, current);
        QFETCH(QString, swaysock);
        QFETCH(QString, tool);
        QFETCH(QString, schema);
        QFETCH(bool, shown);
        qputenv("XDG_CURRENT_DESKTOP", current.toUtf8());
        // Set only when the row gives a value, so that the other rows see the variable absent and
        // not empty.
        if (!swaysock.isEmpty())
            qputenv("SWAYSOCK", swaysock.toUtf8());
        setWallpaper(QStringLiteral("/usr/share/backgrounds/a.bmp"), 0);
        QCOMPARE(broadcastWallpaperChange(), shown);
        const Calls c = calls();
        if (tool.isEmpty()) {
            QVERIFY(c.isEmpty());
            return;
        }
        QVERIFY(!c.isEmpty());
        // A desktop may need several calls for one change, such as a GNOME picture and its mode,
        // so all of them are checked. In a gsettings call the schema is the third word: gsettings,
        // set, schema.
        for (const QStringList &call : c) {
            QCOMPARE(call.value(0), tool);
            if (!schema.isEmpty())
                QCOMPARE(call.value(2), schema);
        }
    }

    // Every desktop, every mode and the removal, with a plain file name and
    // one full of marks: the tool must receive exactly the file and the
    // desktop's own name of the mode.
    void commands_data()
    {
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("mode"); // 0 stretch, 1 tile, 2 centre, 3 cover, 4 fit, -1 removed

        // The file need not exist: the checks read where a link points, not what is there.
        const QString plain = QStringLiteral("/home/ann/Images/plage.bmp");
        const QString nasty = nastyPath(m_dir.path());
        for (const char *desktop :
             {"GNOME", "Budgie:GNOME", "X-Cinnamon", "MATE", "XFCE", "KDE", "LXQt", "LXDE", "sway"}) {
            // For each of the nine desktops: five modes with two file names, then one removal, so
            // 11 rows each and 99 in all.
            for (int mode : {0, 1, 2, 3, 4}) {
                // clang-format off
                QTest::addRow("%s mode %d", desktop, mode) << desktop << plain << mode;
                QTest::addRow("%s mode %d, marks", desktop, mode) << desktop << nasty << mode;
                // clang-format on
            }
            // clang-format off
            QTest::addRow("%s removed", desktop) << desktop << QString() << -1;
            // clang-format on
        }
    }
    void commands()
    {
        QFETCH(QString, desktop);
        QFETCH(QString, file);
        QFETCH(int, mode);
        qputenv("XDG_CURRENT_DESKTOP", desktop.toUtf8());
        // The tool is handed a link to the file: with marks in the file's
        // name, the link's folder has them too.
        const bool marks = file.contains(u'$');
        qputenv("XDG_DATA_HOME",
                QFile::encodeName(marks ? nastyPath(m_dir.path()) + QStringLiteral(" données")
                                        : m_dir.path() + QStringLiteral("/data")));
        setWallpaper(file, mode);
        broadcastWallpaperChange();
        const Calls c = calls();
        // A removal takes index 5, the sixth entry of the tables that have one; the tables with
        // five entries are used where a removal has its own branch.
        const int m = mode < 0 ? 5 : mode;
        // Turns a path handed to a tool back into the file it stands for, so that the checks can
        // compare it with the file set. On a wrong folder it returns a sentence instead, which
        // then appears in the failed comparison together with the path.
        const auto shown = [&](const QString &handed) {
            // A new name in the links folder, for exactly this file.
            if (QFileInfo(handed).absolutePath() != shownLinksFolder() || handed == file)
                return QStringLiteral("not a fresh link: ") + handed;
            return QFileInfo(handed).symLinkTarget();
        };

        if (desktop == u"GNOME" || desktop == u"Budgie:GNOME" || desktop == u"X-Cinnamon" || desktop == u"MATE") {
            static const char *options[] = {"stretched", "wallpaper", "centered", "zoom", "scaled", "none"};
            // True for "Budgie:GNOME" as well, which uses the GNOME schema and its second key for
            // the dark style.
            const bool gnome = desktop.endsWith(QStringLiteral("GNOME"));
            const QString schema = gnome ? QStringLiteral("org.gnome.desktop.background")
                : desktop == u"MATE"     ? QStringLiteral("org.mate.background")
                                         : QStringLiteral("org.cinnamon.desktop.background");
            // budgie-wm keeps the picture at "none": a plain one, stretched.
            const bool plainPicture = mode < 0 && desktop == u"Budgie:GNOME";
            QStringList keys;
            // The keys are listed in the order the calls must come: picture first, mode last.
            // GNOME with a picture gives picture-uri, picture-uri-dark and picture-options, three
            // calls; its removal gives picture-options alone, while Budgie's removal gives all
            // three.
            if (mode >= 0 || plainPicture) {
                keys << (desktop == u"MATE" ? QStringLiteral("picture-filename") : QStringLiteral("picture-uri"));
                if (gnome)
                    keys << QStringLiteral("picture-uri-dark");
            }
            // MATE has no "none" option: no picture is an empty file name.
            const bool emptiedName = mode < 0 && desktop == u"MATE";
            keys << (emptiedName ? QStringLiteral("picture-filename") : QStringLiteral("picture-options"));
            QCOMPARE(c.size(), keys.size());
            for (int i = 0; i < c.size(); ++i) {
                QCOMPARE(c[i].mid(0, 4),
                         (QStringList{QStringLiteral("gsettings"), QStringLiteral("set"), schema, keys[i]}));
                QCOMPARE(c[i].size(), 5);
                // The value is decoded before it is compared, so the checks do not depend on how
                // it was quoted. The order of the branches below counts: the plain picture and the
                // emptied name must be dealt with before the cases that expect a link.
                const QString value = GVariantDecode(c[i][4]);
                if (keys[i] == u"picture-options")
                    QCOMPARE(value, QLatin1String(options[plainPicture ? 0 : m]));
                else if (plainPicture)
                    QCOMPARE(QImage(PathOfUri(value)).pixel(4, 4) & 0xffffffu, detail::RootBackgroundRgb);
                else if (emptiedName)
                    QCOMPARE(value, QString());
                else if (keys[i] == u"picture-filename")
                    QCOMPARE(shown(value), file);
                else
                    QCOMPARE(shown(PathOfUri(value)), file);
            }
        } else if (desktop == u"XFCE") {
            // Indexed by mode like the other tables, with "0" last for the removal. The number is
            // written to image-style.
            static const char *styles[] = {"3", "2", "1", "5", "4", "0"};
            const QStringList props{QStringLiteral("/backdrop/screen0/monitor0/workspace0/"),
                                    QStringLiteral("/backdrop/screen0/monitorVirtual-1/workspace1/")};
            const QStringList query{QStringLiteral("xfconf-query"), QStringLiteral("-c"),
                                    QStringLiteral("xfce4-desktop")};
            // The properties are listed first, since the list tells which monitors and workspaces
            // exist. With a picture, two calls follow for each of the two properties, 5 in all; a
            // removal sends the style alone, 3 in all.
            Calls expected{query + QStringList{QStringLiteral("-l")}};
            for (const QString &p : props) {
                if (mode >= 0)
                    expected << query
                            + QStringList{QStringLiteral("-p"),
                                          p + QStringLiteral("last-image"),
                                          QStringLiteral("-n"),
                                          QStringLiteral("-t"),
                                          QStringLiteral("string"),
                                          QStringLiteral("-s"),
                                          file};
                expected << query + QStringList{QStringLiteral("-p"),    p + QStringLiteral("image-style"),
                                                QStringLiteral("-n"),    QStringLiteral("-t"),
                                                QStringLiteral("int"),   QStringLiteral("-s"),
                                                QLatin1String(styles[m])};
            }
            Calls received = c;
            // The link's name differs at each change, so it is replaced by its target before the
            // whole list is compared. The property is the fifth word; the listing call has only
            // four, for which value(4) gives an empty string.
            for (QStringList &call : received)
                if (call.value(4).endsWith(QStringLiteral("last-image")))
                    call.last() = shown(call.last());
            QCOMPARE(received, expected);
        } else if (desktop == u"KDE") {
            QCOMPARE(c.size(), 1);
            QCOMPARE(
                c[0].mid(0, 6),
                (QStringList{QStringLiteral("dbus-send"), QStringLiteral("--session"),
                             QStringLiteral("--type=method_call"), QStringLiteral("--dest=org.kde.plasmashell"),
                             QStringLiteral("/PlasmaShell"), QStringLiteral("org.kde.PlasmaShell.evaluateScript")}));
            QCOMPARE(c[0].size(), 7);
            QVERIFY(c[0][6].startsWith(QStringLiteral("string:")));
            // Drops the seven letters of "string:", the type prefix dbus-send needs before its
            // argument.
            const QString script = c[0][6].mid(7);
            if (mode < 0) {
                QVERIFY(script.contains(QStringLiteral("\"org.kde.color\"")));
                QVERIFY(!script.contains(QStringLiteral("org.kde.image")));
            } else {
                // Indexed by mode: cover, mode 3, must come out as FillMode 2. A removal has no
                // entry because it switches to the plain colour plugin above.
                static const char *fill[] = {"0", "3", "6", "2", "1"};
                QCOMPARE(shown(PlasmaImage(script)), file);
                QVERIFY(
                    script.contains(QStringLiteral("d.writeConfig(\"FillMode\", %1);").arg(QLatin1String(fill[m]))));
                // Only the literal differs from one file to another.
                static const QRegularExpression literal(QStringLiteral("^var image = \"(?:[^\"\\\\]|\\\\.)*\";"));
                // With the one image literal taken out, the script must start with its fixed code
                // and assign no other image. The pattern takes a backslash together with the
                // character after it, so an escaped quote in the file name does not end the
                // literal early.
                QString rest = script;
                rest.remove(literal);
                QVERIFY(!rest.contains(QStringLiteral("image = ")));
                QVERIFY(rest.startsWith(QStringLiteral("var ds = desktops();")));
            }
        } else if (desktop == u"LXQt") {
            // The last entry serves the removal, where a plain picture is stretched over the
            // desktop.
            static const char *modes[] = {"stretch", "tile", "center", "zoom", "fit", "stretch"};
            QCOMPARE(c.size(), 1);
            QCOMPARE(c[0].size(), 5);
            QStringList call = c[0];
            if (mode >= 0) {
                call[2] = shown(call[2]);
            } else {
                // Its colour mode leaves the picture: a plain picture instead.
                const QImage plain(call[2]);
                QVERIFY(!plain.isNull());
                QCOMPARE(plain.pixel(plain.width() / 2, plain.height() / 2) & 0xffffffu, detail::RootBackgroundRgb);
                // The picture's own path cannot be known in advance. Once its colour is checked it
                // is replaced by the row's file, empty here, so one comparison below serves both
                // cases.
                call[2] = file;
            }
            QCOMPARE(call,
                     (QStringList{QStringLiteral("pcmanfm-qt"), QStringLiteral("--set-wallpaper"), file,
                                  QStringLiteral("--wallpaper-mode"), QLatin1String(modes[m])}));
        } else if (desktop == u"LXDE") {
            // No sixth entry: this tool has a colour mode, and a removal is checked on its own
            // below.
            static const char *modes[] = {"stretch", "tile", "center", "crop", "fit"};
            QCOMPARE(c.size(), 1);
            if (mode < 0) {
                QCOMPARE(c[0],
                         (QStringList{QStringLiteral("pcmanfm"), QStringLiteral("--wallpaper-mode"),
                                      QStringLiteral("color")}));
            } else {
                QStringList call = c[0];
                QCOMPARE(call.size(), 5);
                call[2] = shown(call[2]);
                QCOMPARE(call,
                         (QStringList{QStringLiteral("pcmanfm"), QStringLiteral("--set-wallpaper"), file,
                                      QStringLiteral("--wallpaper-mode"), QLatin1String(modes[m])}));
            }
        } else if (desktop == u"sway") {
            static const char *modes[] = {"stretch", "tile", "center", "fill", "fit"};
            QCOMPARE(c.size(), 1);
            // The star must arrive as a word of its own, addressing all outputs and not expanded
            // into file names.
            QCOMPARE(c[0].mid(0, 4),
                     (QStringList{QStringLiteral("swaymsg"), QStringLiteral("output"), QStringLiteral("*"),
                                  QStringLiteral("bg")}));
            if (mode < 0) {
                QCOMPARE(c[0].mid(4), (QStringList{QStringLiteral("#000000"), QStringLiteral("solid_color")}));
            } else {
                QCOMPARE(c[0].size(), 6);
                QCOMPARE(shown(SwayDecode(c[0][4])), file);
                QCOMPARE(c[0][5], QLatin1String(modes[m]));
            }
        }
        // The file name holds a touch command in a shell substitution; this file would exist if
        // any step had let a shell act on it.
        QVERIFY(!QFile::exists(m_dir.path() + QStringLiteral("/pwned")));
    }

    // The converted JPEG is one file whose content changes: a desktop that
    // skips the path it already shows must still be handed a new one each
    // time, without links piling up.
    void everyChangeGetsANewName()
    {
        // LXQt is used because one change makes one call there, with the path as its third word.
        qputenv("XDG_CURRENT_DESKTOP", "LXQt");
        // A folder of its own, so that links made by earlier cases do not enter the count.
        const QString data = m_dir.path() + QStringLiteral("/fresh");
        qputenv("XDG_DATA_HOME", QFile::encodeName(data));
        const QString file = m_dir.path() + QStringLiteral("/ShuffleBackdrop.bmp");
        QStringList handed;
        for (int i = 0; i < 4; ++i) {
            QFile::remove(m_log);
            setWallpaper(file, 0);
            broadcastWallpaperChange();
            const Calls c = calls();
            QCOMPARE(c.size(), 1);
            handed << c[0].value(2);
            // Compared with all the earlier names of this case, not just the one before, so going
            // back and forth between two names would fail as well.
            QVERIFY(!handed.mid(0, i).contains(handed.last()));
            QCOMPARE(QFileInfo(handed.last()).symLinkTarget(), file);
        }
        // The links point to a file that does not exist, and Qt lists broken links only when
        // QDir::System is given.
        const QStringList left = QDir(data + QStringLiteral("/ShuffleBackdrop")).entryList(QDir::Files | QDir::System);
        QCOMPARE(left.size(), KeptWallpaperLinks);
        // The newest two stay: the one shown and the one before it.
        QVERIFY(QFileInfo::exists(handed[3]) || QFileInfo(handed[3]).isSymLink());
        // These checks fit a limit that keeps the third and fourth links and drops the second, so
        // a change of KeptWallpaperLinks calls for a change here too.
        QVERIFY(QFileInfo(handed[2]).isSymLink());
        QVERIFY(!QFileInfo(handed[1]).isSymLink());

        // A removal hands no file and makes no link.
        QFile::remove(m_log);
        // The count must be the same afterwards: a removal neither adds a link nor clears those
        // that remain.
        setWallpaper(QString(), -1);
        broadcastWallpaperChange();
        QCOMPARE(QDir(data + QStringLiteral("/ShuffleBackdrop")).entryList(QDir::Files | QDir::System).size(),
                 KeptWallpaperLinks);
    }

    // The program that owns the desktop window decides who is handed the
    // picture; one we do not know means nobody sees it.
    void desktopWindowOwners_data()
    {
        // The two halves of an X11 window's WM_CLASS property: the instance name, then the class
        // name.
        QTest::addColumn<QString>("instance");
        QTest::addColumn<QString>("className");
        QTest::addColumn<int>("desktop");
        using detail::Desktop;
        // clang-format off
        QTest::newRow("pcmanfm") << "pcmanfm" << "Pcmanfm" << int(Desktop::Lxde);
        QTest::newRow("pcmanfm-qt") << "pcmanfm-qt" << "pcmanfm-qt" << int(Desktop::Lxqt);
        QTest::newRow("xfdesktop") << "xfdesktop" << "Xfdesktop" << int(Desktop::Xfce);
        QTest::newRow("caja") << "caja" << "Caja" << int(Desktop::Mate);
        QTest::newRow("nemo-desktop") << "nemo-desktop" << "Nemo-desktop" << int(Desktop::Cinnamon);
        QTest::newRow("plasmashell") << "plasmashell" << "plasmashell" << int(Desktop::Plasma);
        QTest::newRow("budgie-desktop-view") << "budgie-desktop-view" << "Budgie-desktop-view" << int(Desktop::Budgie);
        // An empty instance must not prevent a match through the class.
        QTest::newRow("class only") << "" << "Xfdesktop" << int(Desktop::Xfce);
        QTest::newRow("unknown") << "fond" << "Fond" << int(Desktop::Unseen);
        QTest::newRow("no class") << "" << "" << int(Desktop::Unseen);
        // Names are compared whole: a match by beginning would take this program for pcmanfm and
        // hand the picture to a tool that does not own the desktop.
        QTest::newRow("a name that only starts alike") << "pcmanfm-ng" << "Pcmanfm-ng" << int(Desktop::Unseen);
        // clang-format on
    }
    void desktopWindowOwners()
    {
        QFETCH(QString, instance);
        QFETCH(QString, className);
        QFETCH(int, desktop);
        QCOMPARE(int(detail::desktopFromWindowClass(instance, className)), desktop);
    }

    // The registry as a compositor sends it, whole, cut short or hostile.
    void registryAnswers_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QStringList>("interfaces");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<bool>("failed");
        const QStringList two{QStringLiteral("wl_compositor"), QStringLiteral("zwlr_layer_shell_v1")};
        // 88 bytes: 36 for the first global, 40 for the second, whose name takes 20 with its NUL,
        // and 12 for the done event. The rows below cut or alter copies of it.
        const QByteArray whole = registryAnswer(two);
        // clang-format off
        QTest::newRow("whole") << whole << two << true << false;
        QTest::newRow("nothing yet") << QByteArray() << QStringList() << false << false;
        // The first global takes 36 bytes: it and part of the second.
        QTest::newRow("cut in a message") << whole.left(36 + 10) << QStringList{two[0]} << false << false;
        // Both names are read, but without the done event more could follow, so the list must not
        // count as complete.
        QTest::newRow("no sync yet") << registryAnswer(two, false) << two << false << false;
        // With its NUL, "abc" fills one word exactly and has no padding, so a parser that adds a
        // word regardless would miss the version after it.
        QTest::newRow("name of exactly four bytes") << registryAnswer({QStringLiteral("abc")}) << QStringList{QStringLiteral("abc")} << true << false;
        // clang-format on
        QByteArray error = registryAnswer({}, false);
        // Object 1 is the display, and its event 0 reports an error. The stream is then a failure,
        // even though the message itself is well formed in size.
        const quint32 displayError[] = {1, (12u << 16) | 0, 0};
        error.append(reinterpret_cast<const char *>(displayError), sizeof(displayError));
        // clang-format off
        QTest::newRow("display error") << error << QStringList() << false << true;
        // clang-format on
        QByteArray tooShort = whole;
        // Bytes 4 to 7 of the stream hold the first message's size and opcode. A size of 4 is less
        // than the header's 8; a parser that advanced by it would lose its place in the stream.
        const quint32 badSize = (4u << 16) | 0;
        std::memcpy(tooShort.data() + 4, &badSize, 4);
        // clang-format off
        QTest::newRow("size below the header") << tooShort << QStringList() << false << true;
        // clang-format on
        QByteArray longName = whole;
        // Offset 12 is the name's length, after the 8 bytes of header and the global's number.
        // Added in 32 bits to the 16 bytes before the text, this value wraps round to 0 and would
        // seem to fit, so the bound must hold without such a sum.
        const quint32 hugeLength = 0xfffffff0u;
        std::memcpy(longName.data() + 12, &hugeLength, 4);
        // clang-format off
        QTest::newRow("name longer than its message") << longName << QStringList() << false << true;
        // clang-format on
        QByteArray noNul = whole;
        // The text starts at 16, after header, number and length, and has 13 letters.
        noNul[16 + 13] = 'x'; // the NUL after "wl_compositor"
        // clang-format off
        QTest::newRow("name without its NUL") << noNul << QStringList() << false << true;
        // clang-format on
    }
    void registryAnswers()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QStringList, interfaces);
        QFETCH(bool, complete);
        QFETCH(bool, failed);
        const detail::WaylandGlobals g = detail::parseWaylandGlobals(stream);
        QCOMPARE(g.failed, failed);
        QCOMPARE(g.complete, complete);
        // What the list holds after a failure is left open, so it is not compared.
        if (!failed)
            QCOMPARE(g.interfaces, interfaces);
    }

    // A screen read back against the picture laid out for it: filters and
    // a little noise pass, a plain background or another layout does not.
    void screenReadBack_data()
    {
        QTest::addColumn<QImage>("shown");
        QTest::addColumn<QImage>("expected");
        QTest::addColumn<bool>("alike");
        // Red grows from left to right, green from top to bottom, and blue changes between 30 and
        // 220 in squares of 50 pixels. Each region thus has a colour of its own, so that a moved
        // or mirrored picture differs almost everywhere.
        QImage picture(400, 200, QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, qRgb(x * 255 / 400, y * 255 / 200, (x / 50 + y / 50) % 2 ? 220 : 30));
        QImage noisy = picture;
        for (int y = 0; y < noisy.height(); ++y)
            for (int x = 0; x < noisy.width(); ++x) {
                const QRgb p = noisy.pixel(x, y);
                // A repeating pattern in place of random noise, so each run tests the same thing.
                // The remainder is 0 to 20, hence -10 to 10: -10 at (0, 0) and, at (2, 0), 14 - 10
                // = 4. Green moves against red and blue, so the hue shifts as well as the
                // brightness.
                const int d = (x * 7 + y * 13) % 21 - 10;
                noisy.setPixel(
                    x, y,
                    qRgb(qBound(0, qRed(p) + d, 255), qBound(0, qGreen(p) - d, 255), qBound(0, qBlue(p) + d, 255)));
            }
        QImage grey(400, 200, QImage::Format_RGB32);
        grey.fill(qRgb(0x33, 0x33, 0x33));
        QImage patched = picture; // a panel over a twentieth of the screen
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 400; ++x)
                patched.setPixel(x, y, qRgb(255, 255, 255));
        // Mirrored left to right. At the left edge red goes from 0 to 254, and with eight squares
        // across, the blue ones change places too.
        const QImage flipped = picture.mirrored(true, false);
        // clang-format off
        QTest::newRow("the same") << picture << picture << true;
        QTest::newRow("noise within a filter's reach") << noisy << picture << true;
        QTest::newRow("a panel over a strip") << patched << picture << true;
        // The first scaling drops pixels and the second smooths, so edges are blurred while the
        // layout stays.
        QTest::newRow("scaled down then up") << picture.scaled(100, 50).scaled(400, 200, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                             << picture << true;
        QTest::newRow("the compositor's own grey") << grey << picture << false;
        QTest::newRow("laid out the other way") << flipped << picture << false;
        // A null picture stands for a read that gave nothing; it must count as different.
        QTest::newRow("nothing read") << QImage() << picture << false;
        // clang-format on
    }
    void screenReadBack()
    {
        QFETCH(QImage, shown);
        QFETCH(QImage, expected);
        QFETCH(bool, alike);
        QCOMPARE(detail::picturesAlike(shown, expected), alike);
    }

    // sway's IPC socket found in the runtime folder when SWAYSOCK is not
    // given: only one that answers as sway and belongs to the compositor.
    void swaySocketDiscovery_data()
    {
        QTest::addColumn<QStringList>("sockets"); // name=kind
        QTest::addColumn<int>("compositor");      // 1 this process, 0 unknown, -1 another one
        QTest::addColumn<QString>("found");
        const QString live = QStringLiteral("sway-ipc.1000.42.sock");
        // clang-format off
        QTest::newRow("ours") << QStringList{live + "=answers"} << 1 << live;
        QTest::newRow("left by an ended sway") << QStringList{live + "=stale"} << 1 << QString();
        // The dead socket must not end the search: the live one beside it still has to be found.
        QTest::newRow("stale beside the live one")
            << QStringList{QStringLiteral("sway-ipc.1000.7.sock=stale"), live + "=answers"} << 1 << live;
        QTest::newRow("not sway") << QStringList{live + "=stranger"} << 1 << QString();
        QTest::newRow("silent") << QStringList{live + "=silent"} << 1 << QString();
        QTest::newRow("another compositor's") << QStringList{live + "=answers"} << -1 << QString();
        QTest::newRow("compositor unknown, one sway") << QStringList{live + "=answers"} << 0 << live;
        // Both answer as sway and nothing tells which one belongs to this session, so neither may
        // be chosen.
        QTest::newRow("compositor unknown, two") << QStringList{live + "=answers", QStringLiteral("sway-ipc.1000.43.sock=answers")} << 0 << QString();
        // It answers as sway and belongs to the right process, and is left aside for its file name
        // alone.
        QTest::newRow("another name") << QStringList{QStringLiteral("sway.sock=answers")} << 1 << QString();
        QTest::newRow("a plain file") << QStringList{live + "=file"} << 1 << QString();
        // clang-format on
    }
    void swaySocketDiscovery()
    {
        QFETCH(QStringList, sockets);
        QFETCH(int, compositor);
        QFETCH(QString, found);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // Held by pointer because each server's thread keeps the address of its object, which
        // therefore must not move when the vector grows. Declared after the folder, the servers
        // end before the folder is removed.
        std::vector<std::unique_ptr<FakeSway>> servers;
        for (const QString &entry : sockets) {
            const QString name = entry.section(u'=', 0, 0), kind = entry.section(u'=', 1);
            const QString path = folder.filePath(name);
            if (kind == u"file") {
                QFile f(path);
                QVERIFY(f.open(QIODevice::WriteOnly));
                continue;
            }
            // A kind other than the three named here is taken as stale.
            const SwayKind k = kind == u"answers" ? SwayKind::Answers
                : kind == u"stranger"             ? SwayKind::Stranger
                : kind == u"silent"               ? SwayKind::Silent
                                                  : SwayKind::Stale;
            servers.push_back(std::make_unique<FakeSway>(path, k));
        }
        // The fake servers run in this process, so its own pid makes the compositor and sway one
        // and the same. The parent's pid is that of another process, and 0 means unknown.
        const qint64 pid = compositor > 0 ? qint64(::getpid()) : compositor == 0 ? 0 : qint64(::getppid());
        QCOMPARE(detail::findSwaySocket(folder.path(), pid), found.isEmpty() ? QString() : folder.filePath(found));
    }

    // An unnamed compositor that is sway: sway itself is asked for the
    // background, through the socket found, not a swaybg of ours that its
    // own would cover.
    void unnamedSway()
    {
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        const QString socket = runtime.filePath(QStringLiteral("wayland-1"));
        // The compositor also offers the background layer that would suit swaybg, so the result
        // shows that sway is preferred when it is there.
        FakeCompositor compositor(
            socket, registryAnswer({QStringLiteral("wl_compositor"), QStringLiteral("zwlr_layer_shell_v1")}));
        const QString ipc = runtime.filePath(QStringLiteral("sway-ipc.1000.42.sock"));
        FakeSway sway(ipc, SwayKind::Answers);
        qunsetenv("XDG_CURRENT_DESKTOP");
        // Put back at the end, because init() does not reset this variable and the folder goes
        // away with this case.
        const QByteArray runtimeBefore = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        // A bare name, which is looked up in XDG_RUNTIME_DIR; unnamedCompositor gives a full path
        // instead.
        qputenv("WAYLAND_DISPLAY", "wayland-1");
        // Both fake servers belong to this process, which is what ties the IPC socket to the
        // compositor. Checked first, so that a failure here is not mistaken for one of the
        // detection.
        QCOMPARE(detail::socketServerPid(socket), qint64(::getpid()));
        QCOMPARE(detail::detectDesktop(), detail::Desktop::Sway);
        const QString file = nastyPath(m_dir.path());
        setWallpaper(file, 3);
        QVERIFY(broadcastWallpaperChange());
        const Calls c = calls();
        QCOMPARE(c.size(), 1);
        // SWAYSOCK is not set, so the tool must be told the socket with -s. This moves the file
        // and the mode two places on, to 6 and 7.
        QCOMPARE(c[0].mid(0, 6),
                 (QStringList{QStringLiteral("swaymsg"), QStringLiteral("-s"), ipc, QStringLiteral("output"),
                              QStringLiteral("*"), QStringLiteral("bg")}));
        QCOMPARE(QFileInfo(SwayDecode(c[0].value(6))).symLinkTarget(), file);
        QCOMPARE(c[0].value(7), QStringLiteral("fill"));
        QVERIFY(!QFile::exists(m_dir.path() + QStringLiteral("/pwned")));
        qunsetenv("WAYLAND_DISPLAY");
        qputenv("XDG_RUNTIME_DIR", runtimeBefore);
    }

    // A compositor that is not named to the program: with a background
    // layer, swaybg draws every change on each output and the one started
    // before ends; without one, the change is not shown, and said so.
    void unnamedCompositor()
    {
        const QString socket = m_dir.path() + QStringLiteral("/wayland-7");
        FakeCompositor layered(
            socket, registryAnswer({QStringLiteral("wl_compositor"), QStringLiteral("zwlr_layer_shell_v1")}));
        qunsetenv("XDG_CURRENT_DESKTOP");
        qputenv("WAYLAND_DISPLAY", QFile::encodeName(socket));
        qputenv("DISPLAY", ":98"); // XWayland's root window must not be used
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path()));
        const QString file = nastyPath(m_dir.path());

        QList<qint64> pids;
        static const char *modes[] = {"stretch", "tile", "center", "fill", "fit"};
        // The removal comes last, after a picture has been shown, so swaybg has to be replaced by
        // one that draws the plain colour.
        for (int mode : {0, 1, 2, 3, 4, -1}) {
            QFile::remove(m_log);
            setWallpaper(mode < 0 ? QString() : file, mode);
            QVERIFY(broadcastWallpaperChange());
            // swaybg is left running and not waited for, so its two entries in the log may come
            // after the broadcast has returned.
            QTRY_COMPARE(calls().size(), 2); // its arguments, then its pid
            const Calls c = calls();
            const QStringList head{QStringLiteral("swaybg"), QStringLiteral("-o"), QStringLiteral("*")};
            if (mode < 0) {
                QCOMPARE(c[0],
                         (head
                          + QStringList{QStringLiteral("-c"), QStringLiteral("#000000"), QStringLiteral("-m"),
                                        QStringLiteral("solid_color")}));
            } else {
                QCOMPARE(c[0].size(), 7);
                QCOMPARE(c[0].mid(0, 4), (head + QStringList{QStringLiteral("-i")}));
                QCOMPARE(QFileInfo(c[0][4]).symLinkTarget(), file);
                QCOMPARE(c[0].mid(5), (QStringList{QStringLiteral("-m"), QLatin1String(modes[mode])}));
            }
            QVERIFY(c[1].value(0).startsWith(QStringLiteral("pid=")));
            // The four letters of "pid=" are dropped.
            pids << c[1][0].mid(4).toLongLong();
            // Only the newest one stays, and it stays.
            for (qsizetype i = 0; i + 1 < pids.size(); ++i)
                QTRY_VERIFY2(!processAlive(pids[i]), qPrintable(QStringLiteral("swaybg %1 left running").arg(pids[i])));
            // A program that draws the background must outlive the call that started it; if it
            // ended, the picture would go with it.
            QVERIFY(processAlive(pids.last()));
        }
        QVERIFY(layered.asked >= 6);
        ::kill(pid_t(pids.last()), SIGTERM);
        QVERIFY(!QFile::exists(m_dir.path() + QStringLiteral("/pwned")));

        // A compositor without a background layer, one that does not
        // answer, and no compositor at all at that socket.
        for (const QByteArray &answer : {registryAnswer({QStringLiteral("wl_compositor")}), QByteArray()}) {
            // Takes over the path while `layered` still runs: the old file is unlinked and a new
            // one bound, so clients now reach this server and no longer the one that offers a
            // background layer.
            FakeCompositor plain(socket, answer);
            QFile::remove(m_log);
            setWallpaper(file, 0);
            QVERIFY(!broadcastWallpaperChange());
            QVERIFY(calls().isEmpty());
        }
        // The last server has ended but its file is still there, so connecting is refused. That
        // must be reported as not shown, like the two cases above.
        QVERIFY(!broadcastWallpaperChange());
        qunsetenv("WAYLAND_DISPLAY");
        qunsetenv("DISPLAY");
    }

    // Links left ahead of the clock (it went back, or changes came faster
    // than one a millisecond): the new link must still count as the newest,
    // not be removed at once as the oldest and leave the desktop a dangling
    // name.
    void newLinkOutlivesLinksAheadOfTheClock_data()
    {
        QTest::addColumn<QList<qint64>>("aheadMs");
        // clang-format off
        QTest::newRow("clock back an hour") << QList<qint64>{3600000, 7200000};
        // Neighbouring milliseconds: a new name made from the clock alone, or put one step after
        // the first link, would still not be the newest.
        QTest::newRow("three links a few milliseconds ahead") << QList<qint64>{5000, 5001, 5002};
        // clang-format on
    }
    void newLinkOutlivesLinksAheadOfTheClock()
    {
        QFETCH(QList<qint64>, aheadMs);
        qputenv("XDG_CURRENT_DESKTOP", "LXQt");
        // A folder for each row, named after it, so that the links of one row do not count in the
        // other.
        qputenv("XDG_DATA_HOME",
                QFile::encodeName(m_dir.path() + QStringLiteral("/ahead ") + QLatin1String(QTest::currentDataTag())));
        const QString folder = shownLinksFolder();
        QVERIFY(QDir().mkpath(folder));
        // Read before the links are made and well before the broadcast, so the offsets, 5 seconds
        // at least, still lie in the future when the new link gets its name.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        for (qint64 ahead : aheadMs)
            QVERIFY(QFile::link(m_dir.path() + QStringLiteral("/before.bmp"),
                                folder + QStringLiteral("/wallpaper-%1.bmp").arg(now + ahead)));

        const QString file = m_dir.path() + QStringLiteral("/ShuffleBackdrop.bmp");
        setWallpaper(file, 0);
        broadcastWallpaperChange();
        const Calls c = calls();
        QCOMPARE(c.size(), 1);
        const QString handed = c[0].value(2);
        // Checked without following the link: its target does not exist here, and exists() would
        // say false even for a link that is in place.
        QVERIFY2(QFileInfo(handed).isSymLink(), qPrintable(handed));
        QCOMPARE(QFileInfo(handed).symLinkTarget(), file);
        const QStringList left = QDir(folder).entryList(QDir::Files | QDir::System);
        QCOMPARE(left.size(), KeptWallpaperLinks);
        // The clean-up has run by now and left its full number of links; the one just handed out
        // must be among them.
        QVERIFY(left.contains(QFileInfo(handed).fileName()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/data")));
    }

    // The real gsettings reads back exactly the file that was set.
    void gsettingsRoundTrip_data()
    {
        QTest::addColumn<QString>("file");
        // clang-format off
        QTest::newRow("plain") << QStringLiteral("/home/ann/Images/plage.bmp");
        QTest::newRow("marks") << nastyPath(m_dir.path());
        // clang-format on
    }
    void gsettingsRoundTrip()
    {
        QFETCH(QString, file);
        qputenv("PATH", m_path);
        const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
        if (gsettings.isEmpty())
            QSKIP("gsettings is not installed");
        QProcess probe;
        probe.start(gsettings, {QStringLiteral("list-keys"), QStringLiteral("org.gnome.desktop.background")});
        probe.waitForFinished();
        // list-keys fails for a schema that is not installed; without this check the writes would
        // fail for a reason unrelated to the code under test.
        if (probe.exitCode() != 0)
            QSKIP("the GNOME desktop schemas are not installed");

        // The keyfile backend stores values in a file under XDG_CONFIG_HOME, here in the temporary
        // folder, and so leaves the user's own background alone. It must be set before the
        // broadcast, whose gsettings inherits it, and still be set when the values are read.
        qputenv("GSETTINGS_BACKEND", "keyfile");
        qputenv("XDG_CURRENT_DESKTOP", "GNOME");
        setWallpaper(file, 2);
        broadcastWallpaperChange();

        // gsettings prints a value in GVariant's text form, quotes included, and ends it with a
        // newline, which trimmed() removes.
        auto get = [&](const char *key) {
            QProcess p;
            p.start(gsettings,
                    {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.background"), QLatin1String(key)});
            p.waitForFinished();
            return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        };
        const QString uri = get("picture-uri"), dark = get("picture-uri-dark"), options = get("picture-options");
        // Done before the comparisons: a QCOMPARE that fails leaves the function at once, and the
        // variable would stay set for the cases that follow.
        qunsetenv("GSETTINGS_BACKEND");
        QCOMPARE(QFileInfo(PathOfUri(GVariantDecode(uri))).symLinkTarget(), file);
        // Both keys must name the same link, so one change uses up one name even where it is
        // written twice.
        QCOMPARE(PathOfUri(GVariantDecode(dark)), PathOfUri(GVariantDecode(uri)));
        QCOMPARE(options, QStringLiteral("'centered'"));
    }

    // A picture per monitor on sway: the outputs it names (the inactive
    // one left out), and each monitor's file to its output alone, through
    // both of sway's parsers. One picture across both is cut along them.
    void swayPerMonitor_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("plain") << QStringLiteral("/home/ann/Images/plage.bmp");
        QTest::newRow("marks") << nastyPath(m_dir.path());
    }
    void swayPerMonitor()
    {
        QFETCH(QString, file);
        const QString socket = m_dir.path() + QStringLiteral("/sway-outputs.sock");
        // The same list goes to whoever sends an IPC header of 14 bytes. Type 3 in the reply's
        // header is that of get_outputs.
        FakeSocketServer sway(socket, 14, [] {
            const QByteArray json = R"([
                {"name":"HEADLESS-1","active":true,"rect":{"x":0,"y":0,"width":1024,"height":768}},
                {"name":"OFF-1","active":false,"rect":{"x":0,"y":0,"width":0,"height":0}},
                {"name":"HEADLESS-2","active":true,"rect":{"x":1024,"y":0,"width":800,"height":600}}])";
            const quint32 header[2] = {quint32(json.size()), 3};
            return QByteArray("i3-ipc") + QByteArray(reinterpret_cast<const char *>(header), 8) + json;
        });
        qputenv("XDG_CURRENT_DESKTOP", "sway");
        qputenv("SWAYSOCK", QFile::encodeName(socket));
        const Monitor left{"HEADLESS-1", 0, 0, 1024, 768}, right{"HEADLESS-2", 1024, 0, 800, 600};
        // OFF-1 must be missing from the result, and the other two must keep the order in which
        // sway lists them.
        QCOMPARE(monitors(), (std::vector<Monitor>{left, right}));

        // "0" and "10" are the TileWallpaper and WallpaperStyle values of cover, which sway calls
        // "fill". Only the right monitor is given, so a single call must be made and it must name
        // that output instead of the star.
        QVERIFY(showWallpapersOnMonitors({{right, file.toStdString()}}, "0", "10"));
        Calls c = calls();
        QCOMPARE(c.size(), 1);
        QCOMPARE(c[0].size(), 6);
        QCOMPARE(c[0].mid(0, 4),
                 (QStringList{QStringLiteral("swaymsg"), QStringLiteral("output"), QStringLiteral("HEADLESS-2"),
                              QStringLiteral("bg")}));
        QCOMPARE(QFileInfo(SwayDecode(c[0][4])).symLinkTarget(), file);
        QCOMPARE(c[0][5], QStringLiteral("fill"));
        QVERIFY(!QFile::exists(m_dir.path() + QStringLiteral("/pwned")));

        // Across both: green on the left monitor's part, blue on the right's.
        QFile::remove(m_log);
        // The size of the two monitors side by side: 1024 + 800 = 1824 wide, and as high as the
        // taller one, 768. At this size nothing needs scaling, so the colours can be compared
        // exactly.
        QImage across(1824, 768, QImage::Format_RGB32);
        across.fill(Qt::blue);
        for (int y = 0; y < 768; ++y)
            for (int x = 0; x < 1024; ++x)
                across.setPixel(x, y, qRgb(0, 255, 0));
        const QString acrossFile = m_dir.path() + QStringLiteral("/across.bmp");
        QVERIFY(across.save(acrossFile, "BMP"));
        // Written directly because setWallpaper has no mode for a picture that spans the monitors.
        regWriteString(DesktopKey, "WallPaper", acrossFile.toStdString());
        regWriteString(DesktopKey, "TileWallpaper", "0");
        regWriteString(DesktopKey, "WallpaperStyle", SpanStyle);
        QVERIFY(broadcastWallpaperChange());
        c = calls();
        QCOMPARE(c.size(), 2);
        const QStringList outputs{QStringLiteral("HEADLESS-1"), QStringLiteral("HEADLESS-2")};
        const QList<QSize> sizes{QSize(1024, 768), QSize(800, 600)};
        const QList<QRgb> colours{qRgb(0, 255, 0), qRgb(0, 0, 255)};
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(c[i].value(2), outputs[i]);
            // Each part is already cut to the size of its output, so stretching it changes
            // nothing.
            QCOMPARE(c[i].value(5), QStringLiteral("stretch"));
            const QImage part(SwayDecode(c[i].value(4)));
            QCOMPARE(part.size(), sizes[i]);
            // One point near the first corner and one near the opposite corner: a cut that was off
            // by more than a few pixels would bring in the neighbour's colour at one of them.
            QCOMPARE(part.pixel(2, 2), colours[i]);
            QCOMPARE(part.pixel(part.width() - 3, part.height() - 3), colours[i]);
        }
    }

    // Plasma: every file reaches the script as a JSON string literal, and
    // only the table of monitors differs from one call to another.
    void plasmaMonitorsScript()
    {
        // Adds what could break out of a script's string: a line feed, the separator U+2028, which
        // older JavaScript takes for a line end, and a quote and bracket that would close the
        // table and call x().
        const QString nasty = nastyPath(m_dir.path()) + QStringLiteral("\n\u2028\"];x();//");
        const QList<detail::MonitorShown> shown{
            {QRect(0, 0, 1024, 768), QStringLiteral("/a/plain.bmp"), detail::Fill::Cover},
            {QRect(-800, 100, 800, 600), nasty, detail::Fill::Stretch}};
        const QString script = detail::plasmaMonitorsScript(shown);
        // The first option lets the dot match a line feed as well. The second makes the star stop
        // at the earliest end that fits, so the captured table does not run on into the script
        // after it.
        static const QRegularExpression table(QStringLiteral("^var shown = (\\[.*\\]);var ds = desktops\\(\\);"),
                                              QRegularExpression::DotMatchesEverythingOption
                                                  | QRegularExpression::InvertedGreedinessOption);
        const QRegularExpressionMatch m = table.match(script);
        QVERIFY2(m.hasMatch(), qPrintable(script));
        QJsonParseError error{};
        const QJsonArray rows = QJsonDocument::fromJson(m.captured(1).toUtf8(), &error).array();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(rows.size(), 2);
        // One row per monitor: x, y, width, height, the file as a URI, and the fill number, 2 for
        // cover. The second row must end in 0 for stretch, and its negative x must survive.
        QCOMPARE(rows[0].toArray(), (QJsonArray{0, 0, 1024, 768, QStringLiteral("file:///a/plain.bmp"), 2}));
        const QJsonArray second = rows[1].toArray();
        QCOMPARE((QJsonArray{second[0], second[1], second[2], second[3], second[5]}),
                 (QJsonArray{-800, 100, 800, 600, 0}));
        QCOMPARE(PathOfUri(second[4].toString()), nasty);
        const QString rest = script.mid(m.capturedEnd(1));
        const QString plainRest = detail::plasmaMonitorsScript({shown[0]});
        // The script for one plain monitor serves as the measure: after the table, both must be
        // identical to the last character, so nothing of the nasty name has leaked into the code.
        QCOMPARE(rest, plainRest.mid(plainRest.indexOf(QStringLiteral(";var ds"))));
        QVERIFY(rest.contains(QStringLiteral("screenGeometry(d.screen)")));
    }

    // The layout composed for the desktops that take one picture: each
    // monitor's picture at its place, in its mode; one spread across shows
    // its part; the gaps, unread files and monitors with nothing are plain.
    void composedLayout()
    {
        // Writes a picture whose left and right halves have the given colours and returns its
        // path. PNG loses nothing, so the pixels below can be compared exactly.
        const auto plain = [&](const char *name, QSize size, QRgb left, QRgb right) {
            QImage image(size, QImage::Format_RGB32);
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x)
                    image.setPixel(x, y, x < size.width() / 2 ? left : right);
            const QString path = m_dir.path() + u'/' + QLatin1String(name);
            image.save(path, "PNG");
            return path;
        };
        // pixel() on these pictures returns an opaque alpha, so it is added to the plain
        // background colour for the comparisons.
        const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255), green = qRgb(0, 255, 0), yellow = qRgb(255, 255, 0),
                   black = detail::RootBackgroundRgb | 0xff000000u;
        const QString redFile = plain("red.png", QSize(40, 30), red, red);
        const QString twoFile = plain("two.png", QSize(400, 10), green, yellow);
        // Left monitor above the origin's left, the right one shorter.
        const QRect leftMonitor(-800, 0, 800, 600), rightMonitor(0, 0, 1024, 768);
        // The bounding rectangle of both, from x = -800 to 1023 and 768 high. A point of the
        // layout is found on the canvas 800 pixels further right, hence the 800 + 512 below for
        // the middle of the right monitor.
        const QRect bounds = leftMonitor | rightMonitor;
        using detail::Fill;
        QImage canvas = detail::composeMonitors(
            bounds,
            {{leftMonitor, redFile, Fill::Stretch},
             {rightMonitor, plain("blue.png", QSize(400, 200), blue, blue), Fill::Fit}});
        QCOMPARE(canvas.size(), QSize(1824, 768));
        QCOMPARE(canvas.pixel(10, 10), red);
        QCOMPARE(canvas.pixel(790, 590), red);
        QCOMPARE(canvas.pixel(400, 700), black); // below the left monitor
        QCOMPARE(canvas.pixel(800 + 512, 384), blue);
        // 400x200 fitted into 1024x768 grows by 2.56 to 1024x512, which leaves bands of 128 pixels
        // above and below; y = 20 lies in the upper one.
        QCOMPARE(canvas.pixel(800 + 512, 20), black); // fitted: bands above and below

        // The two halves meet in the middle of the whole canvas, at x = 912. The right monitor
        // begins at 800, so it must show green up to there and yellow beyond. If it showed the
        // whole picture by itself, the change would come at 1312 and the point at 1000 would still
        // be green.
        canvas = detail::composeMonitors(bounds,
                                         {{leftMonitor, twoFile, Fill::Span}, {rightMonitor, twoFile, Fill::Span}});
        QCOMPARE(canvas.pixel(100, 100), green);
        QCOMPARE(canvas.pixel(900, 100), green); // the right monitor's start is left of the middle
        QCOMPARE(canvas.pixel(1000, 100), yellow);
        QCOMPARE(canvas.pixel(1800, 700), yellow);

        canvas = detail::composeMonitors(bounds,
                                         {{leftMonitor, m_dir.path() + QStringLiteral("/missing.png"), Fill::Stretch},
                                          {rightMonitor, QString(), Fill::Stretch}});
        // A file that cannot be read must leave the plain background on its monitor and not spoil
        // the rest of the canvas.
        QCOMPARE(canvas.pixel(100, 100), black);
        QCOMPARE(canvas.pixel(1000, 100), black);
    }

    // What a monitor shows is remembered by its geometry, and forgotten
    // once its file holds another picture.
    void rememberedMonitorPictures()
    {
        using detail::Fill;
        // The bars and the space must come back unchanged, whatever form the record takes in the
        // settings.
        const QString file = m_dir.path() + QStringLiteral("/kept|with bars|.bmp");
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(file, "BMP"));
        const QRect monitor(1024, 0, 800, 600);
        detail::rememberMonitorPicture({monitor, file, Fill::Tile});
        detail::MonitorShown got = detail::rememberedMonitorPicture(monitor);
        QCOMPARE(got.path, file);
        QCOMPARE(int(got.fill), int(Fill::Tile));
        QCOMPARE(got.monitor, monitor);
        // One pixel of difference in height makes it another monitor, for which nothing is
        // remembered.
        QVERIFY(detail::rememberedMonitorPicture(QRect(1024, 0, 800, 601)).path.isEmpty());

        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // The content stays the same and only the file's time moves, by five seconds, so the
        // record is seen to depend on that time. setFileTime needs an open file, hence the open()
        // before it.
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
        f.close();
        QVERIFY(detail::rememberedMonitorPicture(monitor).path.isEmpty());

        // Remembering the file again takes its new time, so it is found once more and with the new
        // fill.
        detail::rememberMonitorPicture({monitor, file, Fill::Span});
        QCOMPARE(int(detail::rememberedMonitorPicture(monitor).fill), int(Fill::Span));
        // An empty path clears what was remembered for this monitor.
        detail::rememberMonitorPicture({monitor, QString(), Fill::Stretch});
        QVERIFY(detail::rememberedMonitorPicture(monitor).path.isEmpty());
    }

    // The outputs of a compositor, placed by xdg-output where it has it
    // (wl_output says 0,0 for every one), named from wl_output's version 4
    // or xdg-output's name.
    void waylandOutputs_data()
    {
        QTest::addColumn<bool>("xdg");
        QTest::addColumn<int>("outputVersion");
        QTest::addColumn<QStringList>("expected"); // name WxH+X+Y
        // clang-format off
        QTest::newRow("xdg-output, wl_output 4") << true << 4
            << QStringList{"HEADLESS-1 1024x768+0+0", "HEADLESS-2 800x600+1024+0"};
        // At version 3 wl_output sends no name, so the names expected here must come from
        // xdg-output.
        QTest::newRow("xdg-output, wl_output 3") << true << 3
            << QStringList{"HEADLESS-1 1024x768+0+0", "HEADLESS-2 800x600+1024+0"};
        // Without xdg-output both outputs come out at 0,0: the sizes and names are right, but the
        // place is not known.
        QTest::newRow("wl_output alone") << false << 4
            << QStringList{"HEADLESS-1 1024x768+0+0", "HEADLESS-2 800x600+0+0"};
        // clang-format on
    }
    void waylandOutputs()
    {
        QFETCH(bool, xdg);
        QFETCH(int, outputVersion);
        QFETCH(QStringList, expected);
        const QString socket = m_dir.path() + QStringLiteral("/wayland-outputs");
        // Serves a single client, so waylandOutputs must do both rounds over one connection, and
        // the server is made anew for each row.
        FakeOutputsCompositor compositor(socket, xdg, quint32(outputVersion));
        QStringList got;
        for (const detail::X11Monitor &m : detail::waylandOutputs(socket))
            got << QStringLiteral("%1 %2x%3+%4+%5")
                       .arg(m.name)
                       .arg(m.geometry.width())
                       .arg(m.geometry.height())
                       .arg(m.geometry.x())
                       .arg(m.geometry.y());
        QCOMPARE(got, expected);
    }

    // A picture per monitor where the desktop takes one for the whole
    // layout (composed: each monitor's picture at its place, what the
    // other one showed kept) and on XFCE (that monitor's own property),
    // on two RandR monitors of a private Xvfb; with marks in every name.
    void perMonitorOnX11Desktops_data()
    {
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<bool>("marks");
        for (const char *desktop : {"GNOME", "MATE", "LXQt", "LXDE", "XFCE"}) {
            QTest::addRow("%s", desktop) << desktop << false;
            QTest::addRow("%s, marks", desktop) << desktop << true;
        }
    }
    void perMonitorOnX11Desktops()
    {
        QFETCH(QString, desktop);
        QFETCH(bool, marks);
        const QString xvfbPath = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfbPath.isEmpty())
            QSKIP("Xvfb is not installed");
        QProcess xvfb;
        // With -displayfd the server picks a free display number and writes it to its standard
        // output once it is ready. With -noreset it keeps its state when the last client leaves;
        // otherwise the monitors defined below would be lost as soon as this test closes its
        // connection.
        xvfb.start(xvfbPath,
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                    QStringLiteral("480x300x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                    QStringLiteral("-noreset")});
        QVERIFY(xvfb.waitForStarted());
        // Waits for a whole line, up to 20 seconds for each piece of output, and gives up when
        // nothing comes.
        while (!xvfb.canReadLine() && xvfb.waitForReadyRead(20000)) {}
        const QString display = u':' + QString::fromUtf8(xvfb.readLine()).trimmed();
        // Runs however the function is left, a failed check or an early return included, so
        // neither the server nor its DISPLAY stays behind.
        const auto stop = qScopeGuard([&] {
            xvfb.terminate();
            xvfb.waitForFinished(5000);
            qunsetenv("DISPLAY");
        });
        Display *dpy = XOpenDisplay(display.toLocal8Bit().constData());
        QVERIFY(dpy);
        // GAUCHE on the server's output (named after it), DROITE on none.
        const QRect left(0, 0, 288, 216), right(288, 0, 192, 108);
        for (const auto &[name, r, onOutput] : {std::tuple{"GAUCHE", left, true}, std::tuple{"DROITE", right, false}}) {
            XRRMonitorInfo *m = XRRAllocateMonitor(dpy, onOutput ? 1 : 0);
            QVERIFY(m);
            // False means that the atom is created when the server does not know the name yet.
            m->name = XInternAtom(dpy, name, False);
            m->x = r.x();
            m->y = r.y();
            m->width = r.width();
            m->height = r.height();
            m->mwidth = r.width() / 4;
            m->mheight = r.height() / 4;
            if (onOutput) {
                XRRScreenResources *res = XRRGetScreenResourcesCurrent(dpy, DefaultRootWindow(dpy));
                QVERIFY(res && res->noutput > 0);
                // The output's id is copied, so the resources can be freed straight after.
                m->outputs[0] = res->outputs[0];
                XRRFreeScreenResources(res);
            }
            XRRSetMonitor(dpy, DefaultRootWindow(dpy), m);
            XRRFreeMonitors(m);
        }
        // Waits until the server has handled the requests, since the code under test will ask for
        // the monitors over a connection of its own.
        XSync(dpy, False);
        XCloseDisplay(dpy);
        qputenv("DISPLAY", display.toLocal8Bit());
        qputenv("XDG_CURRENT_DESKTOP", desktop.toUtf8());
        const QString base = m_dir.path()
            + (marks ? QStringLiteral("/l'été \"au lac\" #2 100% $(id) `id` \\ ; , [x] ~ 日本")
                     : QStringLiteral("/plain"));
        // Separate for each desktop and each kind of name, so a picture remembered in one row does
        // not turn up on a monitor in another.
        qputenv("XDG_DATA_HOME", QFile::encodeName(base + QStringLiteral("/données ") + desktop));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(base + QStringLiteral("/config ") + desktop));
        QVERIFY(QDir().mkpath(base));
        // Returns an empty path when the picture could not be saved, which is checked below before
        // the files are used.
        const auto picture = [&](const QString &name, QRgb colour) {
            const QString path = base + u'/' + name;
            QImage plain(30, 20, QImage::Format_RGB32);
            plain.fill(colour);
            return plain.save(path, "JPEG", 95) ? path : QString();
        };
        const QRgb red = qRgb(220, 30, 30), blue = qRgb(30, 40, 230);
        const QString redFile = picture(marks ? QStringLiteral("rouge $(id) 'é'\n.jpg") : QStringLiteral("rouge.jpg"),
                                        red);
        const QString blueFile = picture(QStringLiteral("bleu.jpg"), blue);
        QVERIFY(!redFile.isEmpty() && !blueFile.isEmpty());
        // JPEG does not keep colours exactly, so up to 11 steps of difference per channel are
        // accepted; the red and the blue used here lie much further apart.
        const auto near = [](QRgb a, QRgb b) {
            return qAbs(qRed(a) - qRed(b)) < 12 && qAbs(qGreen(a) - qGreen(b)) < 12 && qAbs(qBlue(a) - qBlue(b)) < 12;
        };

        // "0" and "2" are the values for stretch. Only the right monitor is given a picture.
        QVERIFY(showWallpapersOnMonitors({{{"DROITE", 288, 0, 192, 108}, redFile.toStdString()}}, "0", "2"));
        Calls c = calls();
        if (desktop == u"XFCE") {
            // No listing of properties here, unlike in commands(): the monitor's name gives the
            // property directly, and the two calls set its picture and its style.
            QCOMPARE(c.size(), 2);
            QCOMPARE(c[0].mid(0, 5),
                     (QStringList{QStringLiteral("xfconf-query"), QStringLiteral("-c"), QStringLiteral("xfce4-desktop"),
                                  QStringLiteral("-p"),
                                  QStringLiteral("/backdrop/screen0/monitorDROITE/workspace0/last-image")}));
            QCOMPARE(QFileInfo(c[0].last()).symLinkTarget(), redFile);
            QCOMPARE(c[1].value(4), QStringLiteral("/backdrop/screen0/monitorDROITE/workspace0/image-style"));
            QCOMPARE(c[1].last(), QStringLiteral("3"));
            return;
        }
        // Checks every file the tool was given and returns an empty text when all is well, or else
        // what was wrong. The text is compared outside, because a QCOMPARE in here would leave
        // only the lambda.
        const auto composed = [&](QRgb onLeft, QRgb onRight) {
            const QStringList files = FilesGivenToDesktop(calls());
            if (files.isEmpty())
                return QStringLiteral("no file given");
            for (const QString &file : files) {
                const QImage shown(file);
                // The bounding rectangle of the monitors, 288 + 192 wide and 216 high, not the
                // screen's full 300. It starts at 0,0, so the monitors' own coordinates can be
                // used on the picture.
                if (shown.size() != QSize(480, 216))
                    return QStringLiteral("%1 is %2x%3").arg(file).arg(shown.width()).arg(shown.height());
                if (!near(shown.pixel(left.center()), onLeft) || !near(shown.pixel(right.center()), onRight))
                    return QStringLiteral("%1 shows %2 and %3")
                        .arg(file)
                        .arg(shown.pixel(left.center()), 0, 16)
                        .arg(shown.pixel(right.center()), 0, 16);
                // x = 400 lies within the right monitor's width, but y = 200 is below its 108
                // rows. The composition fills this gap itself, so the colour is compared exactly.
                if (shown.pixel(400, 200) != 0xff000000u)
                    return QStringLiteral("below the right monitor: %1").arg(shown.pixel(400, 200), 0, 16);
            }
            return QString();
        };
        // Nothing has been shown on the left monitor yet in this row's folders, so its part is
        // plain black.
        QCOMPARE(composed(0xff000000u, red), QString());
        // The spanned mode of each.
        const QString spanned = desktop == u"LXQt" ? QStringLiteral("stretch")
            : desktop == u"LXDE"                   ? QStringLiteral("screen")
                                                   : QStringLiteral("'spanned'");
        // The mode is the last word of the last call. The gsettings desktops have it with the
        // quotes of GVariant's text form, the other two as a bare word.
        QCOMPARE(c.last().last(), spanned);

        // The other monitor: the first keeps its picture.
        QFile::remove(m_log);
        // The left monitor is called "screen", after its output, and not GAUCHE. Only the blue
        // file is passed, so the red on the right must come from what the first call remembered.
        QVERIFY(showWallpapersOnMonitors({{{"screen", 0, 0, 288, 216}, blueFile.toStdString()}}, "0", "2"));
        QCOMPARE(composed(blue, red), QString());
    }
};

// Starts the tests with a QCoreApplication and no graphical one, so no display is needed; QImage
// works without it. The moc file is included afterwards because the class with Q_OBJECT is defined
// in this source file.
QTEST_GUILESS_MAIN(TestBroadcast)
#include "tst_broadcast.moc"
