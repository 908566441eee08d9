/*
 * Builds the objects the whole program shares in one fixed order: folders, core, the objects made
 * from the core, then the image service's settings. The public constructors differ just in the
 * core they supply: each wraps it in a callable and delegates to the private constructor, which
 * calls it once the folders have been attempted. With a null core the image service gets its cache
 * folder but no fallback address.
 */
#include <context/AppVersion.h>
#include <context/KestrowContext.h>
#include <context/KestrowMenu.h>
#include <facade/KestrowCore.h>
#include <facade/ProductStateController.h>

#include <kwcore/folders/UserPaths.h>
#include <platform/AppFolders.h>

namespace
{
void createFolders()
{
    // Failures are ignored: the image cache copes with a missing folder, and the core reports its own.
    if (const auto settings = kwcore::getSettingsFolderPath(); settings != juce::File())
        settings.createDirectory();
    if (const auto cache = KestrowContext::imageCacheFolder(); cache != juce::File())
        cache.createDirectory();
}
} // namespace

// An empty base folder gives an invalid File rather than a relative path; createFolders then skips
// it and the image service is given "".
juce::File KestrowContext::imageCacheFolder()
{
    const auto caches = kwcore::appFolders()->cacheFolder();
    if (caches.empty())
        return {};
    return juce::File (juce::String (caches.string())).getChildFile ("Vestrane Audio").getChildFile (ImageService::cacheFolderName);
}

KestrowContext::KestrowContext (juce::ApplicationCommandManager& commandManager)
    : KestrowContext ([] { return std::shared_ptr<KestrowInterface> (std::make_shared<KestrowCore> (appVersion)); }, commandManager)
{
}

// The lambda moves out of this constructor's parameter by reference, so it may be called just once
// and before the constructor returns.
KestrowContext::KestrowContext (juce::ApplicationCommandManager& commandManager, std::shared_ptr<KestrowInterface> givenCore)
    : KestrowContext ([&givenCore] { return std::move (givenCore); }, commandManager)
{
}

KestrowContext::KestrowContext (const std::function<std::shared_ptr<KestrowInterface>()>& makeCore,
                                juce::ApplicationCommandManager& commandManager)
{
    createFolders();
    versionText = juce::String ("Version : ") + appVersion;
    core = makeCore();
    if (core != nullptr)
        productState = std::make_shared<ProductStateController> (core);
    svgManager = std::make_shared<Tandrel::SVGManager> (juce::String());
    if (core != nullptr)
        menu = std::make_shared<KestrowMenu> (commandManager, core);
    imageService.setCacheDirectory (imageCacheFolder().getFullPathName());
    if (core != nullptr)
        imageService.setFallbackBaseUrl (core->getStaticAssetBaseUrl());
}

KestrowContext::~KestrowContext() = default;
