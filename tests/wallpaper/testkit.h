// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Shared fixtures of the wallpaper tests: an isolated folder per test, the
// registry and settings as the engine leaves them, catalogues, and JPEG/BMP
// files made and read with libjpeg.

#include "settings/apppaths.h"
#include "settings/messages.h"
#include "testfiles.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class Theme;
struct ChangeOutcome;

// A fresh temporary folder holding the program's files, XDG_CONFIG_HOME
// beside it (the registry hive and the autostart folder), no display, and
// every message captured instead of shown. The current directory is another
// folder: nothing the engine writes may land there. Undone by the
// destructor.
class Sandbox
{
public:
    struct Message {
        MessageKind kind;
        QString caption;
        QString text;
    };

    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox &) = delete;
    Sandbox &operator=(const Sandbox &) = delete;

    bool isValid() const { return m_valid; }
    // A path inside the sandbox's data folder.
    QString path(const QString &relative) const;
    // The program's files in the data folder.
    AppPaths paths() const;
    // The current directory while the sandbox exists.
    QString currentFolder() const;
    QString configHome() const;
    QStringList messageTexts() const;

    QList<Message> messages;

private:
    QTemporaryDir m_dir;
    QString m_previousCwd;
    MessageHandler m_previousHandler;
    bool m_valid = false;
};

// The base of the wallpaper test classes: every test function runs in a
// Sandbox of its own. A class with more to set up in init() calls
// SandboxedTest::init() first.
class SandboxedTest : public QObject
{
    Q_OBJECT

protected:
    std::unique_ptr<Sandbox> sandbox;

    // "General" of the sandbox's settings file, Absent when missing.
    QString setting(const QString &key) const;
    // NumImage1..NumImage10 as stored (Absent when missing).
    QStringList historySlots() const;
    void setHistorySlots(const QStringList &values) const; // Absent entries are not written

protected slots:
    void init();
    void cleanup();
};

// The texts of the boxes the window shows for an outcome, in order.
QStringList said(const ChangeOutcome &outcome);

// Marks a registry value or setting that does not exist.
inline const QString Absent = QStringLiteral("<absent>");

QString desktopValue(const QString &name);
void setDesktopValue(const QString &name, const QString &value);
QString runValue();

// A theme whose catalogue holds these full paths, in order (the folder is
// everything up to the last '/').
std::unique_ptr<Theme> makeTheme(const QStringList &fullPaths);
// Full paths "<folder>/img<i>.bmp" for i = 1..count.
QStringList imagePaths(int count, const QString &folder = QStringLiteral("/images"));

// ---- JPEG and BMP --------------------------------------------------------
// Top-down, packed rows of `components` bytes per pixel.
struct Raster {
    int width = 0;
    int height = 0;
    int components = 0;
    QByteArray pixels;
    const unsigned char *row(int y) const
    {
        return reinterpret_cast<const unsigned char *>(pixels.constData()) + qsizetype(y) * width * components;
    }
};

enum class JpegKind { Colour, Grey, Cmyk, Ycck };

// A smooth pattern with some structure, 1, 3 or 4 components.
Raster makePattern(int width, int height, int components);
QByteArray encodeJpeg(const Raster &raster, JpegKind kind, bool progressive = false, int quality = 95);
// libjpeg's own decode with default settings, as RGB or greyscale.
Raster decodeJpeg(const QByteArray &jpeg, bool grey);
QByteArray colourJpeg(int width, int height);

struct BmpImage {
    int bits = 0;
    Raster raster; // RGB or grey, top-down
    QString error; // empty when the file is a well-formed bitmap
};
// Checks the headers, the grey palette and the zero row padding on the way.
BmpImage readBmp(const QString &path);
