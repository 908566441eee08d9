/*
 * Supplies a factory whose make always throws, so callers learn of the missing feature when they
 * ask for an update, not when they obtain the factory.
 */
#include <kwcore/services/UnavailableSelfUpdateFactory.h>

#include <stdexcept>

namespace kwcore
{
std::unique_ptr<SelfUpdateFactory> makeSelfUpdateFactory() { return std::make_unique<UnavailableSelfUpdateFactory>(); }

std::shared_ptr<SelfUpdate> UnavailableSelfUpdateFactory::make (const AppUpdate& update)
{
    throw std::runtime_error ("Self-update is not available in this build (version " + update.version_number + " was offered)");
}
} // namespace kwcore
