// SPDX-License-Identifier: GPL-3.0-or-later
// The decoders whose libraries are loaded only when needed: built into the
// module the Linux program loads, and linked into everything else.
#include "wallpaper/moduledecoders.h"
#include "wallpaper/decoderkit.h"

#include <QtGlobal>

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
using decoderkit::tooLarge;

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
void decodeAnimatedWebp(DecodedPicture &d, const unsigned char *data, std::size_t size, std::uint64_t budget)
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
    if (tooLarge(d, info.canvas_width, info.canvas_height, budget)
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

void decodeWebp(DecodedPicture &d, const unsigned char *data, std::size_t size, std::uint64_t budget, bool)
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
    if (tooLarge(d, std::uint32_t(config.input.width), std::uint32_t(config.input.height), budget))
        return;
    if (config.input.has_animation)
        return decodeAnimatedWebp(d, data, size, budget);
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
void decodeHeif(DecodedPicture &d, const unsigned char *data, std::size_t size, std::uint64_t budget, bool rgbAllowed)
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
    if (tooLarge(d, std::uint32_t(width), std::uint32_t(height), budget))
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
    std::unique_ptr<heif_image, void (*)(const heif_image *)> image(rawImage, heif_image_release);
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
    if (tooLarge(d, std::uint32_t(outWidth), std::uint32_t(outHeight), budget))
        return;
    if (rgbAllowed && !alpha) {
        // libheif's own rows, no copy: the picture owns the image now.
        heif_image *owner = image.get();
        d.image = QImage(
            pixels, outWidth, outHeight, stride, QImage::Format_RGB888,
            [](void *info) { heif_image_release(static_cast<const heif_image *>(info)); }, owner);
        if (d.image.isNull())
            d.failure = DecodedPicture::OutOfMemory;
        else
            static_cast<void>(image.release());
        return;
    }
    if (!allocate(d, outWidth, outHeight, QImage::Format_BGR888))
        return;
    copyRgbRows(d.image, pixels, std::size_t(stride), alpha);
}

// ---- JPEG XL --------------------------------------------------------------

// The first frame, turned as its orientation says (libjxl's default), the
// frames composed on the canvas (also its default).
void decodeJxl(DecodedPicture &d, const unsigned char *data, std::size_t size, std::uint64_t budget, bool rgbAllowed)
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
            if (tooLarge(d, info.xsize, info.ysize, budget))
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
                if (!rgbAllowed) {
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
    return &Decoders;
}
#else
const ModuleDecoders *moduleDecoders()
{
    return &Decoders;
}
#endif
