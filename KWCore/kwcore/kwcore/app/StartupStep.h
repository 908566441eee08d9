#pragma once

#include <utility>

namespace kwcore
{
/** A member without data whose construction runs one start-up step, so that the step runs between the
    members that need it. */
struct StartupStep
{
    template <typename Step>
    explicit StartupStep (Step&& step)
    {
        std::forward<Step> (step)();
    }
};
} // namespace kwcore
