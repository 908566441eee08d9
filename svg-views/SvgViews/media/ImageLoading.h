#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <optional>

namespace Tandrel
{
/** Loads PNG, JPEG and GIF pictures from files and streams that come from outside (the service's product
    pictures, files a page names), refusing any whose header declares a size the program should not decode.

    JUCE 7 decodes a whole picture into one bitmap as soon as it has read the header, so a file of a few
    hundred bytes that claims 100000 by 100000 pixels would ask for 40 GB. The declared size is read here
    first, and a picture larger than maxSide on a side or maxPixels in all, or whose size cannot be read,
    counts as unreadable: the result is an invalid image, as for a file JUCE cannot decode.

    What passes is decoded whole from memory by ImageDecoders; a damaged file gives an invalid image.

    Any thread (the decoders are; the returned image is software).
    @see SVGImageView, ImageDecoders */
namespace ImageLoading
{
inline constexpr std::int64_t maxSide = 16384;
inline constexpr std::int64_t maxPixels = 50'000'000;

struct DeclaredSize
{
    std::int64_t width = 0;
    std::int64_t height = 0;
};

/** The size the picture's header declares (for a GIF the larger of the screen and its first frame, which
    is what JUCE allocates), or nothing for data that is not PNG, JPEG or GIF or whose header is cut short.
    Reads from the stream's current position and leaves the position anywhere. */
std::optional<DeclaredSize> readDeclaredSize (juce::InputStream& stream);

/** Whether a picture of that size may be decoded: both sides from 1 to maxSide, at most maxPixels. */
bool isDecodable (const DeclaredSize& size);

/** The picture in the stream from its current position, or an invalid image when it is unreadable or too
    large. The stream must be able to seek back to that position. */
juce::Image loadFrom (juce::InputStream& stream);
/** The picture in the file, or an invalid image when it is missing, unreadable or too large. */
juce::Image loadFrom (const juce::File& file);
} // namespace ImageLoading
} // namespace Tandrel
