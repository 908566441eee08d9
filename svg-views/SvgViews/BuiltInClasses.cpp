// The manager's built-in classes: the only file that includes every family of the framework.
#include <SvgViews/core/PlaceholderControl.h>
#include <SvgViews/core/SVGManager.h>
#include <SvgViews/extras/OcellanLogoAnim.h>
#include <SvgViews/flex/SVGCachedFlexBox.h>
#include <SvgViews/flex/SVGDragAndDropFlexBox.h>
#include <SvgViews/flex/SVGFlexBox.h>
#include <SvgViews/flex/SVGListBox.h>
#include <SvgViews/flex/SVGPageSwitcher.h>
#include <SvgViews/layout/SVGDynamicGenre.h>
#include <SvgViews/media/SVGCodeEditor.h>
#include <SvgViews/media/SVGImageView.h>
#include <SvgViews/text/SVGHtml.h>
#include <SvgViews/text/SVGLabel.h>

namespace Tandrel
{
namespace
{
SVGManager::ClassFactory placeholder()
{
    return [] (const SVGManager& m, const std::shared_ptr<juce::XmlElement>& genre,
               const juce::XmlElement* instance) -> SVGClass* { return new PlaceholderControl (m, genre, instance); };
}
} // namespace

void SVGManager::registerBuiltInClasses()
{
    // In this order; a class whose control the framework does not have yet keeps a placeholder, so that its
    // genre exists in its place.
    registerBuiltInGenre<SVGLabel>();
    registerBuiltInGenre<SVGImageView>();
    registerBuiltInGenre<SVGHtml>();
    registerBuiltInGenre<SVGFlexBox>();
    registerBuiltInGenre<SVGDragAndDropFlexBox>();
    registerBuiltInGenre<SVGCachedFlexBox>();
    registerBuiltInGenre<SVGListBox>();
    registerBuiltInGenre<SVGDynamicGenre>();
    registerBuiltInGenre<SVGPageSwitcher>();
    registerBuiltInGenre<SVGCodeEditor>();
    registerBuiltInGenre ("AutoArrangerLayout", placeholder());
    registerBuiltInGenre<OcellanLogoAnim>();
}
} // namespace Tandrel
