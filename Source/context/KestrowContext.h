#pragma once

#include <context/ImageService.h>
#include <strings/LocalisedStrings.h>

#include <SvgViews/core/SVGManager.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class KestrowInterface;
class KestrowMenu;
class ProductStateController;

/** The application context: every page, dialogue and window receives it by reference at construction, and it
    outlives them all. It reaches the core, the view framework, the text table, the image cache and the product
    state, carries the running long operation for the quit check, and four callbacks into the root of the
    interface.

    The active-process pair (`activeProcessMessage`, `hasActiveProcess`) is written together by the page that
    starts or ends a long operation. A caller invokes `showQuitWarning` and `minimiseMainWindow` only when they
    are set.

    Threading: built, used and destroyed on the message thread; nothing here is locked.
    @see KWViewControllerBase, KestrowInterface */
class KestrowContext
{
public:
    /** The program's context: a KestrowCore built with the application's version starts the core. */
    explicit KestrowContext (juce::ApplicationCommandManager& commandManager);

    /** The same with a core of the caller's (a forwarding or mock core in tests). Tests of pages that reach no
        core pass none: `productState` and `menu` then stay empty. */
    KestrowContext (juce::ApplicationCommandManager& commandManager, std::shared_ptr<KestrowInterface> core);

    ~KestrowContext();

    /** "Version : " followed by the application's version. */
    juce::String versionText;
    /** The noun of the running long operation ("download", "optimisation"); "" when none. */
    juce::String activeProcessMessage;
    bool hasActiveProcess = false;
    LocalisedStrings strings;
    std::function<void()> showQuitWarning;
    std::function<void (bool animate)> showLoading;
    std::function<void()> hideLoading;
    std::function<void()> minimiseMainWindow;
    std::shared_ptr<KestrowInterface> core;
    std::shared_ptr<Tandrel::SVGManager> svgManager;
    std::shared_ptr<KestrowMenu> menu;
    ImageService imageService;
    std::shared_ptr<ProductStateController> productState;

    /** The image cache's folder: ".ImageCache" in the program's cache folder ($XDG_CACHE_HOME/Vestrane Audio). */
    static juce::File imageCacheFolder();

    JUCE_DECLARE_NON_COPYABLE (KestrowContext)

private:
    /** The folders are made before the core starts, so the core is made inside. */
    KestrowContext (const std::function<std::shared_ptr<KestrowInterface>()>& makeCore, juce::ApplicationCommandManager& commandManager);
};
