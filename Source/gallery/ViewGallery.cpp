#include <gallery/ViewGallery.h>

#include <context/ApplicationClasses.h>

#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/SVGControlTree.h>
#include <SvgViews/core/SVGManager.h>
#include <SvgViews/lookandfeel/SVGLookAndFeel.h>

#include <EmbeddedResources.h>

#include <dlfcn.h>

#include <iostream>
#include <memory>

namespace
{
juce::JUCEApplicationBase* noApplication()
{
    return nullptr;
}

struct Options
{
    juce::File folder { juce::File::getCurrentWorkingDirectory().getChildFile ("gallery") };
    juce::StringArray viewIds;
    bool bounds = false;
};

bool parse (int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument (argv[i]);
        if (argument == "--out")
        {
            if (++i >= argc)
                return false;
            options.folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[i]));
        }
        else if (argument == "--bounds")
        {
            options.bounds = true;
        }
        else if (argument.startsWith ("-"))
        {
            return false;
        }
        else
        {
            options.viewIds.add (argument);
        }
    }
    return true;
}

/** Adds every document of the index, in its order, as the application does; the view ids: the names of the
    documents whose root names a registered class. */
juce::StringArray addIndexDocuments (Tandrel::SVGManager& manager)
{
    juce::StringArray views;
    // The list ends with null; its size constant belongs to the index whose header was compiled in, which
    // need not be the one linked.
    for (auto* const* entry = EmbeddedResources::namedResourceList; *entry != nullptr; ++entry)
    {
        const juce::String name (*entry);
        if (! name.endsWithIgnoreCase ("svg"))
            continue;
        auto stream = manager.openStream (name);
        if (stream == nullptr)
            continue;
        const auto text = stream->readEntireStreamAsString();
        manager.addDocument (text);
        if (const auto root = juce::parseXML (text); root != nullptr && root->hasTagName ("svg"))
        {
            juce::ValueTree properties (Tandrel::Ids::svgProperties);
            const auto id = Tandrel::SVGManager::parseId (root->getStringAttribute ("id"), properties, nullptr);
            if (id.isNotEmpty() && manager.hasClass (properties[Tandrel::Ids::className].toString()))
                views.addIfNotAlreadyThere (id);
        }
    }
    return views;
}

/** Every registered control of the view (its path is its component's name) with its bounds in the view. */
juce::var controlBounds (juce::Component& view)
{
    auto* object = new juce::DynamicObject();
    std::function<void (juce::Component&)> visit = [&] (juce::Component& component)
    {
        for (auto* child : component.getChildren())
        {
            if (const auto path = child->getName(); path.startsWithChar ('/'))
            {
                const auto area = view.getLocalArea (child, child->getLocalBounds());
                object->setProperty (path, juce::Array<juce::var> { area.getX(), area.getY(), area.getWidth(), area.getHeight() });
            }
            visit (*child);
        }
    };
    visit (view);
    return juce::var (object);
}

/** Shows the view in a window until the X server maps it, and writes what it paints there; with `bounds`, also
    the bounds of its controls. */
juce::String render (Tandrel::SVGManager& manager, const juce::String& viewId, const juce::File& png, juce::var* bounds = nullptr)
{
    std::unique_ptr<juce::Component> view (manager.create (viewId));
    if (view == nullptr)
        return "the view " + viewId + " could not be built";
    if (view->getWidth() <= 0 || view->getHeight() <= 0)
        return "the view " + viewId + " has no size";

    Tandrel::SVGControlTree::Ptr tree (new Tandrel::SVGControlTree (manager));
    juce::DocumentWindow window ("Kestrow view gallery: " + viewId, juce::Colours::black, 0);
    window.setUsingNativeTitleBar (false);
    window.setTitleBarHeight (0);
    window.setContentNonOwned (view.get(), true);
    window.setTopLeftPosition (0, 0);
    window.setVisible (true);
    tree->attach (*view);

    const auto deadline = juce::Time::getMillisecondCounter() + 30000;
    while (! (window.isShowing() && window.getPeer() != nullptr) && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    // Whatever was posted while the view was set up (bindings, repaints) runs before the picture is taken.
    auto done = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([done] { *done = true; });
    while (! *done && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    const auto image = view->createComponentSnapshot (view->getLocalBounds());
    if (bounds != nullptr)
        *bounds = controlBounds (*view);
    window.clearContentComponent();

    png.deleteFile();
    juce::FileOutputStream out (png);
    juce::PNGImageFormat format;
    if (! out.openedOk() || ! format.writeImageToStream (image, out))
        return "could not write " + png.getFullPathName();
    return {};
}
} // namespace

int runViewGallery (int argc, char** argv)
{
    Options options;
    if (! parse (argc, argv, options))
    {
        std::cerr << "usage: view-gallery [--out folder] [--bounds] [ViewId ...]\n";
        return 2;
    }

    // Set up as a standalone JUCE program: X requests the server refuses are then ignored, not fatal.
    juce::JUCEApplicationBase::createInstance = &noApplication;
    // JUCE unloads the X libraries at shutdown, before a leak check of a sanitizer build runs, which then cannot
    // tell what libX11 keeps until exit from a leak of ours. Loaded here for good, they keep their names.
    for (const auto* library : { "libX11.so.6", "libXext.so.6", "libXcursor.so.1", "libXinerama.so.1",
                                 "libXrender.so.1", "libXrandr.so.2" })
        dlopen (library, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    juce::ScopedJuceInitialiser_GUI gui;
    int status = 0;
    {
        Tandrel::SVGLookAndFeel lookAndFeel;
        registerApplicationFaces (lookAndFeel);
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        juce::Typeface::clearTypefaceCache();

        Tandrel::SVGManager manager { juce::String() };
        registerApplicationClasses (manager);
        const auto indexViews = addIndexDocuments (manager);
        const auto viewIds = options.viewIds.isEmpty() ? indexViews : options.viewIds;

        if (! options.folder.createDirectory())
        {
            std::cerr << "view-gallery: cannot create " << options.folder.getFullPathName() << "\n";
            status = 1;
        }
        auto* allBounds = new juce::DynamicObject();
        const juce::var boundsJson (allBounds);
        for (const auto& viewId : viewIds)
        {
            if (status != 0 && ! options.folder.isDirectory())
                break;
            const auto png = options.folder.getChildFile (viewId + ".png");
            juce::var bounds;
            const auto error = render (manager, viewId, png, &bounds);
            if (error.isNotEmpty())
            {
                std::cerr << "view-gallery: " << error << "\n";
                status = 1;
            }
            else if (options.bounds)
            {
                allBounds->setProperty (viewId, bounds);
            }
            else
            {
                std::cout << png.getFullPathName() << "\n";
            }
        }
        if (options.bounds)
            std::cout << juce::JSON::toString (boundsJson, true).toStdString() << "\n";
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }
    juce::JUCEApplicationBase::createInstance = nullptr;
    return status;
}
