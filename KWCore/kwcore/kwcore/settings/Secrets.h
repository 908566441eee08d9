#pragma once

#include <memory>

namespace plat
{
class SecretStore;
}

namespace kwcore
{
/** The process-wide secret store for values kept in settings files: the Linux one with its key file
    "Vestrane Audio/kw.key" under the user's local data folder, unless replaced. */
std::shared_ptr<plat::SecretStore> secretStore();
/** Replaces the process-wide secret store (tests); null restores the default. */
void setSecretStore (std::shared_ptr<plat::SecretStore> store);
} // namespace kwcore
