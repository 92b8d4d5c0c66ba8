// SPDX-License-Identifier: GPL-3.0-or-later
// Every kind of picture, decoded upright with alpha on black, and converted
// to the same bitmap a JPEG becomes; damaged ones refused with a French
// sentence and the previous bitmap left whole.

#include "testfiles.h"
#include "settings/apperror.h"
#include "wallpaper/picturedecoder.h"
#include "wallpaper/wallpaper.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <libheif/heif.h>
#include <webp/decode.h>

#include <memory>

namespace {

const QString Pictures = QStringLiteral(SB_TEST_PICTURES);

// The fixtures are 32 x 16: red, green / blue, white quadrants, upright.
const QList<QRgb> Upright{qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255)};

DecodedPicture decode(const QByteArray &bytes)
{
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    return decodePicture(data, std::size_t(bytes.size()), pictureKindOf(data, std::size_t(bytes.size())));
}

// The middle of each quadrant: top left, top right, bottom left, bottom right.
QList<QRgb> corners(const QImage &image)
{
    const int w = image.width(), h = image.height();
    return {image.pixel(w / 4, h / 4), image.pixel(3 * w / 4, h / 4), image.pixel(w / 4, 3 * h / 4),
            image.pixel(3 * w / 4, 3 * h / 4)};
}

bool near(QRgb a, QRgb b, int tolerance)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance
        && qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

QString describe(const QList<QRgb> &colours)
{
    QStringList parts;
    for (const QRgb c : colours)
        parts << QStringLiteral("(%1,%2,%3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
    return parts.join(u' ');
}

// A JPEG of the picture with an EXIF block holding the orientation.
QByteArray jpegWithOrientation(const QImage &stored, int orientation)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    stored.save(&buffer, "JPEG", 95);
    QByteArray tiff("MM\0\x2a\0\0\0\x08\0\x01", 10);
    tiff += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8);
    tiff += char(0);
    tiff += char(orientation);
    tiff += QByteArray(6, '\0');
    const QByteArray app1 = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1");
    segment += char((app1.size() + 2) >> 8);
    segment += char((app1.size() + 2) & 0xFF);
    return jpeg.left(2) + segment + app1 + jpeg.mid(2);
}

// Four quadrants of the given colours (top left, top right, bottom left,
// bottom right).
QImage quadrants(QSize size, const QList<QRgb> &colours)
{
    QImage image(size, QImage::Format_RGB32);
    const int w = size.width() / 2, h = size.height() / 2;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, colours[(y < h ? 0 : 2) + (x < w ? 0 : 1)]);
    }
    return image;
}

// A PNG whose header claims the size; its CRCs right, its data nothing.
QByteArray pngClaiming(quint32 width, quint32 height)
{
    QByteArray ihdr("IHDR");
    char be[4];
    qToBigEndian(width, be);
    ihdr.append(be, 4);
    qToBigEndian(height, be);
    ihdr.append(be, 4);
    ihdr.append("\x08\x02\0\0\0", 5);
    QByteArray png("\x89PNG\r\n\x1A\n", 8);
    qToBigEndian(quint32(13), be);
    png.append(be, 4);
    png += ihdr;
    // zlib's CRC-32 over the type and data, as PNG wants it.
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : ihdr) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    qToBigEndian(crc ^ 0xFFFFFFFFu, be);
    png.append(be, 4);
    return png + QByteArray("\0\0\0\0IDAT\x35\xAF\x06\x1E\0\0\0\0IEND\xAE\x42\x60\x82", 24);
}

// The picture as its library alone makes it RGB: libheif's own conversion
// (HDR brought to 8 bits), libwebp's own.
QImage libraryRgb(const QByteArray &bytes, PictureKind kind)
{
    const auto *data = reinterpret_cast<const uint8_t *>(bytes.constData());
    if (kind == PictureKind::WebP) {
        int width = 0, height = 0;
        uint8_t *rgb = WebPDecodeRGB(data, std::size_t(bytes.size()), &width, &height);
        if (!rgb)
            return QImage();
        const QImage image = QImage(rgb, width, height, width * 3, QImage::Format_RGB888).copy();
        WebPFree(rgb);
        return image;
    }
    const std::unique_ptr<heif_context, void (*)(heif_context *)> context(heif_context_alloc(), heif_context_free);
    heif_image_handle *handle = nullptr;
    if (heif_context_read_from_memory_without_copy(context.get(), data, std::size_t(bytes.size()), nullptr).code
            != heif_error_Ok
        || heif_context_get_primary_image_handle(context.get(), &handle).code != heif_error_Ok)
        return QImage();
    const std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle *)> owner(handle,
                                                                                        heif_image_handle_release);
    const std::unique_ptr<heif_decoding_options, void (*)(heif_decoding_options *)> options(
        heif_decoding_options_alloc(), heif_decoding_options_free);
    options->convert_hdr_to_8bit = 1;
    heif_image *decoded = nullptr;
    if (heif_decode_image(handle, &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGB, options.get()).code
        != heif_error_Ok)
        return QImage();
    const std::unique_ptr<heif_image, void (*)(const heif_image *)> image(decoded, heif_image_release);
    int stride = 0;
    const uint8_t *rgb = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
    return QImage(rgb, heif_image_get_width(decoded, heif_channel_interleaved),
                  heif_image_get_height(decoded, heif_channel_interleaved), stride, QImage::Format_RGB888)
        .copy();
}

struct Difference {
    int largest = 0;
    int beyond = 0; // pixels with a channel further than the tolerance
};

Difference differenceOf(const QImage &a, const QImage &b, int tolerance)
{
    Difference d;
    for (int y = 0; y < a.height(); ++y) {
        const uchar *p = a.constScanLine(y), *q = b.constScanLine(y);
        for (int x = 0; x < a.width(); ++x) {
            int largest = 0;
            for (int c = 0; c < 3; ++c)
                largest = qMax(largest, qAbs(int(p[3 * x + c]) - int(q[3 * x + c])));
            d.largest = qMax(d.largest, largest);
            d.beyond += largest > tolerance;
        }
    }
    return d;
}

} // namespace

class TestPictures : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString bitmap() const { return m_dir.filePath(BitmapFileName); }

    // The file converted to the bitmap, read back.
    QImage converted(const QString &source)
    {
        convertPictureToBitmap(source, bitmap());
        return QImage(bitmap(), "BMP");
    }

private slots:
    void kinds_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QList<QRgb>>("expected");
        QTest::addColumn<int>("tolerance");
        QTest::addColumn<bool>("grey");

        const QList<QRgb> halfOnBlack{qRgb(255, 0, 0), qRgb(0, 128, 0), qRgb(0, 0, 255), qRgb(128, 128, 128)};
        // clang-format off
        QTest::newRow("PNG") << "quad.png" << Upright << 0 << false;
        QTest::newRow("PNG of 16 bits a sample") << "quad16.png" << Upright << 0 << false;
        QTest::newRow("grey PNG") << "quadgrey.png" << QList<QRgb>{} << 0 << true;
        QTest::newRow("PNG with a palette and alpha") << "quadalpha.png" << halfOnBlack << 1 << false;
        QTest::newRow("WebP") << "quad.webp" << Upright << 24 << false;
        QTest::newRow("WebP with alpha") << "quadalpha.webp" << halfOnBlack << 1 << false;
        QTest::newRow("animated WebP: first frame") << "anim.webp" << Upright << 0 << false;
        QTest::newRow("HEIC") << "quad.heic" << Upright << 24 << false;
        QTest::newRow("AVIF") << "quad.avif" << Upright << 24 << false;
        // An image sequence whose second frame is the negative of the first.
        QTest::newRow("animated AVIF: first frame") << "anim.avif" << Upright << 2 << false;
        QTest::newRow("JPEG XL") << "quad.jxl" << Upright << 2 << false;
        QTest::newRow("animated JPEG XL: first frame") << "anim.jxl" << Upright << 2 << false;
        QTest::newRow("JPEG XL turned a quarter") << "rot6.jxl" << Upright << 24 << false;
        // Stored upright, with an irot box that turns it a quarter anticlockwise.
        QTest::newRow("AVIF turned a quarter")
            << "rot.avif" << QList<QRgb>{Upright[1], Upright[3], Upright[0], Upright[2]} << 24 << false;
        // clang-format on
    }

    void kinds()
    {
        QFETCH(QString, file);
        QFETCH(QList<QRgb>, expected);
        QFETCH(int, tolerance);
        QFETCH(bool, grey);

        const QString path = Pictures + u'/' + file;
        const QSize size = file.startsWith(u"rot.") ? QSize(16, 32) : QSize(32, 16);
        const DecodedPicture picture = decode(readFile(path));
        QCOMPARE(picture.failure, DecodedPicture::None);
        QCOMPARE(picture.image.size(), size);
        QCOMPARE(picture.image.format(), grey ? QImage::Format_Grayscale8 : QImage::Format_BGR888);

        // The bitmap holds the very same pixels, 8 bits grey or 24 bits.
        const QImage bmp = converted(path);
        QCOMPARE(bmp.size(), size);
        const QByteArray header = readFile(bitmap()).left(54);
        QCOMPARE(qFromLittleEndian<quint16>(header.constData() + 28), quint16(grey ? 8 : 24));
        QCOMPARE(bmp.convertToFormat(QImage::Format_RGB32), picture.image.convertToFormat(QImage::Format_RGB32));
        if (grey) {
            const QList<QRgb> seen = corners(picture.image);
            QVERIFY(qRed(seen[0]) != qRed(seen[1]) && qRed(seen[2]) != qRed(seen[3]));
            return;
        }
        const QList<QRgb> seen = corners(picture.image);
        for (int i = 0; i < 4; ++i)
            QVERIFY2(near(seen[i], expected[i], tolerance),
                     qPrintable(describe(seen) + QStringLiteral(" / ") + describe(expected)));
    }

    // HEIF, AVIF and lossy WebP become the bitmap row by row from the
    // codec's own YCbCr planes, never a whole RGB picture: the colours stay
    // the library's own (libwebp's to the byte) whatever the chroma layout,
    // range and matrix, and the preview shows the bitmap's very pixels.
    void libraryColours_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("tolerance");
        QTest::addColumn<bool>("asRows");

        // clang-format off
        QTest::newRow("HEIC 4:2:0, full range, odd size (cropped)") << "plasma420.heic" << 2 << true;
        QTest::newRow("HEIC 4:2:2, limited range, BT.709") << "plasma422limited.heic" << 2 << true;
        QTest::newRow("HEIC 4:4:4") << "plasma444.heic" << 2 << true;
        // libheif gives no grey planes for HEVC: its own RGB.
        QTest::newRow("HEIC grey") << "plasmagrey.heic" << 0 << false;
        QTest::newRow("HEIC quadrants") << "quad.heic" << 2 << true;
        QTest::newRow("AVIF 4:2:0, limited range, odd size") << "plasma420limited.avif" << 2 << true;
        QTest::newRow("AVIF 4:4:4, BT.2020") << "plasma444bt2020.avif" << 2 << true;
        QTest::newRow("AVIF grey") << "plasmagrey.avif" << 2 << true;
        QTest::newRow("AVIF turned a quarter") << "rot.avif" << 2 << true;
        // Brought to 8 bits by libheif before the conversion.
        QTest::newRow("AVIF of 10 bits") << "plasma10bits.avif" << 2 << true;
        QTest::newRow("lossy WebP, odd size") << "plasma.webp" << 0 << true;
        QTest::newRow("lossy WebP, even size") << "plasma48.webp" << 0 << true;
        QTest::newRow("lossy WebP quadrants") << "quad.webp" << 0 << true;
        // clang-format on
    }

    void libraryColours()
    {
        QFETCH(QString, file);
        QFETCH(int, tolerance);
        QFETCH(bool, asRows);

        const QString path = Pictures + u'/' + file;
        const QByteArray bytes = readFile(path);
        const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
        const PictureKind kind = pictureKindOf(data, std::size_t(bytes.size()));
        const QImage reference = libraryRgb(bytes, kind);
        QVERIFY(!reference.isNull());

        const DecodedPicture forWriting = decodePictureForWriting(data, std::size_t(bytes.size()), kind);
        QCOMPARE(forWriting.failure, DecodedPicture::None);
        QCOMPARE(bool(forWriting.rows), asRows);

        const QImage bmp = converted(path).convertToFormat(QImage::Format_RGB888);
        QCOMPARE(bmp.size(), reference.size());
        QCOMPARE(decode(bytes).image.convertToFormat(QImage::Format_RGB888), bmp);
        // libheif 1.15 hands its YCbCr planes through RGB and back unless
        // the file's colour profile is its default one: where a channel
        // clips on the way (saturated greens here), those few pixels move,
        // up to 8. One pixel in a hundred may differ more, never beyond 10.
        const Difference difference = differenceOf(bmp, reference, tolerance);
        const QString seen
            = QStringLiteral("%1 pixels beyond, %2 at most").arg(difference.beyond).arg(difference.largest);
        QVERIFY2(difference.beyond * 100 <= bmp.width() * bmp.height() && difference.largest <= qMax(tolerance, 10)
                     && (tolerance > 0 || difference.largest == 0),
                 qPrintable(seen));
    }

    void jpegOrientation_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QList<QRgb>>("stored"); // quadrants as the file holds them
        const QRgb r = Upright[0], g = Upright[1], b = Upright[2], w = Upright[3];
        // EXIF: where the stored first row and first column go.
        // clang-format off
        QTest::newRow("1 upright") << 1 << QList<QRgb>{r, g, b, w};
        QTest::newRow("2 mirrored") << 2 << QList<QRgb>{g, r, w, b};
        QTest::newRow("3 upside down") << 3 << QList<QRgb>{w, b, g, r};
        QTest::newRow("4 flipped") << 4 << QList<QRgb>{b, w, r, g};
        QTest::newRow("5 transposed") << 5 << QList<QRgb>{r, b, g, w};
        QTest::newRow("6 a quarter right") << 6 << QList<QRgb>{g, w, r, b};
        QTest::newRow("7 transversed") << 7 << QList<QRgb>{w, g, b, r};
        QTest::newRow("8 a quarter left") << 8 << QList<QRgb>{b, r, w, g};
        // clang-format on
    }

    void jpegOrientation()
    {
        QFETCH(int, orientation);
        QFETCH(QList<QRgb>, stored);

        const QSize storedSize = orientation > 4 ? QSize(16, 32) : QSize(32, 16);
        const QByteArray jpeg = jpegWithOrientation(quadrants(storedSize, stored), orientation);
        const auto *data = reinterpret_cast<const unsigned char *>(jpeg.constData());
        QCOMPARE(::jpegOrientation(data, std::size_t(jpeg.size())), orientation);

        const DecodedPicture picture = decode(jpeg);
        QCOMPARE(picture.failure, DecodedPicture::None);
        QCOMPARE(picture.image.size(), QSize(32, 16));
        QList<QRgb> seen = corners(picture.image);
        for (int i = 0; i < 4; ++i)
            QVERIFY2(near(seen[i], Upright[i], 24), qPrintable(describe(seen)));

        // Every JPEG name takes the same way to the bitmap.
        for (const char *name : {"photo.jpg", "photo.JPEG", "photo.jpe", "photo.jfif"}) {
            const QString path = m_dir.filePath(QLatin1String(name));
            QVERIFY(writeFile(path, jpeg));
            const QImage bmp = converted(path);
            QCOMPARE(bmp.size(), QSize(32, 16));
            seen = corners(bmp);
            for (int i = 0; i < 4; ++i)
                QVERIFY2(near(seen[i], Upright[i], 24), qPrintable(QLatin1String(name) + u' ' + describe(seen)));
        }
    }

    // Pictures that cannot become the wallpaper: a French sentence that names
    // the file, the previous bitmap as it was, nothing left behind.
    void refused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message"); // %1: the file

        const auto half = [](const char *file) {
            const QByteArray all = readFile(Pictures + u'/' + QLatin1String(file));
            return all.left(all.size() / 2);
        };
        const QString truncated = QString::fromUtf8("L'image %2 \"%1\" est incomplète (fichier tronqué).");
        const QString damaged = QString::fromUtf8(
            "L'image %2 \"%1\" est endommagée ou d'un format non pris en charge.");
        // clang-format off
        QTest::newRow("truncated PNG") << "coupée.png" << half("quad.png") << truncated.arg(u"%1", u"PNG");
        QTest::newRow("truncated WebP") << "coupée.webp" << half("quad.webp") << truncated.arg(u"%1", u"WebP");
        QTest::newRow("truncated HEIC") << "coupée.heic" << half("quad.heic") << damaged.arg(u"%1", u"HEIF");
        QTest::newRow("truncated AVIF") << "coupée.avif" << half("quad.avif") << damaged.arg(u"%1", u"AVIF");
        QTest::newRow("truncated JPEG XL") << "coupée.jxl" << half("quad.jxl") << truncated.arg(u"%1", u"JPEG XL");
        // clang-format on
        QByteArray heic = readFile(Pictures + QStringLiteral("/quad.heic"));
        heic.replace("hvc1", "zzz1");
        // clang-format off
        QTest::newRow("HEIC of an unknown codec")
            << "inconnu.heic" << heic
            << damaged.arg(u"%1", u"HEIF");
        QTest::newRow("PNG claiming 20000 x 20000")
            << "immense.png" << pngClaiming(20000, 20000)
            << QString::fromUtf8("L'image \"%1\" est trop grande pour être convertie (20000 x 20000 pixels).");
        QTest::newRow("text named .png") << "texte.png" << QByteArray("Bonjour, ceci est un texte.\n")
                                         << QString::fromUtf8("Le fichier \"%1\" n'est pas une image PNG.");
        QTest::newRow("text named .heic") << "texte.heic" << QByteArray("Bonjour, ceci est un texte.\n")
                                          << QString::fromUtf8("Le fichier \"%1\" n'est pas une image HEIF.");
        QTest::newRow("bitmap named .webp") << "bitmap.webp" << QByteArray("BM and nothing else")
                                            << QString::fromUtf8("Le fichier \"%1\" n'est pas une image WebP.");
        QTest::newRow("empty .avif") << "vide.avif" << QByteArray() << QString::fromUtf8("Le fichier \"%1\" est vide.");
        // clang-format on
    }

    void refused()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);

        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        const QString bitmap = dir.filePath(BitmapFileName);
        QVERIFY(writeFile(path, bytes));
        QVERIFY(writeFile(bitmap, "previous bitmap"));
        QString seen;
        try {
            convertPictureToBitmap(path, bitmap);
        } catch (const AppError &e) {
            seen = e.message();
        }
        QCOMPARE(seen, message.arg(path));
        QCOMPARE(readFile(bitmap), QByteArray("previous bitmap"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2);
    }

    // The bytes tell the kind, not the name.
    void kindFromContents()
    {
        const QString path = m_dir.filePath(QStringLiteral("vraiment-png.jpg"));
        QVERIFY(writeFile(path, readFile(Pictures + QStringLiteral("/quad.png"))));
        const QImage bmp = converted(path);
        QCOMPARE(bmp.size(), QSize(32, 16));
        QCOMPARE(corners(bmp), Upright);
    }
};

QTEST_GUILESS_MAIN(TestPictures)
#include "tst_pictures.moc"
