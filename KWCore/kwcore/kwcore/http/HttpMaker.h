#pragma once

#include <kwcore/http/HttpInterface.h>

#include <functional>
#include <memory>

namespace kwcore
{
/** Makes a fresh transfer engine for each use, carrying the maker's connection settings. */
class HttpMaker
{
public:
    using Factory = std::function<std::unique_ptr<Http::HttpInterface>()>;

    explicit HttpMaker (Factory factory);

    /** Calls the factory and copies the connection settings into the new engine. Safe to call from
        several threads at once. */
    std::unique_ptr<Http::HttpInterface> make() const;

    Http::ConnectionSettings connectionSettings;

private:
    Factory factory;
};
} // namespace kwcore
