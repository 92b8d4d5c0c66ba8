// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/apperror.h"
#include "settings/inifile.h"
#include "settings/options.h"

#include <QtTest>

#include <optional>

namespace {

// A model of the settings file whose "General" holds key=value, or nothing
// when value is null.
IniFile general(const QString &key, const QString &value)
{
    IniFile ini(QStringLiteral("pas-de-fichier.ini")); // missing: empty model
    // The literal stops after \xe9 because a hex escape swallows all the hex digits after it, and
    // would take the f and a of "faut" too. This nom line is there for every caller, so a row on
    // the key nom with a null value still finds a stored nom.
    QByteArray bytes("[General]\r\nnom=D\xe9"
                     "faut\r\n");
    // Null and empty differ here: null adds no line, while an empty string adds the key with
    // nothing after the equals sign, so "absent" and "empty" rows are two cases.
    if (!value.isNull())
        bytes += key.toLatin1() + '=' + value.toLatin1() + "\r\n";
    ini.loadBytes(bytes);
    return ini;
}

} // namespace

// Qt Test runs each private slot; one with a matching _data slot runs once per row of the table
// that slot fills, and QFETCH reads a row's columns by name. The options read and write an IniFile
// model in memory, and toBytes gives the text to check, so no settings file is needed on disk.
class TestOptions : public QObject
{
    Q_OBJECT

private slots:
    // The one integer rule of the settings and of typed minutes.
    void integers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<int>>("value");
        const std::optional<int> none;
        // clang-format off
        QTest::newRow("plain") << "60" << std::optional<int>(60);
        QTest::newRow("plus sign") << "+5" << std::optional<int>(5);
        QTest::newRow("minus zero") << "-0" << std::optional<int>(0);
        QTest::newRow("leading zeros") << "007" << std::optional<int>(7);
        QTest::newRow("largest") << "2147483647" << std::optional<int>(2147483647);
        // 2147483648 does not fit an int, so the smallest value is built as -2147483647 - 1 to
        // keep the whole expression an int.
        QTest::newRow("smallest") << "-2147483648" << std::optional<int>(-2147483647 - 1);
        QTest::newRow("one past largest") << "2147483648" << none;
        QTest::newRow("one past smallest") << "-2147483649" << none;
        // Too large for 64 bits as well, so a parser that reads a wider number first and checks
        // the range afterwards must still refuse it.
        QTest::newRow("far too long") << "99999999999999999999999" << none;
        QTest::newRow("empty") << "" << none;
        QTest::newRow("sign alone") << "-" << none;
        QTest::newRow("two signs") << "+-1" << none;
        QTest::newRow("leading blank") << " 5" << none;
        QTest::newRow("trailing blank") << "5 " << none;
        QTest::newRow("hexadecimal") << "0x10" << none;
        QTest::newRow("decimal point") << "2.5" << none;
        // Unicode classes this character and the one in the next row as digits, but the rule takes
        // ASCII digits only.
        QTest::newRow("full-width digit") << QStringLiteral("\uff15") << none;
        QTest::newRow("Arabic-Indic digit") << QStringLiteral("\u0665") << none;
        // clang-format on
    }
    void integers()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<int>, value);
        QCOMPARE(toInteger(text), value);
        if (value) {
            QCOMPARE(parseInteger(text), *value);
        } else {
            // parseInteger follows the same rule as toInteger but reports a refusal by throwing.
            // QFAIL returns from the test, so a call that throws nothing cannot pass.
            try {
                parseInteger(text);
                QFAIL("no error");
            } catch (const AppError &e) {
                QCOMPARE(e.message(), QStringLiteral("'%1' n'est pas une valeur enti\u00e8re correcte").arg(text));
            }
        }
    }

    // Stored text -> value, for each kind of option. A yes/no option changes
    // only on the exact opposite of its default.
    void reading_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored"); // null: absent
        QTest::addColumn<QString>("value");  // the value as text

        const QString absent;
        // clang-format off
        QTest::newRow("off by default, absent") << "TimerActivate" << absent << "0";
        QTest::newRow("off by default, 1") << "TimerActivate" << "1" << "1";
        QTest::newRow("off by default, 0") << "TimerActivate" << "0" << "0";
        QTest::newRow("off by default, other") << "TimerActivate" << "oui" << "0";
        // Matching is on the text, not on its number: 01 is not the exact 1, so the option stays
        // off.
        QTest::newRow("off by default, 01") << "TimerActivate" << "01" << "0";
        QTest::newRow("off by default, empty") << "TimerActivate" << "" << "0";
        QTest::newRow("on by default, absent") << "AntiRepetitionActivate" << absent << "1";
        QTest::newRow("on by default, 0") << "AntiRepetitionActivate" << "0" << "0";
        QTest::newRow("on by default, other") << "AntiRepetitionActivate" << "non" << "1";
        QTest::newRow("on by default, empty") << "AntiRepetitionActivate" << "" << "1";
        QTest::newRow("image info, absent") << "InfosImageActivate" << absent << "1";
        QTest::newRow("image info, 0") << "InfosImageActivate" << "0" << "0";

        QTest::newRow("display, absent") << "OptionAffich" << absent << "1";
        QTest::newRow("display, Centrer") << "OptionAffich" << "0" << "0";
        QTest::newRow("display, Mosaïque") << "OptionAffich" << "2" << "2";
        QTest::newRow("display, Remplir") << "OptionAffich" << "3" << "3";
        QTest::newRow("display, Ajuster") << "OptionAffich" << "4" << "4";
        // A choice outside the known texts gives the default, 1, and no error. In the next row 00
        // counts as unknown too, though as a number it would be 0.
        QTest::newRow("display, unknown") << "OptionAffich" << "5" << "1";
        QTest::newRow("display, 00") << "OptionAffich" << "00" << "1";

        QTest::newRow("screens, absent") << "OptionEcrans" << absent << "0";
        QTest::newRow("screens, par écran") << "OptionEcrans" << "1" << "1";
        QTest::newRow("screens, ensemble") << "OptionEcrans" << "2" << "2";
        QTest::newRow("screens, unknown") << "OptionEcrans" << "3" << "0";
        QTest::newRow("screens, 01") << "OptionEcrans" << "01" << "0";

        QTest::newRow("minutes, absent") << "TimerNumber" << absent << "60";
        QTest::newRow("minutes, signed") << "TimerNumber" << "+15" << "15";
        QTest::newRow("seconds, absent") << "NbSecondeDefile" << absent << "2";
        QTest::newRow("theme, absent") << "nom" << absent << QStringLiteral("D\u00e9faut");
        QTest::newRow("default wallpaper, absent") << "PPDefaut" << absent << "";
        // clang-format on
    }
    void reading()
    {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(QString, value);
        const IniFile ini = general(key, stored);
        // The value read, and whether it is the option's default.
        std::optional<std::pair<QString, bool>> read;
        // The options have different value types, so the generic lambda is instantiated for each
        // and turns the value into text for one common column. Once read is set, later options are
        // skipped.
        const auto visit = [&](const auto &option) {
            if (!read && option.key() == key) {
                const auto v = option.value(ini);
                read.emplace(option.toText(v), v == option.defaultValue());
            }
        };
        visit(Options::PeriodicChange);
        visit(Options::AvoidRepetition);
        visit(Options::ShowImageInfo);
        visit(Options::Display);
        visit(Options::Screens);
        visit(Options::IntervalMinutes);
        visit(Options::SlideshowSeconds);
        visit(Options::ThemeName);
        visit(Options::DefaultWallpaper);
        // Guards the dereferences below: it fails with the key's name when no visited option has
        // that key.
        QVERIFY2(read, qPrintable(key));
        QCOMPARE(read->first, value);
        // Without the key every option is its default.
        if (stored.isNull())
            QVERIFY(read->second);
    }

    void minutesThatDoNotReadAreAnError()
    {
        const IniFile ini = general(QStringLiteral("TimerNumber"), QStringLiteral("soixante"));
        // text gives the stored string as it is; value parses it. A number that does not parse
        // throws, unlike the yes/no and choice options, which fall back to their default.
        QCOMPARE(Options::IntervalMinutes.text(ini), QStringLiteral("soixante"));
        QVERIFY_THROWS_EXCEPTION(AppError, Options::IntervalMinutes.value(ini));
    }

    // What is written is what is read back, and the bytes are the ones the
    // file has always held.
    void writing()
    {
        IniFile ini(QStringLiteral("pas-de-fichier.ini"));
        for (DisplayMode mode : AllDisplayModes) {
            Options::Display.setValue(ini, mode);
            QCOMPARE(Options::Display.value(ini), mode);
        }
        for (ScreenChoice choice : {ScreenChoice::EachOwn, ScreenChoice::Across, ScreenChoice::Same}) {
            Options::Screens.setValue(ini, choice);
            QCOMPARE(Options::Screens.value(ini), choice);
        }
        // OptionAffich already has a line from the first loop, before OptionEcrans; setting it
        // again changes the value and keeps that place.
        Options::Display.setValue(ini, DisplayMode::Center);
        Options::TrayIcon.setValue(ini, true);
        Options::AvoidRepetition.setValue(ini, false);
        Options::IntervalMinutes.setText(ini, QStringLiteral("+5"));
        Options::historySlot(10).setText(ini, QStringLiteral("/images/a.bmp"));
        // Lines stand in the order in which their keys were first written, and a blank line closes
        // the section. +5 is stored as typed, and only reading it as a value gives 5.
        QCOMPARE(ini.toBytes(),
                 QByteArray("[General]\r\nOptionAffich=0\r\nOptionEcrans=0\r\nIconeSysTray=1\r\n"
                            "AntiRepetitionActivate=0\r\nTimerNumber=+5\r\n"
                            "NumImage10=/images/a.bmp\r\n\r\n"));
        QCOMPARE(Options::IntervalMinutes.value(ini), 5);
        QCOMPARE(Options::historySlot(1).text(ini), QStringLiteral("0")); // free
    }
};

// The class has Q_OBJECT in a .cpp file, so the .moc file must be included after it. This main
// makes a QCoreApplication, without GUI.
QTEST_GUILESS_MAIN(TestOptions)
#include "tst_options.moc"
