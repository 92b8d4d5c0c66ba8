// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/cp1252.h"

#include <QtTest>

// Checks the cp1252 conversions against fixed tables: bytes to text, text back to bytes, refusal
// of text that has no 1252 byte, and the upper-casing meant for look-ups. Qt Test runs each _data
// function before the test it is named after, and the test then fetches its columns by name for
// every row. The decode rows are checked in both directions, so bytes and text in a row must map
// one to one. The tests share no state and can run in any order.
class TestCp1252 : public QObject
{
    Q_OBJECT

private slots:
    void everyByteRoundTrips();
    void decode_data();
    void decode();
    void encodeRefuses_data();
    void encodeRefuses();
    void upperCase_data();
    void upperCase();
};

void TestCp1252::everyByteRoundTrips()
{
    QByteArray all(256, Qt::Uninitialized);
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    const QString text = cp1252::decode(all);
    // One character per byte, 0x00 included, so decoding must not stop at a NUL.
    QCOMPARE(text.size(), 256);
    QByteArray back;
    QVERIFY(cp1252::encode(text, &back));
    QCOMPARE(back, all);
}

void TestCp1252::decode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // clang-format off
    QTest::newRow("ascii") << QByteArray("General") << QStringLiteral("General");
    // The literal is split after E9 because a hex escape swallows every hex digit that follows,
    // and the f of "faut" is one.
    QTest::newRow("e acute") << QByteArray("D\xE9" "faut") << QStringLiteral("D\u00e9faut");
    QTest::newRow("euro") << QByteArray("\x80") << QStringLiteral("\u20ac");
    QTest::newRow("oe ligature") << QByteArray("\x9C\x8C") << QStringLiteral("\u0153\u0152");
    QTest::newRow("Y diaeresis") << QByteArray("\x9F\xFF") << QStringLiteral("\u0178\u00ff");
    QTest::newRow("quotes") << QByteArray("\x91\x92\x93\x94") << QStringLiteral("\u2018\u2019\u201c\u201d");
    // These five bytes decode to the control character of the same number, which lets them be
    // encoded back without loss.
    QTest::newRow("unassigned bytes") << QByteArray("\x81\x8D\x8F\x90\x9D")
                                      << QStringLiteral("\u0081\u008d\u008f\u0090\u009d");
    QTest::newRow("nbsp and y acute") << QByteArray("\xA0\xFD") << QStringLiteral("\u00a0\u00fd");
    // clang-format on
}

void TestCp1252::decode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(cp1252::decode(bytes), text);
    QByteArray back;
    QVERIFY(cp1252::encode(text, &back));
    QCOMPARE(back, bytes);
}

void TestCp1252::encodeRefuses_data()
{
    QTest::addColumn<QString>("text");
    // U+0080 and friends are C1 controls that 1252 spends on other letters.
    // clang-format off
    QTest::newRow("C1 control U+0080") << QStringLiteral("a\u0080");
    // Refused because byte 9F already means U+0178; U+0081 is accepted in the decode rows since
    // byte 81 has no other letter.
    QTest::newRow("C1 control U+009F") << QStringLiteral("\u009f");
    QTest::newRow("greek") << QStringLiteral("/photos/\u0395\u03bb\u03bb\u03ac\u03b4\u03b1");
    QTest::newRow("cyrillic") << QStringLiteral("\u041c\u043e\u0441\u043a\u0432\u0430");
    QTest::newRow("japanese") << QStringLiteral("\u5bcc\u58eb\u5c71");
    QTest::newRow("emoji") << QStringLiteral("\U0001F600");
    // The first three characters fit, so the whole text must be examined before success is
    // reported.
    QTest::newRow("last character") << QStringLiteral("abc\u0100");
    // clang-format on
}

void TestCp1252::encodeRefuses()
{
    QFETCH(QString, text);
    QByteArray out;
    QVERIFY(!cp1252::encode(text, &out));
}

void TestCp1252::upperCase_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("upper");
    // clang-format off
    QTest::newRow("ascii") << QStringLiteral("ppDefaut") << QStringLiteral("PPDEFAUT");
    QTest::newRow("accented") << QStringLiteral("d\u00e9faut \u00e0\u00e7\u00f9\u00fe")
                              << QStringLiteral("D\u00c9FAUT \u00c0\u00c7\u00d9\u00de");
    QTest::newRow("division sign stays") << QStringLiteral("\u00f7") << QStringLiteral("\u00f7");
    // The capital lies outside Latin-1. Subtracting 0x20, which works for U+00E9, would give
    // U+00DF here.
    QTest::newRow("y diaeresis") << QStringLiteral("\u00ff") << QStringLiteral("\u0178");
    QTest::newRow("s z caron, oe") << QStringLiteral("\u0161\u017e\u0153") << QStringLiteral("\u0160\u017d\u0152");
    // Full Unicode rules would give SS, U+039C and U+0191, none of them a single 1252 letter, so
    // these three stay as they are.
    QTest::newRow("sharp s, micro, f hook stay") << QStringLiteral("\u00df\u00b5\u0192")
                                                 << QStringLiteral("\u00df\u00b5\u0192");
    QTest::newRow("digits and signs") << QStringLiteral("Rep0 =[]") << QStringLiteral("REP0 =[]");
    QTest::newRow("greek") << QStringLiteral("\u03b5\u03bb\u03ac\u03b4\u03b1")
                           << QStringLiteral("\u0395\u039b\u0386\u0394\u0391");
    QTest::newRow("cyrillic") << QStringLiteral("\u043c\u043e\u0441") << QStringLiteral("\u041c\u041e\u0421");
    // Upper-casing ı would make it the ASCII I and match other names.
    QTest::newRow("dotless i stays") << QStringLiteral("\u0131") << QStringLiteral("\u0131");
    // U+10428 takes two QChars and has to be mapped as a pair.
    QTest::newRow("supplementary plane") << QStringLiteral("\U00010428x") << QStringLiteral("\U00010400X");
    QTest::newRow("lone surrogate") << QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b")
                                    << QStringLiteral("A") + QChar(0xD800) + QStringLiteral("B");
    // clang-format on
}

void TestCp1252::upperCase()
{
    QFETCH(QString, text);
    QFETCH(QString, upper);
    QCOMPARE(cp1252::toUpperForLookup(text), upper);
}

QTEST_GUILESS_MAIN(TestCp1252)
#include "tst_cp1252.moc"
