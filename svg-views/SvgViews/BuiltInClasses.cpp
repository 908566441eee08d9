// The manager's built-in classes: the only file that includes every family of the framework.
#include <SvgViews/core/SVGManager.h>
#include <SvgViews/extras/AutoArrangerLayout.h>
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
// Registers the classes one by one, each named as a template argument, so the list is fixed when
// the program is built. Another built-in class needs its include above and a call of its own here.
void SVGManager::registerBuiltInClasses()
{
    // In this order.
    registerBuiltInGenre<SVGLabel>();
    registerBuiltInGenre<SVGImageView>();
    registerBuiltInGenre<SVGHtml>();
    registerBuiltInGenre<SVGFlexBox>();
    registerBuiltInGenre<SVGDragAndDropFlexBox>();
    registerBuiltInGenre<SVGCachedFlexBox>();
    registerBuiltInGenre<SVGListBox>();
    // The calls do not follow the includes: SVGLabel is included last but registered first, and
    // this layout class stands between flex classes. Sorting them would change the registration
    // order.
    registerBuiltInGenre<SVGDynamicGenre>();
    registerBuiltInGenre<SVGPageSwitcher>();
    registerBuiltInGenre<SVGCodeEditor>();
    registerBuiltInGenre<AutoArrangerLayout>();
    registerBuiltInGenre<OcellanLogoAnim>();
}
} // namespace Tandrel
