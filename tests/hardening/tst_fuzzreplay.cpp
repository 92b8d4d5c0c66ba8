// SPDX-License-Identifier: GPL-3.0-or-later
// Every seed of the fuzzers and every input that once broke a property,
// run through the same checks in the ordinary (and the sanitizer) build.

#include "harness.h"
#include "seeds.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestFuzzReplay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        LimitWrittenFileSize();
        LimitPicturePixels();
    }
    void replay_data();
    void replay();
};

void TestFuzzReplay::replay_data()
{
    QTest::addColumn<QString>("check");
    QTest::addColumn<QByteArray>("input");

    for (const FuzzCheck &check : FuzzChecks) {
        const QString name = QString::fromLatin1(check.name);
        for (const Seed &seed : SeedsFor(name))
            // clang-format off
            QTest::addRow("%s/seed/%s", check.name, qPrintable(seed.name)) << name << seed.bytes;
        // clang-format on

        // fuzz/regressions/<check>/<file>: inputs a fuzzer once failed on.
        QDirIterator it(QStringLiteral(SB_FUZZ_REGRESSIONS "/") + name, QDir::Files);
        while (it.hasNext()) {
            it.next();
            QFile f(it.filePath());
            QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(it.filePath()));
            // clang-format off
            QTest::addRow("%s/regression/%s", check.name, qPrintable(it.fileName())) << name << f.readAll();
            // clang-format on
        }
    }
}

void TestFuzzReplay::replay()
{
    QFETCH(QString, check);
    QFETCH(QByteArray, input);

    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(scratch.path()));
    QString problem;
    for (const FuzzCheck &c : FuzzChecks) {
        if (check == QLatin1String(c.name))
            problem = c.check(reinterpret_cast<const std::uint8_t *>(input.constData()), std::size_t(input.size()));
    }
    QDir::setCurrent(previous);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

QTEST_GUILESS_MAIN(TestFuzzReplay)
#include "tst_fuzzreplay.moc"
