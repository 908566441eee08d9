#pragma once

#include <kwcore/tasks/AppUpdate.h>

#include <memory>

namespace kwcore
{
class SelfUpdate;

/** Makes the self-update run for an offered version of the application. */
class SelfUpdateFactory
{
public:
    virtual ~SelfUpdateFactory() = default;

    virtual std::shared_ptr<SelfUpdate> make (const AppUpdate& update) = 0;
};

/** The factory of this build (InstallerSelfUpdateFactory). */
std::unique_ptr<SelfUpdateFactory> makeSelfUpdateFactory();
} // namespace kwcore
