// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/updatedownloaddialog.h"

#include "settings/apperror.h"
#include "ui/dialogkit.h"

#include "ui_updatedownloaddialog.h"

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

// Fetches one http or https resource into a local file and shows the progress in a small window
// laid out by the generated Ui class. download blocks its caller in a local event loop while the
// reply's signals drive two lambdas, one for the status and length, one for the body. These report
// to onWorkBegin and onWork, which share m_progressShift to scale byte counts to the bar, so
// onWorkBegin must run before onWork. A successful transfer ends in onWorkEnd, a failed one simply
// closes the window.
UpdateDownloadDialog::UpdateDownloadDialog(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::UpdateDownloadDialog>())
{
    ui->setupUi(this);
    setupDialogWindow(this, 484, 348, 402, 153);
    sizeLabelToText(ui->statusLabel);
    sizeLabelToText(ui->restartLabel);
    fitLabel(ui->restartLabel, ui->panel->width() - 2);

    m_network = new QNetworkAccessManager(this);
    m_network->setObjectName(QStringLiteral("network"));
    // Connections go straight to the server; proxy settings of the system or the application are
    // not used.
    m_network->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
}

UpdateDownloadDialog::~UpdateDownloadDialog() = default;

bool UpdateDownloadDialog::download(const QString &url, const QString &fileName)
{
    bool result = true;
    show();
    ui->statusLabel->setText(QStringLiteral("T\u00e9l\u00e9chargement en cours."));
    ui->statusLabel->adjustSize();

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

    std::unique_ptr<QNetworkReply> reply(m_network->get(request));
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
        // The metadata signal and every body signal lead here, so this flag keeps the bar from
        // being reset in the middle of a transfer.
        started = true;
        const int code = status.toInt();
        statusOk = code >= 200 && code < 300;
        if (statusOk) {
            const QVariant length = r->header(QNetworkRequest::ContentLengthHeader);
            onWorkBegin(WorkMode::Read, length.isValid() ? length.toLongLong() : 0);
        }
    };
    auto bodyArrived = [&] {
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
        // A short write counts as a failure. Without this test a full disk could leave a gap in
        // the file while the download went on.
        if (file.write(chunk) != chunk.size()) {
            writeFailed = true;
            r->abort();
            return;
        }
        received += chunk.size();
        onWork(WorkMode::Read, received);
    };

    QEventLoop loop;
    connect(r, &QNetworkReply::metaDataChanged, &loop, headersArrived);
    connect(r, &QNetworkReply::readyRead, &loop, bodyArrived);
    connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished will not emit finished again, so entering the loop then
    // would wait for a quit that never comes.
    if (!r->isFinished())
        loop.exec();

    if (!r->isFinished()) {
        // The application is shutting down under us.
        r->abort();
        result = false;
    } else {
        // Collects bytes still held by the reply when it finished. They must be written before
        // received is compared with the announced length.
        bodyArrived();
        // Qt has been seen to end a reply cut short without an error (on a
        // busy machine): a body shorter than announced is never the file.
        const QVariant length = r->header(QNetworkRequest::ContentLengthHeader);
        // received counts only bytes written to the file. If 1000 bytes were announced and 900
        // stored, the download fails; without an announced length this check is passed over.
        const bool cutShort = length.isValid() && received != length.toLongLong();
        if (writeFailed || r->error() != QNetworkReply::NoError || !statusOk || cutShort || !file.flush())
            result = false;
    }

    if (result)
        onWorkEnd(WorkMode::Read);
    else
        close();
    file.close();
    return result;
}

void UpdateDownloadDialog::onWorkBegin(WorkMode mode, qint64 workCountMax)
{
    if (mode != WorkMode::Read)
        return;
    m_progressShift = 0;
    // For 5000000000 bytes, one halving leaves 2500000000, still above INT_MAX, and the second
    // leaves 1250000000, so the shift is 2 and one bar step stands for 4 bytes.
    while ((workCountMax >> m_progressShift) > INT_MAX)
        ++m_progressShift;
    ui->progressBar->setMaximum(int(qMax<qint64>(workCountMax, 0) >> m_progressShift));
    ui->progressBar->setValue(0);
}

void UpdateDownloadDialog::onWork(WorkMode mode, qint64 workCount)
{
    if (mode != WorkMode::Read)
        return;
    // Uses the shift chosen in onWorkBegin and caps the value at the maximum, so a body longer
    // than announced cannot push the bar past its end. With an unknown length the maximum is 0 and
    // the value stays 0.
    ui->progressBar->setValue(int(qMin<qint64>(workCount >> m_progressShift, ui->progressBar->maximum())));
}

void UpdateDownloadDialog::onWorkEnd(WorkMode)
{
    ui->progressBar->setValue(0);
    ui->statusLabel->setText(QStringLiteral("T\u00e9l\u00e9chargement termin\u00e9."));
    ui->statusLabel->adjustSize();
    close();
}
