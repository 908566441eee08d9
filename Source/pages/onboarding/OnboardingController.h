#pragma once

#include <pages/onboarding/OnboardingPage.h>

#include <functional>
#include <memory>
#include <vector>

namespace Tandrel
{
class SVGButton;
class SVGFlexBox;
class SVGLabel;
class SVGPageSwitcher;
} // namespace Tandrel

/** The onboarding wizard: a title, the pages' views side by side in a scrolling area of which one is on
    show, a row of page dots, BACK and NEXT. NEXT moves on once the page on show is complete; on the last
    page it reads FINISH, is enabled only while every page is complete, and then runs the finish handler at
    each press (the wizard does not close itself; the host hides it). BACK is present but invisible on the
    first page and fades in on the later ones.

    The pages' views become cells of the area (the area owns them from then on); their controls stay in
    the pages' own control trees, never in the wizard's. The dots only show the position: they take no
    clicks. An empty list of pages leaves NEXT disabled and nothing else happens.

    Threading: message thread only.
    @see OnboardingPage, OB_LocationSelector */
class OnboardingController : public KWViewControllerBase
{
public:
    /** Loads the view "OnBoardingView" and puts the pages' views into it, the first one on show. */
    OnboardingController (KestrowContext& context, std::vector<std::shared_ptr<OnboardingPage>> pages);
    ~OnboardingController() override;

    void viewDidAppear() override {}

    void setFinishHandler (std::function<void()> handler);

    size_t getCurrentIndex() const noexcept { return currentIndex; }
    juce::Component* getCurrentView() const noexcept { return currentView; }

private:
    void setupTitle();
    void setupBackButton();
    void setupForwardButton();
    void setupProgressSelector();
    void back();
    void forward();
    void updateButtons();
    bool allPagesComplete() const;

    std::function<void()> finishHandler;
    Tandrel::SVGLabel* titleLabel = nullptr;
    Tandrel::SVGButton* previousButton = nullptr;
    Tandrel::SVGButton* nextButton = nullptr;
    Tandrel::SVGFlexBox* pageArea = nullptr;
    Tandrel::SVGPageSwitcher* progressSelector = nullptr;
    juce::Component* currentView = nullptr;
    std::vector<std::shared_ptr<OnboardingPage>> pages;
    size_t currentIndex = 0;
};
