// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

// The About box. Created hidden at start-up; no command opens it.
class TForm2 : public QWidget
{
    Q_OBJECT
public:
    explicit TForm2(QWidget *parent = nullptr);

    QLabel *Label4;
    QLabel *Label1;
    QLabel *Label2;
    QLabel *Label3;
    QPushButton *Button1;

    // Opens a web address in the default browser; tests replace it.
    std::function<void(const QString &)> OpenUrl;

    void FormCreate();
    void Label3Click();
    void Button1Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
