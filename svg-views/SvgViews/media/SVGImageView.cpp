/*
 * Shows a picture named by a property and, on request, paints it from a series of ever smaller
 * copies. A property change loads the picture and rebuilds the copies in levels; paint works out
 * the size on screen and lets chooseMipmap pick one of them. The copies are made from the picture
 * the base component holds, so they have to be rebuilt after it changes.
 */
#include <SvgViews/core/SVGManager.h>
#include <SvgViews/media/ImageLoading.h>
#include <SvgViews/media/SVGImageView.h>

namespace Tandrel
{
namespace
{
const juce::Identifier imageFileNameId ("imageFileName");
const juce::Identifier mipmapId ("mipmap");
constexpr float mipmapScale = 0.75f;
} // namespace

SVGImageView::SVGImageView (const SVGManager& m, const std::shared_ptr<juce::XmlElement>& genre,
                            const juce::XmlElement* instance)
    : juce::ImageComponent (juce::String()), SVGControl (m)
{
    initialise (*this, m, genre, instance);
    valueTreePropertyChanged (propertyTree, juce::Identifier());
    createHitArea (genre);
}

void SVGImageView::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree != propertyTree)
        return;
    const auto* name = property.isNull() ? nullptr : &property;
    applyProperty (*this, name, true);

    // The picture comes before the mipmap switch, so that a pass handling both builds the copies
    // from the new picture.
    if (propertyMatches (imageFileNameId, name))
    {
        setImageFromName (tree[imageFileNameId].toString());
        if (mipmap)
            buildMipmaps (mipmapScale);
    }
    if (propertyMatches (mipmapId, name))
    {
        mipmap = SVGManager::varToBool (tree[mipmapId]);
        if (mipmap && imageLoaded)
            buildMipmaps (mipmapScale);
        repaint();
    }
}

void SVGImageView::setImageFromName (const juce::String& name)
{
    // Set even for an empty name or a picture that fails to load: the flag tells that a name was
    // applied, not that there are pixels to show.
    imageLoaded = true;
    if (name.isEmpty())
    {
        setImage ({});
        return;
    }
    if (juce::File::isAbsolutePath (name))
    {
        setImage (ImageLoading::loadFrom (juce::File (name)));
        return;
    }
    if (auto stream = manager.openStream (name))
        setImage (ImageLoading::loadFrom (*stream));
}

// The factor must be below 1, or the loop never ends. At 0.75 a 2000 by 1000 picture gives 1500 by
// 750, 1125 by 562 and 843 by 421, four levels with the picture itself. An invalid image has size
// 0 and leaves a single level.
void SVGImageView::buildMipmaps (float scaleFactor)
{
    levels.clearQuick();
    levels.add (getImage());
    const auto larger = [] (const juce::Image& image) { return juce::jmax (image.getWidth(), image.getHeight()); };
    while (larger (levels.getLast()) > largestUnscaledSide)
    {
        const auto& last = levels.getReference (levels.size() - 1);
        // Truncated like the sizes of the levels before, but never to nothing: a strip 1 pixel wide keeps
        // its pixel while its length shrinks.
        const auto width = juce::jmax (1, static_cast<int> (static_cast<float> (last.getWidth()) * scaleFactor));
        const auto height = juce::jmax (1, static_cast<int> (static_cast<float> (last.getHeight()) * scaleFactor));
        levels.add (last.rescaled (width, height, juce::Graphics::mediumResamplingQuality));
    }
}

juce::Image SVGImageView::chooseMipmap (int pixelWidth, int pixelHeight) const
{
    if (! imageLoaded || ! mipmap || levels.size() <= 1)
        return getImage();
    const auto& first = levels.getReference (0);
    if (pixelWidth >= first.getWidth() || pixelHeight >= first.getHeight())
        return getImage();
    // The upper bound is exclusive. Where two levels share a side, as in a strip 1 pixel wide, the
    // range is empty and the other side decides.
    const auto within = [] (int value, int low, int previous) { return value >= low && value < juce::jmax (low, previous); };
    for (int i = 1; i < levels.size(); ++i)
    {
        const auto& level = levels.getReference (i);
        const auto& before = levels.getReference (i - 1);
        // With the levels of a 2000 by 1000 picture, 1200 by 600 falls between 1125 and 1500 in
        // width, so the 1500 by 750 copy is drawn and only ever reduced.
        if (within (pixelWidth, level.getWidth(), before.getWidth())
            || within (pixelHeight, level.getHeight(), before.getHeight()))
            return before;
    }
    // The size is below every level in both directions: 300 by 200 gets the 843 by 421 copy.
    return levels.getLast();
}

void SVGImageView::paint (juce::Graphics& g)
{
    if (! mipmap)
    {
        juce::ImageComponent::paint (g);
        return;
    }
    float displayScale = 1.0f;
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds()))
        if (display->scale > 0.0)
            displayScale = static_cast<float> (display->scale);
    const auto physical = g.getInternalContext().getPhysicalPixelScaleFactor();
    // The context's factor is divided by the display's own scale, so a view 400 wide at factor 2
    // on a display of scale 2 chooses its level for 400.
    const auto pixelWidth = static_cast<int> (static_cast<float> (getWidth()) * physical / displayScale);
    const auto pixelHeight = static_cast<int> (static_cast<float> (getHeight()) * physical / displayScale);

    g.setOpacity (1.0f);
    g.drawImage (chooseMipmap (pixelWidth, pixelHeight), getLocalBounds().toFloat(), getImagePlacement());
}
} // namespace Tandrel
