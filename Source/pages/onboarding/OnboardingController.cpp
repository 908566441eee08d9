/*
 * Steps through a list of pages with currentIndex as the one piece of navigation state: back and
 * forward only move it, and updateButtons then derives the label, the enablement, the fade, the
 * scroll position and the dot from it. A page reports progress through completionChanged, which
 * leads to the same updateButtons, so the display has a single place of refresh. The constructor
 * finds the controls first, then moves the pages' views into the area, and refreshes last.
 */
#include <pages/onboarding/OnboardingController.h>

#include <context/KestrowContext.h>
#include <pagebase/ControlLookup.h>

#include <SvgViews/button/ButtonIds.h>
#include <SvgViews/button/SVGButton.h>
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/RadioGroupController.h>
#include <SvgViews/flex/SVGFlexBox.h>
#include <SvgViews/flex/SVGPageSwitcher.h>
#include <SvgViews/text/SVGLabel.h>

#include <algorithm>

namespace
{
// These words are compared as well as shown: forward recognises the last page by finishText on the
// button, so the label and the test must keep using the same constant.
const juce::String backText ("BACK"), nextText ("NEXT"), finishText ("FINISH");
constexpr int fadeMs = 300;
constexpr float scrollSeconds = 0.65f;

void setLabel (Tandrel::SVGButton* button, const juce::String& text)
{
    if (button != nullptr)
        Tandrel::SVGControl::setProperty (*button, Tandrel::ButtonIds::label, text);
}
} // namespace

OnboardingController::OnboardingController (KestrowContext& c, std::vector<std::shared_ptr<OnboardingPage>> pageList)
    : KWViewControllerBase (c), pages (std::move (pageList))
{
    loadView ("OnBoardingView");
    currentIndex = 0;
    setupTitle();
    setupBackButton();
    setupForwardButton();
    setupProgressSelector();

    pageArea = findControl<Tandrel::SVGFlexBox> (getView(), "dynamicArea");
    juce::Array<juce::Component*> views;
    for (auto& page : pages)
    {
        // The bool is ignored because FINISH depends on every page; updateButtons asks each one it
        // needs. The callback holds a raw this, which the destructor withdraws.
        page->completionChanged = [this] (bool) { updateButtons(); };
        // The area owns the cells it is given: the page hands its view over.
        if (auto view = page->releaseView())
            views.add (view.release());
    }
    if (pageArea != nullptr)
    {
        // Registration is switched off before the cells go in, so that the pages' controls stay
        // out of the wizard's control tree. Cells are later addressed by currentIndex, so page and
        // cell numbers agree only while every page yields a view.
        pageArea->setRegisterCells (false);
        pageArea->setCells (views);
    }
    else
    {
        // The views were released from their pages above, so without an area nobody else would
        // delete them.
        for (auto* view : views)
            delete view;
    }
    // Comes after setCells, because it scrolls to the first cell and stores it as currentView.
    updateButtons();
}

OnboardingController::~OnboardingController()
{
    // The pages may outlive the wizard (the host shares them); they must not call into it then.
    for (auto& page : pages)
        page->completionChanged = nullptr;
}

void OnboardingController::setFinishHandler (std::function<void()> handler) { finishHandler = std::move (handler); }

void OnboardingController::setupTitle()
{
    titleLabel = findControl<Tandrel::SVGLabel> (getView(), "titleLabel");
    if (titleLabel != nullptr)
        titleLabel->setText (context.strings.translate ("ON_BOARDING_TITLE_TEXT"), juce::dontSendNotification);
}

void OnboardingController::setupBackButton()
{
    previousButton = findControl<Tandrel::SVGButton> (getView(), "previousButton");
    if (previousButton == nullptr)
        return;
    setLabel (previousButton, backText);
    // Starts transparent, so the first refresh, which fades to 0 on page 0, shows no flash of
    // BACK.
    previousButton->setAlpha (0.0f);
    handleButtonClick (Tandrel::SVGControl::getComponentURL (*previousButton), false, [this] { back(); });
}

void OnboardingController::setupForwardButton()
{
    nextButton = findControl<Tandrel::SVGButton> (getView(), "nextButton");
    if (nextButton != nullptr)
        handleButtonClick (Tandrel::SVGControl::getComponentURL (*nextButton), false, [this] { forward(); });
}

void OnboardingController::setupProgressSelector()
{
    progressSelector = findControl<Tandrel::SVGPageSwitcher> (getView(), "progressSelector");
    if (progressSelector != nullptr)
        progressSelector->setInterceptsMouseClicks (false, false);
}

void OnboardingController::back()
{
    // The index is unsigned: without this guard a press on the first page would wrap it to a huge
    // value.
    if (currentIndex > 0)
        --currentIndex;
    updateButtons();
}

void OnboardingController::forward()
{
    // With three pages, index 1 becomes min(2, 2) = 2 and index 2 stays at min(3, 2) = 2. For an
    // empty list size() - 1 would wrap, hence the test. Completeness is not checked here; the
    // disabled button holds the user back.
    if (! pages.empty())
        currentIndex = std::min (currentIndex + 1, pages.size() - 1);
    // The label reads FINISH only if the press came on the last page.
    if (finishHandler && allPagesComplete() && nextButton != nullptr && nextButton->getButtonText() == finishText)
    {
        // The host may close the wizard from its handler.
        const auto alive = getAliveFlag();
        // A copy is called, because the handler may destroy the wizard, and finishHandler with it,
        // while it is still running.
        const auto handler = finishHandler;
        handler();
        if (const auto flag = alive.lock(); flag == nullptr || ! *flag)
            return;
    }
    updateButtons();
}

void OnboardingController::updateButtons()
{
    if (pages.empty())
    {
        if (nextButton != nullptr)
        {
            Tandrel::SVGControl::setProperty (*nextButton, Tandrel::Ids::enable, false);
            nextButton->buttonStateChanged();
        }
        return;
    }

    const bool last = currentIndex + 1 == pages.size();
    setLabel (nextButton, last ? finishText : nextText);
    if (nextButton != nullptr)
    {
        // An earlier page that turns incomplete again also disables FINISH, while NEXT looks at
        // the page on show alone.
        Tandrel::SVGControl::setProperty (*nextButton, Tandrel::Ids::enable,
                                          last ? allPagesComplete() : pages[currentIndex]->isComplete());
        // The button's artwork follows enablement only at its next state change: show it now.
        nextButton->buttonStateChanged();
    }

    // The target bounds are the current ones, so only the opacity changes.
    if (previousButton != nullptr)
        animateComponent (previousButton, previousButton->getBounds(), currentIndex != 0 ? 1.0f : 0.0f, fadeMs, false,
                          1.0, 0.1, {});

    if (pageArea != nullptr)
    {
        pageArea->scrollToCell (static_cast<int> (currentIndex), scrollSeconds);
        currentView = pageArea->getCell (static_cast<int> (currentIndex));
    }
    if (progressSelector != nullptr)
    {
        getControlTree().getOrCreateRadioGroup (Tandrel::SVGControl::getComponentURL (*progressSelector) + "/pageGroup");
        if (auto* dot = progressSelector->getCellControl (static_cast<int> (currentIndex)))
            Tandrel::SVGControl::setProperty (*dot, Tandrel::Ids::value, true);
    }
}

// True for an empty list, but updateButtons returns before asking in that case and so never
// enables the button.
bool OnboardingController::allPagesComplete() const
{
    return std::all_of (pages.begin(), pages.end(), [] (const auto& page) { return page->isComplete(); });
}
