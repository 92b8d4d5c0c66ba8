// SPDX-License-Identifier: GPL-3.0-or-later
// The About box and the download dialog. Downloads run against a small HTTP
// server on 127.0.0.1 inside the test, in the same thread as the dialog's
// local event loop.

#include "settings/apperror.h"
#include "ui/controls.h"
#include "ui/aboutdialog.h"
#include "ui/updatedownloaddialog.h"
#include "ui/uikit.h"
#include "widgetlookup.h"

#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// A linear congruential sequence from a fixed seed, so each call yields the same bytes and a
// shorter body is the start of a longer one. The error rows count on this:
// knownBody(300000).left(400) equals what the server sends from its own copy.
QByteArray knownBody(int size)
{
    // Left unfilled because the loop below writes every byte.
    QByteArray body(size, Qt::Uninitialized);
    quint32 x = 12345;
    for (int i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        // quint32 wraps at 2^32, and the top byte is taken because the low bits of such a sequence
        // repeat quickly. The first step gives 3554416254, which is 0xD3DC16FE, so the body starts
        // with 0xD3.
        body[i] = char(x >> 24);
    }
    return body;
}

// Serves a few fixed answers, one request per connection.
//   /file      200, Content-Length, the body in 8 pieces 20 ms apart
//   /missing   404 with a short page
//   /moved     302 to /file
//   /short     announces 1000 bytes, sends 400, resets the connection
//   /closed    announces 1000 bytes, sends 400, closes it in good order
class TestHttpServer : public QTcpServer
{
public:
    // Sent by the handlers and compared by the tests, so it must not change while a download runs.
    QByteArray body = knownBody(300000);
    // Headers of the latest complete request; the next request overwrites them, so read them right
    // after the download under test.
    QByteArray lastRequest;

    TestHttpServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = nextPendingConnection()) {
                // With the socket as context object, the handler goes away together with the
                // socket.
                connect(s, &QTcpSocket::readyRead, s, [this, s] { onRead(s); });
                // Drops a half-received request, so that no entry stays behind under the address
                // of a deleted socket.
                connect(s, &QTcpSocket::disconnected, this, [this, s] { m_pending.remove(s); });
                // deleteLater() waits for the event loop, so the socket still exists while the
                // other slots of this signal run.
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }

    // Valid only after listen(), which is what gives the server its port.
    QString url(const char *path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(QLatin1String(path));
    }

private:
    // Headers may arrive in several reads: the parts are joined in m_pending until the blank line
    // that ends them, and only then is an answer chosen by path.
    void onRead(QTcpSocket *s)
    {
        // Taken out whole: a later socket may get the same address.
        const QByteArray buffer = m_pending.take(s) + s->readAll();
        if (!buffer.contains("\r\n\r\n")) {
            m_pending.insert(s, buffer);
            return;
        }
        lastRequest = buffer;
        // "GET /file HTTP/1.1" split at blanks gives "/file" as item 1; value() yields an empty
        // path when there is none, which ends in the 404 branch.
        const QByteArray path = buffer.split(' ').value(1);
        if (path == "/file") {
            s->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
                     + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n");
            // 300000 / 8 = 37500 bytes a piece. The last piece uses length -1, meaning the rest,
            // so a size not divisible by 8 would still go out whole.
            const int piece = body.size() / 8;
            for (int i = 0; i < 8; ++i) {
                const QByteArray part = body.mid(i * piece, i == 7 ? -1 : piece);
                // Fires 20, 40 ... 160 ms after the request. The piece is captured by value
                // because the loop variables are gone by then, and the socket as context cancels
                // the timers still waiting if it is deleted.
                QTimer::singleShot(20 * (i + 1), s, [s, part, last = i == 7] {
                    s->write(part);
                    if (last)
                        s->disconnectFromHost();
                });
            }
        } else if (path == "/short") {
            s->write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n" + body.left(400));
            // Hand the bytes to the system now: abort() drops what is still
            // buffered, and on a busy machine the timer could come first.
            s->flush();
            // The pause gives the client time to read the 400 bytes, which downloadErrors expects
            // to find on disk.
            QTimer::singleShot(30, s, [s] { s->abort(); });
        } else if (path == "/closed") {
            s->write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n" + body.left(400));
            // Unlike abort(), this sends what is still buffered before closing, so the client sees
            // an orderly end 600 bytes too early.
            s->disconnectFromHost();
        } else if (path == "/moved") {
            // The target exists on this server: a client that followed the redirect would succeed,
            // and the "redirect" row would fail.
            s->write("HTTP/1.1 302 Found\r\nLocation: /file\r\nContent-Length: 5\r\n"
                     "Connection: close\r\n\r\nmoved");
            s->disconnectFromHost();
        } else {
            s->write("HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: 9\r\n"
                     "Connection: close\r\n\r\nnot found");
            s->disconnectFromHost();
        }
    }

    // Holds an entry only for a socket whose request is still incomplete.
    QHash<QTcpSocket *, QByteArray> m_pending;
};

// Gives the same empty result for a missing file and an empty one; a test that must tell them
// apart also checks QFile::exists().
QByteArray readFile(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// The folder and the server are shared by all tests, while each test builds its own dialog, so no
// widget state passes from one to the next.
class TestAboutDownload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void aboutBox();

    void downloadStoresTheFile();
    void downloadKeepsWindowsResponsive();
    void downloadErrors_data();
    void downloadErrors();
    void downloadRefusedConnection();
    void downloadUncreatableFile();
    void downloadWriteFailure();

private:
    QTemporaryDir m_dir;
    TestHttpServer m_server;
};

// Qt Test calls this once before the other tests and runs none of them if it fails. No port is
// given to listen(), so the system picks a free one.
void TestAboutDownload::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_server.listen(QHostAddress::LocalHost));
}

void TestAboutDownload::aboutBox()
{
    AboutDialog about;
    QVERIFY(about.isHidden());
    QCOMPARE(about.windowTitle(), QStringLiteral("A propos"));
    QCOMPARE(child<QLabel>(about, "titleLabel")->text(), QStringLiteral("Gestion de fonds d'\u00e9cran Ombrelune 1.3"));
    QVERIFY(!child<QLabel>(about, "authorLabel")->text().isEmpty());
    QCOMPARE(child<QLabel>(about, "contactLabel")->text(), QStringLiteral("Contact :"));
    QCOMPARE(child<ClickableLabel>(about, "homePageLink")->text(), HomePageUrl);
    QCOMPARE(child<QPushButton>(about, "closeButton")->text(), QStringLiteral("&Fermer"));

    QStringList opened;
    // Replaces the action behind the link: the test records the address and no browser starts.
    about.openUrl = [&opened](const QString &url) { opened << url; };
    about.show();
    QTest::mouseClick(child<ClickableLabel>(about, "homePageLink"), Qt::LeftButton);
    QCOMPARE(opened, QStringList{HomePageUrl});
    // Clicking the plain label must open nothing, so the count stays at 1.
    QTest::mouseClick(child<QLabel>(about, "contactLabel"), Qt::LeftButton);
    QCOMPARE(opened.size(), 1);

    QTest::mouseClick(child<QPushButton>(about, "closeButton"), Qt::LeftButton);
    QVERIFY(about.isHidden());
}

void TestAboutDownload::downloadStoresTheFile()
{
    UpdateDownloadDialog dialog;
    QVERIFY(dialog.isHidden());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Mise \u00e0 jour"));
    QCOMPARE(child<QLabel>(dialog, "statusLabel")->text(), QStringLiteral("Message"));

    // The old file has 400000 bytes and the body 300000: without truncation 100000 'x' would
    // remain at the end and the comparison would fail. The inner block closes the file before the
    // download opens it.
    const QString target = m_dir.filePath(QStringLiteral("update"));
    {
        QFile old(target); // an older, longer file is emptied first
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(400000, 'x'));
    }

    int maximum = -1;
    int highest = 0;
    QStringList statusSeen;
    bool visibleDuring = false;
    connect(child<QProgressBar>(dialog, "progressBar"), &QProgressBar::valueChanged, &dialog, [&](int value) {
        // The bar is back at 0 once the download ends, so maximum, value and status are recorded
        // while it runs, and the final reset is left out.
        if (value > 0) {
            maximum = child<QProgressBar>(dialog, "progressBar")->maximum();
            highest = qMax(highest, value);
            statusSeen << child<QLabel>(dialog, "statusLabel")->text();
            visibleDuring = visibleDuring || dialog.isVisible();
        }
    });

    QVERIFY(dialog.download(m_server.url("/file"), target));

    QCOMPARE(readFile(target), m_server.body);
    QCOMPARE(maximum, int(m_server.body.size()));
    QCOMPARE(highest, int(m_server.body.size()));
    // One entry is added per positive value, so two or more show that the bar moved in steps and
    // not in a single jump.
    QVERIFY(statusSeen.size() >= 2);
    QCOMPARE(statusSeen.first(), QStringLiteral("T\u00e9l\u00e9chargement en cours."));
    QVERIFY(visibleDuring);
    QCOMPARE(child<QLabel>(dialog, "statusLabel")->text(), QStringLiteral("T\u00e9l\u00e9chargement termin\u00e9."));
    QCOMPARE(child<QProgressBar>(dialog, "progressBar")->value(), 0);
    QVERIFY(dialog.isHidden());

    // Lowered because header names have no fixed letter case. The line breaks in the searched
    // texts make each match a whole header line.
    const QByteArray request = m_server.lastRequest.toLower();
    QVERIFY(request.startsWith("get /file http/1.1\r\n"));
    QVERIFY(request.contains("\r\naccept: text/html, */*\r\n"));
    QVERIFY(request.contains("\r\nuser-agent: mozilla/3.0 (compatible; indy library)\r\n"));
}

void TestAboutDownload::downloadKeepsWindowsResponsive()
{
    UpdateDownloadDialog dialog;
    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, &dialog, [&ticks] { ++ticks; });
    // About 16 ticks fit into the 160 ms; asking for only 3 leaves room for a slow machine.
    timer.start(10);
    QVERIFY(dialog.download(m_server.url("/file"), m_dir.filePath(QStringLiteral("responsive"))));
    // The body arrives over about 160 ms: the timer must have run meanwhile.
    QVERIFY2(ticks >= 3, qPrintable(QString::number(ticks)));
}

void TestAboutDownload::downloadErrors_data()
{
    QTest::addColumn<QString>("path");
    // What the target must hold after the failure: nothing, or the bytes that came before the
    // connection ended.
    QTest::addColumn<QByteArray>("leftOnDisk");
    // clang-format off
    QTest::newRow("404") << "/missing" << QByteArray();
    QTest::newRow("redirect") << "/moved" << QByteArray();
    QTest::newRow("connection cut") << "/short" << knownBody(300000).left(400);
    QTest::newRow("closed before the end") << "/closed" << knownBody(300000).left(400);
    // Has no leading slash, so the test passes it to the dialog as it stands instead of adding the
    // server's address.
    QTest::newRow("not http") << "file:///etc/hostname" << QByteArray();
    // clang-format on
}

// Runs once per row, always on the same target. It is refilled first, so the old text must be gone
// even when the server sent no usable body.
void TestAboutDownload::downloadErrors()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, leftOnDisk);
    UpdateDownloadDialog dialog;
    const QString target = m_dir.filePath(QStringLiteral("failed"));
    {
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("previous content");
    }
    const QString url = path.startsWith('/') ? m_server.url(path.toLatin1().constData()) : path;

    QVERIFY(!dialog.download(url, target));
    QVERIFY(dialog.isHidden());
    // Needed beside the comparison below, since readFile() also returns empty for a file that is
    // not there.
    QVERIFY(QFile::exists(target));
    QCOMPARE(readFile(target), leftOnDisk);
    QVERIFY(child<QLabel>(dialog, "statusLabel")->text() != QStringLiteral("T\u00e9l\u00e9chargement termin\u00e9."));
}

void TestAboutDownload::downloadRefusedConnection()
{
    quint16 port;
    {
        // Listening yields a port number, and leaving the block closes the server, so nothing
        // answers there when the dialog connects.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        port = closed.serverPort();
    }
    UpdateDownloadDialog dialog;
    const QString target = m_dir.filePath(QStringLiteral("refused"));
    QVERIFY(!dialog.download(QStringLiteral("http://127.0.0.1:%1/file").arg(port), target));
    QVERIFY(dialog.isHidden());
    QVERIFY(QFile::exists(target));
}

// A target that cannot be created is reported by an AppError, whereas failed transfers make
// download() return false. The dialog must be hidden again on this path too.
void TestAboutDownload::downloadUncreatableFile()
{
    UpdateDownloadDialog dialog;
    const QString target = m_dir.filePath(QStringLiteral("no-such-folder/update"));
    try {
        dialog.download(m_server.url("/file"), target);
        QFAIL("no error for a file that cannot be created");
    } catch (const AppError &e) {
        QVERIFY2(e.message().startsWith(QStringLiteral("Impossible de cr\u00e9er le fichier \"")),
                 qPrintable(e.message()));
        QVERIFY(e.message().contains(QStringLiteral("no-such-folder")));
    }
    QVERIFY(dialog.isHidden());
}

void TestAboutDownload::downloadWriteFailure()
{
    // This device can be opened but refuses every write as if the disk were full, which reaches
    // the write error and not the creation error.
    if (!QFile::exists(QStringLiteral("/dev/full")))
        QSKIP("needs /dev/full");
    UpdateDownloadDialog dialog;
    QVERIFY(!dialog.download(m_server.url("/file"), QStringLiteral("/dev/full")));
    QVERIFY(dialog.isHidden());
}

QTEST_MAIN(TestAboutDownload)
#include "tst_aboutdownload.moc"
