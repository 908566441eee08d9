/*
 * Feeds damaged and sound PNG, JPEG and GIF data to ImageLoading::loadFrom and checks that the
 * damaged data gives an invalid image and the sound data gives the right pixels. Small helpers
 * encode a picture in memory or assemble one byte by byte, then find a chunk or segment so that a
 * test can spoil one chosen field. Other tests have ImageMagick's convert write files in a
 * temporary folder and compare the decoded pixels with the colours asked for, or with a second
 * format. Those tests need convert to be installed and fail without it.
 */
#include <PixelProbe.h>
#include <Processes.h>
#include <TempDir.h>

#include <SvgViews/media/ImageLoading.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace ImageLoading = Tandrel::ImageLoading;

namespace
{
using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf (const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const std::uint8_t*> (block.getData());
    return Bytes (data, data + block.getSize());
}

Bytes encode (juce::ImageFileFormat& format)
{
    juce::Image image (juce::Image::RGB, 20, 10, true);
    image.clear (image.getBounds(), juce::Colours::teal);
    image.clear ({ 10, 0, 10, 10 }, juce::Colours::orange);
    juce::MemoryOutputStream out;
    if (! format.writeImageToStream (image, out))
        throw std::runtime_error ("the picture could not be encoded");
    return bytesOf (out.getMemoryBlock());
}

Bytes goodPng()
{
    juce::PNGImageFormat format;
    return encode (format);
}

Bytes goodJpeg()
{
    juce::JPEGImageFormat format;
    return encode (format);
}

// Each byte is widened to 32 bits before its shift; a plain byte would be promoted to int, and
// 0x80 or more shifted by 24 does not fit there.
std::uint32_t bigEndian (const std::uint8_t* p)
{
    return (std::uint32_t (p[0]) << 24) | (std::uint32_t (p[1]) << 16) | (std::uint32_t (p[2]) << 8) | p[3];
}

// The inverse of bigEndian: the shifts run 24, 16, 8, 0, so 13 is stored as 0, 0, 0, 13.
void putBigEndian (std::uint8_t* p, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t> (value >> (24 - 8 * i));
}

/** Where the PNG's chunk of that type starts (its length field). */
std::size_t pngChunk (const Bytes& png, const char* type)
{
    // The walk starts after the 8 byte signature. A chunk is 4 bytes of length, 4 of type, the
    // data and 4 of checksum, so the next one lies 12 plus the length further on: IHDR at 8 with
    // 13 bytes of data puts its successor at 33. The bound keeps the length and type reads inside
    // the data.
    for (std::size_t at = 8; at + 12 <= png.size(); at += 12 + bigEndian (&png[at]))
        if (std::memcmp (&png[at + 4], type, 4) == 0)
            return at;
    throw std::runtime_error (std::string ("no chunk ") + type);
}

/** A PNG of 4 by 2 RGB pixels whose rows carry the filter byte given, every chunk with its right checksum. */
Bytes pngWithFilter (std::uint8_t filter)
{
    // Every row is one filter byte and 4 times 3 colour bytes, so the two rows make 26 bytes
    // before compression.
    Bytes rows;
    for (int y = 0; y < 2; ++y)
    {
        rows.push_back (filter);
        for (int x = 0; x < 4; ++x)
            rows.insert (rows.end(), { 0x20, 0x80, 0xc0 });
    }
    // compressBound gives the worst case size for the buffer; compress then overwrites packedSize
    // with the size really used, and the resize below drops the unused tail, which would otherwise
    // end up in the IDAT chunk.
    uLongf packedSize = compressBound (static_cast<uLong> (rows.size()));
    Bytes packed (packedSize);
    if (compress (packed.data(), &packedSize, rows.data(), static_cast<uLong> (rows.size())) != Z_OK)
        throw std::runtime_error ("zlib failed");
    packed.resize (packedSize);

    Bytes png { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
    const auto addChunk = [&] (const char* type, const Bytes& data) {
        Bytes chunk (8);
        putBigEndian (chunk.data(), static_cast<std::uint32_t> (data.size()));
        std::memcpy (&chunk[4], type, 4);
        chunk.insert (chunk.end(), data.begin(), data.end());
        chunk.resize (chunk.size() + 4);
        // The checksum covers type and data but not the length field. The chunk already includes
        // its 4 checksum bytes here, so 8 come off: for IHDR, 25 - 8 = 17, which is 4 of type and
        // 13 of data.
        putBigEndian (&chunk[chunk.size() - 4], static_cast<std::uint32_t> (crc32 (0, &chunk[4], static_cast<uInt> (chunk.size() - 8))));
        png.insert (png.end(), chunk.begin(), chunk.end());
    };
    // Width 4, height 2, 8 bits a channel, colour type 2 (RGB), then the standard compression and
    // filter methods and no interlacing. The size has to agree with the rows built above.
    addChunk ("IHDR", { 0, 0, 0, 4, 0, 0, 0, 2, 8, 2, 0, 0, 0 });
    addChunk ("IDAT", packed);
    addChunk ("IEND", {});
    return png;
}

/** Where the JPEG's segment with that marker starts (its 0xff). */
std::size_t jpegSegment (const Bytes& jpeg, std::uint8_t marker)
{
    // The walk starts after the two byte start marker. A segment's length counts its own two bytes
    // but not the marker, hence the extra 2 in the step. This holds up to the scan header (0xda);
    // the coded data after it is not divided into segments, so markers are to be looked for no
    // further than that.
    for (std::size_t at = 2; at + 4 <= jpeg.size(); at += 2 + ((std::size_t (jpeg[at + 2]) << 8) | jpeg[at + 3]))
        if (jpeg[at] == 0xff && jpeg[at + 1] == marker)
            return at;
    throw std::runtime_error ("no such JPEG segment");
}

juce::Image load (const Bytes& data)
{
    // The stream reads the caller's bytes without copying them (false), so they must outlive it;
    // here both last until loadFrom has returned.
    juce::MemoryInputStream stream (data.data(), data.size(), false);
    return ImageLoading::loadFrom (stream);
}
} // namespace

// Each of these once ended the program (libpng and libjpeg went on after their errors inside JUCE's loader).
TEST (ImageDecoders, DamagedPicturesGiveNoImage)
{
    struct Case
    {
        const char* name;
        Bytes data;
    };
    std::vector<Case> cases;
    {
        auto png = goodPng();
        const auto idat = pngChunk (png, "IDAT");
        // Skips length and type (8) and the data, then changes the last of the 4 checksum bytes.
        // The compressed data stays intact, so the checksum is the sole thing wrong.
        png[idat + 8 + bigEndian (&png[idat]) + 3] ^= 0x55;
        cases.push_back ({ "PNG whose pixel data fails its checksum", png });
    }
    {
        auto png = goodPng();
        // IHDR always holds 13 bytes of data, so this is the first byte of its checksum.
        png[pngChunk (png, "IHDR") + 8 + 13] ^= 0x55;
        cases.push_back ({ "PNG whose header fails its checksum", png });
    }
    {
        auto png = goodPng();
        const auto idat = pngChunk (png, "IDAT");
        // Keeps the first half of the data while the length field still promises all of it; the
        // checksum and IEND are gone too.
        png.resize (idat + 8 + bigEndian (&png[idat]) / 2);
        cases.push_back ({ "PNG cut in its pixel data", png });
    }
    // PNG defines filters 0 to 4. The checksums are computed over the bad rows, so they match and
    // the decoder gets as far as the filter byte.
    cases.push_back ({ "PNG whose rows name an unknown filter", pngWithFilter (7) });
    {
        auto jpeg = goodJpeg();
        const auto dht = jpegSegment (jpeg, 0xc4);
        // After marker (2), length (2) and table id (1) come 16 counts, one for each code length,
        // at offsets 5 to 20. Setting all to 255 claims 4080 codes, where a table can hold at most
        // 256.
        std::fill (jpeg.begin() + static_cast<std::ptrdiff_t> (dht) + 5, jpeg.begin() + static_cast<std::ptrdiff_t> (dht) + 21, 0xff);
        cases.push_back ({ "JPEG whose Huffman table counts more codes than there can be", jpeg });
    }
    {
        auto jpeg = goodJpeg();
        // Offset 11 follows marker, length, precision, height, width, component count and the
        // first component's id: 2 + 2 + 1 + 2 + 2 + 1 + 1. A zero here is a divisor waiting in any
        // size computation based on sampling.
        jpeg[jpegSegment (jpeg, 0xc0) + 11] = 0; // the first component's sampling factors
        cases.push_back ({ "JPEG with a sampling factor of zero", jpeg });
    }
    {
        auto jpeg = goodJpeg();
        // The scan header of a three component picture takes 14 bytes, so about 6 bytes of coded
        // data remain.
        jpeg.resize (jpegSegment (jpeg, 0xda) + 20);
        cases.push_back ({ "JPEG cut in its scan", jpeg });
    }

    // A 2 by 2 GIF of two colours whose data starts the table (code 4) and then names code 7, which is not in it.
    const Bytes gifHead { 'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0x80, 0, 0, 0xff, 0, 0, 0, 0, 0xff,
                          ',', 0, 0, 0, 0, 2, 0, 2, 0, 0, 2 };
    auto gif = gifHead;
    // With a minimum code size of 2, codes are three bits wide, lowest bits first: 0x3c is
    // 00111100, which reads as 100 (4) and then 111 (7). After the start code only 0 to 5 are
    // defined.
    gif.insert (gif.end(), { 1, 0x3c, 0, ';' });
    cases.push_back ({ "GIF with a code its table does not hold yet", gif });
    gif = gifHead;
    // A block of length zero ends the pixel data at once, before any code.
    gif.insert (gif.end(), { 0, ';' });
    cases.push_back ({ "GIF whose frame has no pixel data", gif });
    gif = gifHead;
    // The block announces 9 bytes and the data stops after 2.
    gif.insert (gif.end(), { 9, 1, 2 });
    cases.push_back ({ "GIF cut in a block of pixel data", gif });

    for (const auto& c : cases)
        EXPECT_FALSE (load (c.data).isValid()) << c.name;

    // The same bytes undamaged decode.
    EXPECT_TRUE (load (goodPng()).isValid());
    EXPECT_TRUE (load (goodJpeg()).isValid());
    // Shows that the PNG assembled by hand is sound, so the filter byte alone makes the case with
    // filter 7 fail.
    EXPECT_TRUE (load (pngWithFilter (0)).isValid());
    // Codes 4 (start), 0, 1, 1 (three bits each; the table then reaches 8 entries), 0 and 5 (end) in four.
    gif = gifHead;
    gif.insert (gif.end(), { 3, 0x44, 0x02, 0x05, 0, ';' });
    const auto image = load (gif);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (1, 0), juce::Colours::blue);
    EXPECT_EQ (image.getPixelAt (0, 1), juce::Colours::blue);
    EXPECT_EQ (image.getPixelAt (1, 1), juce::Colours::red);
}

TEST (ImageDecoders, PicturesMadeByImageMagickShowTheirPixels)
{
    // Each picture: 8 by 8 of the left colour beside 8 by 8 of the right one.
    struct Case
    {
        const char* name;
        std::vector<std::string> options; // before the output file
        const char* file;
        juce::Colour left, right;
        bool alpha;
        int tolerance;
    };
    const juce::Colour red (0xffe03020), blue (0xff2050e0), dark (0xff404040), light (0xffc0c0c0);
    const juce::Colour halfBlue = blue.withAlpha ((juce::uint8) 0x80);
    // Lossless opaque pictures must match exactly. Half transparent colours get a tolerance of 2,
    // since JUCE keeps such pixels multiplied by their alpha and reading them back rounds; JPEG is
    // lossy and gets 6 or 12.
    const Case cases[] = {
        { "PNG, RGB", {}, "PNG24:rgb.png", red, blue, false, 0 },
        { "PNG, RGB with alpha", {}, "PNG32:rgba.png", red, halfBlue, true, 2 },
        { "PNG, 16 bits a channel", {}, "PNG48:deep.png", red, blue, false, 0 },
        { "PNG, interlaced", { "-interlace", "PNG" }, "PNG24:interlaced.png", red, blue, false, 0 },
        { "PNG, palette", {}, "PNG8:palette.png", red, blue, false, 0 },
        { "PNG, palette with a transparent colour", {}, "PNG8:transparent.png", red, juce::Colours::transparentBlack, true, 0 },
        { "PNG, grey", { "-define", "png:color-type=0" }, "grey.png", dark, light, false, 0 },
        { "PNG, grey with alpha", { "-define", "png:color-type=4" }, "greyalpha.png", dark, light.withAlpha ((juce::uint8) 0x80), true, 2 },
        { "JPEG, baseline", { "-quality", "95" }, "baseline.jpg", red, blue, false, 12 },
        { "JPEG, progressive", { "-quality", "95", "-interlace", "JPEG" }, "progressive.jpg", red, blue, false, 12 },
        { "JPEG, grey", { "-quality", "95", "-colorspace", "Gray" }, "grey.jpg", dark, light, false, 6 },
        { "GIF", {}, "plain.gif", red, blue, false, 0 },
        { "GIF, interlaced", { "-interlace", "GIF" }, "interlaced.gif", red, blue, false, 0 },
        { "GIF with a transparent colour", {}, "transparent.gif", red, juce::Colours::transparentBlack, true, 0 },
    };

    kwtest::TempDir dir { "kw-decoders" };
    for (const auto& c : cases)
    {
        const auto xc = [] (juce::Colour col) {
            return "xc:rgba(" + std::to_string (col.getRed()) + "," + std::to_string (col.getGreen()) + ","
                   + std::to_string (col.getBlue()) + "," + std::to_string (col.getFloatAlpha()) + ")";
        };
        // The two 8 by 8 fields are joined side by side by +append, giving the 16 by 8 picture
        // checked below.
        std::vector<std::string> command { "convert", "-size", "8x8", xc (c.left), "-size", "8x8", xc (c.right), "+append" };
        command.insert (command.end(), c.options.begin(), c.options.end());
        const auto format = std::string (c.file);
        // A prefix such as PNG24: names the format to convert and must stay in front of the whole
        // path, so PNG24:rgb.png becomes PNG24: followed by the folder and rgb.png. Without a
        // colon the file's extension decides.
        const auto colon = format.find (':');
        const auto name = colon == std::string::npos ? format : format.substr (colon + 1);
        const auto path = dir.path() / name;
        command.push_back (colon == std::string::npos ? path.string() : format.substr (0, colon + 1) + path.string());
        const auto made = kwtest::runCommand (command);
        ASSERT_EQ (made.exitCode, 0) << c.name << ": " << made.output;

        const auto image = ImageLoading::loadFrom (juce::File (path.string()));
        ASSERT_TRUE (image.isValid()) << c.name;
        EXPECT_EQ (image.getWidth(), 16) << c.name;
        EXPECT_EQ (image.getHeight(), 8) << c.name;
        EXPECT_EQ (image.hasAlphaChannel(), c.alpha) << c.name;
        // Columns 3 and 12 lie well inside the two halves, away from the edge at x = 8 where JPEG
        // may blend the colours.
        EXPECT_TRUE (kwtest::pixelNear (image, 3, 4, c.left, c.tolerance)) << c.name;
        EXPECT_TRUE (kwtest::pixelNear (image, 12, 4, c.right, c.tolerance)) << c.name;
    }
}

// A picture of many colours fills the GIF decoder's table of codes, so the writer starts it again: every
// pixel must match the same picture written as PNG.
TEST (ImageDecoders, AGifThatFillsTheCodeTableMatchesItsPng)
{
    kwtest::TempDir dir { "kw-decoders" };
    const auto gifPath = (dir.path() / "noise.gif").string();
    const auto pngPath = (dir.path() / "noise.png").string();
    // GIF codes have at most 12 bits, so the table ends at 4096 entries; 60000 noisy pixels in up
    // to 256 colours need far more. The fixed seed keeps the noise the same in every run.
    auto made = kwtest::runCommand ({ "convert", "-seed", "7", "-size", "300x200", "plasma:", "+noise", "Random", "-colors", "256", "-interlace", "GIF", gifPath });
    ASSERT_EQ (made.exitCode, 0) << made.output;
    // The PNG is made from the finished GIF, not from the noise, so both hold the colours left
    // after the reduction to 256 and can be compared exactly.
    made = kwtest::runCommand ({ "convert", gifPath, "PNG24:" + pngPath });
    ASSERT_EQ (made.exitCode, 0) << made.output;

    const auto gif = ImageLoading::loadFrom (juce::File (gifPath));
    const auto png = ImageLoading::loadFrom (juce::File (pngPath));
    ASSERT_TRUE (gif.isValid());
    ASSERT_TRUE (png.isValid());
    // Equal bounds are required before the loop, which uses the GIF's size to index both pictures.
    ASSERT_EQ (gif.getBounds(), png.getBounds());
    // Differences are counted so that a broken decoder gives one failure with a total, not one for
    // each of 60000 pixels.
    int differing = 0;
    for (int y = 0; y < gif.getHeight(); ++y)
        for (int x = 0; x < gif.getWidth(); ++x)
            differing += gif.getPixelAt (x, y) != png.getPixelAt (x, y) ? 1 : 0;
    EXPECT_EQ (differing, 0);

    // Cut in its pixel data, it is refused.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (juce::File (gifPath).loadFileAsData (bytes));
    const auto all = bytesOf (bytes);
    EXPECT_FALSE (load (Bytes (all.begin(), all.begin() + static_cast<std::ptrdiff_t> (all.size() / 2))).isValid());
}
