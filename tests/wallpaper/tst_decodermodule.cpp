// SPDX-License-Identifier: GPL-3.0-or-later
// The program's way to the WebP, HEIF/AVIF and JPEG XL decoders: a module
// loaded at the first such picture, never before. Missing, those pictures
// are refused with a French sentence and the previous bitmap stays; JPEG
// and PNG do not need it.

#include "testfiles.h"
#include "settings/apperror.h"
#include "wallpaper/moduledecoders.h"
#include "wallpaper/picturedecoder.h"
#include "wallpaper/wallpaper.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>
#include <vector>

namespace {

const QString Pictures = QStringLiteral(SB_TEST_PICTURES);
const QString Module = QStringLiteral(SB_DECODER_MODULE_FILE);

// Whether a file whose name holds `name` is mapped into this process.
bool mapped(const char *name)
{
    return readFile(QStringLiteral("/proc/self/maps")).contains(name);
}

DecodedPicture decodeFile(const QString &file)
{
    const QByteArray bytes = readFile(Pictures + u'/' + file);
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    return decodePicture(data, std::size_t(bytes.size()), pictureKindOf(data, std::size_t(bytes.size())));
}

// What the bitmap or the conversion's message came to.
QString convert(const QString &source, const QString &bitmap)
{
    try {
        convertPictureToBitmap(source, bitmap);
    } catch (const AppError &e) {
        return e.message();
    }
    return QString();
}

} // namespace

class TestDecoderModule : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { setDecoderModulePath(Module); }

    // First: nothing has decoded anything yet in this process.
    void loadedAtFirstUse()
    {
        QVERIFY2(QFile::exists(Module), qPrintable(Module));
        setDecoderModulePath(Module);
        QVERIFY(!mapped("picturedecoders.so"));
        QVERIFY(!mapped("libheif"));
        QVERIFY(!mapped("libjxl"));

        // The first use comes from several threads at once.
        const char *const files[] = {"quad.webp", "quad.heic", "quad.avif", "quad.jxl"};
        std::vector<DecodedPicture> pictures(4);
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; ++i)
            threads.emplace_back([&pictures, &files, i] { pictures[i] = decodeFile(QLatin1String(files[i])); });
        for (std::thread &t : threads)
            t.join();
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(pictures[i].failure, DecodedPicture::None);
            QCOMPARE(pictures[i].image.size(), QSize(32, 16));
        }
        QVERIFY(mapped("picturedecoders.so"));
        QVERIFY(mapped("libheif"));
    }

    void missing_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message"); // %1: the file; empty: converted

        const QString missing = QString::fromUtf8(
            "Le fichier \"%1\" ne peut pas être ouvert : le décodeur des images %2 est introuvable.");
        // clang-format off
        QTest::newRow("WebP") << "quad.webp" << missing.arg(u"%1", u"WebP");
        QTest::newRow("HEIC") << "quad.heic" << missing.arg(u"%1", u"HEIF");
        QTest::newRow("AVIF") << "quad.avif" << missing.arg(u"%1", u"AVIF");
        QTest::newRow("JPEG XL") << "quad.jxl" << missing.arg(u"%1", u"JPEG XL");
        QTest::newRow("PNG needs no module") << "quad.png" << QString();
        // clang-format on
    }

    // A module that is not there, or not a module: the same refusal.
    void missing()
    {
        QFETCH(QString, file);
        QFETCH(QString, message);

        QTemporaryDir dir;
        for (const bool present : {false, true}) {
            const QString module = dir.filePath(QStringLiteral("picturedecoders.so"));
            if (present)
                QVERIFY(writeFile(module, "ceci n'est pas un module"));
            setDecoderModulePath(module);
            const QString path = dir.filePath(file);
            const QString bitmap = dir.filePath(BitmapFileName);
            QVERIFY(QFile::copy(Pictures + u'/' + file, path));
            QVERIFY(writeFile(bitmap, "previous bitmap"));

            QCOMPARE(convert(path, bitmap), message.isEmpty() ? QString() : message.arg(path));
            if (message.isEmpty()) {
                QCOMPARE(QImage(bitmap, "BMP").size(), QSize(32, 16));
            } else {
                QCOMPARE(readFile(bitmap), QByteArray("previous bitmap"));
                QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), present ? 3 : 2);
            }
            QFile::remove(path);
        }
    }

    // Found again once it is back.
    void foundAgain()
    {
        setDecoderModulePath(QStringLiteral("/nonexistent/picturedecoders.so"));
        QCOMPARE(decodeFile(QStringLiteral("quad.jxl")).failure, DecodedPicture::DecoderMissing);
        setDecoderModulePath(Module);
        QCOMPARE(decodeFile(QStringLiteral("quad.jxl")).failure, DecodedPicture::None);
    }
};

QTEST_GUILESS_MAIN(TestDecoderModule)
#include "tst_decodermodule.moc"
