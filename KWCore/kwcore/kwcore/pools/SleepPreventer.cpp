/*
 * Turns repeated calls into at most one outstanding keepAwake per guard: the holding flag, guarded
 * by the mutex, pairs it with one allowSleep, and with a null policy both calls do nothing.
 */
#include <kwcore/pools/SleepPreventer.h>

#include <kwcore/pools/KeepAwake.h>

namespace kwcore
{
SleepPreventer::SleepPreventer() : SleepPreventer (processPowerPolicy()) {}

SleepPreventer::SleepPreventer (std::shared_ptr<plat::PowerPolicy> powerPolicy) : policy (std::move (powerPolicy)) {}

SleepPreventer::~SleepPreventer() { allowSleep(); }

void SleepPreventer::preventSleep()
{
    std::lock_guard guard (lock);
    if (holding || policy == nullptr)
        return;
    policy->keepAwake();
    holding = true;
}

void SleepPreventer::allowSleep()
{
    std::lock_guard guard (lock);
    if (! holding)
        return;
    policy->allowSleep();
    holding = false;
}
} // namespace kwcore
