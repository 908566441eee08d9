#pragma once

#include <strings/LocalisedStrings.h>

#include <SvgViews/core/SVGManager.h>

#include <memory>

/** The application context: every page and dialogue receives it by reference at construction, and it
    outlives them all. It holds the version text the views show, the interface's text table and the view
    framework's manager, from which every view is built.

    Threading: built and used on the message thread.
    @see KWViewControllerBase */
class KestrowContext
{
public:
    /** The version text from the build's version, the embedded text table, and a manager with an empty
        resource prefix (the application's colours are those of its artwork). Classes and documents are
        registered on the manager by whoever starts the interface. */
    KestrowContext();

    /** "Version : " followed by the application's version. */
    juce::String versionText;
    LocalisedStrings strings;
    std::shared_ptr<Tandrel::SVGManager> svgManager;

    JUCE_DECLARE_NON_COPYABLE (KestrowContext)
};
