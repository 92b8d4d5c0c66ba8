// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/fontfitting.h"

#include <QtTest>

#include <optional>

// The order the main window and the dialogs both try fonts in.
class TestFontFitting : public QObject
{
    Q_OBJECT

private slots:
    void candidateOrder_data()
    {
        QTest::addColumn<int>("largest");
        QTest::addColumn<bool>("normalTried");
        QTest::addColumn<QStringList>("tried");
        // Each as "pixels/stretch".
        // clang-format off
        QTest::newRow("main window: every width, 11 to 8 px")
            << 11 << true
            << QStringList{"11/100", "11/87", "11/75", "10/100", "10/87", "10/75",
                           "9/100",  "9/87",  "9/75",  "8/100",  "8/87",  "8/75"};
        // Starting at 9 px with the normal width skipped leaves stretches 87 and 75 for each of
        // the sizes 9 and 8, so four candidates.
        QTest::newRow("dialog: narrower widths only, from its own size")
            << 9 << false << QStringList{"9/87", "9/75", "8/87", "8/75"};
        // 7 is under the last size tried, 8, so the predicate is not called at all and the list
        // stays empty.
        QTest::newRow("already below the smallest size") << 7 << true << QStringList{};
        // clang-format on
    }
    void candidateOrder()
    {
        QFETCH(int, largest);
        QFETCH(bool, normalTried);
        QFETCH(QStringList, tried);
        QStringList seen;
        // The predicate refuses each candidate, so the search runs to its end and seen records the
        // whole order.
        const std::optional<FontCandidate> chosen = firstFittingFont(
            largest, normalTried ? NormalWidth::Tried : NormalWidth::Skipped, [&](const FontCandidate &c) {
                seen << QStringLiteral("%1/%2").arg(c.pixels).arg(c.stretch);
                return false;
            });
        QVERIFY(!chosen);
        QCOMPARE(seen, tried);
    }

    void firstThatFitsIsChosen()
    {
        int calls = 0;
        const std::optional<FontCandidate> chosen = firstFittingFont(
            11, NormalWidth::Tried, [&](const FontCandidate &c) {
                ++calls;
                return c.pixels == 10 && c.stretch == QFont::SemiCondensed;
            });
        QVERIFY(chosen);
        // 11/100, 11/87, 11/75 and 10/100 are refused, then 10/87 is accepted: five calls, and the
        // search stops there.
        QCOMPARE(calls, 5);
        QFont base;
        // A base sized in points shows that appliedTo replaces the size with pixels and sets the
        // stretch, while other attributes, here bold, are kept.
        base.setPointSize(20);
        base.setBold(true);
        const QFont font = chosen->appliedTo(base);
        QCOMPARE(font.pixelSize(), 10);
        QCOMPARE(font.stretch(), int(QFont::SemiCondensed));
        QVERIFY(font.bold());
    }
};

QTEST_MAIN(TestFontFitting)
#include "test_fontfitting.moc"
