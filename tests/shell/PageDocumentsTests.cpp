/*
 * Creates each view document by name and checks its size and that its elements are found as the
 * control types the pages use. A table pairs every element id with a typed lookup, and a second
 * part checks the scroll area's size and the buttons' labels.
 */
#include "PageTestSupport.h"

#include <SvgViews/button/SVGDynamicIcon.h>
#include <SvgViews/button/SVGFileChooserButton.h>
#include <SvgViews/flex/SVGFlexBox.h>
#include <SvgViews/flex/SVGPageSwitcher.h>
#include <SvgViews/text/SVGHtml.h>

#include <gtest/gtest.h>

using namespace kwtest;

namespace
{
// Turns the typed lookup into a plain yes or no. Every instantiation has the same signature, so
// checks for different control types fit in one table column.
template <typename T>
bool has (juce::Component* view, const juce::String& elementId)
{
    return findControl<T> (view, elementId) != nullptr;
}
} // namespace

TEST (PageDocuments, EachViewLoadsAtItsSizeAndHoldsTheElementsItsPageLooksUp)
{
    PageContext pc;
    using Check = bool (*) (juce::Component*, const juce::String&);
    const Check label = has<Tandrel::SVGLabel>, button = has<Tandrel::SVGButton>, html = has<Tandrel::SVGHtml>,
                icon = has<Tandrel::SVGDynamicIcon>, chooser = has<Tandrel::SVGFileChooserButton>,
                flex = has<Tandrel::SVGFlexBox>, dots = has<Tandrel::SVGPageSwitcher>;
    // The type matters as well as the id: "SubTitleLabel" has to be an SVGHtml, although
    // "TitleLabel" beside it is an SVGLabel.
    const struct
    {
        const char* view;
        int width, height;
        std::vector<std::pair<const char*, Check>> elements;
    } cases[] = {
        { "SentryConsent", 1024, 765,
          { { "TitleLabel", label }, { "SubTitleLabel", html }, { "DynamicIcon", icon }, { "GiveButton", button }, { "RevokeButton", button } } },
        { "OnBoardingView", 1024, 760,
          { { "titleLabel", label }, { "previousButton", button }, { "nextButton", button }, { "dynamicArea", flex }, { "progressSelector", dots } } },
        { "LocationSelector", 824, 460,
          { { "titleLabel", label }, { "subtitleLabel", label }, { "locationLabel", label }, { "locationSelector", chooser }, { "defaultButton", button } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.view);
        std::unique_ptr<juce::Component> view (pc.context.svgManager->create (c.view));
        // A view that fails to load ends the whole test, as the checks below dereference it; a
        // wrong size or absent element is reported and the loop goes on.
        ASSERT_NE (view, nullptr);
        EXPECT_EQ (view->getWidth(), c.width);
        EXPECT_EQ (view->getHeight(), c.height);
        for (const auto& [id, check] : c.elements)
            EXPECT_TRUE (check (view.get(), id)) << id;
    }

    // The wizard's area is exactly a page wide and high, and the buttons have front labels.
    std::unique_ptr<juce::Component> wizard (pc.context.svgManager->create ("OnBoardingView"));
    auto& area = control<Tandrel::SVGFlexBox> (wizard.get(), "dynamicArea");
    // These are the width and height of "LocationSelector" in the table above, so a change to one
    // document needs the same change in the other.
    EXPECT_EQ (area.getWidth(), 824);
    EXPECT_EQ (area.getHeight(), 460);
    for (const auto* id : { "previousButton", "nextButton" })
        EXPECT_NE (control<Tandrel::SVGButton> (wizard.get(), id).getLabel(), nullptr) << id;
    std::unique_ptr<juce::Component> page (pc.context.svgManager->create ("LocationSelector"));
    EXPECT_EQ (control<Tandrel::SVGButton> (page.get(), "defaultButton").getButtonText(), "DEFAULT");
    // The table found this element as an SVGFileChooserButton; here it is looked up through its
    // base class SVGButton, which has the label.
    EXPECT_NE (control<Tandrel::SVGButton> (page.get(), "locationSelector").getLabel(), nullptr);
}
