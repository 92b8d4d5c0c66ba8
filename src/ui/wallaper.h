#pragma once

#include <QMainWindow>

// The main window. Filled in by the wallaper unit.
class TForm1 : public QMainWindow
{
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);
};
