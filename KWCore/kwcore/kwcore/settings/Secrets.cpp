/*
 * Hands out one secret store for the whole process, created on first request and guarded by a
 * mutex.
 */
#include <kwcore/settings/Secrets.h>

#include <kwcore/folders/UserPaths.h>

#include <platform/AppFolders.h>
#include <platform/LinuxSecretStore.h>

#include <mutex>

namespace kwcore
{
namespace
{
std::mutex storeLock;
std::shared_ptr<plat::SecretStore> storeInUse;
} // namespace

std::shared_ptr<plat::SecretStore> secretStore()
{
    std::lock_guard guard (storeLock);
    if (storeInUse == nullptr)
        storeInUse = std::make_shared<plat::LinuxSecretStore> (appFolders()->localDataFolder() / "Vestrane Audio"
                                                               / "kw.key");
    return storeInUse;
}

// Callers share ownership, so a store that is replaced here lives on until the last of them lets
// go of it.
void setSecretStore (std::shared_ptr<plat::SecretStore> store)
{
    std::lock_guard guard (storeLock);
    storeInUse = std::move (store);
}
} // namespace kwcore
