/*
 * Checks how SVGImageView finds, replaces, scales and paints its picture, and how ImageLoading
 * judges a picture by the size its header declares. Helpers produce encoded pictures in memory,
 * some with a header that claims a false size; the fixture writes them to a temporary folder and
 * hands the path to the view through its imageFileName property. The view's mipmap property
 * controls whether smaller levels are built and used. The last test leaves out the view and calls
 * readDeclaredSize and loadFrom directly on the bytes.
 */
#include <PixelProbe.h>
#include <ScopedEnvironment.h>
#include <SvgViewFixture.h>
#include <TempDir.h>

#include <SvgViews/media/ImageLoading.h>
#include <SvgViews/media/SVGImageView.h>

#include <gtest/gtest.h>

#include <vector>

using Tandrel::SVGImageView;
namespace ImageLoading = Tandrel::ImageLoading;

namespace
{
const juce::Identifier imageFileName ("imageFileName");
const juce::Identifier mipmap ("mipmap");

/** The quarters of the fixture TestImage.png (64 by 48): top left, top right, bottom left, bottom right. */
const juce::Colour quarters[] = { juce::Colour (0xffe03020), juce::Colour (0xff20a040), juce::Colour (0xff2050e0),
                                  juce::Colour (0xfff0c020) };

juce::MemoryBlock encode (juce::ImageFileFormat& format, int width, int height)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    image.clear (image.getBounds(), juce::Colours::teal);
    juce::MemoryOutputStream out;
    if (! format.writeImageToStream (image, out))
        throw std::runtime_error ("the picture could not be encoded");
    return out.getMemoryBlock();
}

juce::MemoryBlock png (int width, int height)
{
    juce::PNGImageFormat format;
    return encode (format, width, height);
}

/** A PNG whose header claims another size than its pixels have. */
juce::MemoryBlock pngClaiming (std::uint32_t width, std::uint32_t height)
{
    auto data = png (4, 4);
    auto* bytes = static_cast<std::uint8_t*> (data.getData());
    for (int i = 0; i < 4; ++i)
    {
        // The width is at offset 16, after signature (8), chunk length (4) and type (4), and the
        // height follows at 20. The header's checksum is left as it was, so reading the declared
        // size must not depend on it.
        bytes[16 + i] = static_cast<std::uint8_t> (width >> (24 - 8 * i));
        bytes[20 + i] = static_cast<std::uint8_t> (height >> (24 - 8 * i));
    }
    return data;
}

juce::MemoryBlock jpeg (int width, int height)
{
    juce::JPEGImageFormat format;
    return encode (format, width, height);
}

/** A JPEG whose frame header claims another size. */
juce::MemoryBlock jpegClaiming (std::uint16_t width, std::uint16_t height)
{
    auto data = jpeg (8, 8);
    auto* bytes = static_cast<std::uint8_t*> (data.getData());
    // Looks for the baseline frame header, marker 0xff 0xc0. Its height is at offset 5 and its
    // width at 7, each with the high byte first; the bound keeps offset 8 inside the data.
    for (size_t i = 2; i + 8 < data.getSize(); ++i)
        if (bytes[i] == 0xff && bytes[i + 1] == 0xc0)
        {
            bytes[i + 5] = static_cast<std::uint8_t> (height >> 8);
            bytes[i + 6] = static_cast<std::uint8_t> (height);
            bytes[i + 7] = static_cast<std::uint8_t> (width >> 8);
            bytes[i + 8] = static_cast<std::uint8_t> (width);
            return data;
        }
    throw std::runtime_error ("no frame header in the JPEG");
}

/** A 1 by 1 GIF (screen and frame), a comment extension before the frame; the frame's size can be
    changed. */
juce::MemoryBlock gif (std::uint16_t frameWidth = 1, std::uint16_t frameHeight = 1)
{
    // Screen and frame sizes are stored low byte first. The comment ends at byte 26, where the
    // frame's comma stands, and a case below cuts there. The pixel data 0x4c, 0x01 holds three bit
    // codes, lowest bits first: 4 (start), 1 (the white entry) and 5 (end), which is one pixel, so
    // a larger frame claims more than the data holds.
    std::vector<std::uint8_t> bytes { 'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0,
                                      0, 0, 0, 0xff, 0xff, 0xff, // global colour table of two
                                      '!', 0xfe, 3, 'k', 'w', '!', 0, // comment
                                      ',', 0, 0, 0, 0,
                                      static_cast<std::uint8_t> (frameWidth), static_cast<std::uint8_t> (frameWidth >> 8),
                                      static_cast<std::uint8_t> (frameHeight), static_cast<std::uint8_t> (frameHeight >> 8),
                                      0, 2, 2, 0x4c, 0x01, 0, ';' };
    return juce::MemoryBlock (bytes.data(), bytes.size());
}

struct ImageViewTest : kwtest::SvgViewFixture
{
    SVGImageView& make (const juce::String& id = "picture::genre:ImageView")
    {
        return instance<SVGImageView> ("<g id=\"" + id + "\"><rect width=\"128\" height=\"96\"/></g>", "an image view");
    }

    /** Writes the data as a file of the folder and returns its absolute path. */
    juce::String file (const juce::String& name, const juce::MemoryBlock& data)
    {
        // Replaces an existing file of the same name and throws when writing fails, so a test
        // cannot go on with a path to nothing.
        const auto f = juce::File (juce::String (dir.path().string())).getChildFile (name);
        if (! f.replaceWithData (data.getData(), data.getSize()))
            throw std::runtime_error ("cannot write " + name.toStdString());
        return f.getFullPathName();
    }

    static juce::String sizes (const juce::Array<juce::Image>& levels)
    {
        juce::StringArray parts;
        for (const auto& level : levels)
            parts.add (juce::String (level.getWidth()) + "x" + juce::String (level.getHeight()));
        return parts.joinIntoString (" ");
    }

    static juce::String size (const juce::Image& image)
    {
        // An invalid image has no size to show, so it reads as "none" and the tables can expect
        // that like any other result.
        return image.isValid() ? juce::String (image.getWidth()) + "x" + juce::String (image.getHeight()) : "none";
    }

    kwtest::TempDir dir { "kw-images" };
};

TEST_F (ImageViewTest, MipmapLevelsShrinkByAQuarterDownTo1024AndKeepAPixelPerSide)
{
    struct Case
    {
        const char* name;
        int width, height;
        const char* levels;
    };
    // Each level is three quarters of the one before, rounded down, until both sides are at most
    // 1024. Rounding builds up from level to level: 1687 gives 1265 and that gives 948, while 3000
    // scaled directly would give 949. A side of 1 would round to 0 and is held at 1. A picture
    // already within the limit is its own single level.
    const Case cases[] = {
        { "large", 3000, 2000, "3000x2000 2250x1500 1687x1125 1265x843 948x632" },
        { "at the limit", 1024, 800, "1024x800" },
        { "a strip one pixel wide", 1, 5000, "1x5000 1x3750 1x2812 1x2109 1x1581 1x1185 1x888" },
    };
    for (const auto& c : cases)
    {
        // Spaces in the case name become underscores to form the file name, as in
        // at_the_limit.png.
        const auto path = file (juce::String (c.name).replace (" ", "_") + ".png", png (c.width, c.height));
        auto& view = make ("picture::genre:ImageView::mipmap:true");
        view.propertyTree.setProperty (imageFileName, path, nullptr);
        EXPECT_EQ (sizes (view.getMipmapLevels()), c.levels) << c.name;
        for (const auto& level : view.getMipmapLevels())
            EXPECT_TRUE (level.isValid()) << c.name;
    }
}

TEST_F (ImageViewTest, ChoosesTheSmallestLevelStillAsLargeAsThePixelsInOneDirection)
{
    const auto path = file ("large.png", png (3000, 2000));
    auto& view = make();
    view.propertyTree.setProperty (imageFileName, path, nullptr);
    // Without "mipmap" there are no levels, whatever the size.
    EXPECT_TRUE (view.getMipmapLevels().isEmpty());
    EXPECT_EQ (size (view.chooseMipmap (100, 60)), "3000x2000");

    // Turning it on builds the levels from the picture already shown. A size on the lower bound of a level's
    // range takes the level above it.
    view.propertyTree.setProperty (mipmap, true, nullptr);
    struct Case
    {
        int width, height;
        const char* level;
    };
    // Every expected level is the smallest one larger than the request on both sides, or the full
    // picture when none is. For 10 by 1500 the level 2250x1500 only equals the height, so
    // 3000x2000 is taken; 947 is still below 948, so the last level serves.
    const Case cases[] = {
        { 1300, 860, "1687x1125" }, { 2500, 1600, "3000x2000" }, { 100, 60, "948x632" },
        { 3000, 10, "3000x2000" },  { 10, 1500, "3000x2000" },   { 1265, 843, "1687x1125" }, { 947, 10, "948x632" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (size (view.chooseMipmap (c.width, c.height)), c.level) << c.width << "x" << c.height;

    // Off again: the levels stay, the picture itself is drawn.
    view.propertyTree.setProperty (mipmap, false, nullptr);
    // All five levels of the 3000 by 2000 picture remain, yet chooseMipmap passes over them while
    // the property is off.
    EXPECT_EQ (view.getMipmapLevels().size(), 5);
    EXPECT_EQ (size (view.chooseMipmap (100, 60)), "3000x2000");
}

TEST_F (ImageViewTest, NamesOfFilesAndResources)
{
    kwtest::ScopedEnvironment env;
    // The case with ~/home.png depends on this: the tilde has to lead to the temporary folder,
    // where home.png is written next.
    env.set ("HOME", dir.path().string());
    file ("home.png", png (10, 7));
    // The length 13 leaves out the terminating zero, so the file holds just these characters.
    const auto broken = file ("broken.png", juce::MemoryBlock ("not a picture", 13));

    auto& view = make ("picture::genre:ImageView::imageFileName:TestImage.png");
    EXPECT_EQ (size (view.getImage()), "64x48");
    struct Case
    {
        const char* name;
        juce::String imageFileName;
        const char* shown;
    };
    // One view goes through all the cases, so their order matters: each starts from the picture
    // the one before left. The resource is shown again after the missing file so that the unknown
    // resource has a picture to keep. An absolute path that cannot be loaded clears the picture,
    // while an unknown resource name leaves it.
    const Case cases[] = {
        { "an empty name removes the picture", "", "none" },
        { "a resource", "TestImage.png", "64x48" },
        { "a missing absolute file", "/nonexistent/kestrow/picture.png", "none" },
        { "the resource again", "TestImage.png", "64x48" },
        { "an unknown resource keeps the picture", "NoSuchPicture.png", "64x48" },
        { "a file in the home folder", "~/home.png", "10x7" },
        { "a file that is no picture", broken, "none" },
    };
    for (const auto& c : cases)
    {
        // The first imageFileName is the property's identifier from the top of the file;
        // c.imageFileName is the value of this case.
        view.propertyTree.setProperty (imageFileName, c.imageFileName, nullptr);
        EXPECT_EQ (size (view.getImage()), c.shown) << c.name;
        // isImageLoaded stays true even when no picture is shown, so it cannot stand in for
        // getImage().isValid().
        EXPECT_TRUE (view.isImageLoaded()) << c.name;
    }
}

TEST_F (ImageViewTest, PaintsThePictureWithAndWithoutMipmaps)
{
    for (const bool withMipmaps : { false, true })
    {
        auto& view = make (juce::String ("picture::genre:ImageView::imageFileName:TestImage.png::mipmap:")
                           + (withMipmaps ? "true" : "false"));
        // Stretching to 128 by 96 doubles the 64 by 48 picture in both directions, so the points
        // checked below are the centres of its four quarters.
        view.setImagePlacement (juce::RectanglePlacement::stretchToFit);
        view.setBounds (0, 0, 128, 96);
        const auto image = view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f);
        EXPECT_TRUE (kwtest::pixelNear (image, 32, 24, quarters[0])) << withMipmaps;
        EXPECT_TRUE (kwtest::pixelNear (image, 96, 24, quarters[1])) << withMipmaps;
        EXPECT_TRUE (kwtest::pixelNear (image, 32, 72, quarters[2])) << withMipmaps;
        EXPECT_TRUE (kwtest::pixelNear (image, 96, 72, quarters[3])) << withMipmaps;
    }
}

TEST_F (ImageViewTest, APictureClaimingAHugeSizeIsNeverDecoded)
{
    // The view starts with a valid picture, so an invalid image afterwards shows that the refused
    // file also removed the old one.
    auto& view = make ("picture::genre:ImageView::imageFileName:TestImage.png");
    view.propertyTree.setProperty (imageFileName, file ("huge.png", pngClaiming (100000, 100000)), nullptr);
    EXPECT_FALSE (view.getImage().isValid());
}

TEST (ImageLoading, TheDeclaredSizeDecidesBeforeDecoding)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock data;
        juce::String declared; // "none" when the header gives no size
        bool decodes;
    };
    // The first refusals differ in their reason: 16385 by 1 has few pixels but one side too long,
    // while 8000 by 8000 keeps both sides below 16384 and has too many pixels. The large GIF
    // declares its frame's size, not its 1 by 1 screen. The cut cases stop before the size: 12
    // bytes of PNG are the signature and one length field, and 26 bytes of GIF end just before the
    // frame.
    const Case cases[] = {
        { "PNG", png (20, 10), "20x10", true },
        { "PNG claiming 100000 by 100000", pngClaiming (100000, 100000), "100000x100000", false },
        { "PNG wider than 16384", pngClaiming (16385, 1), "16385x1", false },
        { "PNG of 64 megapixels", pngClaiming (8000, 8000), "8000x8000", false },
        { "PNG of zero width", pngClaiming (0, 4), "0x4", false },
        { "PNG claiming 2^32 - 1", pngClaiming (0xffffffffu, 1), "4294967295x1", false },
        { "JPEG", jpeg (20, 10), "20x10", true },
        { "JPEG claiming 60000 by 60000", jpegClaiming (60000, 60000), "60000x60000", false },
        { "GIF", gif(), "1x1", true },
        { "GIF whose frame is larger than its screen", gif (65535, 65535), "65535x65535", false },
        { "text", juce::MemoryBlock ("hello, world", 12), "none", false },
        { "PNG cut after its signature", juce::MemoryBlock (png (4, 4).getData(), 12), "none", false },
        { "JPEG cut in a segment", juce::MemoryBlock (jpeg (4, 4).getData(), 30), "none", false },
        { "GIF without a frame", juce::MemoryBlock (gif().getData(), 26), "none", false },
        { "empty", juce::MemoryBlock(), "none", false },
    };
    for (const auto& c : cases)
    {
        // Each call gets a stream of its own, because readDeclaredSize moves the read position and
        // loadFrom has to begin at the first byte.
        juce::MemoryInputStream header (c.data, false);
        const auto size = ImageLoading::readDeclaredSize (header);
        // A declared size is reported even when it is unusable, such as 0x4; "none" is kept for
        // headers that yield no size, and refusing to decode is left to loadFrom.
        EXPECT_EQ (size ? juce::String (size->width) + "x" + juce::String (size->height) : juce::String ("none"),
                   c.declared)
            << c.name;
        juce::MemoryInputStream stream (c.data, false);
        EXPECT_EQ (ImageLoading::loadFrom (stream).isValid(), c.decodes) << c.name;
    }
}
} // namespace
