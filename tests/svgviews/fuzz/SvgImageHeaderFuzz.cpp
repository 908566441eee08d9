// Fuzz target: pictures from files and from the vendor's service, as the image view and the picture cache
// load them. Reads the declared size of PNG, JPEG and GIF headers and decodes what passes the size limits.
// Checks that nothing crashes (damaged pixel data included), reads out of bounds or allocates for a size
// the header should have refused.
#include <SvgViews/media/ImageLoading.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    juce::MemoryInputStream header (data, size, false);
    const auto declared = Tandrel::ImageLoading::readDeclaredSize (header);

    juce::MemoryInputStream stream (data, size, false);
    const auto image = Tandrel::ImageLoading::loadFrom (stream);
    if (image.isValid() && (! declared || ! Tandrel::ImageLoading::isDecodable (*declared)))
        __builtin_trap(); // decoded although the header was refused
    return 0;
}
