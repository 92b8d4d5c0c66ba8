// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>

#include <memory>

class QNetworkAccessManager;

namespace Ui {
class UpdateDownloadDialog;
}

// The update download dialog: fetches one file over HTTP into a local file,
// with a progress bar. Created hidden at start-up; nothing calls download.
class UpdateDownloadDialog : public QWidget
{
    Q_OBJECT
public:
    explicit UpdateDownloadDialog(QWidget *parent = nullptr);
    ~UpdateDownloadDialog() override;

    // Downloads url into fileName (created or emptied first) while the
    // windows stay responsive. True when the transfer finished without
    // error; on an error the dialog closes, the result is false and what was
    // written stays on disk. The file is only stored, never run.
    // Throws AppError when fileName cannot be created.
    bool download(const QString &url, const QString &fileName);

    enum class WorkMode { Read, Write };
    void onWorkBegin(WorkMode mode, qint64 workCountMax);
    void onWork(WorkMode mode, qint64 workCount);
    void onWorkEnd(WorkMode mode);

private:
    std::unique_ptr<Ui::UpdateDownloadDialog> ui;
    QNetworkAccessManager *m_network;
    // The bar counts in 2^m_progressShift bytes when the size exceeds int.
    int m_progressShift = 0;
};
