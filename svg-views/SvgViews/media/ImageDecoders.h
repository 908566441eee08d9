#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

namespace Tandrel
{
/** PNG, JPEG and GIF decoding of whole files held in memory, for pictures that come from outside: PNG
    with libpng, JPEG with libjpeg, the first frame of a GIF with a decoder of our own.

    JUCE 7's own loaders, built against the system's libpng and libjpeg, do not stop those libraries on an
    error: libpng jumps into a frame that has returned, and libjpeg carries on after an error it was told
    is fatal; JUCE's GIF decoder writes past its stack of codes. A picture with a bad checksum, a broken
    row or a cut-off end then crashes the program or writes outside its buffers. Here every error ends the
    decoding and gives an invalid image, and nothing is written to the console.

    None of the functions checks the declared size before decoding: callers do (ImageLoading). A picture
    that ends before its last row counts as unreadable. The images are software images, ARGB
    (premultiplied) for a PNG with transparency or a GIF with a transparent colour, RGB otherwise.

    Any thread.
    @see ImageLoading */
namespace ImageDecoders
{
/** The PNG in the bytes, or an invalid image when it cannot be read to its end. */
juce::Image decodePng (const void* data, std::size_t size);

/** The JPEG in the bytes, or an invalid image when it cannot be read to its last row. */
juce::Image decodeJpeg (const void* data, std::size_t size);

/** The first frame of the GIF in the bytes (at the frame's own size), or an invalid image when it cannot be
    read to its last row. */
juce::Image decodeGif (const void* data, std::size_t size);
} // namespace ImageDecoders
} // namespace Tandrel
