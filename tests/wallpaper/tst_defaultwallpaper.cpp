// SPDX-License-Identifier: GPL-3.0-or-later
// The default wallpaper: applying it, choosing it from the list, and removing
// the wallpaper while one is defined.

#include "testkit.h"

#include "settings/apperror.h"
#include "settings/settings.h"
#include "theme/theme.h"
#include "wallpaper/paths.h"
#include "wallpaper/wallpaper.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

#include <memory>

// Checks applying, choosing and removing the default wallpaper against a sandbox whose settings
// and desktop values are written beforehand and read back afterwards. The three operations meet in
// the PPDefaut setting: choosing writes it, applying reads it and sets the desktop's WallPaper
// value, and removing clears WallPaper but leaves PPDefaut alone. Qt Test runs a slot once for
// each row of the _data slot that shares its name.
class TestDefaultWallpaper : public SandboxedTest
{
    Q_OBJECT

private slots:
    void applyWithoutDefault_data();
    void applyWithoutDefault();
    void applyConvertsAllButBmp_data();
    void applyConvertsAllButBmp();
    void applyingAMissingJpgKeepsTheSetting();
    void chooseFromSelection_data();
    void chooseFromSelection();
    void removeKeepsTheDefault();
};

void TestDefaultWallpaper::applyWithoutDefault_data()
{
    QTest::addColumn<bool>("present");
    // clang-format off
    QTest::newRow("key missing") << false;
    QTest::newRow("key empty") << true;
    // clang-format on
}

void TestDefaultWallpaper::applyWithoutDefault()
{
    QFETCH(bool, present);
    // The row "key missing" writes nothing at all, while "key empty" stores an empty string; both
    // must count as having no default.
    if (present)
        writeSetting(sandbox->paths().settingsFile, GeneralSection, QStringLiteral("PPDefaut"), QString());
    // A known wallpaper is put in place first, so that the last check can tell a desktop left
    // alone from one that was changed.
    setDesktopValue(QStringLiteral("WallPaper"), QStringLiteral("/ancien.bmp"));

    const QList<OutcomeMessage> messages = outcomeMessages(
        applyDefaultWallpaper(sandbox->paths(), DisplayMode::Stretch));

    // The exact sentence is pinned on an outcome built by hand; the checks after it look at what
    // the call itself returned.
    QCOMPARE(said({ChangeOutcome::NoDefaultWallpaper}),
             QStringList{QStringLiteral("Vous n'avez pas définit de papier peint par défaut, faites un clic-droit "
                                        "sur l'icone pour le définir.")});
    // QCOMPARE leaves the slot when it fails, so messages[0] is read only once there is exactly
    // one message.
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].kind, MessageKind::Plain);
    QCOMPARE(noDefaultWallpaperMessage(), messages[0].text);
    QCOMPARE(desktopValue(QStringLiteral("WallPaper")), QStringLiteral("/ancien.bmp"));
}

void TestDefaultWallpaper::applyConvertsAllButBmp_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("converted");
    // clang-format off
    QTest::newRow(".jpg") << "défaut.jpg" << true;
    QTest::newRow(".jpeg") << "défaut.jpeg" << true;
    QTest::newRow(".bmp") << "défaut.bmp" << false;
    // clang-format on
}

void TestDefaultWallpaper::applyConvertsAllButBmp()
{
    QFETCH(QString, name);
    QFETCH(bool, converted);
    const QString path = sandbox->path(name);
    // The content is a JPEG in every row, even for "défaut.bmp": that file is still set as it is,
    // so here the name decides and not the bytes.
    QVERIFY(writeFile(path, colourJpeg(24, 18)));
    writeSetting(sandbox->paths().settingsFile, GeneralSection, QStringLiteral("PPDefaut"), path);

    applyDefaultWallpaper(sandbox->paths(), DisplayMode::Center);

    // A converted picture puts the path of the produced bitmap on the desktop; a .bmp puts its own
    // path there and no bitmap is made.
    QCOMPARE(desktopValue(QStringLiteral("WallPaper")),
             converted ? QDir::toNativeSeparators(sandbox->path(BitmapFileName)) : path);
    QCOMPARE(QFileInfo::exists(sandbox->path(BitmapFileName)), converted);
    QVERIFY(historySlots().at(0) == Absent); // applying the default is not recorded
    QVERIFY(sandbox->messages.isEmpty());
}

void TestDefaultWallpaper::applyingAMissingJpgKeepsTheSetting()
{
    const QString path = sandbox->path(QStringLiteral("disparu.jpg"));
    writeSetting(sandbox->paths().settingsFile, GeneralSection, QStringLiteral("PPDefaut"), path);

    // The file was never created, so the conversion has nothing to read. The error must come
    // before the desktop value is written, which the Absent check below confirms.
    QVERIFY_THROWS_EXCEPTION(AppError, applyDefaultWallpaper(sandbox->paths(), DisplayMode::Stretch));

    QCOMPARE(setting(QStringLiteral("PPDefaut")), path);
    QCOMPARE(desktopValue(QStringLiteral("WallPaper")), Absent);
}

void TestDefaultWallpaper::chooseFromSelection_data()
{
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QString>("message"); // empty: none
    QTest::addColumn<QString>("stored");
    // clang-format off
    QTest::newRow("nothing selected") << "" << "Vous devez sélectionner une image." << "/avant.bmp";
    // This text is the placeholder shown for an empty theme, not an image: choosing it changes
    // nothing and says nothing, unlike an empty selection.
    QTest::newRow("line of an empty theme") << "Pas d'image dans ce thème." << "" << "/avant.bmp";
    QTest::newRow("first image with that name") << "b.jpg" << "" << "/un/b.jpg";
    // clang-format on
}

void TestDefaultWallpaper::chooseFromSelection()
{
    QFETCH(QString, selection);
    QFETCH(QString, message);
    QFETCH(QString, stored);
    writeSetting(sandbox->paths().settingsFile, GeneralSection, QStringLiteral("PPDefaut"),
                 QStringLiteral("/avant.bmp"));
    setDesktopValue(QStringLiteral("WallPaper"), QStringLiteral("/ancien.bmp"));
    // Two paths end in b.jpg, so a selection by bare name is ambiguous; the one listed first,
    // /un/b.jpg, must win.
    const auto theme = makeTheme({"/un/a.bmp", "/un/b.jpg", "/deux/b.jpg"});

    const ChangeOutcome outcome = setDefaultFromSelection(sandbox->paths(), *theme, selection);

    QCOMPARE(said(outcome), message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(setting(QStringLiteral("PPDefaut")), stored);
    // Choosing is not applying.
    QCOMPARE(desktopValue(QStringLiteral("WallPaper")), QStringLiteral("/ancien.bmp"));
}

void TestDefaultWallpaper::removeKeepsTheDefault()
{
    writeSetting(sandbox->paths().settingsFile, GeneralSection, QStringLiteral("PPDefaut"),
                 QStringLiteral("/images/défaut.bmp"));
    // No file is created for this path: a .bmp needs no conversion, and its path goes to the
    // desktop unread.
    applyDefaultWallpaper(sandbox->paths(), DisplayMode::Stretch);
    QCOMPARE(desktopValue(QStringLiteral("WallPaper")), QStringLiteral("/images/défaut.bmp"));

    removeWallpaper();

    QCOMPARE(desktopValue(QStringLiteral("WallPaper")), QString());
    QCOMPARE(setting(QStringLiteral("PPDefaut")), QStringLiteral("/images/défaut.bmp"));
}

QTEST_GUILESS_MAIN(TestDefaultWallpaper)
#include "tst_defaultwallpaper.moc"
