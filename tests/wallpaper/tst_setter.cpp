// SPDX-License-Identifier: GPL-3.0-or-later
// Setting and removing the wallpaper, and the JPEG -> BMP conversion.

#include "testkit.h"
#include "jpegframe.h"

#include "platform/platform.h"
#include "settings/apperror.h"
#include "theme/theme.h"
#include "wallpaper/activedesktop.h"
#include "wallpaper/paths.h"
#include "wallpaper/wallpaper.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QtTest>

#include <memory>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

// Checks the wallpaper setter and the picture converters from outside, by what they leave in the
// sandbox: the three desktop values WallPaper, TileWallpaper and WallpaperStyle, the bitmap file,
// and the outcome or error given back. Tests of the setter read the values again after the call,
// while tests of the converters decode the written bitmap and compare its size, depth or pixels.
// Where a change must fail, an old wallpaper or an old bitmap is planted first, so that a
// half-made change shows up as a difference. Assertions return from the test at the first failure,
// so process-wide settings changed for a call are put back before the results are compared.
class TestSetter : public SandboxedTest
{
    Q_OBJECT

private slots:
    // Qt Test pairs slots by name: a slot ending in _data fills the table, and the slot without
    // the suffix runs once per row. Renaming one of a pair without the other leaves the test
    // without its rows.
    void displayModeWritesTileAndStyle_data();
    void displayModeWritesTileAndStyle();
    void everyKindButBmpIsConverted_data();
    void everyKindButBmpIsConverted();
    void bitmapMatchesDecodedJpeg_data();
    void bitmapMatchesDecodedJpeg();
    void cmykIsConvertedToRgb_data();
    void cmykIsConvertedToRgb();
    void secondJpegReplacesBitmap();
    void newBitmapIsReadWhileCommitted();
    void unusableJpegChangesNothing_data();
    void unusableJpegChangesNothing();
    void bitmapWithoutRoomChangesNothing();
    void activeDesktopOnRefusesButRemoveStillWorks();
    void activeDesktopUnavailableWarnsAndGoesOn();
    void removeKeepsTileAndStyle();
    void desktopThatDoesNotShowIsNeverReportedAsChanged();
    void layAcross_data();
    void layAcross();
    void laidOutBitmap_data();
    void laidOutBitmap();
    void monitorBitmapFiles();
};

void TestSetter::displayModeWritesTileAndStyle_data()
{
    QTest::addColumn<DisplayMode>("mode");
    QTest::addColumn<QString>("tile");
    QTest::addColumn<QString>("style");
    // clang-format off
    QTest::newRow("Etirer") << DisplayMode::Stretch << "0" << "2";
    // Tile shares style "2" with Stretch, so only the "1" in TileWallpaper tells the two modes
    // apart.
    QTest::newRow("Mosaïque") << DisplayMode::Tile << "1" << "2";
    QTest::newRow("Centrer") << DisplayMode::Center << "0" << "0";
    QTest::newRow("Remplir") << DisplayMode::Cover << "0" << "10";
    QTest::newRow("Ajuster") << DisplayMode::Fit << "0" << "6";
    // clang-format on
}

void TestSetter::displayModeWritesTileAndStyle()
{
    QFETCH(DisplayMode, mode);
    QFETCH(QString, tile);
    QFETCH(QString, style);
    // Both values start as "x", which no row expects, so a value that setWallpaper fails to write
    // is caught instead of passing by chance.
    setDesktopValue(QStringLiteral("TileWallpaper"), QStringLiteral("x"));
    setDesktopValue(QStringLiteral("WallpaperStyle"), QStringLiteral("x"));
    const QString path = QStringLiteral("/nulle/part/fond.bmp"); // never looked at

    setWallpaper(sandbox->paths(), path, mode);

    QCOMPARE(desktopValue(QStringLiteral("WallPaper")), path);
    QCOMPARE(desktopValue(QStringLiteral("TileWallpaper")), tile);
    QCOMPARE(desktopValue(QStringLiteral("WallpaperStyle")), style);
    QVERIFY(sandbox->messages.isEmpty());
}

void TestSetter::everyKindButBmpIsConverted_data()
{
    // May hold a folder as well as a file name; converted tells whether the desktop must end up
    // with the bitmap or with the picture's own path.
    QTest::addColumn<QString>("relative");
    QTest::addColumn<bool>("converted");
    // clang-format off
    QTest::newRow(".jpg") << "photo.jpg" << true;
    QTest::newRow(".JPG") << "PHOTO.JPG" << true;
    QTest::newRow(".Jpg with spaces") << "mes photos/été 2003.Jpg" << true;
    // Every JPEG name; the bytes tell the kind, whatever the name says.
    QTest::newRow(".jpeg") << "photo.jpeg" << true;
    QTest::newRow(".jpe") << "photo.jpe" << true;
    QTest::newRow(".JFIF") << "photo.JFIF" << true;
    // The bytes are JPEG here too, yet the row must give a good bitmap: the ending decides whether
    // to convert, the content decides how to decode.
    QTest::newRow(".png") << "photo.png" << true;
    QTest::newRow(".Heic") << "photo.Heic" << true;
    QTest::newRow(".bmp") << "photo.bmp" << false;
    // A .gif path is handed to the desktop as it is, like a .bmp one, and no bitmap is written for
    // it.
    QTest::newRow(".gif") << "photo.gif" << false;
    // Only the last ending counts: ".jpg" in the middle of the name must not start a conversion.
    QTest::newRow(".jpg.bmp") << "photo.jpg.bmp" << false;
    // The dot belongs to the folder, so looking for the last dot in the whole path would wrongly
    // find a JPEG ending here.
    QTest::newRow("dotted folder, no extension") << "vacances.jpg/photo" << false;
    // clang-format on
}

void TestSetter::everyKindButBmpIsConverted()
{
    QFETCH(QString, relative);
    QFETCH(bool, converted);
    const QString path = sandbox->path(relative);
    // Some rows put the picture in a subfolder, which has to exist before the file can be written.
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QVERIFY(writeFile(path, colourJpeg(33, 21))); // a real JPEG whatever its name

    setWallpaper(sandbox->paths(), path, DisplayMode::Stretch);

    const QString bitmap = sandbox->path(BitmapFileName);
    if (converted) {
        // A converted picture is set under the bitmap's path in native separators, whereas the
        // other branch expects the path exactly as it was passed in.
        QCOMPARE(desktopValue(QStringLiteral("WallPaper")), QDir::toNativeSeparators(sandbox->path(BitmapFileName)));
        QCOMPARE(sandbox->paths().bitmapFile, QDir::toNativeSeparators(sandbox->path(BitmapFileName)));
        const BmpImage bmp = readBmp(bitmap);
        QVERIFY2(bmp.error.isEmpty(), qPrintable(bmp.error));
        // The size proves that the bitmap comes from this picture. A width of 33 also needs row
        // padding: 33 * 3 = 99 bytes, stored as 100.
        QCOMPARE(bmp.raster.width, 33);
        QCOMPARE(bmp.raster.height, 21);
    } else {
        QCOMPARE(desktopValue(QStringLiteral("WallPaper")), path);
        QVERIFY(!QFileInfo::exists(bitmap));
    }
    // The trailing wildcard also matches the bitmap's name with something appended, so a temporary
    // named that way would raise the count.
    const QStringList bitmaps
        = QDir(sandbox->path(QString())).entryList({BitmapFileName + QLatin1Char('*')}, QDir::Files);
    QCOMPARE(bitmaps.size(), converted ? 1 : 0); // no temporary left behind
}

void TestSetter::bitmapMatchesDecodedJpeg_data()
{
    QTest::addColumn<QByteArray>("jpeg");
    // Also gives the expected depth: a grey JPEG becomes an 8-bit bitmap, a colour one a 24-bit
    // bitmap.
    QTest::addColumn<bool>("grey");
    // Odd widths leave 1 to 3 bytes of row padding.
    // clang-format off
    QTest::newRow("colour 4:2:0, padded rows") << colourJpeg(37, 23) << false;
    // 64 * 3 = 192 is already a multiple of 4, so this row catches padding added where none is
    // due.
    QTest::newRow("colour, width a multiple of 4") << colourJpeg(64, 40) << false;
    // Neither 301 nor 203 is a multiple of 8, so the JPEG blocks on the right and bottom edges are
    // only partly picture and must be cropped.
    QTest::newRow("colour, progressive, many MCU rows")
        << encodeJpeg(makePattern(301, 203, 3), JpegKind::Colour, true) << false;
    // The smallest picture: one row of 3 pixel bytes and 1 byte of padding.
    QTest::newRow("colour, 1 x 1") << colourJpeg(1, 1) << false;
    // Wide enough that the rows are written in several pieces, the last one short.
    QTest::newRow("colour, several strips") << colourJpeg(2001, 250) << false;
    QTest::newRow("grey, several strips") << encodeJpeg(makePattern(4001, 300, 1), JpegKind::Grey) << true;
    // At one byte per pixel, 13 bytes are stored as 16, the largest padding there is.
    QTest::newRow("grey, padded rows") << encodeJpeg(makePattern(13, 7, 1), JpegKind::Grey) << true;
    QTest::newRow("grey, progressive") << encodeJpeg(makePattern(120, 90, 1), JpegKind::Grey, true) << true;
    // clang-format on
}

void TestSetter::bitmapMatchesDecodedJpeg()
{
    QFETCH(QByteArray, jpeg);
    QFETCH(bool, grey);
    const QString source = sandbox->path(QStringLiteral("source.jpg"));
    QVERIFY(writeFile(source, jpeg));

    // Calls the converter directly, so no desktop value takes part and a failure here points at
    // the conversion alone.
    convertPictureToBitmap(source, sandbox->path(BitmapFileName));

    const BmpImage bmp = readBmp(sandbox->path(BitmapFileName));
    QVERIFY2(bmp.error.isEmpty(), qPrintable(bmp.error));
    QCOMPARE(bmp.bits, grey ? 8 : 24);
    // JPEG is lossy, so the reference is the same JPEG decoded by the test's own helper, not the
    // pattern it was made from. That is what allows an exact comparison.
    const Raster expected = decodeJpeg(jpeg, grey);
    QCOMPARE(bmp.raster.width, expected.width);
    QCOMPARE(bmp.raster.height, expected.height);
    QCOMPARE(bmp.raster.components, expected.components);
    // The whole buffers are compared first; the loop runs only on a mismatch, to name the first
    // row that differs.
    if (bmp.raster.pixels != expected.pixels) {
        for (int y = 0; y < expected.height; ++y) {
            QVERIFY2(std::memcmp(bmp.raster.row(y), expected.row(y), size_t(expected.width) * expected.components) == 0,
                     qPrintable(QStringLiteral("row %1 differs").arg(y)));
        }
    }
}

void TestSetter::cmykIsConvertedToRgb_data()
{
    QTest::addColumn<int>("kind");
    // clang-format off
    QTest::newRow("Adobe CMYK") << int(JpegKind::Cmyk);
    QTest::newRow("Adobe YCCK") << int(JpegKind::Ycck);
    // clang-format on
}

void TestSetter::cmykIsConvertedToRgb()
{
    QFETCH(int, kind);
    // Adobe stores inverted inks: 255 is no ink. Channel k' scales all three.
    const Raster cmyk = makePattern(2000, 100, 4); // more rows than one write takes
    const QString source = sandbox->path(QStringLiteral("cmyk.jpg"));
    QVERIFY(writeFile(source, encodeJpeg(cmyk, JpegKind(kind), false, 100)));

    convertPictureToBitmap(source, sandbox->path(BitmapFileName));

    const BmpImage bmp = readBmp(sandbox->path(BitmapFileName));
    QVERIFY2(bmp.error.isEmpty(), qPrintable(bmp.error));
    QCOMPARE(bmp.bits, 24);
    QCOMPARE(bmp.raster.width, cmyk.width);
    QCOMPARE(bmp.raster.height, cmyk.height);
    // Keeps the largest error over all pixels and channels, so that a failure reports one telling
    // number instead of the first bad pixel.
    int worst = 0;
    for (int y = 0; y < cmyk.height; ++y) {
        for (int x = 0; x < cmyk.width; ++x) {
            const unsigned char *in = cmyk.row(y) + 4 * x;
            const unsigned char *out = bmp.raster.row(y) + 3 * x;
            // With inverted inks, C, M and Y already read as R, G and B, darkened by the fourth
            // channel. For example 200 with k' = 128 gives 200 * 128 / 255 = 100; k' = 255 leaves
            // the value alone and k' = 0 gives black.
            for (int c = 0; c < 3; ++c)
                worst = qMax(worst, qAbs(int(out[c]) - int(in[c]) * in[3] / 255));
        }
    }
    // The reference is the pattern before encoding, so a few levels must be allowed for JPEG loss
    // and rounding.
    QVERIFY2(worst <= 6, qPrintable(QStringLiteral("largest difference %1").arg(worst)));
}

void TestSetter::secondJpegReplacesBitmap()
{
    const QString first = sandbox->path(QStringLiteral("a.jpg"));
    const QString second = sandbox->path(QStringLiteral("b.jpg"));
    // This one needs 80 * 3 * 60 = 14400 bytes of pixels, the second only 20 * 10 = 200, so
    // writing over the old file without shortening it would leave a long tail.
    QVERIFY(writeFile(first, colourJpeg(80, 60)));
    QVERIFY(writeFile(second, encodeJpeg(makePattern(20, 10, 1), JpegKind::Grey)));

    setWallpaper(sandbox->paths(), first, DisplayMode::Center);
    setWallpaper(sandbox->paths(), second, DisplayMode::Center);

    const BmpImage bmp = readBmp(sandbox->path(BitmapFileName));
    QVERIFY2(bmp.error.isEmpty(), qPrintable(bmp.error)); // no tail of the larger first bitmap
    // The depth falls from 24 to 8 bits, so the header has to be that of the second picture too.
    QCOMPARE(bmp.bits, 8);
    QCOMPARE(bmp.raster.width, 20);
    QCOMPARE(bmp.raster.height, 10);
    QCOMPARE(desktopValue(QStringLiteral("WallPaper")), QDir::toNativeSeparators(sandbox->path(BitmapFileName)));
}

// What is worked out while the bitmap is flushed reads the new bitmap,
// whole, through a handle that outlives the commit's.
void TestSetter::newBitmapIsReadWhileCommitted()
{
    const QString path = sandbox->path(QStringLiteral("a.jpg"));
    QVERIFY(writeFile(path, colourJpeg(2001, 250))); // several strips
    // An old bitmap is in place, so a callback given the file being replaced would read this text
    // and fail the comparison below.
    QVERIFY(writeFile(sandbox->path(BitmapFileName), QByteArray("ancien contenu")));
    int calls = 0;
    QByteArray seen;
    convertPictureToBitmap(path, sandbox->path(BitmapFileName), [&](int handle) {
        ++calls;
        // The descriptor belongs to the converter. DontCloseHandle keeps the QFile from closing it
        // when the lambda ends.
        QFile view;
        if (view.open(handle, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
            seen = view.readAll();
    });
#ifdef Q_OS_LINUX
    // One call exactly, and the bytes seen during the commit equal the finished file. If the view
    // cannot be opened, seen stays empty and the comparison fails.
    QCOMPARE(calls, 1);
    QCOMPARE(seen, readFile(sandbox->path(BitmapFileName)));
#else
    QCOMPARE(calls, 0); // nothing is read behind the writer's back
#endif
    // Holds on every platform: passing a callback must not change the bitmap that results.
    QCOMPARE(readBmp(sandbox->path(BitmapFileName)).raster.width, 2001);
}

void TestSetter::unusableJpegChangesNothing_data()
{
    // When false, the picture is never written and content is ignored.
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    const QByteArray good = colourJpeg(200, 150);
    // clang-format off
    QTest::newRow("zero bytes") << true << QByteArray() << "est vide";
    QTest::newRow("not a JPEG") << true << QByteArray("GIF89a ceci n'est pas une image JPEG")
                                << "n'est pas une image JPEG";
    // Keeps the first 60 % of the bytes: the picture starts well, then runs out. The converter
    // must report this, not save a partly filled bitmap.
    QTest::newRow("truncated in the pixels") << true << good.left(good.size() * 6 / 10) << "tronqué";
    QTest::newRow("truncated in the headers") << true << good.left(40) << "tronqué";
    // The size in the header is changed while the data stays that of a 200 x 150 picture. At 24
    // bits it would need 20000 * 20000 * 3 = 1.2 billion bytes, so the size has to be refused
    // before the missing pixels are noticed.
    QTest::newRow("20000 x 20000 pixels") << true << WithFrameSize(good, 20000, 20000) << "trop grande";
    QTest::newRow("missing") << false << QByteArray() << "Impossible d'ouvrir le fichier";
    // clang-format on
}

void TestSetter::unusableJpegChangesNothing()
{
    QFETCH(bool, exists);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    const QString path = sandbox->path(QStringLiteral("mauvaise.jpg"));
    if (exists)
        QVERIFY(writeFile(path, content));
    // A previous wallpaper: values and bitmap must survive the failure.
    setWallpaper(sandbox->paths(), QStringLiteral("/ancien/fond.bmp"), DisplayMode::Tile);
    const QByteArray oldBitmap("ancien contenu");
    QVERIFY(writeFile(sandbox->path(BitmapFileName), oldBitmap));
    const auto theme = makeTheme({path});
    // The history is filled too, then read back as the reference: a failed change must not add the
    // bad picture to it.
    setHistorySlots({QStringLiteral("/ancien/fond.bmp"), QString()});
    const QStringList history = historySlots();

    // Stays empty if nothing is thrown, and the check on the message then fails, so this also
    // proves that an error was raised.
    QString error;
    try {
        setSelectedImage(sandbox->paths(), *theme, QStringLiteral("mauvaise.jpg"), DisplayMode::Stretch);
    } catch (const AppError &e) {
        error = e.message();
    }

    QVERIFY2(error.contains(message), qPrintable(error));
    QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
    QCOMPARE(desktopValue(QStringLiteral("WallPaper")), QStringLiteral("/ancien/fond.bmp"));
    // The value that would betray a half-made change: the old Tile mode has "1" where the
    // attempted Stretch writes "0". The style is "2" for both.
    QCOMPARE(desktopValue(QStringLiteral("TileWallpaper")), QStringLiteral("1"));
    QCOMPARE(desktopValue(QStringLiteral("WallpaperStyle")), QStringLiteral("2"));
    QCOMPARE(readFile(sandbox->path(BitmapFileName)), oldBitmap);
    QCOMPARE(historySlots(), history);
    // The JPEG, the old bitmap and the settings file: no temporary left.
    QCOMPARE(QDir(sandbox->path(QString())).entryList(QDir::Files).size(), exists ? 3 : 2);
}

void TestSetter::bitmapWithoutRoomChangesNothing()
{
#ifdef Q_OS_UNIX
    // A file size limit refuses the bitmap's room as a full disk does,
    // whoever runs the test.
    const QString path = sandbox->path(QStringLiteral("grande.jpg"));
    // Must be written before the limit is lowered. The bitmap needs 400 * 3 * 300 = 360000 bytes
    // of pixels, far above the 65536 allowed below.
    QVERIFY(writeFile(path, colourJpeg(400, 300))); // a 360 KB bitmap
    setWallpaper(sandbox->paths(), QStringLiteral("/ancien/fond.bmp"), DisplayMode::Tile);
    const QByteArray oldBitmap("ancien contenu");
    QVERIFY(writeFile(sandbox->path(BitmapFileName), oldBitmap));
    const auto theme = makeTheme({path});

    rlimit saved{};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &saved) == 0);
    // By default SIGXFSZ ends the process when a file would pass the limit. Ignored, it lets the
    // system call fail with an error that the converter can report.
    auto *oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. The hard one keeps its value, so an unprivileged process can
    // raise the soft limit again afterwards.
    rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
    QString error;
    // The error is caught and kept, so that the limit and the signal handler are restored before
    // any assertion can leave the test.
    try {
        setSelectedImage(sandbox->paths(), *theme, QStringLiteral("grande.jpg"), DisplayMode::Stretch);
    } catch (const AppError &e) {
        error = e.message();
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    // The text is compared whole: it must name the bitmap, not the JPEG, and end with the system's
    // reason for refusing.
    QCOMPARE(error,
             QStringLiteral("Impossible de créer le fichier \"%1\". File too large")
                 .arg(QDir::toNativeSeparators(sandbox->path(BitmapFileName))));
    QCOMPARE(desktopValue(QStringLiteral("WallPaper")), QStringLiteral("/ancien/fond.bmp"));
    QCOMPARE(readFile(sandbox->path(BitmapFileName)), oldBitmap);
    // entryList sorts by name, ignoring case, so the order in the expected list matters. No
    // history is set in this test, and no settings file is expected.
    QCOMPARE(QDir(sandbox->path(QString())).entryList(QDir::Files),
             (QStringList{QStringLiteral("grande.jpg"), BitmapFileName}));
#else
    QSKIP("needs a file size limit");
#endif
}

void TestSetter::activeDesktopOnRefusesButRemoveStillWorks()
{
    // The old state is written directly rather than through setWallpaper, and the query is
    // replaced only after that.
    setDesktopValue(QStringLiteral("WallPaper"), QStringLiteral("/ancien/fond.bmp"));
    setDesktopValue(QStringLiteral("TileWallpaper"), QStringLiteral("1"));
    setDesktopValue(QStringLiteral("WallpaperStyle"), QStringLiteral("2"));
    const QString jpeg = sandbox->path(QStringLiteral("photo.jpg"));
    // A sound JPEG, so the absence of a bitmap at the end shows that the refusal comes before any
    // conversion.
    QVERIFY(writeFile(jpeg, colourJpeg(16, 16)));
    setActiveDesktopQuery([] { return platform::ActiveDesktopState::On; });

    const ChangeOutcome outcome = setWallpaper(sandbox->paths(), jpeg, DisplayMode::Center);

    QCOMPARE(outcome.result, ChangeOutcome::ActiveDesktopOn);
    const QList<OutcomeMessage> messages = outcomeMessages(outcome);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].kind, MessageKind::System);
    QCOMPARE(messages[0].caption, QStringLiteral("Gestion de fonds d'écran Ombrelune"));
    QCOMPARE(messages[0].text, QStringLiteral("Active Desktop doit être désactivé pour que le logiciel fonctionne."));
    QCOMPARE(desktopValue(QStringLiteral("WallPaper")), QStringLiteral("/ancien/fond.bmp"));
    QCOMPARE(desktopValue(QStringLiteral("TileWallpaper")), QStringLiteral("1"));
    QCOMPARE(desktopValue(QStringLiteral("WallpaperStyle")), QStringLiteral("2"));
    QVERIFY(!QFileInfo::exists(sandbox->path(BitmapFileName)));

    // The query still answers On here: removal has to work in the state that makes setWallpaper
    // refuse.
    removeWallpaper();
    QCOMPARE(desktopValue(QStringLiteral("WallPaper")), QString());
    QVERIFY(sandbox->messages.isEmpty()); // the engine itself shows nothing
}

void TestSetter::activeDesktopUnavailableWarnsAndGoesOn()
{
    setActiveDesktopQuery([] { return platform::ActiveDesktopState::Unavailable; });
    // The warning comes before the change: the old wallpaper is still set.
    QList<OutcomeMessage> warnings;
    QStringList wallpaperWhenWarned;
    // Records the wallpaper at the moment of the warning as well as the message, since the order
    // of the two cannot be seen once the call has returned.
    const ChangeWarning warn = [&](const OutcomeMessage &m) {
        warnings << m;
        wallpaperWhenWarned << desktopValue(QStringLiteral("WallPaper"));
    };
    const ChangeOutcome outcome = setWallpaper(sandbox->paths(), QStringLiteral("/images/fond.bmp"),
                                               DisplayMode::Stretch, warn);

    QCOMPARE(outcome.result, ChangeOutcome::Changed);
    // The warning went through the callback, so the outcome must not carry it again; otherwise the
    // user would be told twice.
    QVERIFY(outcomeMessages(outcome).isEmpty());
    QCOMPARE(warnings.size(), 1);
    for (const OutcomeMessage &m : warnings) {
        QCOMPARE(m.kind, MessageKind::Plain);
        QCOMPARE(m.text, QStringLiteral("Une erreur est apparue lors de\rl'utilisation de Active Desktop..."));
    }
    // Nothing was set earlier in this test, so the value did not exist yet when the warning came.
    QCOMPARE(wallpaperWhenWarned, QStringList{Absent});
    QCOMPARE(desktopValue(QStringLiteral("WallPaper")), QStringLiteral("/images/fond.bmp"));

    // A JPEG that cannot be converted: the warning has been given, then the error.
    warnings.clear();
    // The file is never created. The list was emptied just before, so the count below covers this
    // call alone.
    QVERIFY_THROWS_EXCEPTION(
        AppError,
        setWallpaper(sandbox->paths(), sandbox->path(QStringLiteral("absente.jpg")), DisplayMode::Stretch, warn));
    QCOMPARE(warnings.size(), 1);
}

void TestSetter::removeKeepsTileAndStyle()
{
    // Tile is the telling choice, being the one mode that writes "1": a removal that reset the
    // values to another mode would show.
    setWallpaper(sandbox->paths(), QStringLiteral("/images/fond.bmp"), DisplayMode::Tile);

    removeWallpaper();

    QCOMPARE(desktopValue(QStringLiteral("WallPaper")), QString());
    QCOMPARE(desktopValue(QStringLiteral("TileWallpaper")), QStringLiteral("1"));
    QCOMPARE(desktopValue(QStringLiteral("WallpaperStyle")), QStringLiteral("2"));
}

// On a desktop that does not show what the program sets, no change is
// reported as made, a removal included; each outcome carries the box (the
// window says it once per run).
void TestSetter::desktopThatDoesNotShowIsNeverReportedAsChanged()
{
    // Read by the code under test through the environment, so it has to be in place before the
    // first call.
    qputenv("XDG_CURRENT_DESKTOP", "Enlightenment");
    QList<ChangeOutcome> outcomes;
    outcomes << setWallpaper(sandbox->paths(), QStringLiteral("/images/fond.bmp"), DisplayMode::Stretch);
    outcomes << setWallpaper(sandbox->paths(), QStringLiteral("/images/autre.bmp"), DisplayMode::Tile);
    outcomes << removeWallpaper();
    // Unset before the checks, because a failing one returns at once and would leave the variable
    // to the tests that follow.
    qunsetenv("XDG_CURRENT_DESKTOP");

    for (const ChangeOutcome &outcome : outcomes) {
        QCOMPARE(outcome.result, ChangeOutcome::NotShown);
        const QList<OutcomeMessage> told = outcomeMessages(outcome);
        QCOMPARE(told.size(), 1);
        QCOMPARE(told[0].kind, MessageKind::Plain);
        QCOMPARE(told[0].text, QStringLiteral("Ce bureau n'affiche pas le fond d'écran défini par le logiciel."));
    }
    // What was asked for is still what the settings say.
    QCOMPARE(desktopValue(QStringLiteral("TileWallpaper")), QStringLiteral("1"));
    // The text travels in the outcome; the setter itself must not show it.
    QVERIFY(sandbox->messages.isEmpty());
}

namespace {

// 40 x 20: red on the left, blue on the right.
QImage halves()
{
    QImage picture(40, 20, QImage::Format_RGB32);
    // Fills everything with blue, then the loops paint columns 0 to 19 red, leaving 20 to 39 blue.
    picture.fill(Qt::blue);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            picture.setPixel(x, y, qRgb(255, 0, 0));
    return picture;
}

} // namespace

// One picture over the rectangle of every monitor, as each mode lays it on
// one screen: 160 x 40 samples, away from edges a scaler blurs.
void TestSetter::layAcross_data()
{
    QTest::addColumn<DisplayMode>("mode");
    // Each list holds points that must have exactly that colour. Stretched, the 40 x 20 picture is
    // scaled by 4 and 2, so red covers x 0 to 79 and blue 80 to 159, with no black left.
    QTest::addColumn<QList<QPoint>>("red");
    QTest::addColumn<QList<QPoint>>("blue");
    QTest::addColumn<QList<QPoint>>("black");
    using P = QList<QPoint>;
    // clang-format off
    QTest::newRow("stretched") << DisplayMode::Stretch << P{{10, 5}, {70, 35}} << P{{90, 5}, {150, 35}} << P{};
    // Copies repeat every 40 pixels across and 20 down, so x modulo 40 gives the colour: 125 falls
    // on 5, red, and 155 on 35, blue.
    QTest::newRow("tiled") << DisplayMode::Tile << P{{5, 5}, {45, 25}, {125, 35}} << P{{25, 5}, {65, 25}, {155, 35}} << P{};
    // Unscaled, at ((160 - 40) / 2, (40 - 20) / 2) = (60, 10): red from x 60, blue from 80 to 99,
    // rows 10 to 29. The last black point lies above the picture, the others beside it.
    QTest::newRow("centred") << DisplayMode::Center << P{{62, 12}} << P{{98, 28}} << P{{5, 20}, {55, 20}, {105, 20}, {80, 5}};
    // The smaller scale, 40 / 20 = 2, gives 80 x 40 starting at x = 40: red to 79, blue to 119,
    // black bars on both sides.
    QTest::newRow("fitted") << DisplayMode::Fit << P{{45, 20}} << P{{115, 20}} << P{{10, 20}, {150, 20}};
    // The larger scale, 160 / 40 = 4, gives 160 x 80, of which 40 rows fit. The points near the
    // top and bottom show that no bar is left.
    QTest::newRow("covered") << DisplayMode::Cover << P{{5, 2}, {75, 38}} << P{{85, 2}, {155, 38}} << P{};
    // clang-format on
}

void TestSetter::layAcross()
{
    QFETCH(DisplayMode, mode);
    QFETCH(QList<QPoint>, red);
    QFETCH(QList<QPoint>, blue);
    QFETCH(QList<QPoint>, black);
    // The leading :: is needed: inside the class the plain name means this test slot, which hides
    // the function under test.
    const QImage laid = ::layAcross(halves(), QSize(160, 40), mode);
    QCOMPARE(laid.size(), QSize(160, 40));
    // QVERIFY2 returns from the lambda only, so after a wrong point in one list the next lists are
    // still checked.
    const auto expect = [&](const QList<QPoint> &points, QRgb colour) {
        for (const QPoint &p : points)
            QVERIFY2(
                laid.pixel(p) == colour,
                qPrintable(
                    QStringLiteral("(%1,%2) is %3").arg(p.x()).arg(p.y()).arg(laid.pixel(p), 8, 16, QLatin1Char('0'))));
    };
    expect(red, qRgb(255, 0, 0));
    expect(blue, qRgb(0, 0, 255));
    expect(black, qRgb(0, 0, 0));
}

// Every kind, a BMP too, is decoded, laid out and written as the one
// bitmap; a damaged one leaves the old bitmap and no other file.
void TestSetter::laidOutBitmap_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("format"); // empty: damaged bytes
    QTest::addColumn<QString>("message");
    // clang-format off
    QTest::newRow("PNG") << "moitiés.png" << QByteArray("PNG") << QString();
    // Unlike the plain setter, which hands a BMP path straight on, laying out has to decode it and
    // write a new file.
    QTest::newRow("BMP") << "moitiés.bmp" << QByteArray("BMP") << QString();
    QTest::newRow("JPEG") << "moitiés.jpg" << QByteArray("JPEG") << QString();
    QTest::newRow("damaged PNG") << "abîmée.png" << QByteArray() << "n'est pas une image PNG";
    // clang-format on
}

void TestSetter::laidOutBitmap()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, format);
    QFETCH(QString, message);
    const QString path = sandbox->path(name);
    if (format.isEmpty())
        QVERIFY(writeFile(path, QByteArray("pas une image")));
    else
        QVERIFY(halves().save(path, format.constData(), 100));
    const QByteArray oldBitmap("ancien contenu");
    QVERIFY(writeFile(sandbox->path(BitmapFileName), oldBitmap));
    QString error;
    try {
        convertPictureLaidOut(path, sandbox->paths().bitmapFile,
                              [](const QImage &p) { return ::layAcross(p, QSize(160, 40), DisplayMode::Stretch); });
    } catch (const AppError &e) {
        error = e.message();
    }
    // A row with a message expects failure: the old bitmap must be intact and the folder must hold
    // just that and the damaged picture.
    if (!message.isEmpty()) {
        QVERIFY2(error.contains(message), qPrintable(error));
        QCOMPARE(readFile(sandbox->path(BitmapFileName)), oldBitmap);
        QCOMPARE(QDir(sandbox->path(QString())).entryList(QDir::Files).size(), 2);
        return;
    }
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QImage bitmap(sandbox->path(BitmapFileName), "BMP");
    QCOMPARE(bitmap.size(), QSize(160, 40));
    // Stretched to 160 x 40, red ends at x = 79, so x = 20 and x = 140 lie deep inside each half.
    // Thresholds replace exact colours because the JPEG row is lossy.
    QVERIFY(qRed(bitmap.pixel(20, 20)) > 200 && qBlue(bitmap.pixel(20, 20)) < 60);
    QVERIFY(qBlue(bitmap.pixel(140, 20)) > 200 && qRed(bitmap.pixel(140, 20)) < 60);
}

void TestSetter::monitorBitmapFiles()
{
    const AppPaths paths = sandbox->paths();
    // The first monitor uses the ordinary bitmap under its usual path; later ones get the index
    // plus one in the name, so index 1 gives 2 and index 2 gives 3.
    QCOMPARE(monitorBitmapFile(paths, 0), paths.bitmapFile);
    const QString second = monitorBitmapFile(paths, 1);
    QCOMPARE(QFileInfo(second).fileName(), QStringLiteral("ShuffleBackdrop2.bmp"));
    // The extra bitmaps must sit in the same folder as the first.
    QCOMPARE(QFileInfo(second).absolutePath(), QFileInfo(paths.bitmapFile).absolutePath());
    QCOMPARE(QFileInfo(monitorBitmapFile(paths, 2)).fileName(), QStringLiteral("ShuffleBackdrop3.bmp"));
}
// Runs on a QCoreApplication, so no display is needed; QImage works without one. The moc file is
// included below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSetter)
#include "tst_setter.moc"
