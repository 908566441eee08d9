#pragma once

#include <VECore/Filesystem/Path.h>

#include <functional>
#include <utility>

namespace kwcore
{
/** Hands a ready installer over to whatever starts it; SelfUpdate::install calls it on the caller's thread.
    A trigger that throws has started nothing, and the update stays ready to install.
    @see SelfUpdate, launchInstaller */
class SelfUpdateTrigger
{
public:
    virtual ~SelfUpdateTrigger() = default;

    virtual void trigger (const VECore::Filesystem::Path& installer) = 0;
};

/** A trigger that calls a function; an empty function raises std::bad_function_call. */
class SelfUpdateTriggerCallback : public SelfUpdateTrigger
{
public:
    using Function = std::function<void (const VECore::Filesystem::Path&)>;

    explicit SelfUpdateTriggerCallback (Function functionToCall) : function (std::move (functionToCall)) {}

    void trigger (const VECore::Filesystem::Path& installer) override { function (installer); }

private:
    Function function;
};
} // namespace kwcore
