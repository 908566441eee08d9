#include <SvgViews/media/ImageDecoders.h>

#include <csetjmp>
#include <cstdio> // before jpeglib.h, which uses FILE

#include <jerror.h>
#include <jpeglib.h>
#include <png.h>

namespace Tandrel::ImageDecoders
{
namespace
{
/** Releases libpng's state of a simplified read, whichever way the read ends. */
struct PngRead
{
    png_image image {};

    PngRead() { image.version = PNG_IMAGE_VERSION; }
    ~PngRead() { png_image_free (&image); }
    PngRead (const PngRead&) = delete;
    PngRead& operator= (const PngRead&) = delete;
};

// JUCE's pixels in memory: PixelARGB and PixelRGB keep blue first on a little-endian machine.
#if JUCE_LITTLE_ENDIAN
constexpr png_uint_32 pngWithAlpha = PNG_FORMAT_BGRA;
constexpr png_uint_32 pngWithoutAlpha = PNG_FORMAT_BGR;
constexpr J_COLOR_SPACE jpegPixels = JCS_EXT_BGR;
#else
constexpr png_uint_32 pngWithAlpha = PNG_FORMAT_ARGB;
constexpr png_uint_32 pngWithoutAlpha = PNG_FORMAT_RGB;
constexpr J_COLOR_SPACE jpegPixels = JCS_RGB;
#endif

/** libjpeg's error manager, which leaves the decoding through a long jump instead of ending the process.
    Its first member is libjpeg's own, so libjpeg's pointer to it is a pointer to the whole. */
struct JpegErrors
{
    jpeg_error_mgr manager {};
    std::jmp_buf jump {};
    bool endedEarly = false;
};

void jumpOut (j_common_ptr info)
{
    std::longjmp (reinterpret_cast<JpegErrors*> (info->err)->jump, 1);
}

void noteMessage (j_common_ptr info, int level)
{
    // Warnings (level -1) let the decoding go on; a file that ends early gives grey rows after the end.
    auto& errors = *reinterpret_cast<JpegErrors*> (info->err);
    if (level < 0 && errors.manager.msg_code == JWRN_JPEG_EOF)
        errors.endedEarly = true;
}

void printNothing (j_common_ptr) {}

// The two functions below hold the only setjmp calls. Nothing in them, nor in libjpeg's frames that the
// jump leaves, has a destructor; the caller's objects live outside them.

bool startJpeg (jpeg_decompress_struct& info, JpegErrors& errors, const void* data, std::size_t size)
{
    if (setjmp (errors.jump) != 0)
        return false;
    jpeg_mem_src (&info, static_cast<const unsigned char*> (data), static_cast<unsigned long> (size));
    jpeg_read_header (&info, TRUE);
    info.out_color_space = jpegPixels;
    jpeg_start_decompress (&info);
    return true;
}

bool readJpegRows (jpeg_decompress_struct& info, JpegErrors& errors, std::uint8_t* firstLine, int lineStride)
{
    if (setjmp (errors.jump) != 0)
        return false;
    while (info.output_scanline < info.output_height)
    {
        JSAMPROW row = firstLine + static_cast<std::ptrdiff_t> (info.output_scanline) * lineStride;
        if (jpeg_read_scanlines (&info, &row, 1) != 1)
            return false;
    }
    jpeg_finish_decompress (&info);
    return true;
}

/** The decompression state, set up with the error manager and released whichever way the read ends. */
struct JpegRead
{
    jpeg_decompress_struct info {};
    JpegErrors errors;
    bool created = false;

    JpegRead()
    {
        info.err = jpeg_std_error (&errors.manager);
        errors.manager.error_exit = jumpOut;
        errors.manager.emit_message = noteMessage;
        errors.manager.output_message = printNothing;
        // Creating only fails on a library of another version than the header's.
        if (setjmp (errors.jump) == 0)
        {
            jpeg_create_decompress (&info);
            created = true;
        }
    }

    ~JpegRead()
    {
        if (created)
            jpeg_destroy_decompress (&info);
    }

    JpegRead (const JpegRead&) = delete;
    JpegRead& operator= (const JpegRead&) = delete;
};
} // namespace

juce::Image decodePng (const void* data, std::size_t size)
{
    PngRead read;
    if (png_image_begin_read_from_memory (&read.image, data, size) == 0)
        return {};
    const bool alpha = (read.image.format & PNG_FORMAT_FLAG_ALPHA) != 0; // an alpha channel or a transparent colour
    read.image.format = alpha ? pngWithAlpha : pngWithoutAlpha;

    juce::Image image (alpha ? juce::Image::ARGB : juce::Image::RGB, static_cast<int> (read.image.width),
                       static_cast<int> (read.image.height), false, juce::SoftwareImageType());
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    if (pixels.pixelStride != static_cast<int> (PNG_IMAGE_PIXEL_CHANNELS (read.image.format))
        || png_image_finish_read (&read.image, nullptr, pixels.data, pixels.lineStride, nullptr) == 0)
        return {};

    if (alpha)
        for (int y = 0; y < pixels.height; ++y)
        {
            auto* pixel = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y));
            for (int x = 0; x < pixels.width; ++x)
                pixel[x].premultiply();
        }
    return image;
}

juce::Image decodeJpeg (const void* data, std::size_t size)
{
    JpegRead read;
    if (! read.created || ! startJpeg (read.info, read.errors, data, size) || read.info.output_components != 3)
        return {};

    juce::Image image (juce::Image::RGB, static_cast<int> (read.info.output_width), static_cast<int> (read.info.output_height),
                       false, juce::SoftwareImageType());
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    if (pixels.pixelStride != 3 || ! readJpegRows (read.info, read.errors, pixels.data, pixels.lineStride)
        || read.errors.endedEarly)
        return {};
    return image;
}
} // namespace Tandrel::ImageDecoders
