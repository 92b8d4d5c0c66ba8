// SPDX-License-Identifier: GPL-3.0-or-later
// The current user's registry on Linux: the hive file and the autostart
// entry that stands for the Run value.

#include "platform/platform.h"
#include "platform/linux/linuxplatform.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace platform;

// Checks that values written through the registry functions land in files under the configuration
// folder: desktop values in an INI hive, Run values in an autostart entry. Before each test init()
// points XDG_CONFIG_HOME at a fresh temporary folder, so no value carries over. The tests look at
// both sides, the exact bytes on disk and the value read back. Run entries also go through
// launcherArguments(), a separate reader, so that an error shared by the program's own writing and
// reading would still show.
static std::string s(const QString &q)
{
    return q.toStdString();
}

class TestRegistry : public QObject
{
    Q_OBJECT

    QTemporaryDir *m_dir = nullptr;
    QString m_config;

private slots:
    void init()
    {
        m_dir = new QTemporaryDir;
        // Just a path: the folder itself does not exist yet, so a first write has to create it.
        m_config = m_dir->path() + QStringLiteral("/config");
        // The variable changes from test to test within one process, so the code under test has to
        // follow its current value.
        qputenv("XDG_CONFIG_HOME", m_config.toUtf8());
    }
    void cleanup()
    {
        // Deleting the object removes the folder with all its files. QTest calls this after a
        // failed test too.
        delete m_dir;
        m_dir = nullptr;
    }

    void hiveContent()
    {
        regWriteString(DesktopKey, "WallPaper", "/home/ann/Images/été 2009/plage.bmp");
        regWriteString(DesktopKey, "TileWallpaper", "0");
        regWriteString(DesktopKey, "WallpaperStyle", "2");
        const QString hive = m_config + QStringLiteral("/ShuffleBackdrop/HKEY_CURRENT_USER.ini");
        // The hive uses CRLF line ends and closes the section with an empty line. Text is stored
        // in one byte where cp1252 has the character: the é, two bytes in the UTF-8 argument, is
        // the single byte E9 here.
        QCOMPARE(readFile(hive),
                 QByteArray("[Control Panel\\desktop]\r\n"
                            "WallPaper=/home/ann/Images/\xE9t\xE9 2009/plage.bmp\r\n"
                            "TileWallpaper=0\r\n"
                            "WallpaperStyle=2\r\n"
                            "\r\n"));

        // A rewritten value keeps its place; the key name is matched
        // without regard to case, as on Windows.
        regWriteString("control panel\\Desktop", "tilewallpaper", "1");
        // The section keeps its first spelling while the value takes the spelling of the latest
        // write, without a second entry appearing.
        QCOMPARE(readFile(hive),
                 QByteArray("[Control Panel\\desktop]\r\n"
                            "WallPaper=/home/ann/Images/\xE9t\xE9 2009/plage.bmp\r\n"
                            "tilewallpaper=1\r\n"
                            "WallpaperStyle=2\r\n"
                            "\r\n"));
        QCOMPARE(regReadString(DesktopKey, "WallPaper"),
                 std::optional<std::string>("/home/ann/Images/été 2009/plage.bmp"));
        // Reading ignores case as well: the entry is now spelled "tilewallpaper".
        QCOMPARE(regReadString(DesktopKey, "TileWallpaper"), std::optional<std::string>("1"));
    }

    void hiveRoundTrip_data()
    {
        QTest::addColumn<QString>("value");
        // clang-format off
        QTest::newRow("empty") << QString();
        // These characters mean something to INI readers or shells and must come back as plain
        // text.
        QTest::newRow("marks") << QStringLiteral("/tmp/a \"b\" 'c' #d %e $(f) `g` \\h ;i =j [k].bmp");
        // Not one of these letters exists in cp1252, so the single-byte form used for é cannot
        // hold them; they must survive all the same.
        QTest::newRow("beyond cp1252") << QStringLiteral("/tmp/日本/Ελλάδα.bmp");
        // clang-format on
    }
    void hiveRoundTrip()
    {
        QFETCH(QString, value);
        regWriteString(DesktopKey, "WallPaper", s(value));
        // value() throws when there is no entry, so the "empty" row also proves that an empty
        // value is stored and not taken for a missing one.
        QCOMPARE(QString::fromStdString(regReadString(DesktopKey, "WallPaper").value()), value);
    }

    // The INI dialect ends lines at CR or LF and trims blanks: such values
    // would come back different, or inject entries, so they are refused.
    void hiveRefusesWhatItCannotKeep_data()
    {
        QTest::addColumn<QString>("value");
        // clang-format off
        QTest::newRow("newline") << QStringLiteral("/tmp/a\nTileWallpaper=1");
        QTest::newRow("carriage return") << QStringLiteral("/tmp/a\rb.bmp");
        QTest::newRow("trailing blank") << QStringLiteral("/tmp/a.bmp ");
        QTest::newRow("leading blank") << QStringLiteral(" /tmp/a.bmp");
        // clang-format on
    }
    void hiveRefusesWhatItCannotKeep()
    {
        QFETCH(QString, value);
        // A known value goes in first, to show below that a refused write leaves it in place.
        regWriteString(DesktopKey, "WallPaper", "/old.bmp");
        try {
            regWriteString(DesktopKey, "WallPaper", s(value));
            // Returns from the test, so the checks below run only after the expected exception.
            QFAIL("no error");
        } catch (const Error &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Echec à la définition des données pour 'WallPaper'"));
        }
        QCOMPARE(regReadString(DesktopKey, "WallPaper"), std::optional<std::string>("/old.bmp"));
        // In the "newline" row the text after the break looks like an entry of its own; it must
        // not have become one.
        QCOMPARE(regReadString(DesktopKey, "TileWallpaper"), std::nullopt);
    }

    void hiveMissingAndDeleted()
    {
        QCOMPARE(regReadString(DesktopKey, "WallPaper"), std::nullopt);
        // Deleting reports whether there was something to delete; a missing value gives false and
        // no exception.
        QVERIFY(!regDeleteValue(DesktopKey, "WallPaper"));

        regWriteString(DesktopKey, "WallPaper", "/a.bmp");
        regWriteString(DesktopKey, "TileWallpaper", "0");
        QVERIFY(regDeleteValue(DesktopKey, "WallPaper"));
        QCOMPARE(regReadString(DesktopKey, "WallPaper"), std::nullopt);
        // The neighbour in the same section survives the deletion.
        QCOMPARE(regReadString(DesktopKey, "TileWallpaper"), std::optional<std::string>("0"));
        QVERIFY(!regDeleteValue(DesktopKey, "WallPaper"));
    }

    void hiveWithoutCreatingTheKey()
    {
        try {
            // The last argument forbids creating the key. With no such key in the hive, the write
            // must fail.
            regWriteString("Software\\Nowhere", "X", "1", false);
            QFAIL("no error");
        } catch (const Error &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Echec à la définition des données pour 'X'"));
        }
        // The refused write must not leave an empty hive behind.
        QVERIFY(!QFile::exists(detail::hivePath()));
        regWriteString(DesktopKey, "WallPaper", "/a.bmp");
        // The flag concerns the key and not the value: the key exists since the line above, so a
        // new value may be added.
        regWriteString(DesktopKey, "TileWallpaper", "1", false);
        QCOMPARE(regReadString(DesktopKey, "TileWallpaper"), std::optional<std::string>("1"));
    }

    void hiveCannotBeCreated()
    {
        // A plain file where the hive's folder should be.
        QDir().mkpath(m_config);
        QFile blocker(m_config + QStringLiteral("/ShuffleBackdrop"));
        // Opening for writing creates the file, and no folder of that name can then be made.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        try {
            regWriteString(DesktopKey, "WallPaper", "/a.bmp");
            QFAIL("no error");
        } catch (const Error &e) {
            // A key that cannot be created has its own message, which names the key; a refused
            // value is reported by the value's name.
            QCOMPARE(QString::fromUtf8(e.what()),
                     QStringLiteral("Echec à la création de la clé Control Panel\\desktop"));
        }
    }

    // The configuration and data folders, from the environment and as the
    // rule alone. Both ignore a relative or empty value; the data folder
    // keeps an absolute one as it is (the links handed to desktops are built
    // on it).
    void xdgFolders_data()
    {
        // Each row gives the variable to test, its value, the value of HOME and the folder
        // expected from both.
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QByteArray>("xdg");
        QTest::addColumn<QByteArray>("home");
        QTest::addColumn<QString>("expected");
        const QByteArray config("XDG_CONFIG_HOME");
        const QByteArray data("XDG_DATA_HOME");
        const QByteArray home("/home/u");
        // clang-format off
        QTest::newRow("config, absolute") << config << QByteArray("/srv/cfg") << home << "/srv/cfg";
        // The configuration folder is tidied, unlike the data folder: "/srv/cfg/" and "/srv//cfg"
        // both become "/srv/cfg".
        QTest::newRow("config, trailing slash") << config << QByteArray("/srv/cfg/") << home << "/srv/cfg";
        QTest::newRow("config, doubled slash") << config << QByteArray("/srv//cfg") << home << "/srv/cfg";
        // A null array stands for an unset variable and the empty one in the next row for a
        // variable set to nothing. Both must lead to the fallback below HOME.
        QTest::newRow("config, unset") << config << QByteArray() << home << "/home/u/.config";
        QTest::newRow("config, empty") << config << QByteArray("") << home << "/home/u/.config";
        QTest::newRow("config, relative") << config << QByteArray("cfg") << home << "/home/u/.config";
        QTest::newRow("config, dot-relative") << config << QByteArray("./cfg") << home << "/home/u/.config";
        // The slash at the end of HOME must not be doubled when ".config" is added.
        QTest::newRow("config, home with trailing slash") << config << QByteArray() << QByteArray("/home/u/")
                                                          << "/home/u/.config";
        // The environment holds UTF-8 bytes and the expected text is their decoded form. HOME
        // points elsewhere, so a wrong fallback would show.
        QTest::newRow("config, marks and spaces") << config << QByteArray("/home/\xC3\xA9 t/conf ig") << QByteArray("/x")
                                                  << QStringLiteral("/home/\u00e9 t/conf ig");
        QTest::newRow("data, absolute") << data << QByteArray("/srv/data") << home << "/srv/data";
        // Kept character for character, trailing slash included.
        QTest::newRow("data, trailing slash kept") << data << QByteArray("/srv/data/") << home << "/srv/data/";
        QTest::newRow("data, doubled slash kept") << data << QByteArray("/srv//data") << home << "/srv//data";
        QTest::newRow("data, unset") << data << QByteArray() << home << "/home/u/.local/share";
        QTest::newRow("data, empty") << data << QByteArray("") << home << "/home/u/.local/share";
        QTest::newRow("data, relative") << data << QByteArray("data") << home << "/home/u/.local/share";
        QTest::newRow("data, dot-relative") << data << QByteArray("./data") << home << "/home/u/.local/share";
        QTest::newRow("data, marks and spaces") << data << QByteArray("/home/\xC3\xA9 t/da ta") << QByteArray("/x")
                                                << QStringLiteral("/home/\u00e9 t/da ta");
        // clang-format on
    }

    void xdgFolders()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QByteArray, xdg);
        QFETCH(QByteArray, home);
        QFETCH(QString, expected);
        const bool config = variable == "XDG_CONFIG_HOME";
        const QString xdgText = QString::fromUtf8(xdg);
        const QString homeText = QString::fromUtf8(home);
        // First the rule with its inputs passed in, before the environment is touched; the same
        // result is then asked for through the environment.
        QCOMPARE(config ? detail::configHome(xdgText, homeText) : detail::dataHome(xdgText, homeText), expected);

        // The environment's values come back whatever happens.
        struct Restore {
            // Must stay the first member: members are initialized in the order of declaration, and
            // the next two read the environment through this name.
            QByteArray name;
            bool wasSet = qEnvironmentVariableIsSet(name.constData());
            QByteArray value = qgetenv(name.constData());
            // Runs on each way out of the test, also when a comparison fails and returns early.
            ~Restore()
            {
                // qgetenv() gives an empty value for an unset variable, so without this flag an
                // unset one would come back as set but empty.
                if (wasSet)
                    qputenv(name.constData(), value);
                else
                    qunsetenv(name.constData());
            }
        } restoreXdg{variable}, restoreHome{"HOME"};
        // Keeps unset and empty apart, as the rows do.
        if (xdg.isNull())
            qunsetenv(variable.constData());
        else
            qputenv(variable.constData(), xdg);
        qputenv("HOME", home);
        // The configuration folder is asked for through the public function, the data folder
        // through the overload that takes no arguments.
        QCOMPARE(config ? QString::fromStdString(platform::configFolder()) : detail::dataHome(), expected);
    }

    void configHomeFallsBackToHome()
    {
        const QByteArray home = qgetenv("HOME");
        // Needs no restoring, as init() sets it again before the next test.
        qunsetenv("XDG_CONFIG_HOME");
        qputenv("HOME", m_dir->path().toUtf8());
        // One write for each kind of file, since the hive and the autostart entry must both follow
        // the fallback.
        regWriteString(DesktopKey, "WallPaper", "/a.bmp");
        regWriteString(RunKey, "ShuffleBackdrop", "\"/opt/sb/ShuffleBackdrop\" /WinRun");
        // Put back before the checks, which can leave the test early.
        qputenv("HOME", home);
        QVERIFY(QFile::exists(m_dir->path() + QStringLiteral("/.config/ShuffleBackdrop/HKEY_CURRENT_USER.ini")));
        QVERIFY(QFile::exists(m_dir->path() + QStringLiteral("/.config/autostart/ShuffleBackdrop.desktop")));
    }

    // ---- Run value: the autostart entry ---------------------------------

    void autostartFile()
    {
        const QString file = m_config + QStringLiteral("/autostart/ShuffleBackdrop.desktop");
        // Run data is a command line with the program in quotes. The entry drops the quotes when
        // the path holds nothing that needs them.
        regWriteString(RunKey, "ShuffleBackdrop", "\"/opt/shuffle/ShuffleBackdrop\" /WinRun");
        // Unlike the hive, this file has plain LF line ends.
        QCOMPARE(readFile(file),
                 QByteArray("[Desktop Entry]\n"
                            "Type=Application\n"
                            "Name=ShuffleBackdrop\n"
                            "Exec=/opt/shuffle/ShuffleBackdrop /WinRun\n"));

        // Rewritten in place when the program has moved.
        regWriteString(RunKey, "ShuffleBackdrop",
                       "\"/home/ann/my apps/100% \"sure\" $HOME\\x/ShuffleBackdrop\" /WinRun");
        // Two layers of escaping. Quoting first puts a backslash before each quote, dollar and
        // backslash, then the string rule doubles every backslash. So $HOME has two backslashes
        // before it in the file and the single one before x becomes four, written here as eight.
        // The percent sign is doubled on its own account.
        QCOMPARE(readFile(file),
                 QByteArray(
                     "[Desktop Entry]\n"
                     "Type=Application\n"
                     "Name=ShuffleBackdrop\n"
                     "Exec=\"/home/ann/my apps/100%% \\\\\"sure\\\\\" \\\\$HOME\\\\\\\\x/ShuffleBackdrop\" /WinRun\n"));

        QVERIFY(regDeleteValue(RunKey, "ShuffleBackdrop"));
        // Deleting the value removes the whole file and does not leave an entry without a command.
        QVERIFY(!QFile::exists(file));
        QCOMPARE(regReadString(RunKey, "ShuffleBackdrop"), std::nullopt);
        // A missing value is no error, as often as it is deleted.
        QVERIFY(!regDeleteValue(RunKey, "ShuffleBackdrop"));
        QVERIFY(!regDeleteValue(RunKey, "ShuffleBackdrop"));
    }

    void autostartRoundTrip_data()
    {
        QTest::addColumn<QString>("exe");
        // clang-format off
        QTest::newRow("plain") << QStringLiteral("/usr/local/bin/ShuffleBackdrop");
        QTest::newRow("spaces") << QStringLiteral("/home/ann/Mes programmes/Shuffle Backdrop");
        QTest::newRow("quotes") << QStringLiteral("/tmp/\"a\" 'b'/ShuffleBackdrop");
        // A shell would run or expand these; as the program's path they must stay literal.
        QTest::newRow("dollar") << QStringLiteral("/tmp/$(touch x)/$HOME/`id`/ShuffleBackdrop");
        // %f and %u are field codes that a launcher would replace with files or addresses, unless
        // the percent sign is doubled.
        QTest::newRow("percent") << QStringLiteral("/tmp/100%/%f %u/ShuffleBackdrop");
        // Read carelessly, the s and n after a backslash would turn into a space and a line break.
        QTest::newRow("backslashes") << QStringLiteral("/tmp/a\\b\\\\c\\s\\n/ShuffleBackdrop");
        QTest::newRow("hash and tilde") << QStringLiteral("/tmp/#1 ~x;y&z|w<>/ShuffleBackdrop");
        QTest::newRow("non-ascii") << QStringLiteral("/home/zoé/Téléchargements/日本/ShuffleBackdrop");
        // A tab is reserved in an Exec line, so this path has to be quoted although it holds no
        // space.
        QTest::newRow("tab") << QStringLiteral("/tmp/a\tb/ShuffleBackdrop");
        // clang-format on
    }
    void autostartRoundTrip()
    {
        QFETCH(QString, exe);
        // In the "quotes" row the path has quotes of its own inside the outer pair, so the first
        // inner quote must not be taken for the end of the program.
        const QString data = QChar(u'"') + exe + QStringLiteral("\" /WinRun");
        regWriteString(RunKey, "ShuffleBackdrop", s(data));
        QCOMPARE(QString::fromStdString(regReadString(RunKey, "ShuffleBackdrop").value()), data);

        // What a launcher following the Desktop Entry rules would run.
        const QByteArray text = readFile(m_config + QStringLiteral("/autostart/ShuffleBackdrop.desktop"));
        // Without an Exec line value(0) gives an empty string, and the comparison below fails
        // instead of reading past the list.
        const QString execLine
            = QString::fromUtf8(text).split(u'\n').filter(QRegularExpression(QStringLiteral("^Exec="))).value(0);
        // mid(5) drops "Exec=". The path must arrive as one argument whatever it contains, with
        // the switch as the second.
        QCOMPARE(launcherArguments(execLine.mid(5)), (QStringList{exe, QStringLiteral("/WinRun")}));
    }

    void runNameStaysInTheFolder()
    {
        // Joined to the autostart folder, this name would lead one level up, to evil.desktop in
        // the configuration folder itself, which is where the next check looks.
        QVERIFY_THROWS_EXCEPTION(Error, regWriteString(RunKey, "../evil", "\"/x\" /WinRun"));
        QVERIFY(!QFile::exists(m_config + QStringLiteral("/evil.desktop")));
    }

private:
    // An independent reading of an Exec value: string escapes first, then
    // the quoting rules, then "%%".
    static QStringList launcherArguments(const QString &value)
    {
        // First pass: each backslash is read together with the character after it, so two become
        // one. The file's two backslashes before $HOME leave one for the second pass, which
        // removes it.
        QString v;
        for (int i = 0; i < value.size(); ++i) {
            if (value[i] == u'\\' && i + 1 < value.size()) {
                const QChar n = value[++i];
                v += n == u's'  ? QChar(u' ')
                    : n == u'n' ? QChar(u'\n')
                    : n == u't' ? QChar(u'\t')
                    : n == u'r' ? QChar(u'\r')
                                : n;
            } else {
                // Ordinary characters land here, and so does a backslash at the very end, which
                // has nothing to escape.
                v += value[i];
            }
        }
        QStringList args;
        QString cur;
        // "any" records that an argument has begun, even an empty one: a pair of quotes gives an
        // empty argument, while extra spaces give none.
        bool quoted = false, any = false;
        for (int i = 0; i < v.size(); ++i) {
            const QChar c = v[i];
            // Must come before the test for a quote, or an escaped quote would end the quoted
            // part. Inside quotes the backslash escapes just these four characters; before another
            // one it stands for itself.
            if (quoted && c == u'\\' && i + 1 < v.size() && QStringLiteral("\"`$\\").contains(v[i + 1])) {
                cur += v[++i];
            } else if (c == u'"') {
                // The quote itself is not part of the argument, and quoted and bare parts that
                // touch join into one.
                quoted = !quoted;
                any = true;
            } else if (!quoted && c == u' ') {
                // A space outside quotes ends the argument; inside quotes it falls through to the
                // last branch and is kept.
                if (any)
                    args << cur;
                cur.clear();
                any = false;
            } else if (c == u'%') {
                // Only "%%" may appear in what we write.
                if (i + 1 >= v.size() || v[i + 1] != u'%')
                    return {QStringLiteral("<stray field code>")};
                // One percent sign is kept and the second skipped, inside quotes as well: "100%%"
                // gives "100%".
                cur += c;
                ++i;
                any = true;
            } else {
                // The marker text equals no expected argument list, so a character that should
                // have been quoted fails the comparison.
                if (!quoted && QStringLiteral("\t\n\"'\\><~|&;$*?#()`").contains(c))
                    return {QStringLiteral("<reserved character outside quotes>")};
                cur += c;
                any = true;
            }
        }
        // The last argument has no space after it to end it.
        if (any)
            args << cur;
        return args;
    }
};

// Supplies main() with a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestRegistry)
#include "tst_registry.moc"
