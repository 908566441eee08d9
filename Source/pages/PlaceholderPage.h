#pragma once

#include <pagebase/KWViewControllerBase.h>

/** The page of a tab whose own page is not part of the program yet: the view "PlaceholderPage" with the tab's
    title in its "title" label.

    Threading: message thread only. */
class PlaceholderPage : public KWViewControllerBase
{
public:
    PlaceholderPage (KestrowContext& context, const juce::String& title);

    const juce::String& getTitle() const noexcept { return title; }

private:
    juce::String title;
};
