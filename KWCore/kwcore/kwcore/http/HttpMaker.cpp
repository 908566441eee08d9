/*
 * Builds a transfer engine through the injected factory, then fills in its connection settings.
 * The proxy address goes through Http::proxyUrl first; the factory must return a non-null engine.
 */
#include <kwcore/http/HttpMaker.h>

namespace kwcore
{
HttpMaker::HttpMaker (Factory factoryToUse) : factory (std::move (factoryToUse)) {}

std::unique_ptr<Http::HttpInterface> HttpMaker::make() const
{
    auto engine = factory();
    auto& settings = engine->connectionSettings;
    settings.proxyAddress = Http::proxyUrl (connectionSettings.proxyAddress);
    settings.proxyPort = connectionSettings.proxyPort;
    settings.downloader = connectionSettings.downloader;
    settings.proxyUsername = connectionSettings.proxyUsername;
    settings.proxyPassword = connectionSettings.proxyPassword;
    return engine;
}
} // namespace kwcore
