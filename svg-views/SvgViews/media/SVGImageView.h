#pragma once

#include <SvgViews/core/SVGControl.h>

namespace Tandrel
{
/** The image view, registered as "ImageView": a picture from a file or from the resource index, for
    product and banner pictures. Pages write "imageFileName": empty removes the picture, an absolute path
    (what juce::File::isAbsolutePath accepts: "/..." or "~/..." for the home folder) loads that file, any
    other text is a resource opened through the manager. A file that cannot be read shows nothing; a
    resource that does not exist keeps the picture shown. Pictures are loaded through ImageLoading, so one
    whose header declares a huge size is never decoded.

    With "mipmap" the view keeps copies of a picture larger than 1024 pixels on a side, each 0.75 the size
    of the one before, down to the first at most 1024 on its larger side, and paints the smallest copy that
    is still at least as large as its pixel size in one direction, so a large picture drawn small stays
    smooth. Turning "mipmap" off keeps the copies but paints the picture itself.

    Threading: message thread only; pictures are loaded synchronously inside the property change.
    @see ImageLoading, SVGControl */
class SVGImageView : public juce::ImageComponent, public SVGControl
{
public:
    static constexpr auto keyword = "ImageView";
    static constexpr int largestUnscaledSide = 1024;

    SVGImageView (const SVGManager& manager, const std::shared_ptr<juce::XmlElement>& genre,
                  const juce::XmlElement* instance);

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    /** Shows the picture named as "imageFileName" describes (see the class comment). */
    void setImageFromName (const juce::String& name);

    /** Rebuilds the copies from the picture shown: level 0 is the picture; while the last level is larger
        than 1024 on a side, a copy of it scaled by the factor (each side at least 1 pixel) is added. */
    void buildMipmaps (float scaleFactor);

    /** The level to draw into the pixel size: the picture itself without mipmaps or when the size reaches
        its width or height; else the level before the first whose width or height range holds the size;
        else the smallest level. */
    juce::Image chooseMipmap (int pixelWidth, int pixelHeight) const;

    const juce::Array<juce::Image>& getMipmapLevels() const noexcept { return levels; }
    bool isImageLoaded() const noexcept { return imageLoaded; }
    bool isUsingMipmaps() const noexcept { return mipmap; }

    void paint (juce::Graphics&) override;

private:
    bool imageLoaded = false;
    bool mipmap = false;
    juce::Array<juce::Image> levels;

    JUCE_DECLARE_NON_COPYABLE (SVGImageView)
};
} // namespace Tandrel
