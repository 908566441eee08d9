#pragma once

#include <platform/PowerPolicy.h>

#include <memory>

namespace kwcore
{
/** The process-wide keep-awake policy: the Linux sleep inhibitor unless another was set. */
std::shared_ptr<plat::PowerPolicy> processPowerPolicy();

/** Replaces the process-wide policy (tests); null restores the Linux one. Holders keep the policy they
    took. */
void setProcessPowerPolicy (std::shared_ptr<plat::PowerPolicy> policy);
} // namespace kwcore
