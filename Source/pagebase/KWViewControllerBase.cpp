/*
 * Gives a page its view, its localised texts and a flag that tells late callbacks whether the page
 * still exists. loadView has to succeed before anything that needs the view, since it creates the
 * view, attaches it to the control tree and starts the property dispatch of Controller. The
 * context is held by reference and must outlive the page.
 */
#include <context/KestrowContext.h>
#include <pagebase/KWViewControllerBase.h>

#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/text/SVGLabel.h>

#include <spdlog/spdlog.h>

#include <stdexcept>

// The manager is dereferenced for the base class, so the context must already have one.
KWViewControllerBase::KWViewControllerBase (KestrowContext& c)
    : Controller (*c.svgManager), context (c), alive (std::make_shared<bool> (true))
{
}

KWViewControllerBase::~KWViewControllerBase()
{
    // The view is still there, because the base destructor that deletes it runs after this one.
    if (auto* view = getView())
        if (auto* handler = view->getAccessibilityHandler())
            handler->notifyAccessibilityEvent (juce::AccessibilityEvent::structureChanged);
    *alive = false;
    alive.reset();
}

void KWViewControllerBase::loadView (const juce::String& viewId)
{
    std::unique_ptr<juce::Component> created (context.svgManager->create (viewId));
    if (created == nullptr)
    {
        spdlog::error ("The view \"{}\" could not be built: no such view is registered", viewId.toStdString());
        // Thrown before setView, so an earlier view stays in place when the new one cannot be
        // built.
        throw std::logic_error ("the view \"" + viewId.toStdString() + "\" could not be built");
    }
    // Must come before the attach, which takes the view from getView.
    setView (std::move (created));
    getControlTree().attach (*getView());
    // A listener is held once: loading again adds nothing.
    getControlTree().getRootTree().addListener (this);
}

juce::String KWViewControllerBase::getText (const juce::String& key) const
{
    return context.strings.translate (key);
}

juce::String KWViewControllerBase::getText (const juce::String& key, const juce::StringArray& arguments) const
{
    auto text = context.strings.translate (key);
    if (text.isEmpty())
        return key;
    // With "{{0}} of {{1}}" and the arguments 3 and 10 the result is "3 of 10". Placeholders
    // without an argument stay in the text.
    for (int i = 0; i < arguments.size(); ++i)
        text = text.replace ("{{" + juce::String (i) + "}}", arguments[i]);
    return text;
}

void KWViewControllerBase::setupVersionLabel()
{
    auto* view = getView();
    if (view == nullptr)
        return;
    for (auto* child : view->getChildren())
        if (child->getComponentID() == "versionLabel")
            if (auto* label = dynamic_cast<Tandrel::SVGLabel*> (child))
            {
                label->propertyTree.setProperty (Tandrel::Ids::value, context.versionText, nullptr);
                // Version "1.2.3" is read out as "1 point 2 point 3", while the visible text keeps
                // its dots.
                label->setTitle (context.versionText.replace (".", " point "));
                return;
            }
}

int KWViewControllerBase::getIndexFromPath (const juce::String& path)
{
    if (path.isEmpty() || ! path.containsChar ('/'))
        return -1;
    // "/HomeView/contentView/downloadsList/3" gives 3, but
    // "/HomeView/contentView/downloadsList/3/pauseResume" gives 0, so 0 does not prove that the
    // path ends in an index.
    return path.fromLastOccurrenceOf ("/", false, false).getIntValue();
}

// Empty, so that pages without interest in downloads need not override it.
void KWViewControllerBase::libraryStatusChanged (juce::uint64, const kwcore::LibraryDownloaderStatus&) {}
