#pragma once

#include <platform/PowerPolicy.h>

#include <memory>
#include <mutex>

namespace kwcore
{
/** Keeps the machine awake while long work runs, as one holder of the process-wide keep-awake policy.
    preventSleep and allowSleep may come from different threads; the destructor lets the machine sleep
    again when this guard still holds it. */
class SleepPreventer
{
public:
    /** A guard on the process-wide policy. */
    SleepPreventer();
    explicit SleepPreventer (std::shared_ptr<plat::PowerPolicy> policy);
    ~SleepPreventer();

    SleepPreventer (const SleepPreventer&) = delete;
    SleepPreventer& operator= (const SleepPreventer&) = delete;

    /** Keeps the machine awake; a second call while holding changes nothing. */
    void preventSleep();

    /** Lets the machine sleep again as far as this guard is concerned. */
    void allowSleep();

private:
    std::shared_ptr<plat::PowerPolicy> policy;
    std::mutex lock;
    bool holding = false;
};
} // namespace kwcore
