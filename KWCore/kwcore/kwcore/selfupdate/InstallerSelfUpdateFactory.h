#pragma once

#include <kwcore/selfupdate/SelfUpdateFactory.h>

namespace kwcore
{
/** Self-updates that download into the folder "Update" of the settings folder (made with mode 0700), start
    the installer with launchInstaller, and log their steps ("self update: ..."). Safe from any thread.
    @see SelfUpdate, launchInstaller */
class InstallerSelfUpdateFactory final : public SelfUpdateFactory
{
public:
    static constexpr const char* folderName = "Update";

    /** A new self-update for the offer; the caller may replace its callbacks before prepare. Throws
        std::runtime_error when there is no settings folder. */
    std::shared_ptr<SelfUpdate> make (const AppUpdate& update) override;
};
} // namespace kwcore
