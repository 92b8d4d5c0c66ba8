// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/telechargement.h"

#include "settings/apperror.h"
#include "ui/dialogkit.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProgressBar>
#include <QUrl>

#include <climits>
#include <memory>

// Downloads one http or https resource into a local file while a small window shows the progress.
// demarrer creates the target file, starts the request, then waits in a local event loop, so its
// caller is held up while the program's other events keep running. The reply's signals feed two
// lambdas: one takes the status and length once, the other moves each chunk from the reply to the
// file and advances the bar through the IdHTTP1Work methods. Every way out of demarrer closes the
// window.
TForm5::TForm5(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Form5"));
    setWindowTitle(QStringLiteral("Mise \u00e0 jour"));
    SetupDialogWindow(this, 484, 348, 402, 153);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setGeometry(8, 8, 377, 113);
    Label2 = MakeLabel(Panel1, "Label2", QStringLiteral("Message"), 8, 16);
    ProgressBar1 = new QProgressBar(Panel1);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(8, 48, 361, 16);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    Label1 = MakeLabel(Panel1, "Label1",
                       QStringLiteral("Le logiciel red\u00e9marrera automatiquement une fois "
                                      "les fichiers t\u00e9l\u00e9charg\u00e9s."),
                       16, 88);
    FitLabel(Label1, Panel1->width() - 2);

    IdHTTP1 = new QNetworkAccessManager(this);
    IdHTTP1->setObjectName(QStringLiteral("IdHTTP1"));
    IdHTTP1->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
}

// Once the reply has finished, the result is true only if no write failed, the network reported no
// error, the status was 2xx, the byte count matched the announced length and the last flush
// succeeded. Call it from the thread that owns the windows, since it shows the dialog and runs an
// event loop.
bool TForm5::demarrer(const QString &url, const QString &fileName)
{
    bool result = true;
    show();
    Label2->setText(QStringLiteral("T\u00e9l\u00e9chargement en cours."));
    Label2->adjustSize();

    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        // Nothing is being downloaded: don't leave the dialog claiming so.
        close();
        throw AppError(QStringLiteral("Impossible de cr\u00e9er le fichier \"%1\". %2")
                           .arg(QDir::toNativeSeparators(fileName), file.errorString()));
    }

    const QUrl address(url);
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || (scheme != u"http" && scheme != u"https")) {
        close();
        return false;
    }

    QNetworkRequest request(address);
    request.setRawHeader("Accept", "text/html, */*");
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("Mozilla/3.0 (compatible; Indy Library)"));
    // The body is stored byte for byte: no transparent decompression.
    request.setRawHeader("Accept-Encoding", "identity");
    // A redirection is an answer like any other non-success status.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    // The request makes progress only while events are processed. The unique_ptr owns the reply,
    // so leaving the method in any way deletes it.
    std::unique_ptr<QNetworkReply> reply(IdHTTP1->get(request));
    QNetworkReply *r = reply.get();
    bool statusOk = false;
    bool started = false;
    bool writeFailed = false;
    qint64 received = 0;

    auto headersArrived = [&] {
        if (started)
            return;
        const QVariant status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            return;
        started = true;
        const int code = status.toInt();
        statusOk = code >= 200 && code < 300;
        if (statusOk) {
            const QVariant length = r->header(QNetworkRequest::ContentLengthHeader);
            IdHTTP1WorkBegin(TWorkMode::Read, length.isValid() ? length.toLongLong() : 0);
        }
    };
    auto bodyArrived = [&] {
        // The status must be known before a byte is kept, and this lambda can run before the
        // metadata signal was handled.
        headersArrived();
        if (writeFailed || !r->isOpen())
            return;
        if (!statusOk) {
            r->readAll(); // an error page is not the file
            return;
        }
        const QByteArray chunk = r->readAll();
        if (chunk.isEmpty())
            return;
        if (file.write(chunk) != chunk.size()) {
            // Set before abort, which closes the reply and can report it finished at once; the
            // flag then keeps the final bodyArrived call from writing again.
            writeFailed = true;
            r->abort();
            return;
        }
        received += chunk.size();
        IdHTTP1Work(TWorkMode::Read, received);
    };

    // The loop is also the context object of the connections. Declared after the reply and the
    // lambdas, it is destroyed first, so no signal can reach a lambda whose captured variables are
    // gone.
    QEventLoop loop;
    connect(r, &QNetworkReply::metaDataChanged, &loop, headersArrived);
    connect(r, &QNetworkReply::readyRead, &loop, bodyArrived);
    connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!r->isFinished())
        loop.exec();

    if (!r->isFinished()) {
        // The application is shutting down under us.
        r->abort();
        result = false;
    } else {
        bodyArrived();
        // Qt has been seen to end a reply cut short without an error (on a
        // busy machine): a body shorter than announced is never the file.
        const QVariant length = r->header(QNetworkRequest::ContentLengthHeader);
        const bool cutShort = length.isValid() && received != length.toLongLong();
        // flush comes last because buffered bytes may fail to reach the disk only here, for
        // instance when it is full.
        if (writeFailed || r->error() != QNetworkReply::NoError || !statusOk || cutShort || !file.flush())
            result = false;
    }

    if (result)
        IdHTTP1WorkEnd(TWorkMode::Read);
    else
        close();
    file.close();
    return result;
}

void TForm5::IdHTTP1WorkBegin(TWorkMode mode, qint64 workCountMax)
{
    if (mode != TWorkMode::Read)
        return;
    m_progressShift = 0;
    // Halves the total until it fits the bar's int range: 3000000000 bytes exceed 2147483647, so
    // the shift becomes 1 and the maximum 1500000000. An unknown length arrives as 0, which gives
    // the bar the range 0 to 0, Qt's busy indicator.
    while ((workCountMax >> m_progressShift) > INT_MAX)
        ++m_progressShift;
    ProgressBar1->setMaximum(int(qMax<qint64>(workCountMax, 0) >> m_progressShift));
    ProgressBar1->setValue(0);
}

void TForm5::IdHTTP1Work(TWorkMode mode, qint64 workCount)
{
    if (mode != TWorkMode::Read)
        return;
    ProgressBar1->setValue(int(qMin<qint64>(workCount >> m_progressShift, ProgressBar1->maximum())));
}

void TForm5::IdHTTP1WorkEnd(TWorkMode)
{
    ProgressBar1->setValue(0);
    Label2->setText(QStringLiteral("T\u00e9l\u00e9chargement termin\u00e9."));
    Label2->adjustSize();
    close();
}
