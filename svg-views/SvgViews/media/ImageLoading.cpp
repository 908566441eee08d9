/*
 * Reads the size a picture's header declares before anything is decoded, and hands the bytes to a
 * decoder only when that size is within the limits. loadFrom notes the stream's position, lets
 * readDeclaredSize recognise the format and walk the header, tests the result with isDecodable,
 * then seeks back and reads the rest into memory. The format readers share one stream and each
 * continues exactly where the signature check stopped, so the order of the reads matters. A short
 * read or a malformed header ends in nullopt, which loadFrom turns into an invalid image.
 */
#include <SvgViews/media/ImageLoading.h>

#include <SvgViews/media/ImageDecoders.h>

#include <algorithm>
#include <array>

namespace Tandrel::ImageLoading
{
namespace
{
bool readBytes (juce::InputStream& stream, std::uint8_t* bytes, int count)
{
    // A stream near its end returns fewer bytes than asked, so a partial read counts as a failure.
    return stream.read (bytes, count) == count;
}

std::optional<DeclaredSize> readPngSize (juce::InputStream& stream)
{
    // The signature (8 bytes), then the first chunk, which must be IHDR: length, type, width, height.
    std::array<std::uint8_t, 16> chunk {};
    if (! readBytes (stream, chunk.data(), static_cast<int> (chunk.size())))
        return std::nullopt;
    if (juce::String::fromUTF8 (reinterpret_cast<const char*> (chunk.data() + 4), 4) != "IHDR")
        return std::nullopt;
    // Both sides are unsigned 32-bit values, so even 4294967295 stays positive in the 64-bit
    // fields and is left for isDecodable to refuse.
    return DeclaredSize { juce::ByteOrder::bigEndianInt (chunk.data() + 8),
                          juce::ByteOrder::bigEndianInt (chunk.data() + 12) };
}

bool isStartOfFrame (std::uint8_t marker)
{
    // SOF0 to SOF15, less DHT (C4), JPG (C8) and DAC (CC), which share the range.
    return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

std::optional<DeclaredSize> readJpegSize (juce::InputStream& stream)
{
    // After SOI the segments follow one another until the frame header; the entropy-coded data only comes
    // after it, so a walk over the segment lengths finds it.
    for (;;)
    {
        std::uint8_t byte = 0;
        if (! readBytes (stream, &byte, 1))
            return std::nullopt;
        if (byte != 0xff)
            return std::nullopt;
        std::uint8_t marker = 0xff;
        while (marker == 0xff) // fill bytes
            if (! readBytes (stream, &marker, 1))
                return std::nullopt;
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) // no length
            continue;
        if (marker == 0xd9 || marker == 0xda) // end of image or scan before any frame
            return std::nullopt;
        std::array<std::uint8_t, 2> length {};
        if (! readBytes (stream, length.data(), 2))
            return std::nullopt;
        const auto segmentLength = static_cast<int> (juce::ByteOrder::bigEndianShort (length.data()));
        // The length includes its own two bytes. A smaller value would move the position below
        // backwards, into bytes already read.
        if (segmentLength < 2)
            return std::nullopt;
        if (isStartOfFrame (marker))
        {
            std::array<std::uint8_t, 5> frame {}; // precision, height, width
            // 7 is the two length bytes plus the five read here.
            if (segmentLength < 7 || ! readBytes (stream, frame.data(), static_cast<int> (frame.size())))
                return std::nullopt;
            return DeclaredSize { juce::ByteOrder::bigEndianShort (frame.data() + 3),
                                  juce::ByteOrder::bigEndianShort (frame.data() + 1) };
        }
        // The two length bytes are already behind the position: a segment of length 16 has 14
        // bytes left to skip.
        const auto next = stream.getPosition() + segmentLength - 2;
        // A seek past the end may be clamped and still succeed, so the target is compared with the
        // total length first. A stream of unknown length reports a negative one and skips this
        // test.
        if (stream.getTotalLength() >= 0 && next > stream.getTotalLength())
            return std::nullopt;
        if (! stream.setPosition (next))
            return std::nullopt;
    }
}

// Passes over a chain of blocks, each a size byte followed by that many bytes, up to the block of
// size 0 that closes it.
bool skipSubBlocks (juce::InputStream& stream)
{
    for (;;)
    {
        std::uint8_t size = 0;
        if (! readBytes (stream, &size, 1))
            return false;
        if (size == 0)
            return true;
        stream.skipNextBytes (size);
        if (stream.isExhausted()) // the block after it is missing
            return false;
    }
}

std::optional<DeclaredSize> readGifSize (juce::InputStream& stream)
{
    // "GIF87a"/"GIF89a" was read; the logical screen descriptor follows.
    std::array<std::uint8_t, 7> screen {};
    if (! readBytes (stream, screen.data(), static_cast<int> (screen.size())))
        return std::nullopt;
    DeclaredSize size { juce::ByteOrder::littleEndianShort (screen.data()),
                        juce::ByteOrder::littleEndianShort (screen.data() + 2) };
    // The top bit announces a global colour table and the low three bits give its size: 0 means 2
    // colours or 6 bytes, 7 means 256 colours or 768 bytes.
    if ((screen[4] & 0x80) != 0)
        stream.skipNextBytes (3 * (2 << (screen[4] & 7)));

    // JUCE allocates the first frame at the size of its image descriptor; blocks before it are extensions,
    // and JUCE passes over stray bytes, as here.
    for (;;)
    {
        std::uint8_t introducer = 0;
        if (! readBytes (stream, &introducer, 1) || introducer == ';')
            return std::nullopt;
        if (introducer == '!')
        {
            std::uint8_t label = 0;
            if (! readBytes (stream, &label, 1) || ! skipSubBlocks (stream))
                return std::nullopt;
            continue;
        }
        if (introducer != ',')
            continue;
        std::array<std::uint8_t, 9> descriptor {};
        if (! readBytes (stream, descriptor.data(), static_cast<int> (descriptor.size())))
            return std::nullopt;
        // The frame may be larger than the screen: a 10 by 10 screen with a 5000 by 20 frame
        // counts as 5000 by 20, so a small screen cannot hide a large frame.
        size.width = std::max<std::int64_t> (size.width, juce::ByteOrder::littleEndianShort (descriptor.data() + 4));
        size.height = std::max<std::int64_t> (size.height, juce::ByteOrder::littleEndianShort (descriptor.data() + 6));
        return size;
    }
}
} // namespace

std::optional<DeclaredSize> readDeclaredSize (juce::InputStream& stream)
{
    std::array<std::uint8_t, 8> start {};
    // The signature is read in steps of 2, 4 and 2 bytes, because each format's reader expects the
    // stream right after its own signature and nothing here seeks back.
    if (! readBytes (stream, start.data(), 2))
        return std::nullopt;
    if (start[0] == 0xff && start[1] == 0xd8)
        return readJpegSize (stream);
    if (! readBytes (stream, start.data() + 2, 4))
        return std::nullopt;
    const std::array<std::uint8_t, 6> gif87 { 'G', 'I', 'F', '8', '7', 'a' };
    const std::array<std::uint8_t, 6> gif89 { 'G', 'I', 'F', '8', '9', 'a' };
    if (std::equal (gif87.begin(), gif87.end(), start.begin()) || std::equal (gif89.begin(), gif89.end(), start.begin()))
        return readGifSize (stream);
    if (! readBytes (stream, start.data() + 6, 2))
        return std::nullopt;
    const std::array<std::uint8_t, 8> png { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
    if (start == png)
        return readPngSize (stream);
    return std::nullopt;
}

bool isDecodable (const DeclaredSize& size)
{
    // The sides are tested first, which keeps the product at 16384 * 16384 or less; two unchecked
    // 32-bit sides could overflow it. 10000 by 5000 just passes, while 16384 by 3052 is within the
    // sides but over maxPixels.
    return size.width >= 1 && size.height >= 1 && size.width <= maxSide && size.height <= maxSide
           && size.width * size.height <= maxPixels;
}

juce::Image loadFrom (juce::InputStream& stream)
{
    const auto start = stream.getPosition();
    const auto size = readDeclaredSize (stream);
    if (! size || ! isDecodable (*size) || ! stream.setPosition (start))
        return {};

    juce::MemoryBlock bytes;
    stream.readIntoMemoryBlock (bytes);
    const auto* first = static_cast<const std::uint8_t*> (bytes.getData());
    // Two bytes are enough to tell the formats apart here, since readDeclaredSize has already
    // matched the full signature; what is neither JPEG nor PNG is a GIF.
    if (bytes.getSize() >= 2 && first[0] == 0xff && first[1] == 0xd8)
        return ImageDecoders::decodeJpeg (bytes.getData(), bytes.getSize());
    if (bytes.getSize() >= 8 && first[0] == 0x89 && first[1] == 'P')
        return ImageDecoders::decodePng (bytes.getData(), bytes.getSize());
    return ImageDecoders::decodeGif (bytes.getData(), bytes.getSize());
}

juce::Image loadFrom (const juce::File& file)
{
    juce::FileInputStream stream (file);
    // A file that is missing or cannot be opened ends here, before any read.
    if (! stream.openedOk())
        return {};
    return loadFrom (stream);
}
} // namespace Tandrel::ImageLoading
