/*
 * Finds a font family by exact name in a fixed table and makes a typeface from the compiled-in
 * bytes its entry names.
 */
#include <SvgViews/lookandfeel/EmbeddedFaces.h>

#include <EmbeddedResources.h>

namespace Tandrel::EmbeddedFaces
{
const std::vector<Face>& all()
{
    // Built on the first call; C++ lets one thread do it while others wait.
    static const std::vector<Face> faces {
        { "ProximaNova-Regular", "ProximaNovaRegular_otf" },
        { "OxygenMono-Regular", "OxygenMonoRegular_ttf" },
    };
    return faces;
}

bool isEmbeddedFamily (const juce::String& family)
{
    for (const auto& face : all())
        if (family == face.family)
            return true;
    return false;
}

juce::Typeface::Ptr createTypeface (const juce::String& family)
{
    for (const auto& face : all())
        if (family == face.family)
        {
            int size = 0;
            const char* data = EmbeddedResources::findByName (face.resource, size);
            // Checked before the cast, which would turn a negative size into a huge one.
            if (data == nullptr || size <= 0)
                return nullptr;
            return juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size));
        }
    return nullptr;
}
} // namespace Tandrel::EmbeddedFaces
