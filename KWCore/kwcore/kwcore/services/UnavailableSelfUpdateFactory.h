#pragma once

#include <kwcore/services/SelfUpdateFactory.h>

namespace kwcore
{
/** Self-update is not available in this build: make raises std::runtime_error
    "Self-update is not available in this build (version <n> was offered)". */
class UnavailableSelfUpdateFactory final : public SelfUpdateFactory
{
public:
    std::shared_ptr<SelfUpdate> make (const AppUpdate& update) override;
};
} // namespace kwcore
