// SPDX-License-Identifier: GPL-3.0-or-later
// The picture libraries cross-built for Windows, linked statically as the
// program links them, each decoding a small picture of four coloured
// quarters made by the formats' own Debian tools. Lossless kinds must give
// the exact colours; HEIC and AVIF are lossy with subsampled colour, so
// they are read at the quarters' centres with a tolerance.
#include <gtest/gtest.h>

#include <jxl/decode.h>
#include <jxl/thread_parallel_runner.h>
#include <libheif/heif.h>
#include <png.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Decodes the same 64 by 64 picture from PNG, WebP, HEIC, AVIF and JPEG XL files and compares one
// pixel in each quarter with its known colour. Every decoder takes a whole file held in memory and
// returns a Picture whose width stays 0 unless the decode went through. The comparison test runs
// the decoders from a table with a tolerance per format, and the truncation test feeds them half a
// file and looks only at that width.
struct Rgb {
    int r, g, b;
};

// Must match make-pictures.sh.
constexpr int kSize = 64;
// Row by row from the top left: index q sits in column q % 2 and row q / 2, the order
// expectQuarters walks.
constexpr Rgb kQuarters[4] = {{200, 40, 40}, {40, 200, 40}, {40, 40, 200}, {230, 230, 230}};

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb; // 3 bytes a pixel, rows packed
};

// A file that cannot be opened gives an empty vector, not an error, so callers check the size
// before decoding.
std::vector<uint8_t> readFile(const std::string &name)
{
    const char *dir = std::getenv("SB_PICTURES");
    std::ifstream in(std::string(dir ? dir : "pictures") + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void expectQuarters(const Picture &picture, int tolerance)
{
    // These checks come before any indexing: a failed decode has an empty buffer, and a failed
    // ASSERT returns from here at once.
    ASSERT_EQ(picture.width, kSize);
    ASSERT_EQ(picture.height, kSize);
    ASSERT_EQ(picture.rgb.size(), size_t(kSize * kSize * 3));
    for (int q = 0; q < 4; ++q) {
        // Centre of the quarter: for q = 3 both x and y are 32 + 16 = 48, so the pixel starts at
        // byte (48 * 64 + 48) * 3 = 9360.
        const int x = (q % 2) * kSize / 2 + kSize / 4;
        const int y = (q / 2) * kSize / 2 + kSize / 4;
        const uint8_t *p = &picture.rgb[size_t(y * kSize + x) * 3];
        SCOPED_TRACE("quarter " + std::to_string(q));
        EXPECT_NEAR(p[0], kQuarters[q].r, tolerance);
        EXPECT_NEAR(p[1], kQuarters[q].g, tolerance);
        EXPECT_NEAR(p[2], kQuarters[q].b, tolerance);
    }
}

Picture decodePng(const std::vector<uint8_t> &data)
{
    Picture picture;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size()))
        return picture;
    // The output format has to be set after the header is read and before PNG_IMAGE_SIZE, which
    // works out the buffer from it: 64 * 64 * 3 = 12288 bytes.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    // A row stride of 0 asks for packed rows. The size is copied only on success, so an error
    // halfway leaves the picture empty.
    if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        picture.width = int(image.width);
        picture.height = int(image.height);
        picture.rgb = std::move(rgb);
    }
    png_image_free(&image);
    return picture;
}

// Through the demuxer, as for an animation's first frame.
Picture decodeWebp(const std::vector<uint8_t> &data)
{
    Picture picture;
    // Only points into data, which must outlive the demuxer and the frame.
    const WebPData webpData{data.data(), data.size()};
    WebPDemuxer *demux = WebPDemux(&webpData);
    if (!demux)
        return picture;
    WebPIterator frame;
    // Frames are numbered from 1; 0 would ask for the last one.
    if (WebPDemuxGetFrame(demux, 1, &frame)) {
        int width = 0, height = 0;
        if (uint8_t *rgb = WebPDecodeRGB(frame.fragment.bytes, frame.fragment.size, &width, &height)) {
            picture.width = width;
            picture.height = height;
            picture.rgb.assign(rgb, rgb + size_t(width) * height * 3);
            // The pixels belong to libwebp's allocator, so they are copied out and given back with
            // its own free function.
            WebPFree(rgb);
        }
        WebPDemuxReleaseIterator(&frame);
    }
    WebPDemuxDelete(demux);
    return picture;
}

Picture decodeHeif(const std::vector<uint8_t> &data)
{
    Picture picture;
    heif_context *context = heif_context_alloc();
    heif_image_handle *handle = nullptr;
    heif_image *image = nullptr;
    // The context reads straight from data, so data must stay alive until the context is freed.
    // The chain stops at the first error, before any size is set.
    if (heif_context_read_from_memory_without_copy(context, data.data(), data.size(), nullptr).code == heif_error_Ok
        && heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok
        && heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr).code
            == heif_error_Ok) {
        int stride = 0;
        const uint8_t *plane = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
        picture.width = heif_image_get_width(image, heif_channel_interleaved);
        picture.height = heif_image_get_height(image, heif_channel_interleaved);
        // Rows may be padded: the source advances by stride, but only width * 3 bytes are kept,
        // 192 for a width of 64.
        for (int y = 0; y < picture.height; ++y)
            picture.rgb.insert(picture.rgb.end(), plane + size_t(y) * stride,
                               plane + size_t(y) * stride + size_t(picture.width) * 3);
    }
    heif_image_release(image);
    heif_image_handle_release(handle);
    heif_context_free(context);
    return picture;
}

Picture decodeJxl(const std::vector<uint8_t> &data)
{
    Picture picture;
    JxlDecoder *decoder = JxlDecoderCreate(nullptr);
    void *runner = JxlThreadParallelRunnerCreate(nullptr, 2);
    JxlDecoderSetParallelRunner(decoder, JxlThreadParallelRunner, runner);
    JxlDecoderSubscribeEvents(decoder, JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE);
    JxlDecoderSetInput(decoder, data.data(), data.size());
    // No more input will follow, so the decoder need not wait for the rest of a cut file.
    JxlDecoderCloseInput(decoder);
    const JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    JxlBasicInfo info{};
    for (bool done = false; !done;) {
        switch (JxlDecoderProcessInput(decoder)) {
        case JXL_DEC_BASIC_INFO:
            JxlDecoderGetBasicInfo(decoder, &info);
            break;
        // Comes after the basic info event, so info holds the size. The decoder writes into this
        // buffer during later calls, so it must not be resized again before the image is complete.
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER:
            picture.rgb.resize(size_t(info.xsize) * info.ysize * 3);
            JxlDecoderSetImageOutBuffer(decoder, &format, picture.rgb.data(), picture.rgb.size());
            break;
        case JXL_DEC_FULL_IMAGE:
            // Set only once all pixels are there; a cut file may leave rgb allocated but keeps the
            // width at 0.
            picture.width = int(info.xsize);
            picture.height = int(info.ysize);
            done = true;
            break;
        // Errors and requests for more input both end the loop, since there is nothing further to
        // give.
        default:
            done = true;
            break;
        }
    }
    JxlThreadParallelRunnerDestroy(runner);
    JxlDecoderDestroy(decoder);
    return picture;
}

TEST(ImageLibsWin, HeifHasBothDecodersBuiltIn)
{
    heif_init(nullptr);
    EXPECT_TRUE(heif_have_decoder_for_format(heif_compression_HEVC));
    EXPECT_TRUE(heif_have_decoder_for_format(heif_compression_AV1));
}

TEST(ImageLibsWin, DecodesEveryKind)
{
    struct Case {
        const char *file;
        Picture (*decode)(const std::vector<uint8_t> &);
        int tolerance;
    };
    const Case cases[] = {
        {"quarters.png", decodePng, 0},    {"quarters.webp", decodeWebp, 0}, {"quarters.heic", decodeHeif, 16},
        {"quarters.avif", decodeHeif, 16}, {"quarters.jxl", decodeJxl, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<uint8_t> data = readFile(c.file);
        ASSERT_FALSE(data.empty());
        expectQuarters(c.decode(data), c.tolerance);
    }
}

// A cut file must fail cleanly, not crash or hang.
TEST(ImageLibsWin, TruncatedFilesFail)
{
    for (const char *file : {"quarters.png", "quarters.webp", "quarters.heic", "quarters.avif", "quarters.jxl"}) {
        SCOPED_TRACE(file);
        std::vector<uint8_t> data = readFile(file);
        // Without this an absent file would pass, as empty data also decodes to width 0.
        ASSERT_GT(data.size(), 40u);
        data.resize(data.size() / 2);
        const std::string name(file);
        Picture picture;
        if (name.ends_with(".png"))
            picture = decodePng(data);
        else if (name.ends_with(".webp"))
            picture = decodeWebp(data);
        else if (name.ends_with(".jxl"))
            picture = decodeJxl(data);
        else
            picture = decodeHeif(data);
        EXPECT_EQ(picture.width, 0);
    }
}

} // namespace
