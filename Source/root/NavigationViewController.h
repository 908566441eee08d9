#pragma once

#include <pagebase/KWViewControllerBase.h>

/** The home view and host of every page. So far a plain view of the design size that keeps what the root
    asked of it; the pages, the tabs and the link router join it here.

    Threading: message thread only. */
class NavigationViewController : public KWViewControllerBase
{
public:
    explicit NavigationViewController (KestrowContext& context);

    void loadView (const juce::String& viewId) override;
    void repopulate() override;

    void showLoginView (bool animated);
    void hideLoginView (bool animated);
    void showOnboardingController();

    /** True when the link was handled; the answer is `linkAnswer` until the router joins. */
    bool handleUrlArguments (const juce::String& arguments);

    // What was asked, in order ("repopulate", "showLoginView", "hideLoginView", "showOnboardingController",
    // "handleUrlArguments <text>").
    juce::StringArray calls;
    bool linkAnswer = false;
};
