#pragma once

#include <pagebase/KWViewControllerBase.h>

#include <functional>

/** A page of the onboarding wizard: a view controller that can say whether the user has done what it asks,
    and tells the wizard (completionChanged, set by the wizard) when that may have changed. Loads no view.

    Threading: message thread only.
    @see OnboardingController, OB_LocationSelector */
class OnboardingPage : public KWViewControllerBase
{
public:
    explicit OnboardingPage (KestrowContext& context) : KWViewControllerBase (context) {}
    ~OnboardingPage() override = default;

    virtual bool isComplete() { return false; }

    /** Set by the wizard; the page calls it with its completeness whenever that may have changed. */
    std::function<void (bool)> completionChanged;
};
