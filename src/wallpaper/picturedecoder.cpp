// SPDX-License-Identifier: GPL-3.0-or-later
#include "wallpaper/picturedecoder.h"
#include "wallpaper/jpegerrors.h"

#include <QTransform>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <jerror.h>

#if SB_EXTRA_FORMATS
#include <png.h>
#include <webp/decode.h>
#include <webp/demux.h>
#include <libheif/heif.h>
#include <jxl/decode.h>
#include <jxl/thread_parallel_runner.h>
#endif

namespace {

std::uint64_t g_pixelBudget = MaxPicturePixels;

bool startsWith(const unsigned char *data, std::size_t size, std::size_t at, const char *bytes, std::size_t count)
{
    return size >= at + count && std::memcmp(data + at, bytes, count) == 0;
}

bool tooLarge(DecodedPicture &d, std::uint64_t width, std::uint64_t height)
{
    d.width = std::uint32_t(std::min<std::uint64_t>(width, 0xFFFFFFFFu));
    d.height = std::uint32_t(std::min<std::uint64_t>(height, 0xFFFFFFFFu));
    if (width * height <= g_pixelBudget)
        return false;
    d.failure = DecodedPicture::TooLarge;
    return true;
}

// A picture of the given size, or OutOfMemory.
bool allocate(DecodedPicture &d, int width, int height, QImage::Format format)
{
    d.image = QImage(width, height, format);
    if (d.image.isNull()) {
        d.failure = DecodedPicture::OutOfMemory;
        return false;
    }
    return true;
}

#if SB_EXTRA_FORMATS

// Colour times alpha: the picture laid on black.
inline unsigned char onBlack(unsigned colour, unsigned alpha)
{
    return static_cast<unsigned char>((colour * alpha + 127) / 255);
}

// Interleaved RGB(A) rows into the picture's BGR rows.
void copyRgbRows(QImage &image, const unsigned char *pixels, std::size_t stride, bool alpha)
{
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const unsigned char *in = pixels + stride * std::size_t(y);
        unsigned char *out = image.scanLine(y);
        if (alpha) {
            for (int x = 0; x < width; ++x, in += 4, out += 3) {
                out[0] = onBlack(in[2], in[3]);
                out[1] = onBlack(in[1], in[3]);
                out[2] = onBlack(in[0], in[3]);
            }
        } else {
            for (int x = 0; x < width; ++x, in += 3, out += 3) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
            }
        }
    }
}

#endif // SB_EXTRA_FORMATS

// ---- JPEG -----------------------------------------------------------------

DecodedPicture::Failure jpegFailure(int code)
{
    switch (code) {
    case JERR_INPUT_EMPTY:
        return DecodedPicture::Empty;
    case JERR_INPUT_EOF:
    case JWRN_JPEG_EOF:
        return DecodedPicture::Truncated;
    case JERR_OUT_OF_MEMORY:
        return DecodedPicture::OutOfMemory;
    default:
        return DecodedPicture::Corrupt;
    }
}

// Holds no C++ object with a destructor across setjmp: the picture is made
// by the caller once the header is known.
struct JpegJob {
    jpeg_decompress_struct cinfo;
    JpegErrorJump err;
    QImage *image = nullptr;
    DecodedPicture *result = nullptr;
    JSAMPARRAY cmykRow = nullptr;
};

bool jpegHeader(JpegJob *job, const unsigned char *data, std::size_t size)
{
    jpeg_decompress_struct *cinfo = &job->cinfo;
    if (setjmp(job->err.jump)) {
        job->result->failure = jpegFailure(job->err.pub.msg_code);
        return false;
    }
    jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(cinfo, TRUE);
    switch (cinfo->jpeg_color_space) {
    case JCS_GRAYSCALE:
        cinfo->out_color_space = JCS_GRAYSCALE;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        cinfo->out_color_space = JCS_CMYK;
        break;
    default:
        cinfo->out_color_space = JCS_EXT_BGR;
        break;
    }
    return true;
}

bool jpegPixels(JpegJob *job)
{
    jpeg_decompress_struct *cinfo = &job->cinfo;
    if (setjmp(job->err.jump)) {
        job->result->failure = jpegFailure(job->err.pub.msg_code);
        return false;
    }
    jpeg_start_decompress(cinfo);
    const bool cmyk = cinfo->out_color_space == JCS_CMYK;
    if (cmyk)
        job->cmykRow = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                                   cinfo->output_width * 4, 1);
    while (cinfo->output_scanline < cinfo->output_height) {
        unsigned char *line = job->image->scanLine(int(cinfo->output_scanline));
        if (!cmyk) {
            JSAMPROW row = line;
            jpeg_read_scanlines(cinfo, &row, 1);
        } else {
            jpeg_read_scanlines(cinfo, job->cmykRow, 1);
            cmykRowToBgr(job->cmykRow[0], line, cinfo->output_width, cinfo->saw_Adobe_marker);
        }
    }
    return true;
}

void decodeJpeg(DecodedPicture &d, const unsigned char *data, std::size_t size)
{
    auto job = std::make_unique<JpegJob>();
    std::memset(&job->cinfo, 0, sizeof job->cinfo);
    job->cinfo.err = jpeg_std_error(&job->err.pub);
    job->err.pub.error_exit = jpegJumpOnError;
    job->err.pub.emit_message = jpegFailOnDamage;
    job->result = &d;
    jpeg_create_decompress(&job->cinfo);
    if (jpegHeader(job.get(), data, size) && !tooLarge(d, job->cinfo.image_width, job->cinfo.image_height)
        && allocate(d, int(job->cinfo.image_width), int(job->cinfo.image_height),
                    job->cinfo.out_color_space == JCS_GRAYSCALE ? QImage::Format_Grayscale8 : QImage::Format_BGR888)) {
        job->image = &d.image;
        if (jpegPixels(job.get()))
            d.image = orientedPicture(d.image, jpegOrientation(data, size));
    }
    jpeg_destroy_decompress(&job->cinfo);
}

#if SB_EXTRA_FORMATS

// ---- PNG ------------------------------------------------------------------

// libpng's simplified reader: 16 bits come down to 8, a palette is
// expanded, gamma is sRGB's.
void decodePng(DecodedPicture &d, const unsigned char *data, std::size_t size)
{
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    const auto failed = [&d, &png] {
        const char *message = png.message;
        if (std::strstr(message, "end of data") || std::strstr(message, "Not enough image data")
            || std::strstr(message, "unexpected end"))
            d.failure = DecodedPicture::Truncated;
        else if (std::strstr(message, "out of memory") || std::strstr(message, "Out of memory"))
            d.failure = DecodedPicture::OutOfMemory;
        else if (d.failure == DecodedPicture::None)
            d.failure = DecodedPicture::Corrupt;
        png_image_free(&png);
    };
    if (!png_image_begin_read_from_memory(&png, data, size))
        return failed();
    if (tooLarge(d, png.width, png.height)) {
        png_image_free(&png);
        return;
    }
    const bool colour = png.format & PNG_FORMAT_FLAG_COLOR;
    const bool alpha = png.format & PNG_FORMAT_FLAG_ALPHA;
    if (!allocate(d, int(png.width), int(png.height), colour ? QImage::Format_BGR888 : QImage::Format_Grayscale8)) {
        png_image_free(&png);
        return;
    }
    if (!alpha) {
        png.format = colour ? PNG_FORMAT_BGR : PNG_FORMAT_GRAY;
        if (!png_image_finish_read(&png, nullptr, d.image.bits(), png_int_32(d.image.bytesPerLine()), nullptr)) {
            d.image = QImage();
            return failed();
        }
        return;
    }
    // libpng would lay alpha on the background in linear light; the other
    // kinds do it on the stored values, and so does this.
    png.format = colour ? PNG_FORMAT_BGRA : PNG_FORMAT_GA;
    const std::size_t channels = colour ? 4 : 2;
    const std::size_t rowBytes = std::size_t(png.width) * channels;
    std::unique_ptr<unsigned char[]> pixels(new (std::nothrow) unsigned char[rowBytes * png.height]);
    if (!pixels) {
        d.image = QImage();
        d.failure = DecodedPicture::OutOfMemory;
        png_image_free(&png);
        return;
    }
    if (!png_image_finish_read(&png, nullptr, pixels.get(), png_int_32(rowBytes), nullptr)) {
        d.image = QImage();
        return failed();
    }
    for (int y = 0; y < d.image.height(); ++y) {
        const unsigned char *in = pixels.get() + rowBytes * std::size_t(y);
        unsigned char *out = d.image.scanLine(y);
        if (colour) {
            for (int x = 0; x < d.image.width(); ++x, in += 4, out += 3) {
                out[0] = onBlack(in[0], in[3]);
                out[1] = onBlack(in[1], in[3]);
                out[2] = onBlack(in[2], in[3]);
            }
        } else {
            for (int x = 0; x < d.image.width(); ++x, in += 2)
                out[x] = onBlack(in[0], in[1]);
        }
    }
}

// ---- WebP -----------------------------------------------------------------

DecodedPicture::Failure webpFailure(VP8StatusCode status)
{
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
void decodeAnimatedWebp(DecodedPicture &d, const unsigned char *data, std::size_t size)
{
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) {
        d.failure = DecodedPicture::Unsupported;
        return;
    }
    options.color_mode = MODE_RGBA;
    options.use_threads = 1;
    const WebPData webp{data, size};
    const std::unique_ptr<WebPAnimDecoder, void (*)(WebPAnimDecoder *)> decoder(WebPAnimDecoderNew(&webp, &options),
                                                                                WebPAnimDecoderDelete);
    WebPAnimInfo info;
    if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &info)) {
        d.failure = DecodedPicture::Corrupt;
        return;
    }
    if (tooLarge(d, info.canvas_width, info.canvas_height)
        || !allocate(d, int(info.canvas_width), int(info.canvas_height), QImage::Format_BGR888))
        return;
    uint8_t *canvas = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp)) {
        d.image = QImage();
        d.failure = DecodedPicture::Corrupt;
        return;
    }
    copyRgbRows(d.image, canvas, std::size_t(info.canvas_width) * 4, true);
}

void decodeWebp(DecodedPicture &d, const unsigned char *data, std::size_t size)
{
    WebPDecoderConfig config;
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
    if (tooLarge(d, std::uint32_t(config.input.width), std::uint32_t(config.input.height)))
        return;
    if (config.input.has_animation)
        return decodeAnimatedWebp(d, data, size);
    const bool alpha = config.input.has_alpha;
    // Premultiplied alpha is the colour laid on black already.
    QImage premultiplied;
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
    config.output.u.RGBA.stride = int(target.bytesPerLine());
    config.output.u.RGBA.size = size_t(target.sizeInBytes());
    config.options.use_threads = 1;
    const VP8StatusCode decoded = WebPDecode(data, size, &config);
    WebPFreeDecBuffer(&config.output);
    if (decoded != VP8_STATUS_OK) {
        d.image = QImage();
        d.failure = webpFailure(decoded);
        return;
    }
    if (!alpha)
        return;
    if (!allocate(d, config.input.width, config.input.height, QImage::Format_BGR888))
        return;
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

// The primary picture, its rotation, mirroring and crop applied (libheif's
// default).
void decodeHeif(DecodedPicture &d, const unsigned char *data, std::size_t size)
{
    const std::unique_ptr<heif_context, void (*)(heif_context *)> context(heif_context_alloc(), heif_context_free);
    if (!context) {
        d.failure = DecodedPicture::OutOfMemory;
        return;
    }
    heif_error error = heif_context_read_from_memory_without_copy(context.get(), data, size, nullptr);
    heif_image_handle *rawHandle = nullptr;
    if (error.code == heif_error_Ok)
        error = heif_context_get_primary_image_handle(context.get(), &rawHandle);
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
    if (tooLarge(d, std::uint32_t(width), std::uint32_t(height)))
        return;
    const bool alpha = heif_image_handle_has_alpha_channel(handle.get());
    const std::unique_ptr<heif_decoding_options, void (*)(heif_decoding_options *)> options(
        heif_decoding_options_alloc(), heif_decoding_options_free);
    if (!options) {
        d.failure = DecodedPicture::OutOfMemory;
        return;
    }
    options->convert_hdr_to_8bit = 1;
    heif_image *rawImage = nullptr;
    error = heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB,
                              alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get());
    if (error.code != heif_error_Ok) {
        d.failure = heifFailure(error);
        return;
    }
    const std::unique_ptr<heif_image, void (*)(const heif_image *)> image(rawImage, heif_image_release);
    int stride = 0;
    const uint8_t *pixels = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int outWidth = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int outHeight = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!pixels || outWidth <= 0 || outHeight <= 0
        || heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved) != 8
        || stride < outWidth * (alpha ? 4 : 3)) {
        d.failure = DecodedPicture::Unsupported;
        return;
    }
    if (tooLarge(d, std::uint32_t(outWidth), std::uint32_t(outHeight))
        || !allocate(d, outWidth, outHeight, QImage::Format_BGR888))
        return;
    copyRgbRows(d.image, pixels, std::size_t(stride), alpha);
}

// ---- JPEG XL --------------------------------------------------------------

// The first frame, turned as its orientation says (libjxl's default), the
// frames composed on the canvas (also its default).
void decodeJxl(DecodedPicture &d, const unsigned char *data, std::size_t size)
{
    const std::unique_ptr<JxlDecoder, void (*)(JxlDecoder *)> decoder(JxlDecoderCreate(nullptr), JxlDecoderDestroy);
    const std::unique_ptr<void, void (*)(void *)> runner(
        JxlThreadParallelRunnerCreate(nullptr, JxlThreadParallelRunnerDefaultNumWorkerThreads()),
        JxlThreadParallelRunnerDestroy);
    if (!decoder || !runner) {
        d.failure = DecodedPicture::OutOfMemory;
        return;
    }
    if (JxlDecoderSetParallelRunner(decoder.get(), JxlThreadParallelRunner, runner.get()) != JXL_DEC_SUCCESS
        || JxlDecoderSubscribeEvents(decoder.get(), JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE) != JXL_DEC_SUCCESS
        || JxlDecoderSetInput(decoder.get(), data, size) != JXL_DEC_SUCCESS) {
        d.failure = DecodedPicture::Corrupt;
        return;
    }
    // The input is left open: a file cut short then asks for more instead
    // of failing as damaged.
    JxlBasicInfo info;
    JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 4};
    std::unique_ptr<unsigned char[]> pixels;
    std::size_t pixelBytes = 0;
    bool alpha = false;
    int width = 0, height = 0;
    for (;;) {
        switch (JxlDecoderProcessInput(decoder.get())) {
        case JXL_DEC_BASIC_INFO:
            if (JxlDecoderGetBasicInfo(decoder.get(), &info) != JXL_DEC_SUCCESS) {
                d.failure = DecodedPicture::Corrupt;
                return;
            }
            if (tooLarge(d, info.xsize, info.ysize))
                return;
            // Orientations 5 to 8 turn the picture a quarter.
            width = int(info.orientation > 4 ? info.ysize : info.xsize);
            height = int(info.orientation > 4 ? info.xsize : info.ysize);
            d.width = std::uint32_t(width);
            d.height = std::uint32_t(height);
            alpha = info.alpha_bits > 0;
            format.num_channels = alpha ? 4 : 3;
            break;
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
            if (width <= 0 || JxlDecoderImageOutBufferSize(decoder.get(), &format, &pixelBytes) != JXL_DEC_SUCCESS) {
                d.failure = DecodedPicture::Corrupt;
                return;
            }
            unsigned char *out = nullptr;
            if (!alpha) {
                // Rows aligned as QImage aligns them: straight into the picture.
                if (!allocate(d, width, height, QImage::Format_RGB888))
                    return;
                if (pixelBytes != std::size_t(d.image.sizeInBytes())) {
                    d.failure = DecodedPicture::Corrupt;
                    return;
                }
                out = d.image.bits();
            } else {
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
            if (JxlDecoderSetImageOutBuffer(decoder.get(), &format, out, pixelBytes) != JXL_DEC_SUCCESS) {
                d.failure = DecodedPicture::Corrupt;
                return;
            }
            break;
        }
        case JXL_DEC_FULL_IMAGE:
            if (!alpha) {
                if (d.image.isNull()) {
                    d.failure = DecodedPicture::Corrupt;
                    return;
                }
                d.image.rgbSwap();
                d.image.reinterpretAsFormat(QImage::Format_BGR888);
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

#endif // SB_EXTRA_FORMATS

std::uint16_t exifShort(const unsigned char *p, bool bigEndian)
{
    return bigEndian ? std::uint16_t(p[0] << 8 | p[1]) : std::uint16_t(p[1] << 8 | p[0]);
}

std::uint32_t exifLong(const unsigned char *p, bool bigEndian)
{
    return bigEndian ? std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3]
                     : std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}

// The orientation tag of the first IFD of an EXIF block (TIFF layout).
int exifOrientation(const unsigned char *tiff, std::size_t size)
{
    if (size < 8)
        return 1;
    bool bigEndian;
    if (tiff[0] == 'I' && tiff[1] == 'I')
        bigEndian = false;
    else if (tiff[0] == 'M' && tiff[1] == 'M')
        bigEndian = true;
    else
        return 1;
    if (exifShort(tiff + 2, bigEndian) != 42)
        return 1;
    const std::uint32_t ifd = exifLong(tiff + 4, bigEndian);
    if (ifd > size - 2)
        return 1;
    const unsigned entries = exifShort(tiff + ifd, bigEndian);
    for (unsigned i = 0; i < entries; ++i) {
        const std::size_t at = std::size_t(ifd) + 2 + 12 * std::size_t(i);
        if (at + 12 > size)
            return 1;
        const unsigned char *entry = tiff + at;
        if (exifShort(entry, bigEndian) != 0x0112)
            continue;
        // SHORT, one value, held in the entry itself.
        if (exifShort(entry + 2, bigEndian) != 3 || exifLong(entry + 4, bigEndian) != 1)
            return 1;
        const int orientation = exifShort(entry + 8, bigEndian);
        return orientation >= 1 && orientation <= 8 ? orientation : 1;
    }
    return 1;
}

} // namespace

void cmykRowToBgr(const unsigned char *in, unsigned char *out, unsigned width, bool inverted)
{
    for (unsigned x = 0; x < width; ++x, in += 4, out += 3) {
        unsigned c = in[0], m = in[1], y = in[2], k = in[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        out[0] = static_cast<unsigned char>((y * k + 127) / 255);
        out[1] = static_cast<unsigned char>((m * k + 127) / 255);
        out[2] = static_cast<unsigned char>((c * k + 127) / 255);
    }
}

void setPixelBudget(std::uint64_t pixels)
{
    g_pixelBudget = std::min(pixels, MaxPicturePixels);
}

PictureKind pictureKindOf(const unsigned char *data, std::size_t size)
{
    if (startsWith(data, size, 0, "\xFF\xD8\xFF", 3))
        return PictureKind::Jpeg;
    if (startsWith(data, size, 0, "\x89PNG\r\n\x1A\n", 8))
        return PictureKind::Png;
    if (startsWith(data, size, 0, "RIFF", 4) && startsWith(data, size, 8, "WEBP", 4))
        return PictureKind::WebP;
    if (startsWith(data, size, 0, "\xFF\x0A", 2)
        || startsWith(data, size, 0, "\x00\x00\x00\x0CJXL \x0D\x0A\x87\x0A", 12))
        return PictureKind::JpegXl;
    if (startsWith(data, size, 0, "BM", 2))
        return PictureKind::Bitmap;
    if (startsWith(data, size, 4, "ftyp", 4) && size >= 12) {
        static const char *const avif[] = {"avif", "avis"};
        static const char *const heif[] = {"heic", "heix", "hevc", "hevx", "heim", "heis", "mif1", "msf1", "mif2"};
        for (const char *brand : avif) {
            if (startsWith(data, size, 8, brand, 4))
                return PictureKind::Avif;
        }
        for (const char *brand : heif) {
            if (startsWith(data, size, 8, brand, 4))
                return PictureKind::Heif;
        }
    }
    return PictureKind::Unknown;
}

PictureKind pictureKindOfName(const QString &path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot < 0)
        return PictureKind::Unknown;
    const QString ext = path.mid(dot + 1).toLower();
    if (ext == u"bmp")
        return PictureKind::Bitmap;
    if (ext == u"jpg" || ext == u"jpeg" || ext == u"jpe" || ext == u"jfif")
        return PictureKind::Jpeg;
    if (ext == u"png")
        return PictureKind::Png;
    if (ext == u"webp")
        return PictureKind::WebP;
    if (ext == u"heic" || ext == u"heif")
        return PictureKind::Heif;
    if (ext == u"avif")
        return PictureKind::Avif;
    if (ext == u"jxl")
        return PictureKind::JpegXl;
    return PictureKind::Unknown;
}

QString pictureKindName(PictureKind kind)
{
    switch (kind) {
    case PictureKind::Bitmap:
        return QStringLiteral("BMP");
    case PictureKind::Jpeg:
        return QStringLiteral("JPEG");
    case PictureKind::Png:
        return QStringLiteral("PNG");
    case PictureKind::WebP:
        return QStringLiteral("WebP");
    case PictureKind::Heif:
        return QStringLiteral("HEIF");
    case PictureKind::Avif:
        return QStringLiteral("AVIF");
    case PictureKind::JpegXl:
        return QStringLiteral("JPEG XL");
    case PictureKind::Unknown:
        break;
    }
    return QString();
}

DecodedPicture decodePicture(const unsigned char *data, std::size_t size, PictureKind kind)
{
    DecodedPicture d;
    d.kind = kind;
    if (size == 0) {
        d.failure = DecodedPicture::Empty;
        return d;
    }
    try {
        switch (kind) {
        case PictureKind::Jpeg:
            decodeJpeg(d, data, size);
            break;
#if SB_EXTRA_FORMATS
        case PictureKind::Png:
            decodePng(d, data, size);
            break;
        case PictureKind::WebP:
            decodeWebp(d, data, size);
            break;
        case PictureKind::Heif:
        case PictureKind::Avif:
            decodeHeif(d, data, size);
            break;
        case PictureKind::JpegXl:
            decodeJxl(d, data, size);
            break;
#else
        case PictureKind::Png:
        case PictureKind::WebP:
        case PictureKind::Heif:
        case PictureKind::Avif:
        case PictureKind::JpegXl:
            d.failure = DecodedPicture::Unsupported;
            break;
#endif
        case PictureKind::Bitmap:
        case PictureKind::Unknown:
            d.failure = DecodedPicture::Corrupt;
            break;
        }
    } catch (const std::bad_alloc &) {
        d.failure = DecodedPicture::OutOfMemory;
    }
    if (d.failure != DecodedPicture::None)
        d.image = QImage();
    else if (d.image.isNull())
        d.failure = DecodedPicture::OutOfMemory;
    return d;
}

int jpegOrientation(const unsigned char *data, std::size_t size)
{
    if (!startsWith(data, size, 0, "\xFF\xD8", 2))
        return 1;
    std::size_t at = 2;
    while (at + 4 <= size) {
        if (data[at] != 0xFF)
            return 1;
        const unsigned marker = data[at + 1];
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) // the first scan, or the end
            return 1;
        const std::size_t length = std::size_t(data[at + 2]) << 8 | data[at + 3];
        if (length < 2 || at + 2 + length > size)
            return 1;
        const unsigned char *segment = data + at + 4;
        const std::size_t segmentSize = length - 2;
        if (marker == 0xE1 && segmentSize >= 6 && std::memcmp(segment, "Exif\0\0", 6) == 0)
            return exifOrientation(segment + 6, segmentSize - 6);
        at += 2 + length;
    }
    return 1;
}

QImage orientedPicture(const QImage &image, int orientation)
{
    const QImage::Format format = image.format();
    QImage turned;
    switch (orientation) {
    case 2:
        return image.mirrored(true, false);
    case 3:
        return image.mirrored(true, true);
    case 4:
        return image.mirrored(false, true);
    case 5: // transposed
        turned = image.transformed(QTransform().rotate(90)).mirrored(true, false);
        break;
    case 6:
        turned = image.transformed(QTransform().rotate(90));
        break;
    case 7: // transversed
        turned = image.transformed(QTransform().rotate(90)).mirrored(false, true);
        break;
    case 8:
        turned = image.transformed(QTransform().rotate(270));
        break;
    default:
        return image;
    }
    return turned.format() == format ? turned : turned.convertToFormat(format);
}
