// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>

class QFrame;
class QLabel;
class QNetworkAccessManager;
class QProgressBar;

// The update download dialog: fetches one file over HTTP into a local file,
// with a progress bar. Created hidden at start-up; nothing calls demarrer.
class TForm5 : public QWidget
{
    Q_OBJECT
public:
    explicit TForm5(QWidget *parent = nullptr);

    QFrame *Panel1;
    QLabel *Label2;
    QProgressBar *ProgressBar1;
    QLabel *Label1;
    QNetworkAccessManager *IdHTTP1;

    // Downloads url into fileName (created or emptied first) while the
    // windows stay responsive. True when the transfer finished without
    // error; on an error the dialog closes, the result is false and what was
    // written stays on disk. The file is only stored, never run.
    // Throws AppError when fileName cannot be created.
    bool demarrer(const QString &url, const QString &fileName);

    enum class TWorkMode { Read, Write };
    void IdHTTP1WorkBegin(TWorkMode mode, qint64 workCountMax);
    void IdHTTP1Work(TWorkMode mode, qint64 workCount);
    void IdHTTP1WorkEnd(TWorkMode mode);

private:
    // The bar counts in 2^m_progressShift bytes when the size exceeds int.
    int m_progressShift = 0;
};
