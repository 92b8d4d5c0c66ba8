// SPDX-License-Identifier: GPL-3.0-or-later
// Where the settings live: next to a writable executable, else under the
// user's configuration home.

#include "app/datadir.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

// Restores an environment variable when the test ends, however it ends.
class EnvGuard
{
public:
    explicit EnvGuard(const char *name)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
    }
    ~EnvGuard()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

} // namespace

class TestDataDir : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    QString m_readOnly; // a folder in which no file can be created

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        if (geteuid() == 0) {
            // Root writes through permission bits; /proc still refuses new
            // files, and access(W_OK) says it is writable.
            m_readOnly = QStringLiteral("/proc");
        } else {
            m_readOnly = m_tmp.filePath(QStringLiteral("ro"));
            QVERIFY(QDir().mkpath(m_readOnly));
            QVERIFY(QFile::setPermissions(m_readOnly, QFile::ReadOwner | QFile::ExeOwner));
        }
    }

    void cleanupTestCase()
    {
        if (m_readOnly.startsWith(m_tmp.path()))
            QFile::setPermissions(m_readOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void chooseDataFolder_data()
    {
        QTest::addColumn<QString>("exeDir");
        QTest::addColumn<bool>("writable");
        QTest::addColumn<QString>("expected");
        // The portable folder comes back exactly as given.
        // clang-format off
        QTest::newRow("portable") << "/home/u/apps/sb" << true << "/home/u/apps/sb";
        QTest::newRow("portable, kept verbatim") << "/home/u/apps//sb/" << true << "/home/u/apps//sb/";
        QTest::newRow("installed") << "/usr/bin" << false << "/cfg/ShuffleBackdrop";
        QTest::newRow("installed elsewhere") << "/opt/sb" << false << "/cfg/ShuffleBackdrop";
        // clang-format on
    }

    void chooseDataFolder()
    {
        QFETCH(QString, exeDir);
        QFETCH(bool, writable);
        QFETCH(QString, expected);
        QCOMPARE(::chooseDataFolder(exeDir, writable, QStringLiteral("/cfg")), expected);
    }

    void writableFolder()
    {
        const QString dir = m_tmp.filePath(QStringLiteral("w"));
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(isWritableFolder(dir));
        // The probe leaves nothing behind in a portable folder.
        QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }

    void unwritableFolders()
    {
        QVERIFY(!isWritableFolder(m_readOnly));
        QVERIFY(!isWritableFolder(m_tmp.filePath(QStringLiteral("missing"))));
        QVERIFY(!isWritableFolder(QString()));
    }

    void portableCopyKeepsItsFolder()
    {
        EnvGuard xdg("XDG_CONFIG_HOME");
        const QString cfg = m_tmp.filePath(QStringLiteral("cfg-portable"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(cfg));
        const QString dir = m_tmp.filePath(QStringLiteral("portable"));
        QVERIFY(QDir().mkpath(dir));
        QCOMPARE(dataFolder(dir), dir);
        QVERIFY(!QFileInfo::exists(cfg)); // nothing made elsewhere
    }

    void installedCopyUsesConfigHome()
    {
        EnvGuard xdg("XDG_CONFIG_HOME");
        const QString cfg = m_tmp.filePath(QStringLiteral("deep/cfg"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(cfg));
        const QString expected = cfg + QStringLiteral("/ShuffleBackdrop");
        QCOMPARE(dataFolder(m_readOnly), expected);
        QVERIFY(QFileInfo(expected).isDir());
        // A second start finds the folder already there.
        QCOMPARE(dataFolder(m_readOnly), expected);
        QVERIFY(isWritableFolder(expected));
    }

    void installedCopyWithoutXdgUsesHome()
    {
        EnvGuard xdg("XDG_CONFIG_HOME");
        EnvGuard home("HOME");
        const QString h = m_tmp.filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(h));
        qunsetenv("XDG_CONFIG_HOME");
        qputenv("HOME", QFile::encodeName(h));
        QCOMPARE(dataFolder(m_readOnly), h + QStringLiteral("/.config/ShuffleBackdrop"));
        QVERIFY(QFileInfo(h + QStringLiteral("/.config/ShuffleBackdrop")).isDir());

        // A relative value counts as unset.
        qputenv("XDG_CONFIG_HOME", "relative/cfg");
        QCOMPARE(dataFolder(m_readOnly), h + QStringLiteral("/.config/ShuffleBackdrop"));
        QVERIFY(!QFileInfo::exists(QStringLiteral("relative")));
    }
};

QTEST_GUILESS_MAIN(TestDataDir)
#include "tst_datadir.moc"
