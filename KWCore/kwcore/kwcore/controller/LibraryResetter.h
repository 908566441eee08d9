#pragma once

#include <kwcore/library/OwnedLibrary.h>

#include <optional>
#include <string>

namespace kwcore
{
class LibraryController;

namespace Api
{
    class ClientInterface;
}

/** Asks the web API to reset a library (to its latest version, or entirely) and keeps the library's
    updated record from the reply. Made for one call. */
class LibraryResetter
{
public:
    LibraryResetter (Api::ClientInterface& api, std::string logPrefix);

    /** Resets the controller's library. Raises std::runtime_error with the reply's message when the request
        fails, and "There was a problem, please refresh libraries" when the reply lacks the library. */
    void reset (const LibraryController& controller, bool entireLibrary);

    /** The updated record, marked not installed; present after a successful reset. */
    OwnedLibrary& getLibrary();

    void log (const std::string& text) const;

private:
    Api::ClientInterface& api;
    std::string logPrefix;
    std::optional<OwnedLibrary> library;
};
} // namespace kwcore
