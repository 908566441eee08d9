// The GIF decoder of ImageDecoders: the first frame of a GIF, every read and write of it bounded.
#include <SvgViews/media/ImageDecoders.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace Tandrel::ImageDecoders
{
namespace
{
/** Reads bytes in order from the file in memory; every read past the end fails. */
class ByteReader
{
public:
    ByteReader (const std::uint8_t* data, std::size_t size) : data (data), size (size) {}

    bool read (std::uint8_t& byte)
    {
        if (position >= size)
            return false;
        byte = data[position++];
        return true;
    }

    bool read16 (int& value)
    {
        std::uint8_t low = 0, high = 0;
        if (! read (low) || ! read (high))
            return false;
        value = low | (high << 8);
        return true;
    }

    bool skip (std::size_t count)
    {
        if (size - position < count)
            return false;
        position += count;
        return true;
    }

    /** The sub-blocks that follow (a length byte, then that many bytes, until a length of zero), joined. */
    bool readSubBlocks (std::vector<std::uint8_t>& joined)
    {
        for (;;)
        {
            std::uint8_t length = 0;
            if (! read (length))
                return false;
            if (length == 0)
                return true;
            if (size - position < length)
                return false;
            joined.insert (joined.end(), data + position, data + position + length);
            position += length;
        }
    }

private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t position = 0;
};

using Palette = std::array<juce::PixelARGB, 256>;

bool readPalette (ByteReader& reader, std::uint8_t flags, Palette& palette)
{
    const int count = 2 << (flags & 7);
    for (int i = 0; i < count; ++i)
    {
        std::uint8_t rgb[3] {};
        if (! reader.read (rgb[0]) || ! reader.read (rgb[1]) || ! reader.read (rgb[2]))
            return false;
        palette[static_cast<std::size_t> (i)].setARGB (0xff, rgb[0], rgb[1], rgb[2]);
    }
    return true;
}

/** Places the frame's pixels in the order the file gives them: row by row, or in the four passes of an
    interlaced frame. Pixels after the last row are ignored. */
class PixelPlacer
{
public:
    PixelPlacer (juce::Image::BitmapData& pixels, bool interlaced) : pixels (pixels), interlaced (interlaced)
    {
        if (interlaced)
            step = 8;
    }

    void put (const juce::PixelARGB& colour)
    {
        if (y >= pixels.height)
            return;
        auto* pixel = pixels.getPixelPointer (x, y);
        if (pixels.pixelFormat == juce::Image::ARGB)
            reinterpret_cast<juce::PixelARGB*> (pixel)->set (colour);
        else
            reinterpret_cast<juce::PixelRGB*> (pixel)->set (colour);
        ++placed;
        if (++x < pixels.width)
            return;
        x = 0;
        y += step;
        // The passes of an interlaced frame start at rows 0, 4, 2 and 1, every 8th, 8th, 4th and 2nd row.
        static constexpr int starts[] = { 0, 4, 2, 1 };
        static constexpr int steps[] = { 8, 8, 4, 2 };
        while (interlaced && y >= pixels.height && pass < 3)
        {
            ++pass;
            y = starts[pass];
            step = steps[pass];
        }
    }

    bool complete() const { return placed == static_cast<std::int64_t> (pixels.width) * pixels.height; }

private:
    juce::Image::BitmapData& pixels;
    bool interlaced;
    int x = 0, y = 0, step = 1, pass = 0;
    std::int64_t placed = 0;
};

/** The LZW decoding of a frame's data: every code of up to 12 bits becomes the run of palette indices it
    stands for. False on a code that the table does not hold yet. */
bool decodeLzw (const std::vector<std::uint8_t>& data, int minimumCodeSize, const Palette& palette, PixelPlacer& placer)
{
    constexpr int maxCodes = 4096;
    const int clearCode = 1 << minimumCodeSize;
    const int endCode = clearCode + 1;

    std::array<std::uint16_t, maxCodes> prefix {};
    std::array<std::uint8_t, maxCodes> suffix {};
    std::array<std::uint8_t, maxCodes> first {}; // the first index of each code's run
    std::array<std::uint8_t, maxCodes> run {};
    for (int code = 0; code < clearCode; ++code)
        suffix[static_cast<std::size_t> (code)] = first[static_cast<std::size_t> (code)] = static_cast<std::uint8_t> (code);

    int codeSize = minimumCodeSize + 1;
    int nextCode = endCode + 1;
    int previous = -1;
    std::size_t bit = 0;
    const std::size_t bits = data.size() * 8;

    const auto emit = [&] (int code) {
        std::size_t length = 0;
        for (;;)
        {
            run[length++] = suffix[static_cast<std::size_t> (code)];
            if (code < clearCode)
                break;
            code = prefix[static_cast<std::size_t> (code)];
        }
        while (length > 0)
            placer.put (palette[run[--length]]);
    };

    while (bit + static_cast<std::size_t> (codeSize) <= bits)
    {
        int code = 0;
        for (int i = 0; i < codeSize; ++i, ++bit)
            code |= ((data[bit >> 3] >> (bit & 7)) & 1) << i;

        if (code == clearCode)
        {
            codeSize = minimumCodeSize + 1;
            nextCode = endCode + 1;
            previous = -1;
            continue;
        }
        if (code == endCode)
            return true;
        if (previous < 0)
        {
            if (code >= clearCode)
                return false;
            emit (code);
            previous = code;
            continue;
        }
        if (code > nextCode || (code == nextCode && nextCode >= maxCodes))
            return false;

        if (nextCode < maxCodes)
        {
            // A code not yet in the table is the previous run followed by its own first index.
            const auto firstIndex = code == nextCode ? first[static_cast<std::size_t> (previous)] : first[static_cast<std::size_t> (code)];
            prefix[static_cast<std::size_t> (nextCode)] = static_cast<std::uint16_t> (previous);
            suffix[static_cast<std::size_t> (nextCode)] = firstIndex;
            first[static_cast<std::size_t> (nextCode)] = first[static_cast<std::size_t> (previous)];
            ++nextCode;
            if (nextCode == (1 << codeSize) && codeSize < 12)
                ++codeSize;
        }
        emit (code);
        previous = code;
    }
    return true; // the data ended without an end code, which many writers leave out
}
} // namespace

juce::Image decodeGif (const void* data, std::size_t size)
{
    ByteReader reader (static_cast<const std::uint8_t*> (data), size);
    if (size < 6 || (std::memcmp (data, "GIF87a", 6) != 0 && std::memcmp (data, "GIF89a", 6) != 0))
        return {};

    // Past the signature and the screen's size, which is not used: the picture is the first frame at its own size.
    std::uint8_t screenFlags = 0;
    if (! reader.skip (10) || ! reader.read (screenFlags) || ! reader.skip (2))
        return {};
    Palette palette {};
    for (auto& colour : palette)
        colour.setARGB (0xff, 0, 0, 0);
    if ((screenFlags & 0x80) != 0 && ! readPalette (reader, screenFlags, palette))
        return {};

    int transparent = -1;
    for (;;)
    {
        std::uint8_t introducer = 0;
        if (! reader.read (introducer) || introducer == ';')
            return {}; // no frame
        if (introducer == '!')
        {
            std::uint8_t label = 0;
            if (! reader.read (label))
                return {};
            std::vector<std::uint8_t> extension;
            if (! reader.readSubBlocks (extension))
                return {};
            // A graphic control extension: flags, delay (2 bytes), transparent index.
            if (label == 0xf9 && extension.size() >= 4)
                transparent = (extension[0] & 1) != 0 ? extension[3] : -1;
            continue;
        }
        if (introducer != ',')
            continue; // stray bytes between blocks are passed over

        int width = 0, height = 0;
        std::uint8_t frameFlags = 0;
        if (! reader.skip (4) || ! reader.read16 (width) || ! reader.read16 (height) // after the frame's place
            || ! reader.read (frameFlags) || width == 0 || height == 0)
            return {};
        if ((frameFlags & 0x80) != 0 && ! readPalette (reader, frameFlags, palette))
            return {};
        if (transparent >= 0)
            palette[static_cast<std::size_t> (transparent)].setARGB (0, 0, 0, 0);

        std::uint8_t minimumCodeSize = 0;
        std::vector<std::uint8_t> pixelData;
        if (! reader.read (minimumCodeSize) || minimumCodeSize < 1 || minimumCodeSize > 8 || ! reader.readSubBlocks (pixelData))
            return {};

        juce::Image image (transparent >= 0 ? juce::Image::ARGB : juce::Image::RGB, width, height, true, juce::SoftwareImageType());
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        PixelPlacer placer (pixels, (frameFlags & 0x40) != 0);
        if (! decodeLzw (pixelData, minimumCodeSize, palette, placer) || ! placer.complete())
            return {};
        return image;
    }
}
} // namespace Tandrel::ImageDecoders
