// The path rules of SVGControl.
#include <SvgViews/core/SVGControl.h>

namespace Tandrel
{
// The path grows from the inside out: an ancestor's ID goes in front of what is there, and an
// ancestor without one is skipped, so "b" in an unnamed panel in "a" gives "/a/b".
juce::String SVGControl::getComponentURL (const juce::Component& component)
{
    if (component.getComponentID().isEmpty())
        return {};
    juce::String path = component.getComponentID();
    for (auto* parent = component.getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
        if (parent->getComponentID().isNotEmpty())
            path = parent->getComponentID() + "/" + path;
    return "/" + path;
}

juce::String SVGControl::joinURL (const juce::String& base, const juce::String& part)
{
    if (part.isEmpty())
        return base;
    // The joint gets one slash: "/a/" with "/b" and "/a" with "b" both give "/a/b". An empty base
    // gives "/b".
    return (base.endsWithChar ('/') ? base : base + "/") + (part.startsWithChar ('/') ? part.substring (1) : part);
}

juce::String SVGControl::resolveEllipsesInURL (const juce::String& url)
{
    // Segments keep their empty members ("/a" is "", "a"); the empty text has none.
    juce::StringArray segments;
    if (url.isNotEmpty())
        segments.addTokens (url, "/", {});

    for (;;)
    {
        // "/a/b/../c" has ".." at index 3, so segments 2 and 3 go and "/a/c" remains. A ".." at
        // index 0 has no segment before it to cancel and ends the loop.
        const auto at = segments.indexOf ("..");
        if (at <= 0)
            break;
        segments.removeRange (at - 1, 2);
    }

    auto result = segments.joinIntoString ("/");
    while (result.endsWithChar ('/'))
        result = result.dropLastCharacters (1);
    return result;
}

juce::String SVGControl::resolveURL (const juce::String& base, const juce::String& target)
{
    if (base.isEmpty() && target.isEmpty())
        return {};
    if (target.startsWithChar ('/'))
        return target;
    return resolveEllipsesInURL (joinURL (base, target));
}

juce::String SVGControl::resolveComponentURL (const juce::Component& component, const juce::String& part)
{
    // A leading slash does not make part absolute here, unlike the target in resolveURL.
    return resolveEllipsesInURL (joinURL (getComponentURL (component), part));
}
} // namespace Tandrel
