#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace Tandrel
{
/** Opens compiled-in files by URL (the SVG manager implements it). */
class StreamLibraryServer
{
public:
    virtual ~StreamLibraryServer() = default;
    /** A stream over the resource named by the URL's last part, or null when there is none. */
    virtual std::shared_ptr<juce::InputStream> openStream (const juce::String& url) = 0;
};
} // namespace Tandrel
