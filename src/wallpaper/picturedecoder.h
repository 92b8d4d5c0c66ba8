// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Decoding every kind of picture the catalogue lists, for the conversion to
// the wallpaper bitmap and for the preview alike. The kind is read from the
// file's first bytes, never from its name.

#include <QImage>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>

enum class PictureKind { Unknown, Bitmap, Jpeg, Png, WebP, Heif, Avif, JpegXl };

// What the first bytes say the file is; Unknown for anything else.
PictureKind pictureKindOf(const unsigned char *data, std::size_t size);
// What the name's extension says the file is (letter case ignored);
// Unknown for an extension the catalogue does not list.
PictureKind pictureKindOfName(const QString &path);
// The kind as the user knows it: "JPEG", "PNG", "WebP", "HEIF", "AVIF",
// "JPEG XL"; empty for Unknown.
QString pictureKindName(PictureKind kind);

// The largest picture taken, counted in pixels: 16384 x 16384, whatever its
// shape. Beyond it a forged header could ask for gigabytes.
inline constexpr std::uint64_t MaxPicturePixels = std::uint64_t(1) << 28;
// Lowers the bound for the kinds decoded whole in memory (all but an
// upright JPEG); the fuzzers do, to stay within their memory limit.
void setPixelBudget(std::uint64_t pixels);

// A picture made row by row as BGR, upright, from the decoding library's own
// planes: YCbCr takes half the memory of the whole BGR picture.
class BgrRowSource
{
public:
    virtual ~BgrRowSource() = default;
    // Row y (0 at the top) as width * 3 bytes of BGR.
    virtual void readRow(int y, unsigned char *bgr) const = 0;
};

// A decoded picture: upright (the orientation its file carries applied),
// alpha laid on black, the first frame of an animation. Format_BGR888, or
// Format_Grayscale8 for a grey JPEG or PNG.
struct DecodedPicture {
    enum Failure {
        None,
        Empty,
        Truncated,
        Corrupt,
        Unsupported, // a variant the library does not decode (an unknown codec)
        TooLarge,    // more than MaxPicturePixels; width and height say how large
        OutOfMemory,
        DecoderMissing, // the module holding the kind's decoder cannot be loaded
    };
    QImage image;
    // Instead of the image, for decodePictureForWriting() only; width and
    // height give its size.
    std::shared_ptr<const BgrRowSource> rows;
    Failure failure = None;
    PictureKind kind = PictureKind::Unknown;
    std::uint32_t width = 0; // as the header gives it, also on failure
    std::uint32_t height = 0;
};

// Decodes data as a picture of the given kind (normally pictureKindOf's
// answer). Unknown and Bitmap give Corrupt.
DecodedPicture decodePicture(const unsigned char *data, std::size_t size, PictureKind kind);
// The same, for a caller that copies the rows out itself: the picture may
// then stay in the decoding library's own buffer, in its RGB order
// (Format_RGB888: HEIF, AVIF and JPEG XL without alpha), or come as rows
// made from the library's YCbCr planes (HEIF and AVIF without alpha, lossy
// WebP without alpha), which spares a whole picture.
DecodedPicture decodePictureForWriting(const unsigned char *data, std::size_t size, PictureKind kind);

// The EXIF orientation of a JPEG (1 to 8; 1, upright as stored, when the
// file has none or a damaged one). Reads the markers before the first scan
// only.
int jpegOrientation(const unsigned char *data, std::size_t size);
// The picture turned as the EXIF orientation says.
QImage orientedPicture(const QImage &image, int orientation);

// One row of CMYK samples as BGR; `inverted` for Adobe's inverted inks.
void cmykRowToBgr(const unsigned char *in, unsigned char *out, unsigned width, bool inverted);
