// SPDX-License-Identifier: GPL-3.0-or-later
// Hostile input, end to end: each row prepares the settings file, the images
// and the folders, drives the main window as a user would, and states the
// boxes the user must see and what must still hold afterwards. In every row
// nothing crashes, nothing hangs (the test's time limit), and the theme the
// row does not touch is still in the settings file after shut-down.

#include "desktopstandins.h"
#include "jpegframe.h"
#include "seeds.h"
#include "uitestkit.h"
#include "widgetlookup.h"

#include "platform/platform.h"
#include "settings/inifile.h"
#include "settings/settings.h"
#include "theme/theme.h"
#include "ui/controls.h"
#include "ui/uikit.h"
#include "ui/mainwindow.h"
#include "ui/slideshow.h"
#include "wallpaper/paths.h"
#include "wallpaper/wallpaper.h"

#include <QBuffer>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <memory>

namespace {

const QString Ini = QStringLiteral("ShuffleBackdrop.ini");
const QString Kept = QString::fromUtf8("Gardé"); // the theme no row touches
const QString OldWallpaper = QStringLiteral("/usr/share/backgrounds/avant.bmp");
// Plain text rather than a picture: it is compared byte for byte, so a partial or complete rewrite
// of the bitmap shows.
const QByteArray OldBitmap = "the previous converted bitmap";
// Values given to XDG_CURRENT_DESKTOP one after the other by setOnEveryDesktop. A desktop added
// here is covered by each row that goes through that helper.
const QStringList Desktops{QStringLiteral("GNOME"), QStringLiteral("X-Cinnamon"), QStringLiteral("MATE"),
                           QStringLiteral("XFCE"),  QStringLiteral("KDE"),        QStringLiteral("LXQt"),
                           QStringLiteral("sway")};
// Serves as user id and group id alike. chown and the setres calls take the bare number, so no
// account has to exist for it.
constexpr uid_t Nobody = 65534;

// The paths of one row. init sets data equal to root; the full-disk rows move data to a mounted
// subfolder while the images stay under root, so the pictures take no room on the small file
// system.
struct Sandbox {
    QString root;
    QString data; // where the settings file and the converted bitmap live
    QString bin, log;

    QString path(const QString &name) const { return root + u'/' + name; }
    QString images() const { return path(QStringLiteral("images")); }
    QString image(const QString &name) const { return images() + u'/' + name; }
    QString ini() const { return data + u'/' + Ini; }
    QString bitmap() const { return data + u'/' + BitmapFileName; }
};

// The settings of a user with the theme "Nature" on the images folder and
// the kept theme on a folder of its own.
void writeSettings(const Sandbox &box, const QStringList &general, const QStringList &natureFolders = {})
{
    // Without folders of its own the theme gets the images folder alone. A row that passes a list
    // must name the images folder itself if its pictures are to be found.
    QStringList folders = natureFolders.isEmpty() ? QStringList{box.images()} : natureFolders;
    QStringList lines{QStringLiteral("[General]"), QStringLiteral("nom=Nature")};
    lines << general << QStringLiteral("[Nature]");
    // Folders are numbered from 0 in list order: two folders give Rep0 and Rep1.
    for (int i = 0; i < folders.size(); ++i)
        lines << QStringLiteral("Rep%1=%2").arg(i).arg(folders[i]);
    // The kept theme comes last, so text appended later without a section header of its own falls
    // under this section.
    lines << u'[' + Kept + u']' << QStringLiteral("Rep0=") + box.path(QStringLiteral("garde"));
    QFile f(box.ini());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // One byte per character: the é of the kept theme's name is the single byte E9, not the two
    // bytes of UTF-8. Folder paths given to this function must therefore stay within Latin-1.
    f.write(lines.join(QStringLiteral("\r\n")).toLatin1() + "\r\n");
}

// The folder must exist already. A failed check marks the test as failed but returns from this
// function alone, so the caller carries on; hostileInput looks at the failure flag after prepare
// for that reason. The other helpers that use QVERIFY or QCOMPARE behave the same way.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(f.write(bytes), bytes.size());
}

// A name that is not valid UTF-8 cannot pass through a QString; it is made
// with the bytes themselves.
void writeRawName(const QByteArray &path, const QByteArray &bytes)
{
    // The path goes to the system untouched, whereas QFile would take it through a QString and its
    // encoding.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    ::close(fd);
}

// A small real bitmap. The default size is the one the row with two bitmaps reads back from its
// label as 8x6, so the two change together.
QByteArray bmpBytes(int w = 8, int h = 6)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "BMP");
    return out;
}

// The size is fixed at 64 x 48 because jpegRow compares the preview and the converted bitmap with
// exactly that size.
QByteArray jpeg(JpegKind kind = JpegKind::Rgb, bool progressive = false)
{
    JpegOptions o;
    o.width = 64;
    o.height = 48;
    o.kind = kind;
    o.progressive = progressive;
    o.quality = 90;
    return EncodeJpeg(o);
}

// Appended as they are, after the settings of writeSettings.
void appendToSettings(const Sandbox &box, const QByteArray &bytes)
{
    QFile f(box.ini());
    QVERIFY(f.open(QIODevice::Append));
    QCOMPARE(f.write(bytes), bytes.size());
}

QString read(const QString &path, const QString &section, const QString &key)
{
    // The marker stands in for a missing key, so that a value never written cannot be mistaken for
    // one stored empty. The row with a line break in its file name expects this very text.
    return IniFile(path).readString(section, key, QStringLiteral("<absent>"));
}

QString desktopWallpaper()
{
    return QString::fromStdString(platform::regReadString(platform::DesktopKey, "WallPaper").value_or("<absent>"));
}

QByteArray contents(const QString &path)
{
    QFile f(path);
    // A path that cannot be opened gives a marker instead of a failure. Where the settings file is
    // a folder, both readings give this marker and compare equal.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Every file and folder of the sandbox handed to the ordinary user.
bool giveTo(const QString &root, uid_t uid)
{
    // The -h option changes links themselves instead of what they point to, which the rows with
    // link loops need, as their links lead to no file. User and group get the same number: 65534
    // gives 65534:65534.
    return QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-hR"), QStringLiteral("%1:%1").arg(uid), root})
        == 0;
}

} // namespace

// One case of the table. The closures receive the sandbox as an argument because none exists when
// the table is built. The flags choose the set-up of the run and the comparisons made after
// shut-down; their defaults suit a row in which the wallpaper is refused and the settings file
// stays readable.
struct Row {
    // Each row must set this one: hostileInput calls it without testing it, and calling an empty
    // std::function throws. The other three closures are tested first and may stay empty.
    std::function<void(Sandbox &)> prepare;
    std::function<void(Sandbox &, MainWindow &)> act;
    std::function<void(Sandbox &, MainWindow &)> check;
    bool wallpaperChanges = false;               // otherwise the desktop and the old bitmap stay as they were
    bool keepsTheme = true;                      // the settings file keeps the untouched theme
    bool asUser = false;                         // root reads and writes through any mode bits
    bool fullDisk = false;                       // the settings and the bitmap live on a small file system
    std::function<void(Sandbox &)> whileRunning; // after start-up, before act
    bool settingsFrozen = false;                 // the settings file must stay byte for byte as it was
};
// Lets a Row travel through the columns of the test table, which store their values by meta type.
Q_DECLARE_METATYPE(Row)

class TestHostileInputs : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Assigned afresh by init, so a row that moves the data folder leaves no trace in the next.
    Sandbox m_box;
    QByteArray m_path;
    // Set once the mount has succeeded, so cleanup unmounts nothing that a skipped row did not
    // mount.
    bool m_mounted = false;
    bool m_dropped = false;

    // Both helpers act through the widgets, found by object name: choosing a row brings up the
    // preview, and the button sets the wallpaper. A widget renamed in the window must be renamed
    // here too.
    static void select(MainWindow &form, int row) { child<ModelListBox>(form, "imageList")->setCurrentRow(row); }
    static void set(MainWindow &form) { child<QPushButton>(form, "setAsWallpaperButton")->click(); }

    // Each desktop in turn receives the selected image as its wallpaper.
    static void setOnEveryDesktop(Sandbox &box, MainWindow &form, const QString &expected)
    {
        select(form, 0);
        for (const QString &desktop : Desktops) {
            qputenv("XDG_CURRENT_DESKTOP", desktop.toUtf8());
            // The log is emptied before each click; otherwise the calls of the previous desktop
            // would satisfy the check for this one.
            QFile::remove(box.log);
            set(form);
            const QStringList files = FilesGivenToDesktop(ReadStandInCalls(box.log));
            // The loop below passes on an empty list, so a desktop whose tool was given no file
            // has to be caught here.
            QVERIFY2(!files.isEmpty(), qPrintable(desktop));
            for (const QString &file : files)
                QVERIFY2(file == expected, qPrintable(desktop + QStringLiteral(": ") + file));
        }
        qunsetenv("XDG_CURRENT_DESKTOP");
    }

    // Turns the process into the ordinary user for the rows that depend on mode bits. Started
    // without root it does nothing, and m_dropped stays false, which makes restorePrivileges do
    // nothing as well.
    void dropPrivileges()
    {
        if (::geteuid() != 0)
            return;
        // Must come before the ids change, since giving files away needs root. The user then owns
        // the sandbox, so a refusal comes from the mode bits the row has set and not from a
        // foreign owner.
        QVERIFY(giveTo(m_box.root, Nobody));
        // Real and effective ids both, since access() looks at the real one;
        // the saved id stays root for the way back.
        QVERIFY(::setresgid(Nobody, Nobody, 0) == 0);
        // The user id goes last: once it is no longer root, the process may not change its group
        // to one it does not hold.
        QVERIFY(::setresuid(Nobody, Nobody, 0) == 0);
        m_dropped = true;
    }

    // Safe to call twice, as the flag is cleared on success: hostileInput calls it after
    // shut-down, and cleanup calls it again for rows that returned early.
    void restorePrivileges()
    {
        if (!m_dropped)
            return;
        // The reverse order of dropPrivileges. The saved id 0 allows the user id back to root, and
        // root is then free to set the group ids.
        QVERIFY(::setresuid(0, 0, 0) == 0);
        QVERIFY(::setresgid(0, 0, 0) == 0);
        m_dropped = false;
    }

private slots:
    void initTestCase()
    {
        // These replacements hold for the whole run: the first hook does nothing when called, the
        // second answers yes, so the rows do not depend on the tray of the machine they run on.
        QuitEventLoop = [] {};
        SystemTrayAvailable = [] { return true; };
        installMessageBoxes(); // plain messages as boxes too, in the order the user sees them
        m_path = qgetenv("PATH");
    }

    void init()
    {
        // A new folder for each row; nothing one row writes is visible to the next. The settings
        // file is not made here, since its content is the business of prepare.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        IsolateFromDesktop(*m_dir);
        m_box = Sandbox{m_dir->path(), m_dir->path(), m_dir->filePath(QStringLiteral("bin")),
                        m_dir->filePath(QStringLiteral("calls"))};
        QVERIFY(InstallStandIns(m_box.bin));
        qputenv("PATH", QFile::encodeName(m_box.bin) + ':' + m_path);
        qputenv("SB_STANDIN_LOG", QFile::encodeName(m_box.log));
        const QString list = m_box.path(QStringLiteral("xfconf-list"));
        writeBytes(list, "/backdrop/screen0/monitor0/workspace0/last-image\n");
        qputenv("SB_XFCONF_LIST", QFile::encodeName(list));
        QVERIFY(QDir().mkpath(m_box.images()));
        QVERIFY(QDir().mkpath(m_box.path(QStringLiteral("garde"))));
    }

    // Runs after failed and skipped rows too, so it assumes nothing about how far the row got.
    // Root comes back first because unmounting needs it, and the unmount comes before the deletion
    // because a mount point in use cannot be removed.
    void cleanup()
    {
        restorePrivileges();
        // The -l option detaches the file system at once even if a file on it is still open.
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_box.data});
        m_mounted = false;
        qputenv("PATH", m_path);
        // Keeps the process from being left in a working directory that is about to disappear.
        QDir::setCurrent(QDir::tempPath());
        // Names that are not UTF-8 are out of QDir's reach.
        QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), m_dir->path()});
        m_dir.reset();
    }

    void hostileInput_data()
    {
        QTest::addColumn<Row>("row");
        QTest::addColumn<QStringList>("boxes"); // %I is the images folder, %D the data folder

        // Makes a row with a single image that is selected and then set as wallpaper. It serves
        // the other picture kinds too, and bytes is a function so that the picture is made when
        // its row runs. The list of boxes decides the outcome: empty means success and a changed
        // desktop; otherwise no check is set, and the common comparisons require the old wallpaper
        // and the old bitmap.
        const auto jpegRow = [](const char *name, const QString &file, std::function<QByteArray()> bytes,
                                const QStringList &boxes) {
            Row r;
            r.prepare = [file, bytes](Sandbox &box) {
                writeSettings(box, {});
                writeBytes(box.image(file), bytes());
            };
            r.act = [](Sandbox &, MainWindow &form) {
                select(form, 0);
                set(form);
            };
            // Without a box the picture is shown and becomes the wallpaper.
            if (boxes.isEmpty()) {
                r.check = [file](Sandbox &box, MainWindow &form) {
                    QCOMPARE(child<PictureView>(form, "preview")->picture().size(), QSize(64, 48));
                    QCOMPARE(desktopWallpaper(), box.bitmap());
                    // The converted file is read back and measured, so the right path holding a
                    // broken bitmap would not pass.
                    QCOMPARE(QImage(box.bitmap(), "BMP").size(), QSize(64, 48));
                    QCOMPARE(read(box.ini(), QStringLiteral("General"), QStringLiteral("NumImage1")), box.image(file));
                };
                r.wallpaperChanges = true;
            }
            // clang-format off
            QTest::newRow(name) << r << boxes;
            // clang-format on
        };
        const QString unreadable = QString::fromUtf8("L'image \"%I/%1\" ne peut pas être lue.");

        // Pictures that cannot become the wallpaper: the preview and the
        // conversion each say why, the desktop keeps its wallpaper and the
        // previous bitmap stays whole.
        jpegRow("truncated JPEG", QString::fromUtf8("coupée.jpg"),
                [] {
                    // Half the bytes keep the header and lose the end of the picture data. One box
                    // is expected here, whereas the truncated PNG gets two.
                    const QByteArray j = jpeg();
                    return j.left(j.size() / 2);
                },
                {QString::fromUtf8("L'image JPEG \"%I/coupée.jpg\" est incomplète (fichier tronqué).")});
        jpegRow(
            "zero-byte JPEG", QStringLiteral("vide.jpg"), [] { return QByteArray(); },
            {unreadable.arg(QStringLiteral("vide.jpg")), QString::fromUtf8("Le fichier \"%I/vide.jpg\" est vide.")});
        jpegRow("text named .jpg", QStringLiteral("texte.jpg"),
                [] { return QByteArray("Bonjour, ceci est un texte.\n"); },
                {unreadable.arg(QStringLiteral("texte.jpg")),
                 QString::fromUtf8("Le fichier \"%I/texte.jpg\" n'est pas une image JPEG.")});
        jpegRow("header claims 65500 x 65500", QStringLiteral("immense.jpg"),
                [] { return WithFrameSize(jpeg(), 65500, 65500); },
                {unreadable.arg(QStringLiteral("immense.jpg")),
                 QString::fromUtf8(
                     "L'image \"%I/immense.jpg\" est trop grande pour être convertie (65500 x 65500 pixels).")});
        // The other kinds: the bytes tell the kind; a damaged or forged one
        // is refused by the preview and by the conversion alike.
        const auto png = [](QImage::Format format) {
            QImage image(64, 48, format);
            image.fill(QColor(200, 120, 40));
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            return bytes;
        };
        // SB_TEST_PICTURES is a string literal given by the build and joined to the slash next to
        // it. A fixture that cannot be opened gives empty bytes.
        const auto fixture = [](const char *file) {
            QFile f(QStringLiteral(SB_TEST_PICTURES "/") + QLatin1String(file));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        jpegRow("PNG", QStringLiteral("dune.png"), [png] { return png(QImage::Format_RGB32); }, {});
        jpegRow("PNG of 16 bits a sample", QStringLiteral("profonde.png"), [png] { return png(QImage::Format_RGBX64); },
                {});
        // The extension and the content disagree on purpose. No box is expected, so the picture
        // has to be decoded by its bytes.
        jpegRow("PNG named .jpg", QStringLiteral("masquée.jpg"), [png] { return png(QImage::Format_RGB32); }, {});
        jpegRow("truncated PNG", QString::fromUtf8("coupée.png"),
                [png] {
                    const QByteArray p = png(QImage::Format_RGB32);
                    return p.left(p.size() / 2);
                },
                {unreadable.arg(QString::fromUtf8("coupée.png")),
                 QString::fromUtf8("L'image PNG \"%I/coupée.png\" est incomplète (fichier tronqué).")});
        jpegRow("PNG header claims 65500 x 65500", QStringLiteral("immense.png"),
                [png] {
                    QByteArray p = png(QImage::Format_RGB32);
                    // Width and height of IHDR, then its CRC over type and data.
                    const char size[] = {0, 0, char(0xFF), char(0xDC), 0, 0, char(0xFF), char(0xDC)};
                    // The signature takes bytes 0 to 7, the chunk length 8 to 11, the type IHDR 12
                    // to 15, the width 16 to 19 and the height 20 to 23. Both numbers are
                    // big-endian: 00 00 FF DC is 65500.
                    p.replace(16, 8, size, 8);
                    quint32 crc = 0xFFFFFFFFu;
                    // Bytes 12 to 28 are the four of the type and the thirteen of the data; the
                    // length before them is not part of the sum. Without a matching CRC the
                    // picture would be refused as damaged, and the row would no longer test the
                    // size.
                    for (qsizetype i = 12; i < 29; ++i) {
                        crc ^= quint8(p[i]);
                        for (int k = 0; k < 8; ++k)
                            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
                    }
                    crc ^= 0xFFFFFFFFu;
                    // Stored with the highest byte first: k = 0 shifts by 24 and fills byte 29, k
                    // = 3 shifts by 0 and fills byte 32.
                    for (int k = 0; k < 4; ++k)
                        p[29 + k] = char(crc >> (24 - 8 * k));
                    return p;
                },
                {unreadable.arg(QStringLiteral("immense.png")),
                 QString::fromUtf8(
                     "L'image \"%I/immense.png\" est trop grande pour être convertie (65500 x 65500 pixels).")});
        jpegRow("text named .webp", QStringLiteral("texte.webp"),
                [] { return QByteArray("Bonjour, ceci est un texte.\n"); },
                {unreadable.arg(QStringLiteral("texte.webp")),
                 QString::fromUtf8("Le fichier \"%I/texte.webp\" n'est pas une image WebP.")});
        jpegRow(
            "HEIC of an unknown codec", QStringLiteral("inconnu.heic"),
            [fixture] {
                QByteArray h = fixture("quad.heic");
                // hvc1 marks pictures coded with HEVC. The replacement has the same four letters'
                // length, so the sizes and offsets recorded in the file stay right and the codec
                // name is the one thing that is wrong.
                return h.replace("hvc1", "zzz1");
            },
            {unreadable.arg(QStringLiteral("inconnu.heic")),
             QString::fromUtf8("L'image HEIF \"%I/inconnu.heic\" est endommagée ou d'un format non pris en charge.")});
        jpegRow("truncated JPEG XL", QString::fromUtf8("coupée.jxl"),
                [fixture] {
                    const QByteArray j = fixture("quad.jxl");
                    return j.left(j.size() / 2);
                },
                {unreadable.arg(QString::fromUtf8("coupée.jxl")),
                 QString::fromUtf8("L'image JPEG XL \"%I/coupée.jxl\" est incomplète (fichier tronqué).")});
        // Pictures of the less common kinds convert like any other.
        jpegRow("CMYK JPEG", QStringLiteral("cmjn.jpg"), [] { return jpeg(JpegKind::Cmyk); }, {});
        jpegRow("YCCK JPEG", QStringLiteral("ycck.jpg"), [] { return jpeg(JpegKind::Ycck); }, {});
        jpegRow("progressive JPEG", QStringLiteral("progressive.jpg"), [] { return jpeg(JpegKind::Rgb, true); }, {});
        {
            // Previewed only: a bitmap goes to the desktop as it is.
            Row r;
            r.prepare = [](Sandbox &box) {
                writeSettings(box, {});
                writeBytes(box.image(QStringLiteral("a-vrai.bmp")), bmpBytes());
                writeBytes(box.image(QStringLiteral("b-faux.bmp")), "BM but nothing after");
            };
            r.act = [](Sandbox &, MainWindow &form) {
                select(form, 0);
                select(form, 1);
            };
            // After the second selection has failed, the path and the size still describe the
            // first bitmap: a refused picture must not leave its name beside the other one's
            // preview. The wallpaper button is never pressed, hence the single box.
            r.check = [](Sandbox &box, MainWindow &form) {
                QCOMPARE(child<QLabel>(form, "imagePathLabel")->text(), box.image(QStringLiteral("a-vrai.bmp")));
                QCOMPARE(child<QLabel>(form, "originalSizeLabel")->text(), QStringLiteral("Taille originale : 8x6"));
            };
            // clang-format off
            QTest::newRow("bitmap that is not one") << r << QStringList{unreadable.arg(QStringLiteral("b-faux.bmp"))};
            // clang-format on
        }
        {
            Row r;
            r.prepare = [](Sandbox &box) {
                writeSettings(box, {});
                writeBytes(box.image(QStringLiteral("interdit.jpg")), jpeg());
                // An empty set of permissions clears all the mode bits, so even the owner may not
                // read the file.
                QVERIFY(QFile::setPermissions(box.image(QStringLiteral("interdit.jpg")), {}));
            };
            r.act = [](Sandbox &, MainWindow &form) {
                select(form, 0);
                set(form);
            };
            r.asUser = true;
            // clang-format off
            QTest::newRow("unreadable file (mode 000)")
                << r
                << QStringList{unreadable.arg(QStringLiteral("interdit.jpg")),
                               QString::fromUtf8("Impossible d'ouvrir le fichier \"%I/interdit.jpg\". Permission denied.")};
            // clang-format on
        }
        {
            Row r;
            r.prepare = [](Sandbox &box) {
                writeSettings(box, {});
                // The link's target is its own path. Following it ends in the system's loop error,
                // the reason quoted by the second box, while the preview reports the file as not
                // found.
                QVERIFY(QFile::link(box.image(QStringLiteral("boucle.jpg")), box.image(QStringLiteral("boucle.jpg"))));
            };
            r.act = [](Sandbox &, MainWindow &form) {
                select(form, 0);
                set(form);
            };
            // clang-format off
            QTest::newRow("image that is a link to itself")
                << r
                << QStringList{QString::fromUtf8("Le fichier \"%I/boucle.jpg\" est introuvable."),
                               QString::fromUtf8("Impossible d'ouvrir le fichier \"%I/boucle.jpg\". Too many levels of symbolic links.")};
            // clang-format on
        }

        // Theme folders that cannot be read: an empty theme, no box, and the
        // folder stays in the theme for the day it comes back.
        const auto folderRow = [](const char *name, std::function<QString(Sandbox &)> makeFolder) {
            Row r;
            r.prepare = [makeFolder](Sandbox &box) {
                writeBytes(box.image(QStringLiteral("a.bmp")), bmpBytes());
                writeSettings(box, {}, {makeFolder(box), box.images()});
            };
            r.act = [](Sandbox &, MainWindow &form) { child<QPushButton>(form, "refreshButton")->click(); };
            r.check = [makeFolder](Sandbox &box, MainWindow &form) {
                QCOMPARE(child<ModelListBox>(form, "imageList")->count(), 1);
                QCOMPARE(child<ModelListBox>(form, "imageList")->text(0), QStringLiteral("a.bmp"));
                // makeFolder runs a second time here to give the expected path. It must return the
                // same path again and tolerate what its first call left: making the links again
                // fails without harm, and the plain file is written over.
                QCOMPARE(read(box.ini(), QStringLiteral("Nature"), QStringLiteral("Rep0")), makeFolder(box));
            };
            // clang-format off
            QTest::newRow(name) << r << QStringList{};
            // clang-format on
        };
        folderRow("theme folder vanished", [](Sandbox &box) { return box.path(QStringLiteral("parti")); });
        folderRow("theme folder is a link loop", [](Sandbox &box) {
            const QString a = box.path(QStringLiteral("boucle-a")), b = box.path(QStringLiteral("boucle-b"));
            // The first link points to a name that does not exist yet, which the system allows;
            // the second closes the loop.
            QFile::link(b, a);
            QFile::link(a, b);
            return a;
        });
        folderRow("theme folder is a file", [](Sandbox &box) {
            writeBytes(box.path(QStringLiteral("un-fichier")), "pas un dossier");
            return box.path(QStringLiteral("un-fichier"));
        });

        // File names full of marks: every desktop's tool receives the very
        // file, as one argument, and nothing in the name runs.
        const auto nameRow = [](const char *rowName, const QString &file) {
            Row r;
            r.prepare = [file](Sandbox &box) {
                writeSettings(box, {});
                writeBytes(box.image(file), bmpBytes());
            };
            r.act = [file](Sandbox &box, MainWindow &form) { setOnEveryDesktop(box, form, box.image(file)); };
            r.check = [file](Sandbox &box, MainWindow &) {
                QCOMPARE(desktopWallpaper(), box.image(file));
                QCOMPARE(read(box.ini(), QStringLiteral("General"), QStringLiteral("NumImage1")), box.image(file));
                // The names that hold a touch command would leave this file behind if a shell ran
                // them in the sandbox folder.
                QVERIFY(!QFile::exists(box.path(QStringLiteral("pwned"))));
            };
            r.wallpaperChanges = true;
            // clang-format off
            QTest::newRow(rowName) << r << QStringList{};
            // clang-format on
        };
        nameRow("name with spaces", QStringLiteral("  deux  espaces .bmp"));
        nameRow("name with quotes", QStringLiteral("l'été \"au lac\".bmp"));
        nameRow("name with # and %", QStringLiteral("#1 100% %20 %s.bmp"));
        nameRow("name with $(...)", QStringLiteral("$(touch pwned) `touch pwned`.bmp"));
        nameRow("name with ;", QStringLiteral("a;touch pwned;b.bmp"));
        nameRow("name with leading -", QStringLiteral("-rf --help.bmp"));
        // The name is also read back from the settings file, so characters beyond Latin-1 have to
        // survive storage there.
        nameRow("name with non-ASCII", QString::fromUtf8("ünï 日本 😀.bmp"));
        {
            // A line break cannot be stored in the settings file nor in the
            // desktop's values: refused with a box, nothing half-written.
            Row r;
            const QString file = QStringLiteral("ligne\nsuivante.bmp");
            r.prepare = [file](Sandbox &box) {
                writeSettings(box, {});
                writeBytes(box.image(file), bmpBytes());
            };
            r.act = [](Sandbox &, MainWindow &form) {
                qputenv("XDG_CURRENT_DESKTOP", "GNOME");
                select(form, 0);
                set(form);
                qunsetenv("XDG_CURRENT_DESKTOP");
            };
            r.check = [](Sandbox &box, MainWindow &) {
                // No tool may have been called at all: the refusal must come before the desktop is
                // spoken to, not after one of its values has been changed.
                QVERIFY(ReadStandInCalls(box.log).isEmpty());
                QCOMPARE(read(box.ini(), QStringLiteral("General"), QStringLiteral("NumImage1")),
                         QStringLiteral("<absent>"));
            };
            // clang-format off
            QTest::newRow("name with a line break") << r << QStringList{QString::fromUtf8("Echec à la définition des données pour 'WallPaper'")};
            // clang-format on
        }
        {
            // File names are UTF-8 here: a name that is not cannot be named
            // back to the system, so it is left out of the theme.
            Row r;
            r.prepare = [](Sandbox &box) {
                writeSettings(box, {});
                // The bytes FF and FE occur in no valid UTF-8 text. The good bitmap written next
                // to it shows that the bad name is skipped without ending the reading of the
                // folder; it has to be row 0, the one setOnEveryDesktop selects.
                writeRawName(QFile::encodeName(box.images()) + "/bad-\xff\xfe-utf8.bmp", bmpBytes());
                writeBytes(box.image(QStringLiteral("bon.bmp")), bmpBytes());
            };
            r.act = [](Sandbox &box, MainWindow &form) {
                setOnEveryDesktop(box, form, box.image(QStringLiteral("bon.bmp")));
            };
            r.check = [](Sandbox &, MainWindow &form) {
                QCOMPARE(child<ModelListBox>(form, "imageList")->count(), 1);
                QCOMPARE(child<ModelListBox>(form, "imageList")->text(0), QStringLiteral("bon.bmp"));
            };
            r.wallpaperChanges = true;
            // clang-format off
            QTest::newRow("name that is not UTF-8") << r << QStringList{};
            // clang-format on
        }

        // Settings files no one would write by hand.
        {
            Row r;
            r.prepare = [](Sandbox &box) {
                writeBytes(box.image(QStringLiteral("a.bmp")), bmpBytes());
                writeSettings(box, {});
                // The long line has no equals sign and lands under the kept theme. Changing the
                // interval afterwards makes the program store a value with this line in the file,
                // and the common comparison shows that the theme around it survived.
                appendToSettings(box, QByteArray(10 * 1024 * 1024, 'x') + "\r\n");
            };
            r.act = [](Sandbox &, MainWindow &form) {
                child<QLineEdit>(form, "intervalEdit")->setText(QStringLiteral("5"));
            };
            r.check = [](Sandbox &box, MainWindow &form) {
                QCOMPARE(child<ModelListBox>(form, "imageList")->count(), 1);
                QCOMPARE(read(box.ini(), QStringLiteral("General"), QStringLiteral("TimerNumber")),
                         QStringLiteral("5"));
            };
            // clang-format off
            QTest::newRow("settings file of 10 MB on one line") << r << QStringList{};
            // clang-format on
        }
        {
            Row r;
            // writeSettings is not called, so there is no kept theme to look for, hence keepsTheme
            // below. The program is expected to start with its defaults and to store 60 as the
            // interval.
            r.prepare = [](Sandbox &box) { writeBytes(box.ini(), QByteArray(64 * 1024, '\0')); };
            r.check = [](Sandbox &box, MainWindow &form) {
                QCOMPARE(form.windowTitle(), QString::fromUtf8("Gestion de fonds d'écran Ombrelune 1.3 - Défaut"));
                QCOMPARE(read(box.ini(), QStringLiteral("General"), QStringLiteral("TimerNumber")),
                         QStringLiteral("60"));
            };
            r.keepsTheme = false;
            // clang-format off
            QTest::newRow("settings file full of NUL bytes") << r << QStringList{};
            // clang-format on
        }
        {
            Row r;
            r.prepare = [](Sandbox &box) {
                writeBytes(box.image(QStringLiteral("a.bmp")), bmpBytes());
                writeSettings(box, {});
                QByteArray sections;
                for (int i = 0; i < 10000; ++i)
                    sections += QStringLiteral("[Theme%1]\r\nRep0=%2\r\n").arg(i).arg(box.images()).toLatin1();
                appendToSettings(box, sections);
            };
            r.act = [](Sandbox &, MainWindow &form) {
                const auto found
                    = child<QListWidget>(form, "themeList")->findItems(QStringLiteral("Theme9999"), Qt::MatchExactly);
                QCOMPARE(found.size(), 1);
                child<QListWidget>(form, "themeList")->setCurrentItem(found[0]);
            };
            r.check = [](Sandbox &box, MainWindow &form) {
                // 10000 generated themes plus Nature and the kept one make 10002 entries; the
                // section General is not a theme, so the file itself has 10003 sections.
                QCOMPARE(child<QListWidget>(form, "themeList")->count(), 10002);
                QCOMPARE(child<ModelListBox>(form, "imageList")->count(), 1);
                QCOMPARE(IniFile(box.ini()).readSections().size(), 10003);
            };
            // clang-format off
            QTest::newRow("10000 sections") << r << QStringList{};
            // clang-format on
        }
        // Makes a row that checks start-up alone, with no act. The stored text is in minutes and
        // the timer runs in milliseconds: 60 gives 60 x 60000 = 3600000.
        const auto timerRow = [](const char *name, const QString &stored, const QString &shown, quint32 interval,
                                 const QStringList &boxes) {
            Row r;
            r.prepare = [stored](Sandbox &box) { writeSettings(box, {QStringLiteral("TimerNumber=") + stored}); };
            r.check = [shown, interval](Sandbox &, MainWindow &form) {
                QCOMPARE(child<QLineEdit>(form, "intervalEdit")->text(), shown);
                QCOMPARE(child<LongIntervalTimer>(form, "changeTimer")->interval(), interval);
            };
            // clang-format off
            QTest::newRow(name) << r << boxes;
            // clang-format on
        };
        timerRow("TimerNumber abc", QStringLiteral("abc"), QStringLiteral("60"), 3600000u,
                 {QStringLiteral("'abc' n'est pas une valeur entière correcte.")});
        timerRow("TimerNumber empty", QString(), QStringLiteral("60"), 3600000u,
                 {QStringLiteral("'' n'est pas une valeur entière correcte.")});
        // A well-formed number, but larger than 2147483647, the most a signed 32-bit integer
        // holds. It is treated like text that is no number.
        timerRow("TimerNumber 99999999999", QStringLiteral("99999999999"), QStringLiteral("60"), 3600000u,
                 {QStringLiteral("'99999999999' n'est pas une valeur entière correcte.")});
        // A valid integer below the range is raised to 1 without a box, giving 1 x 60000 = 60000
        // milliseconds; the default of 60 is for text that cannot be read as a number.
        timerRow("TimerNumber -5", QStringLiteral("-5"), QStringLiteral("1"), 60000u, {});
        {
            Row r;
            r.prepare = [](Sandbox &box) {
                writeSettings(box, {QStringLiteral("NbSecondeDefile=abc")});
                writeBytes(box.image(QStringLiteral("a.bmp")), bmpBytes());
                writeBytes(box.image(QStringLiteral("b.bmp")), bmpBytes());
            };
            r.act = [](Sandbox &, MainWindow &form) {
                select(form, 0);
                QTest::mouseClick(child<PictureView>(form, "slideshowButton"), Qt::LeftButton);
            };
            r.check = [](Sandbox &box, MainWindow &form) {
                // The slide show starts in spite of the bad delay and has moved from the first
                // picture to the second. The bad value is reported once and left in the file as it
                // was.
                QCOMPARE(child<QLabel>(form, "imagePathLabel")->text(), box.image(QStringLiteral("b.bmp")));
                QCOMPARE(read(box.ini(), QStringLiteral("General"), QStringLiteral("NbSecondeDefile")),
                         QStringLiteral("abc"));
            };
            // clang-format off
            QTest::newRow("NbSecondeDefile abc") << r << QStringList{QStringLiteral("'abc' n'est pas une valeur entière correcte.")};
            // clang-format on
        }

        // Settings of a theme with one picture, then made unusable by lock.
        const auto lockedSettings = [](std::function<void(Sandbox &)> lock) {
            return [lock](Sandbox &box) {
                writeSettings(box, {QStringLiteral("TimerNumber=15")});
                writeBytes(box.image(QStringLiteral("a.jpg")), jpeg());
                // The lock comes last because it may forbid the very writes made above it.
                lock(box);
            };
        };
        // Nowhere to write: the start-up's writes are refused with one box
        // for all of them, each later write with a box of its own; the theme
        // is not read (its reading ends with a write), and the settings file
        // stays byte for byte what it was.
        const auto refusedRow = [lockedSettings](const char *name, std::function<void(Sandbox &)> lock,
                                                 const QString &reason) {
            Row r;
            r.prepare = lockedSettings(lock);
            r.act = [](Sandbox &, MainWindow &form) {
                // With the theme not read the list is empty, so no image gets selected and the
                // button answers with the request to select one. That is the second box of the
                // list below.
                select(form, 0);
                set(form);
                child<QLineEdit>(form, "intervalEdit")->setText(QStringLiteral("7"));
            };
            r.asUser = true;
            r.settingsFrozen = true;
            const QString refused = QString::fromUtf8("Impossible de créer le fichier \"%D/ShuffleBackdrop.ini\". ")
                + reason + u'.';
            // clang-format off
            QTest::newRow(name) << r
                                << (QStringList{refused} << QString::fromUtf8("Vous devez sélectionner une image.")
                                                            << QStringList(2, refused));
            // clang-format on
        };
        refusedRow(
            "read-only settings file",
            [](Sandbox &box) {
                // The folder stays writable, so the refusal has to come from the file's own mode:
                // a save that renamed a new file over this one would be allowed by the system and
                // would fail the row.
                QVERIFY(QFile::setPermissions(box.ini(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
            },
            QStringLiteral("Permission denied"));
        refusedRow(
            "read-only folder",
            [](Sandbox &box) {
                // The opposite case: the file keeps its mode, but the folder accepts no new entry.
                // Read and execute remain, so the settings can still be reached.
                QVERIFY(QFile::setPermissions(box.data,
                                              QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
            },
            QStringLiteral("Permission denied"));
        // Nothing to read: start-up says so once and goes on with every
        // default, the window naming the default theme; quitting, which
        // stores the theme, says so once more.
        const auto unreadableRow = [lockedSettings](const char *name, std::function<void(Sandbox &)> lock,
                                                    const QString &reason, bool isFile) {
            Row r;
            r.prepare = lockedSettings(lock);
            r.check = [](Sandbox &, MainWindow &form) {
                QCOMPARE(form.windowTitle(), MainCaptionPrefix + QString::fromUtf8("Défaut"));
                QCOMPARE(child<QListWidget>(form, "themeList")->count(), 1);
                QCOMPARE(selectedText(child<QListWidget>(form, "themeList")), QString::fromUtf8("Défaut"));
                QCOMPARE(child<QLineEdit>(form, "intervalEdit")->text(), QStringLiteral("60"));
            };
            r.asUser = true;
            // hostileInput takes the first reading before root is given up and the second after it
            // is back, so mode 000 does not hide the content from the comparison.
            r.settingsFrozen = true;
            r.keepsTheme = isFile; // a folder holds no theme to keep
            const QString refused = QString::fromUtf8("Impossible d'ouvrir le fichier \"%D/ShuffleBackdrop.ini\". ")
                + reason + u'.';
            // clang-format off
            QTest::newRow(name) << r << QStringList(2, refused);
            // clang-format on
        };
        unreadableRow(
            "unreadable settings file (mode 000)", [](Sandbox &box) { QVERIFY(QFile::setPermissions(box.ini(), {})); },
            QStringLiteral("Permission denied"), true);
        unreadableRow(
            "settings file that is a folder",
            [](Sandbox &box) {
                QVERIFY(QFile::remove(box.ini()));
                // The file has to go first, since a folder cannot be made where a file of that
                // name stands.
                QVERIFY(QDir().mkpath(box.ini()));
            },
            QStringLiteral("file to open is a directory"), false);

        // The disk fills up while the program runs, to the last page or
        // all but one (the bitmap's header then fits, its pixels do not):
        // the bitmap and the settings are refused, and what they were stays whole.
        const auto fullDiskRow = [](const char *name, int pagesLeft, bool changeInterval, const QStringList &boxes) {
            Row r;
            r.prepare = [](Sandbox &box) {
                writeSettings(box, {QStringLiteral("TimerNumber=15")});
                writeBytes(box.image(QStringLiteral("a.jpg")), jpeg());
                // hostileInput leaves the old bitmap to these rows, so it must be written here for
                // the final comparison to hold.
                writeBytes(box.bitmap(), OldBitmap);
            };
            r.whileRunning = [pagesLeft](Sandbox &box) {
                QFile filler(box.data + QStringLiteral("/remplissage"));
                // Unbuffered, so that each write reaches the file system and its failure is
                // returned at once; a buffer would accept data for which there is no room.
                QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
                const QByteArray block(4096, 'f');
                while (filler.write(block) > 0) {}
                // Gives back whole pages of 4096 bytes: 0 leaves the disk full, 1 frees a single
                // page. The converted bitmap needs more, since 64 x 48 pixels at three bytes each
                // already make 9216 bytes.
                QVERIFY(filler.resize(filler.size() - pagesLeft * 4096));
            };
            r.act = [changeInterval](Sandbox &, MainWindow &form) {
                select(form, 0);
                set(form);
                if (changeInterval)
                    child<QLineEdit>(form, "intervalEdit")->setText(QStringLiteral("7"));
            };
            r.check = [](Sandbox &, MainWindow &form) {
                QCOMPARE(child<ModelListBox>(form, "imageList")->text(0), QStringLiteral("a.jpg"));
            };
            r.fullDisk = true;
            r.settingsFrozen = true;
            // clang-format off
            QTest::newRow(name) << r << boxes;
            // clang-format on
        };
        const QString noSpace = QStringLiteral(
            "Impossible de créer le fichier \"%D/ShuffleBackdrop.bmp\". No space left on device.");
        fullDiskRow("disk full", 0, true,
                    {noSpace, QString::fromUtf8("Erreur d'écriture dans le flux."),
                     QString::fromUtf8("Erreur d'écriture dans le flux.")});
        // A small settings file could still fit in the free page, so this row leaves the interval
        // alone and expects the refusal of the bitmap and nothing else.
        fullDiskRow("disk with one page left", 1, false, {noSpace});
    }

    // Runs one row. The order matters: the data folder is settled first, then the files are
    // prepared, the old settings read and the privileges dropped, all before the window exists.
    // The boxes are compared after it is gone, since shutting down may show some too.
    void hostileInput()
    {
        QFETCH(Row, row);
        QFETCH(QStringList, boxes);

        if (row.fullDisk) {
            if (::geteuid() != 0)
                QSKIP("mounting a small file system needs root");
            // Must precede prepare and AppPaths, which both take the data folder from m_box.
            m_box.data = m_box.path(QStringLiteral("plein"));
            QVERIFY(QDir().mkpath(m_box.data));
            if (QProcess::execute(QStringLiteral("mount"),
                                  {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                   QStringLiteral("size=256k"), QStringLiteral("tmpfs"), m_box.data})
                != 0)
                QSKIP("this system does not let the test mount a small file system");
            m_mounted = true;
        }
        platform::regWriteString(platform::DesktopKey, "WallPaper", OldWallpaper.toStdString());
        if (!row.fullDisk)
            writeBytes(m_box.bitmap(), OldBitmap);
        row.prepare(m_box);
        // A failed check inside a closure ends that closure and nothing more, so the flag is
        // tested here and after the later steps to stop the row at its first failure.
        if (QTest::currentTestFailed())
            return;
        // Read while the process still has its first identity: after dropPrivileges a file of mode
        // 000 would give the marker instead of its content.
        QByteArray settingsBefore = contents(m_box.ini());
        if (row.asUser)
            dropPrivileges();

        // Created before the window and outside its block, so it answers and records the boxes of
        // start-up as well as those of shut-down. With nobody to answer, a modal box would hold up
        // the test.
        BoxAnswerer answerer;
        {
            StartupContext context;
            context.arguments = QStringList{QStringLiteral("ShuffleBackdrop")};
            context.paths = AppPaths::inFolder(m_box.data);
            Theme theme;
            ProgramWindows windows;
            // Declared last, so it is destroyed first, while the context, the theme and the window
            // list it was given still exist. The end of this block is the program's shut-down and
            // still runs as the ordinary user.
            MainWindow form(context, theme, windows);
            QVERIFY(form.isVisible());
            if (row.whileRunning) {
                row.whileRunning(m_box);
                // Read again because start-up may have written the settings while there was still
                // room; the file must stay as it was when the disk filled up.
                settingsBefore = contents(m_box.ini());
            }
            if (row.act)
                row.act(m_box, form);
            if (QTest::currentTestFailed())
                return;
            if (row.check)
                row.check(m_box, form);
            if (QTest::currentTestFailed())
                return;
        }
        // Comes after shut-down, so that the last writes meet the same refusals as the others, and
        // before the comparisons, which have to read files the user may not.
        restorePrivileges();

        QStringList seen;
        for (const auto &s : answerer.seen)
            seen << s.text;
        QStringList expected;
        // Each text is taken by copy because replace changes the string in place and the fetched
        // list is constant.
        for (QString text : boxes)
            expected << text.replace(QStringLiteral("%I"), m_box.images()).replace(QStringLiteral("%D"), m_box.data);
        // Order and number count: a missing box, an extra one or two in the wrong order all fail
        // the row.
        QCOMPARE(seen, expected);

        // Covers the rows that set no check of their own: a refused picture must leave both the
        // desktop's value and the earlier bitmap untouched.
        if (!row.wallpaperChanges) {
            QCOMPARE(desktopWallpaper(), OldWallpaper);
            QCOMPARE(contents(m_box.bitmap()), OldBitmap);
        }
        if (row.settingsFrozen)
            QCOMPARE(contents(m_box.ini()), settingsBefore);
        if (row.keepsTheme)
            QCOMPARE(read(m_box.ini(), Kept, QStringLiteral("Rep0")), m_box.path(QStringLiteral("garde")));
    }
};

QTEST_MAIN(TestHostileInputs)
#include "tst_hostileinputs.moc"
