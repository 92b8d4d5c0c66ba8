// SPDX-License-Identifier: GPL-3.0-or-later
// The decoders whose libraries are loaded only when needed: built into the
// module the Linux program loads, and linked into everything else.
#include "wallpaper/moduledecoders.h"
#include "wallpaper/decoderkit.h"

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include <webp/decode.h>
#include <webp/demux.h>
#include <libheif/heif.h>
#include <jxl/decode.h>
#include <jxl/thread_parallel_runner.h>

namespace {

using decoderkit::allocate;
using decoderkit::copyRgbRows;
using decoderkit::deliverRows;
using decoderkit::tooLarge;

// ---- WebP -----------------------------------------------------------------

DecodedPicture::Failure webpFailure(VP8StatusCode status)
{
    // Callers test for VP8_STATUS_OK first, because it would fall into the default here and be
    // reported as damage, like bitstream errors and every other status not listed.
    switch (status) {
    case VP8_STATUS_NOT_ENOUGH_DATA:
        return DecodedPicture::Truncated;
    case VP8_STATUS_OUT_OF_MEMORY:
        return DecodedPicture::OutOfMemory;
    case VP8_STATUS_UNSUPPORTED_FEATURE:
        return DecodedPicture::Unsupported;
    default:
        return DecodedPicture::Corrupt;
    }
}

// The first frame of an animation, as the animation shows it: drawn on
// the whole canvas.
void decodeAnimatedWebp(DecodedPicture &d, const unsigned char *data, std::size_t size, std::uint64_t budget)
{
    WebPAnimDecoderOptions options;
    // Fails when the libwebp headers and the loaded library disagree on their interface version,
    // which says nothing about the picture: hence Unsupported and not Corrupt.
    if (!WebPAnimDecoderOptionsInit(&options)) {
        d.failure = DecodedPicture::Unsupported;
        return;
    }
    options.color_mode = MODE_RGBA;
    options.use_threads = 1;
    // WebPData only points at the caller's bytes, which must stay in place until the decoder is
    // destroyed.
    const WebPData webp{data, size};
    const std::unique_ptr<WebPAnimDecoder, void (*)(WebPAnimDecoder *)> decoder(WebPAnimDecoderNew(&webp, &options),
                                                                                WebPAnimDecoderDelete);
    WebPAnimInfo info;
    if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &info)) {
        d.failure = DecodedPicture::Corrupt;
        return;
    }
    if (tooLarge(d, info.canvas_width, info.canvas_height, budget)
        || !allocate(d, int(info.canvas_width), int(info.canvas_height), QImage::Format_BGR888))
        return;
    // The canvas belongs to the decoder and lasts only until its next call or its destruction, so
    // the rows are copied out before returning.
    uint8_t *canvas = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp)) {
        // The picture is allocated but not filled at this point; dropping it keeps a failed decode
        // from handing on undefined pixels.
        d.image = QImage();
        d.failure = DecodedPicture::Corrupt;
        return;
    }
    copyRgbRows(d.image, canvas, std::size_t(info.canvas_width) * 4, true);
}

// A lossy WebP's YUV planes (4:2:0), turned into rows as libwebp itself
// turns them into RGB: chroma upsampled between the two nearest chroma rows
// and columns with weights 9, 3, 3, 1 ("fancy" upsampling, libwebp's
// default), then its fixed-point BT.601 conversion. The rows are the very
// bytes libwebp's own RGB output holds.
class WebpYuvRows final : public BgrRowSource
{
public:
    // Chroma sizes round up, so an odd last column or row still has a sample: a 5 by 3 picture has
    // chroma planes of 3 by 2.
    WebpYuvRows(int width, int height)
        : m_width(width)
        , m_height(height)
        , m_chromaWidth((width + 1) / 2)
        , m_chromaHeight((height + 1) / 2)
    {
    }

    // One block holds Y, then U, then V, without padding: 5 by 3 takes 15 + 6 + 6 = 27 bytes. It
    // must succeed before setOutput or readRow is called, since both use the pointers set here.
    bool allocate()
    {
        const std::size_t luma = std::size_t(m_width) * std::size_t(m_height);
        const std::size_t chroma = std::size_t(m_chromaWidth) * std::size_t(m_chromaHeight);
        m_planes.reset(new (std::nothrow) unsigned char[luma + 2 * chroma]);
        if (!m_planes)
            return false;
        m_y = m_planes.get();
        m_u = m_y + luma;
        m_v = m_u + chroma;
        return true;
    }

    // Points libwebp's output at the planes of this object. Marking the memory external leaves
    // ownership here, so WebPFreeDecBuffer does not release it. The strides equal the plane widths
    // and must match the offsets readRow computes.
    void setOutput(WebPDecBuffer &output)
    {
        const std::size_t chroma = std::size_t(m_chromaWidth) * std::size_t(m_chromaHeight);
        output.colorspace = MODE_YUV;
        output.is_external_memory = 1;
        output.u.YUVA.y = m_y;
        output.u.YUVA.y_stride = m_width;
        output.u.YUVA.y_size = std::size_t(m_width) * std::size_t(m_height);
        output.u.YUVA.u = m_u;
        output.u.YUVA.u_stride = m_chromaWidth;
        output.u.YUVA.u_size = chroma;
        output.u.YUVA.v = m_v;
        output.u.YUVA.v_stride = m_chromaWidth;
        output.u.YUVA.v_size = chroma;
    }

    // Writes 3 bytes for each pixel of row y, which must lie within the picture. It only reads the
    // finished planes, so rows can be asked for in any order.
    void readRow(int y, unsigned char *bgr) const override
    {
        // The chroma row nearest to the luma row, and the other one it lies
        // between (the same one at the top and bottom edges).
        const int nearRow = y / 2;
        // Odd rows look down and even rows look up: row 3 takes chroma row 1 as nearest and 2 as
        // the other, row 4 takes 2 and 1. The clamps make the outer rows blend a chroma row with
        // itself.
        const int farRow = (y & 1) ? std::min(nearRow + 1, m_chromaHeight - 1) : std::max(nearRow - 1, 0);
        const unsigned char *luma = m_y + std::size_t(y) * std::size_t(m_width);
        const std::size_t nearAt = std::size_t(nearRow) * std::size_t(m_chromaWidth);
        const std::size_t farAt = std::size_t(farRow) * std::size_t(m_chromaWidth);
        const unsigned char *nearU = m_u + nearAt, *farU = m_u + farAt;
        const unsigned char *nearV = m_v + nearAt, *farV = m_v + farAt;

        // Both edge columns: three parts nearest, one part farthest.
        const auto edge = [](unsigned nearC, unsigned farC) { return (3 * nearC + farC + 2) >> 2; };
        // The first pixel has no chroma column to its left, so only the two rows are blended:
        // nearest 100 and other 120 give (300 + 120 + 2) >> 2 = 105.
        put(luma[0], edge(nearU[0], farU[0]), edge(nearV[0], farV[0]), bgr);
        // Each pair lies between chroma columns k - 1 and k. Width 5 has 2 pairs, covering pixels
        // 1 to 4 and so the whole rest of the row; width 6 has 2 pairs as well and leaves pixel 5
        // to the end of this function.
        const int pairs = (m_width - 1) >> 1;
        for (int k = 1; k <= pairs; ++k) {
            const unsigned un0 = nearU[k - 1], un1 = nearU[k], uf0 = farU[k - 1], uf1 = farU[k];
            const unsigned vn0 = nearV[k - 1], vn1 = nearV[k], vf0 = farV[k - 1], vf1 = farV[k];
            // The shared sum, with 8 for rounding, lets each weighted mean be built from two
            // shifts. For nearest 100 and 108, other row 116 and 124, the sum is 456; adding 2 *
            // (108 + 116) gives 904, then 904 >> 3 = 113 and (113 + 100) >> 1 = 106, which is (9 *
            // 100 + 3 * 108 + 3 * 116 + 124) / 16. The order of the shifts decides the rounding,
            // so folding them into one could change bytes.
            const unsigned uSum = un0 + un1 + uf0 + uf1 + 8;
            const unsigned vSum = vn0 + vn1 + vf0 + vf1 + 8;
            const unsigned uLeft = (((uSum + 2 * (un1 + uf0)) >> 3) + un0) >> 1;
            const unsigned vLeft = (((vSum + 2 * (vn1 + vf0)) >> 3) + vn0) >> 1;
            const unsigned uRight = (((uSum + 2 * (un0 + uf1)) >> 3) + un1) >> 1;
            const unsigned vRight = (((vSum + 2 * (vn0 + vf1)) >> 3) + vn1) >> 1;
            put(luma[2 * k - 1], uLeft, vLeft, bgr + 3 * std::size_t(2 * k - 1));
            put(luma[2 * k], uRight, vRight, bgr + 3 * std::size_t(2 * k));
        }
        // With an even width the last pixel lies to the right of the last chroma sample and is
        // blended between rows only, like the first.
        if (!(m_width & 1)) {
            const int last = m_chromaWidth - 1;
            put(luma[m_width - 1], edge(nearU[last], farU[last]), edge(nearV[last], farV[last]),
                bgr + 3 * std::size_t(m_width - 1));
        }
    }

private:
    // libwebp's BT.601 in 14-bit fixed point, limited range.
    struct Terms {
        // Tables of each product, already shifted by 8, so their sums keep 6 fraction bits for
        // clip to remove. The constants subtracted carry the black level and the rounding: luma 16
        // gives 1192, and neutral chroma 128 gives 13074 - 14234 = -1160 for red, leaving 32,
        // which clip turns into 0.
        std::array<int, 256> y, redV, greenU, greenV, blueU;
        Terms()
        {
            for (int i = 0; i < 256; ++i) {
                y[i] = (i * 19077) >> 8;
                redV[i] = ((i * 26149) >> 8) - 14234;
                greenU[i] = (i * 6419) >> 8;
                greenV[i] = ((i * 13320) >> 8) - 8708;
                blueU[i] = ((i * 33050) >> 8) - 17685;
            }
        }
    };

    static unsigned char clip(int v)
    {
        // The mask covers 0 to 16383, the values whose upper 8 bits are the result. A negative
        // value has high bits set and fails the same test, so a single comparison handles the
        // common case: 16384 becomes 255 and -1 becomes 0.
        constexpr int Mask = (256 << 6) - 1;
        return static_cast<unsigned char>((v & ~Mask) == 0 ? v >> 6 : v < 0 ? 0 : 255);
    }

    static void put(unsigned luma, unsigned u, unsigned v, unsigned char *bgr)
    {
        // Built at the first pixel converted, then shared by all pictures; C++ guarantees that
        // threads arriving together wait for a single construction.
        static const Terms terms;
        const int y = terms.y[luma];
        bgr[0] = clip(y + terms.blueU[u]);
        bgr[1] = clip(y - terms.greenU[u] - terms.greenV[v]);
        bgr[2] = clip(y + terms.redV[v]);
    }

    int m_width, m_height, m_chromaWidth, m_chromaHeight;
    // Owns the memory of all three planes; the pointers below only mark where each begins and are
    // null until allocate succeeds.
    std::unique_ptr<unsigned char[]> m_planes;
    unsigned char *m_y = nullptr, *m_u = nullptr, *m_v = nullptr;
};

// Takes one of three routes: an animation is drawn on its canvas, a lossy picture without alpha
// stays in YUV planes and is converted by rows, and the rest is decoded to whole RGB pictures. A
// decoding error leaves its reason in d.failure.
void decodeWebp(DecodedPicture &d, const unsigned char *data, std::size_t size, std::uint64_t budget, bool forWriting)
{
    WebPDecoderConfig config;
    // Must precede the other uses of config: it clears the output and options, of which the
    // branches below fill only some fields.
    if (!WebPInitDecoderConfig(&config)) {
        d.failure = DecodedPicture::Unsupported;
        return;
    }
    const VP8StatusCode status = WebPGetFeatures(data, size, &config.input);
    if (status != VP8_STATUS_OK) {
        d.failure = webpFailure(status);
        return;
    }
    // For an animation, the canvas's size: checked before the animation
    // decoder makes a canvas of it.
    if (tooLarge(d, std::uint32_t(config.input.width), std::uint32_t(config.input.height), budget))
        return;
    if (config.input.has_animation)
        return decodeAnimatedWebp(d, data, size, budget);
    const bool alpha = config.input.has_alpha;
    // Lossy without alpha: libwebp's own planes, half the whole picture.
    // Lossless ones are RGB inside: their YUV would be a conversion more.
    if (!alpha && config.input.format == 1) {
        // The source owns its planes and is handed on with them, so the rows can outlive this
        // function and the compressed data.
        auto rows = std::make_shared<WebpYuvRows>(config.input.width, config.input.height);
        if (!rows->allocate()) {
            d.failure = DecodedPicture::OutOfMemory;
            return;
        }
        // Copies the plane pointers into the configuration, so it has to follow a successful
        // allocate.
        rows->setOutput(config.output);
        config.options.use_threads = 1;
        const VP8StatusCode decoded = WebPDecode(data, size, &config);
        // Releases only what libwebp holds; the external planes stay readable for the rows. It
        // runs before the status test so that both outcomes pass through it.
        WebPFreeDecBuffer(&config.output);
        if (decoded != VP8_STATUS_OK) {
            d.failure = webpFailure(decoded);
            return;
        }
        deliverRows(d, std::move(rows), config.input.width, config.input.height, forWriting);
        return;
    }
    // Premultiplied alpha is the colour laid on black already.
    QImage premultiplied;
    // With alpha, libwebp writes 4 bytes a pixel into a temporary picture; without it, straight
    // into d.image.
    if (alpha) {
        premultiplied = QImage(config.input.width, config.input.height, QImage::Format_ARGB32_Premultiplied);
        if (premultiplied.isNull()) {
            d.failure = DecodedPicture::OutOfMemory;
            return;
        }
    } else if (!allocate(d, config.input.width, config.input.height, QImage::Format_BGR888)) {
        return;
    }
    QImage &target = alpha ? premultiplied : d.image;
    config.output.colorspace = alpha ? MODE_bgrA : MODE_BGR;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = target.bits();
    // QImage pads rows to 4 bytes, so the stride has to come from it: a BGR row 5 pixels wide
    // takes 16 bytes, not 15.
    config.output.u.RGBA.stride = int(target.bytesPerLine());
    config.output.u.RGBA.size = size_t(target.sizeInBytes());
    config.options.use_threads = 1;
    const VP8StatusCode decoded = WebPDecode(data, size, &config);
    WebPFreeDecBuffer(&config.output);
    if (decoded != VP8_STATUS_OK) {
        // Drops a picture that may be only partly written; with alpha it is still null here.
        d.image = QImage();
        d.failure = webpFailure(decoded);
        return;
    }
    if (!alpha)
        return;
    if (!allocate(d, config.input.width, config.input.height, QImage::Format_BGR888))
        return;
    // Dropping the fourth byte is all that remains to do: white at alpha 128 is stored as 128,
    // 128, 128, which is what it looks like over black. Both rows are fetched by scan line since
    // their paddings differ.
    for (int y = 0; y < d.image.height(); ++y) {
        const unsigned char *in = premultiplied.constScanLine(y);
        unsigned char *out = d.image.scanLine(y);
        for (int x = 0; x < d.image.width(); ++x, in += 4, out += 3) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
        }
    }
}

// ---- HEIF and AVIF --------------------------------------------------------

DecodedPicture::Failure heifFailure(const heif_error &error)
{
    // The codes are grouped by what they say of the file: a missing codec or feature is
    // Unsupported, even when libheif reports it as invalid input. Only the subcode separates that
    // case and a file cut short from real damage.
    switch (error.code) {
    case heif_error_Ok:
        return DecodedPicture::None;
    case heif_error_Memory_allocation_error:
        return DecodedPicture::OutOfMemory;
    case heif_error_Unsupported_filetype:
    case heif_error_Unsupported_feature:
    case heif_error_Decoder_plugin_error:
        return DecodedPicture::Unsupported;
    case heif_error_Invalid_input:
        if (error.subcode == heif_suberror_Unsupported_codec)
            return DecodedPicture::Unsupported;
        return error.subcode == heif_suberror_End_of_data ? DecodedPicture::Truncated : DecodedPicture::Corrupt;
    default:
        return DecodedPicture::Corrupt;
    }
}

using HeifImage = std::unique_ptr<heif_image, void (*)(const heif_image *)>;

// One ISO box: its type and contents, within the bytes given.
struct IsoBox {
    // Four characters without a terminating zero, so they are compared with memcmp and not as a
    // string.
    char type[4];
    // Points into the bytes being walked; nothing is copied or owned.
    const unsigned char *body;
    std::size_t size;
};

// The boxes one after the other in [data, data + size); false at the end or
// at a box that does not fit.
bool nextBox(const unsigned char *&data, std::size_t &size, IsoBox &box)
{
    // A box starts with a 4-byte big-endian length and a 4-byte type; fewer bytes than that cannot
    // hold one.
    if (size < 8)
        return false;
    // Widened before shifting: a first byte of 0x80 or more shifted by 24 would not fit an int.
    std::uint64_t length = std::uint64_t(data[0]) << 24 | std::uint64_t(data[1]) << 16 | std::uint64_t(data[2]) << 8
        | data[3];
    std::size_t header = 8;
    // Length 1 announces the real length as 8 bytes after the type, which makes the header 16
    // bytes long.
    if (length == 1) {
        if (size < 16)
            return false;
        length = 0;
        for (int i = 8; i < 16; ++i)
            length = length << 8 | data[i];
        header = 16;
    } else if (length == 0) {
        // Length 0 means that the box runs to the end of the enclosing data.
        length = size;
    }
    // A length below the header, such as 4, would make the content size wrap round; one above the
    // bytes left would lead reads past the end.
    if (length < header || length > size)
        return false;
    std::memcpy(box.type, data + 4, 4);
    box.body = data + header;
    box.size = std::size_t(length) - header;
    // The caller's position moves only on success, so a false return leaves data and size
    // untouched. The length is at least 8 here, so a loop over boxes always advances.
    data += length;
    size -= std::size_t(length);
    return true;
}

// Finds the first box of this type at this level, without entering others. Pointer and size are
// copies, so the caller's position does not move.
bool findBox(const unsigned char *data, std::size_t size, const char *type, IsoBox &box)
{
    while (nextBox(data, size, box)) {
        if (std::memcmp(box.type, type, 4) == 0)
            return true;
    }
    return false;
}

// The chroma layout the file's codec configurations (hvcC, av1C) declare:
// libheif 1.15 decodes to it without a conversion only when asked for it by
// name. Undefined when there is none, or when they disagree (grey ones
// aside: an auxiliary picture may be grey).
heif_chroma codecChroma(const unsigned char *data, std::size_t size)
{
    // The properties lie in meta, then iprp, then ipco. meta carries 4 bytes of version and flags
    // before its inner boxes, hence the skip; a missing level gives undefined and sends decodeHeif
    // to the RGB route.
    IsoBox meta, iprp, ipco, property;
    if (!findBox(data, size, "meta", meta) || meta.size < 4 || !findBox(meta.body + 4, meta.size - 4, "iprp", iprp)
        || !findBox(iprp.body, iprp.size, "ipco", ipco))
        return heif_chroma_undefined;
    heif_chroma colour = heif_chroma_undefined;
    bool grey = false;
    const unsigned char *at = ipco.body;
    std::size_t left = ipco.size;
    while (nextBox(at, left, property)) {
        heif_chroma chroma = heif_chroma_undefined;
        // The low two bits of byte 16 in the HEVC configuration number the layout from 0 to 3, in
        // the order of the array, so the mask also keeps the index within it.
        if (std::memcmp(property.type, "hvcC", 4) == 0 && property.size > 16) {
            static const heif_chroma formats[] = {heif_chroma_monochrome, heif_chroma_420, heif_chroma_422,
                                                  heif_chroma_444};
            chroma = formats[property.body[16] & 3];
        } else if (std::memcmp(property.type, "av1C", 4) == 0 && property.size > 2) {
            // In the third byte of the AV1 configuration, 0x10 marks monochrome, 0x08 halved width
            // and 0x04 halved height. Thus 0x0c gives 4:2:0 and 0x08 gives 4:2:2; monochrome is
            // tested first because its halving bits are of no interest.
            const unsigned flags = property.body[2];
            const bool halfWidth = flags & 0x08, halfHeight = flags & 0x04;
            chroma = (flags & 0x10)         ? heif_chroma_monochrome
                : halfWidth && halfHeight   ? heif_chroma_420
                : halfWidth && !halfHeight  ? heif_chroma_422
                : !halfWidth && !halfHeight ? heif_chroma_444
                                            : heif_chroma_undefined;
        } else {
            // Properties other than codec configurations must be skipped here: below they would
            // count as an undefined layout and end the search.
            continue;
        }
        if (chroma == heif_chroma_monochrome) {
            grey = true;
        } else if (chroma == heif_chroma_undefined || (colour != heif_chroma_undefined && colour != chroma)) {
            // One 4:2:0 and one 4:4:4 configuration already suffice to give up, since the walk
            // does not know which belongs to the primary picture.
            return heif_chroma_undefined;
        } else {
            colour = chroma;
        }
    }
    // Grey is reported only when no configuration declares colour.
    return colour != heif_chroma_undefined ? colour : grey ? heif_chroma_monochrome : heif_chroma_undefined;
}

// The YCbCr planes libheif decodes to (4:2:0, 4:2:2, 4:4:4, or luma alone),
// turned into rows as libheif turns them into RGB: each chroma sample
// serves the pixels it covers, with the file's own matrix and range.
class HeifYcbcrRows final : public BgrRowSource
{
public:
    // Null unless the image is one of those, 8 bits, with a matrix of
    // luma weights: the others are left to libheif's own conversion.
    static std::shared_ptr<HeifYcbcrRows> of(HeifImage &image, const heif_image_handle *handle)
    {
        // Ownership goes with the result: on success the rows hold the image and the caller's
        // pointer is empty, on failure the caller still has it.
        heif_image *raw = image.get();
        const heif_colorspace space = heif_image_get_colorspace(raw);
        const heif_chroma chroma = heif_image_get_chroma_format(raw);
        const bool grey = space == heif_colorspace_monochrome && chroma == heif_chroma_monochrome;
        // Shifts turn pixel positions into chroma positions: 1 for a halved direction, 0 for a
        // full one.
        int shiftX = 0, shiftY = 0;
        if (!grey) {
            if (space != heif_colorspace_YCbCr)
                return nullptr;
            if (chroma == heif_chroma_420)
                shiftX = shiftY = 1;
            else if (chroma == heif_chroma_422)
                shiftX = 1;
            else if (chroma != heif_chroma_444)
                return nullptr;
        }
        const int width = heif_image_get_width(raw, heif_channel_Y);
        const int height = heif_image_get_height(raw, heif_channel_Y);
        if (width <= 0 || height <= 0)
            return nullptr;
        // The constructor is private, out of reach of make_shared. From here on the image is
        // inside rows, so each later failure has to go through giveBack.
        auto rows = std::shared_ptr<HeifYcbcrRows>(new HeifYcbcrRows(std::move(image)));
        if (!rows->plane(heif_channel_Y, width, height, &rows->m_luma, &rows->m_lumaStride))
            return rows->giveBack(image);
        if (!grey) {
            // Rounded up as the planes are: width 5 needs 3 chroma columns when halved and 5 when
            // not.
            const int chromaWidth = (width + shiftX) >> shiftX;
            const int chromaHeight = (height + shiftY) >> shiftY;
            if (!rows->plane(heif_channel_Cb, chromaWidth, chromaHeight, &rows->m_cb, &rows->m_cbStride)
                || !rows->plane(heif_channel_Cr, chromaWidth, chromaHeight, &rows->m_cr, &rows->m_crStride)
                || !rows->setMatrix(handle))
                return rows->giveBack(image);
        }
        rows->m_width = width;
        rows->m_height = height;
        rows->m_shiftX = shiftX;
        rows->m_shiftY = shiftY;
        rows->m_grey = grey;
        return rows;
    }

    // The size of the decoded luma plane, which decodeHeif checks and delivers instead of the size
    // announced by the handle.
    int width() const { return m_width; }
    int height() const { return m_height; }

    void readRow(int y, unsigned char *bgr) const override
    {
        // Rows are found by stride, as libheif may pad them beyond the width.
        const unsigned char *luma = m_luma + std::size_t(y) * m_lumaStride;
        if (m_grey) {
            for (int x = 0; x < m_width; ++x, bgr += 3)
                bgr[0] = bgr[1] = bgr[2] = luma[x];
            return;
        }
        // In 4:2:0, rows 0 and 1 both read chroma row 0; in 4:2:2 the vertical shift is 0 and each
        // row has its own.
        const unsigned char *cb = m_cb + std::size_t(y >> m_shiftY) * m_cbStride;
        const unsigned char *cr = m_cr + std::size_t(y >> m_shiftY) * m_crStride;
        const int *lumaTerm = m_lumaTerm.data();
        if (m_shiftX) {
            // Two pixels a chroma sample.
            int x = 0;
            // The chroma terms are looked up once and used for both pixels; each pixel gets the
            // same sums that put would give it.
            for (; x + 1 < m_width; x += 2, bgr += 6) {
                const int blue = m_blueCb[cb[x >> 1]];
                const int green = m_greenCb[cb[x >> 1]] + m_greenCr[cr[x >> 1]];
                const int red = m_redCr[cr[x >> 1]];
                const int y0 = lumaTerm[luma[x]];
                const int y1 = lumaTerm[luma[x + 1]];
                bgr[0] = clip(y0 + blue);
                bgr[1] = clip(y0 + green);
                bgr[2] = clip(y0 + red);
                bgr[3] = clip(y1 + blue);
                bgr[4] = clip(y1 + green);
                bgr[5] = clip(y1 + red);
            }
            // An odd width leaves one pixel: at width 5, x is 4 and reads chroma column 2, the
            // extra column that rounding up provides.
            if (x < m_width)
                put(lumaTerm[luma[x]], cb[x >> 1], cr[x >> 1], bgr);
            return;
        }
        for (int x = 0; x < m_width; ++x, bgr += 3)
            put(lumaTerm[luma[x]], cb[x], cr[x], bgr);
    }

private:
    explicit HeifYcbcrRows(HeifImage &&image)
        : m_image(std::move(image))
    {
    }

    // Returns null so that a caller can restore the image and report failure in one statement.
    std::shared_ptr<HeifYcbcrRows> giveBack(HeifImage &image)
    {
        image = std::move(m_image);
        return nullptr;
    }

    // readRow does no checks of its own, so everything it relies on is verified here: a row long
    // enough, enough rows and columns, and one byte a sample holding 8 significant bits. The last
    // also keeps samples within the 256-entry tables.
    bool plane(heif_channel channel, int width, int height, const unsigned char **pixels, std::size_t *stride)
    {
        int bytesPerLine = 0;
        *pixels = heif_image_get_plane_readonly(m_image.get(), channel, &bytesPerLine);
        *stride = std::size_t(std::max(bytesPerLine, 0));
        return *pixels && bytesPerLine >= width && heif_image_get_width(m_image.get(), channel) >= width
            && heif_image_get_height(m_image.get(), channel) >= height
            && heif_image_get_bits_per_pixel(m_image.get(), channel) == 8
            && heif_image_get_bits_per_pixel_range(m_image.get(), channel) == 8;
    }

    // The weights of red and blue in luma, as the matrix coefficients give
    // them (the picture's, else the file's colour profile); without one,
    // libheif's defaults: BT.601, full range.
    bool setMatrix(const heif_image_handle *handle)
    {
        // These values stand when neither the image nor the handle has a profile.
        int matrix = heif_matrix_coefficients_ITU_R_BT_601_6;
        bool fullRange = true;
        heif_color_profile_nclx *nclx = nullptr;
        if (heif_image_get_nclx_color_profile(m_image.get(), &nclx).code != heif_error_Ok) {
            // The pointer is cleared after freeing because the next query writes to it and the
            // common free below uses it again.
            heif_nclx_color_profile_free(nclx);
            nclx = nullptr;
            if (heif_image_handle_get_nclx_color_profile(handle, &nclx).code != heif_error_Ok) {
                heif_nclx_color_profile_free(nclx);
                nclx = nullptr;
            }
        }
        if (nclx) {
            matrix = nclx->matrix_coefficients;
            fullRange = nclx->full_range_flag != 0;
        }
        // Freed once both values are copied out, before the switch, whose unsupported cases return
        // early.
        heif_nclx_color_profile_free(nclx);
        double kr = 0.299, kb = 0.114;
        switch (matrix) {
        case heif_matrix_coefficients_ITU_R_BT_709_5:
            kr = 0.2126;
            kb = 0.0722;
            break;
        case heif_matrix_coefficients_unspecified:
        case heif_matrix_coefficients_ITU_R_BT_470_6_System_B_G:
        case heif_matrix_coefficients_ITU_R_BT_601_6:
            break;
        case heif_matrix_coefficients_US_FCC_T47:
            kr = 0.30;
            kb = 0.11;
            break;
        case heif_matrix_coefficients_SMPTE_240M:
            kr = 0.212;
            kb = 0.087;
            break;
        case heif_matrix_coefficients_ITU_R_BT_2020_2_non_constant_luminance:
            kr = 0.2627;
            kb = 0.0593;
            break;
        // Matrices not built from luma weights, such as the identity used for RGB, cannot be
        // expressed by the formulas below; of then returns null and libheif converts the picture.
        default:
            return false;
        }
        // The three weights add up to 1, so green follows from the others: 1 - 0.299 - 0.114 =
        // 0.587.
        const double kg = 1.0 - kr - kb;
        // Limited range: luma 16 to 235, chroma 16 to 240.
        const double lumaScale = fullRange ? 1.0 : 255.0 / 219.0;
        // Chroma spans 224 steps in limited range and is stretched to 255, separately from luma
        // with its 219 steps.
        const double chromaScale = fullRange ? 1.0 : 255.0 / 224.0;
        const double lumaBlack = fullRange ? 0.0 : 16.0;
        constexpr double One = 1 << Fraction;
        for (int i = 0; i < 256; ++i) {
            // Sample 128 is neutral: all chroma terms are then 0 and a grey pixel stays grey.
            const double c = (i - 128) * chromaScale;
            // Rounded once, with luma.
            m_lumaTerm[std::size_t(i)] = int(std::lround((i - lumaBlack) * lumaScale * One + One / 2));
            // Each term is a product in 16-bit fixed point. With BT.601 in full range, luma 100
            // and Cr 228, red adds 2 * 0.701 * 100 = 140.2; with the half already in the luma term
            // that makes 240.7, cut to 240. The sums stay far below the limit of a 32-bit int.
            m_redCr[std::size_t(i)] = int(std::lround(2 * (1 - kr) * c * One));
            m_blueCb[std::size_t(i)] = int(std::lround(2 * (1 - kb) * c * One));
            m_greenCb[std::size_t(i)] = int(std::lround(-2 * kb * (1 - kb) / kg * c * One));
            m_greenCr[std::size_t(i)] = int(std::lround(-2 * kr * (1 - kr) / kg * c * One));
        }
        return true;
    }

    static unsigned char clip(int v)
    {
        // Seen as unsigned, a negative value becomes huge, so one comparison finds everything
        // outside 0 to 255. The half added in m_lumaTerm makes the plain shift round to nearest.
        return static_cast<unsigned char>(unsigned(v) < (256u << Fraction) ? v >> Fraction : v < 0 ? 0 : 255);
    }

    // luma is a value from m_lumaTerm, not a sample, while cb and cr are raw samples that index
    // the tables.
    void put(int luma, unsigned cb, unsigned cr, unsigned char *bgr) const
    {
        bgr[0] = clip(luma + m_blueCb[cb]);
        bgr[1] = clip(luma + m_greenCb[cb] + m_greenCr[cr]);
        bgr[2] = clip(luma + m_redCr[cr]);
    }

    // setMatrix scales by this and clip shifts it away again, so both must use the same number.
    static constexpr int Fraction = 16;
    HeifImage m_image;
    // These point into m_image and are valid only as long as it is held.
    const unsigned char *m_luma = nullptr, *m_cb = nullptr, *m_cr = nullptr;
    std::size_t m_lumaStride = 0, m_cbStride = 0, m_crStride = 0;
    int m_width = 0, m_height = 0, m_shiftX = 0, m_shiftY = 0;
    bool m_grey = false;
    std::array<int, 256> m_lumaTerm{}, m_redCr{}, m_blueCb{}, m_greenCb{}, m_greenCr{};
};

// The primary picture, its rotation, mirroring and crop applied (libheif's
// default).
void decodeHeif(DecodedPicture &d, const unsigned char *data, std::size_t size, std::uint64_t budget, bool forWriting)
{
    // The context reads the caller's bytes without copying them, so data must remain valid through
    // every decoding call below.
    const std::unique_ptr<heif_context, void (*)(heif_context *)> context(heif_context_alloc(), heif_context_free);
    if (!context) {
        d.failure = DecodedPicture::OutOfMemory;
        return;
    }
    heif_error error = heif_context_read_from_memory_without_copy(context.get(), data, size, nullptr);
    heif_image_handle *rawHandle = nullptr;
    if (error.code == heif_error_Ok)
        error = heif_context_get_primary_image_handle(context.get(), &rawHandle);
    // Covers both calls: the handle is requested only after a successful read, and otherwise the
    // read error is still in place.
    if (error.code != heif_error_Ok) {
        d.failure = heifFailure(error);
        return;
    }
    const std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle *)> handle(rawHandle,
                                                                                         heif_image_handle_release);
    const int width = heif_image_handle_get_width(handle.get());
    const int height = heif_image_handle_get_height(handle.get());
    if (width <= 0 || height <= 0) {
        d.failure = DecodedPicture::Corrupt;
        return;
    }
    // The announced size is checked before any pixels are decoded; the decoded size is checked
    // again on both routes below.
    if (tooLarge(d, std::uint32_t(width), std::uint32_t(height), budget))
        return;
    const bool alpha = heif_image_handle_has_alpha_channel(handle.get());
    const std::unique_ptr<heif_decoding_options, void (*)(heif_decoding_options *)> options(
        heif_decoding_options_alloc(), heif_decoding_options_free);
    if (!options) {
        d.failure = DecodedPicture::OutOfMemory;
        return;
    }
    // Deeper pictures are to come out as 8-bit samples. Both routes still check the depth, because
    // they read one byte a sample.
    options->convert_hdr_to_8bit = 1;
    heif_image *rawImage = nullptr;
    // The row source has no place for alpha, so a picture with alpha goes straight to the RGBA
    // route.
    const heif_chroma chroma = alpha ? heif_chroma_undefined : codecChroma(data, size);
    if (chroma != heif_chroma_undefined) {
        // The codec's own planes, converted row by row: libheif's RGB would
        // be a second whole picture. libheif gives no grey planes of HEVC:
        // such a picture goes the RGB way.
        error = heif_decode_image(handle.get(), &rawImage,
                                  chroma == heif_chroma_monochrome ? heif_colorspace_monochrome : heif_colorspace_YCbCr,
                                  chroma, options.get());
        // A failure on colour planes is final, while one on grey planes only leads to the RGB
        // attempt.
        if (error.code != heif_error_Ok && chroma != heif_chroma_monochrome) {
            d.failure = heifFailure(error);
            return;
        }
        // Takes ownership at once, so the planes are released at the end of this block when the
        // row source does not accept them, before the second decode.
        HeifImage planes(error.code == heif_error_Ok ? rawImage : nullptr, heif_image_release);
        if (const std::shared_ptr<HeifYcbcrRows> rows = planes ? HeifYcbcrRows::of(planes, handle.get()) : nullptr) {
            if (!tooLarge(d, std::uint32_t(rows->width()), std::uint32_t(rows->height()), budget))
                deliverRows(d, rows, rows->width(), rows->height(), forWriting);
            return;
        }
        // Another kind of planes (more bits, another matrix): libheif
        // converts them, decoding once more.
    }
    // Reuses rawImage; whatever the first attempt put there is owned by planes and already
    // released.
    error = heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB,
                              alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get());
    if (error.code != heif_error_Ok) {
        d.failure = heifFailure(error);
        return;
    }
    HeifImage image(rawImage, heif_image_release);
    int stride = 0;
    const uint8_t *pixels = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int outWidth = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int outHeight = heif_image_get_height(image.get(), heif_channel_interleaved);
    // The code below reads 3 or 4 bytes for each pixel, so a stride shorter than that would run
    // past the row: width 5 needs 15 bytes, or 20 with alpha.
    if (!pixels || outWidth <= 0 || outHeight <= 0
        || heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved) != 8
        || stride < outWidth * (alpha ? 4 : 3)) {
        d.failure = DecodedPicture::Unsupported;
        return;
    }
    if (tooLarge(d, std::uint32_t(outWidth), std::uint32_t(outHeight), budget))
        return;
    if (forWriting && !alpha) {
        // libheif's own rows, no copy: the picture owns the image now.
        heif_image *owner = image.get();
        // The cleanup function runs when the last QImage sharing these pixels goes. As the pixels
        // are passed as const, changing the picture makes Qt copy them first.
        d.image = QImage(
            pixels, outWidth, outHeight, stride, QImage::Format_RGB888,
            [](void *info) { heif_image_release(static_cast<const heif_image *>(info)); }, owner);
        // Exactly one side may release the image: image keeps it when QImage could not be made,
        // and lets go when the cleanup function has taken over.
        if (d.image.isNull())
            d.failure = DecodedPicture::OutOfMemory;
        else
            static_cast<void>(image.release());
        return;
    }
    if (!allocate(d, outWidth, outHeight, QImage::Format_BGR888))
        return;
    // Reached when the rows must be BGR or when alpha has to be removed; the padded source stride
    // is passed on.
    copyRgbRows(d.image, pixels, std::size_t(stride), alpha);
}

// ---- JPEG XL --------------------------------------------------------------

// The first frame, turned as its orientation says (libjxl's default), the
// frames composed on the canvas (also its default).
void decodeJxl(DecodedPicture &d, const unsigned char *data, std::size_t size, std::uint64_t budget, bool forWriting)
{
    const std::unique_ptr<JxlDecoder, void (*)(JxlDecoder *)> decoder(JxlDecoderCreate(nullptr), JxlDecoderDestroy);
    const std::unique_ptr<void, void (*)(void *)> runner(
        JxlThreadParallelRunnerCreate(nullptr, JxlThreadParallelRunnerDefaultNumWorkerThreads()),
        JxlThreadParallelRunnerDestroy);
    if (!decoder || !runner) {
        d.failure = DecodedPicture::OutOfMemory;
        return;
    }
    // All of this must precede the first JxlDecoderProcessInput. The basic info event supplies the
    // size and alpha, the full image event tells when the pixels are complete; the request for a
    // buffer comes without subscription.
    if (JxlDecoderSetParallelRunner(decoder.get(), JxlThreadParallelRunner, runner.get()) != JXL_DEC_SUCCESS
        || JxlDecoderSubscribeEvents(decoder.get(), JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE) != JXL_DEC_SUCCESS
        || JxlDecoderSetInput(decoder.get(), data, size) != JXL_DEC_SUCCESS) {
        d.failure = DecodedPicture::Corrupt;
        return;
    }
    // The input is left open: a file cut short then asks for more instead
    // of failing as damaged.
    JxlBasicInfo info;
    // Rows are aligned to 4 bytes like those of QImage: 5 RGB pixels take 16 bytes. The channel
    // count is provisional until the basic info is known.
    JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 4};
    std::unique_ptr<unsigned char[]> pixels;
    std::size_t pixelBytes = 0;
    bool alpha = false;
    int width = 0, height = 0;
    // Each call runs to the next event: normally basic info, then the request for a buffer, then
    // the full image. Returning there ends at the first frame of an animation.
    for (;;) {
        switch (JxlDecoderProcessInput(decoder.get())) {
        case JXL_DEC_BASIC_INFO:
            if (JxlDecoderGetBasicInfo(decoder.get(), &info) != JXL_DEC_SUCCESS) {
                d.failure = DecodedPicture::Corrupt;
                return;
            }
            if (tooLarge(d, info.xsize, info.ysize, budget))
                return;
            // Orientations 5 to 8 turn the picture a quarter.
            width = int(info.orientation > 4 ? info.ysize : info.xsize);
            // An 800 by 600 picture with orientation 6 becomes 600 wide and 800 high; the buffer
            // has to fit the turned picture.
            height = int(info.orientation > 4 ? info.xsize : info.ysize);
            d.width = std::uint32_t(width);
            d.height = std::uint32_t(height);
            alpha = info.alpha_bits > 0;
            format.num_channels = alpha ? 4 : 3;
            break;
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
            // A width of 0 means that no usable basic info came before this request, so there is
            // no size to allocate for.
            if (width <= 0 || JxlDecoderImageOutBufferSize(decoder.get(), &format, &pixelBytes) != JXL_DEC_SUCCESS) {
                d.failure = DecodedPicture::Corrupt;
                return;
            }
            unsigned char *out = nullptr;
            if (!alpha) {
                // Rows aligned as QImage aligns them: straight into the picture.
                if (!allocate(d, width, height, QImage::Format_RGB888))
                    return;
                // An equal total confirms that libjxl and QImage lay out the rows alike before
                // libjxl writes into the picture.
                if (pixelBytes != std::size_t(d.image.sizeInBytes())) {
                    d.failure = DecodedPicture::Corrupt;
                    return;
                }
                out = d.image.bits();
            } else {
                // Four-byte pixels fill the alignment without padding, which is why the final copy
                // can use width * 4 as its stride.
                if (pixelBytes != std::size_t(width) * std::size_t(height) * 4) {
                    d.failure = DecodedPicture::Corrupt;
                    return;
                }
                pixels.reset(new (std::nothrow) unsigned char[pixelBytes]);
                if (!pixels) {
                    d.failure = DecodedPicture::OutOfMemory;
                    return;
                }
                out = pixels.get();
            }
            // libjxl keeps this pointer until the full image event, so neither buffer may be moved
            // or replaced in between.
            if (JxlDecoderSetImageOutBuffer(decoder.get(), &format, out, pixelBytes) != JXL_DEC_SUCCESS) {
                d.failure = DecodedPicture::Corrupt;
                return;
            }
            break;
        }
        case JXL_DEC_FULL_IMAGE:
            if (!alpha) {
                // Still null if the event came without a request for a buffer.
                if (d.image.isNull()) {
                    d.failure = DecodedPicture::Corrupt;
                    return;
                }
                // When writing, the RGB rows are kept as they are. Otherwise red and blue change
                // places, and the format is then relabelled without touching the bytes; doing only
                // one of the two would show the colours exchanged.
                if (!forWriting) {
                    d.image.rgbSwap();
                    d.image.reinterpretAsFormat(QImage::Format_BGR888);
                }
                return;
            }
            if (!pixels || !allocate(d, width, height, QImage::Format_BGR888))
                return;
            copyRgbRows(d.image, pixels.get(), std::size_t(width) * 4, true);
            return;
        case JXL_DEC_NEED_MORE_INPUT:
            d.failure = DecodedPicture::Truncated;
            return;
        case JXL_DEC_SUCCESS: // ended without a picture
        case JXL_DEC_ERROR:
        default:
            d.failure = DecodedPicture::Corrupt;
            return;
        }
    }
}

// Filled once during static initialisation. The program's loader refuses a table whose size
// differs from its own or that lacks one of the three decoders, so a new decoder has to be set
// here too.
const ModuleDecoders Decoders = [] {
    ModuleDecoders decoders;
    decoders.webp = decodeWebp;
    decoders.heif = decodeHeif;
    decoders.jxl = decodeJxl;
    return decoders;
}();

} // namespace

#ifdef SB_DECODER_MODULE
// What the program resolves after loading the module.
extern "C" Q_DECL_EXPORT const ModuleDecoders *sbModuleDecoders()
{
    // The table lies inside the module, so the pointer is good only while the module stays loaded.
    // C linkage keeps the name as the loader looks it up.
    return &Decoders;
}
#else
// The same table without any loading: here the result is never null, whereas the loading version
// returns null when no module is usable.
const ModuleDecoders *moduleDecoders()
{
    return &Decoders;
}
#endif
