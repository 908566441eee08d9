/*
 * Loads the placeholder view, then writes the tab's title into its label if the view has one.
 */
#include <pages/PlaceholderPage.h>

#include <SvgViews/text/SVGLabel.h>

PlaceholderPage::PlaceholderPage (KestrowContext& c, const juce::String& pageTitle) : KWViewControllerBase (c), title (pageTitle)
{
    loadView ("PlaceholderPage");
    if (auto* label = dynamic_cast<Tandrel::SVGLabel*> (getView()->findChildWithID ("title")))
        Tandrel::SVGControl::setProperty (*label, "value", title);
}
