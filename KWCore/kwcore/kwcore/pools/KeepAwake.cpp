/*
 * Hands out one shared keep-awake policy under a mutex, falling back on first need to a single
 * Linux policy whose warnings go to the log.
 */
#include <kwcore/pools/KeepAwake.h>

#include <platform/LinuxPowerPolicy.h>

#include <spdlog/spdlog.h>

#include <mutex>

namespace kwcore
{
namespace
{
std::mutex policyLock;

std::shared_ptr<plat::PowerPolicy>& current()
{
    static std::shared_ptr<plat::PowerPolicy> policy;
    return policy;
}

std::shared_ptr<plat::PowerPolicy> linuxPolicy()
{
    static auto policy = std::make_shared<plat::LinuxPowerPolicy> ([] (const std::string& text) { spdlog::warn ("{}", text); });
    return policy;
}
} // namespace

std::shared_ptr<plat::PowerPolicy> processPowerPolicy()
{
    std::lock_guard guard (policyLock);
    if (current() == nullptr)
        current() = linuxPolicy();
    return current();
}

// A null policy is stored as it is; the next processPowerPolicy call then picks the Linux one.
void setProcessPowerPolicy (std::shared_ptr<plat::PowerPolicy> policy)
{
    std::lock_guard guard (policyLock);
    current() = std::move (policy);
}
} // namespace kwcore
