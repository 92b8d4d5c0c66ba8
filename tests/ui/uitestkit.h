// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Shared by the UI tests: a private settings folder, recorded plain
// messages, and a driver that answers the modal boxes as a user would.

#include "settings/messages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// Keeps every test away from the real desktop, autostart folder and lock.
inline void IsolateFromDesktop(const QTemporaryDir &root)
{
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root.filePath(QStringLiteral("data-home"))));
    const QString runtime = root.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "SWAYSOCK"})
        qunsetenv(name);
}

// Settings text as the program stores it: Windows-1252, CR LF.
inline void WriteIni(const QString &path, const QStringList &lines)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(lines.join(QStringLiteral("\r\n")).toLatin1() + "\r\n");
}

inline QString ReadIni(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(f.readAll());
}

// The lines of one section, without the blank separator lines.
inline QStringList IniSection(const QString &path, const QString &section)
{
    QStringList out;
    bool inside = false;
    for (const QString &line : ReadIni(path).split(QStringLiteral("\r\n"))) {
        if (line.startsWith(u'[')) {
            inside = line.compare(u'[' + section + u']', Qt::CaseInsensitive) == 0;
            continue;
        }
        if (inside && !line.isEmpty())
            out.append(line);
    }
    return out;
}

inline void MakeImage(const QString &path, int w = 8, int h = 6)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    const QByteArray format = path.endsWith(QLatin1String(".bmp"), Qt::CaseInsensitive) ? "BMP" : "JPEG";
    QVERIFY2(img.save(path, format), qPrintable(path));
}

// Plain messages raised through showMessage, recorded instead of shown.
class MessageRecorder
{
public:
    MessageRecorder()
    {
        m_previous = setMessageHandler(
            [this](MessageKind, const QString &, const QString &text) { texts.append(text); });
    }
    ~MessageRecorder() { setMessageHandler(m_previous); }
    QStringList texts;

private:
    MessageHandler m_previous;
};

// Answers every modal box that opens while it lives: a message box by the
// button whose text is `answer` (its first button when empty), the input
// box by typing `inputText` and choosing "OK" (or "Annuler").
class BoxAnswerer : public QObject
{
public:
    struct Seen {
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QStringList buttons;
        bool hasParent = false;
        QString proposed; // input box: the text it opened with
        bool proposedSelected = false;
        int maxLength = 0;
    };

    explicit BoxAnswerer(const QString &answer = QString())
        : answer(answer)
    {
        connect(&m_timer, &QTimer::timeout, this, &BoxAnswerer::poll);
        m_timer.start(5);
    }

    QString answer;
    QString inputText;
    bool inputAccept = true;
    QList<Seen> seen;

private:
    void poll()
    {
        QWidget *w = QApplication::activeModalWidget();
        if (!w || w == m_last)
            return;
        if (auto *box = qobject_cast<QMessageBox *>(w)) {
            m_last = w;
            Seen s;
            s.title = box->windowTitle();
            s.text = box->text();
            s.icon = box->icon();
            s.hasParent = box->parentWidget() != nullptr;
            QAbstractButton *choice = nullptr;
            for (QAbstractButton *b : box->buttons()) {
                s.buttons.append(b->text());
                if (!choice && (answer.isEmpty() || b->text() == answer))
                    choice = b;
            }
            seen.append(s);
            QTimer::singleShot(0, choice, &QAbstractButton::click);
        } else if (w->objectName() == QLatin1String("textQuestionBox")) {
            m_last = w;
            auto *edit = w->findChild<QLineEdit *>(QStringLiteral("textAnswerEdit"));
            Seen s;
            s.title = w->windowTitle();
            s.proposed = edit->text();
            s.proposedSelected = edit->selectedText() == edit->text();
            s.maxLength = edit->maxLength();
            for (QPushButton *b : w->findChildren<QPushButton *>())
                s.buttons.append(b->text());
            seen.append(s);
            edit->setText(inputText);
            const QString wanted = inputAccept ? QStringLiteral("OK") : QStringLiteral("Annuler");
            for (QPushButton *b : w->findChildren<QPushButton *>()) {
                if (b->text() == wanted)
                    QTimer::singleShot(0, b, &QPushButton::click);
            }
        }
    }

    QTimer m_timer;
    QPointer<QWidget> m_last;
};
