#pragma once

#include <kwcore/selfupdate/SelfUpdateTrigger.h>

#include <filesystem>
#include <mutex>
#include <vector>

namespace kwtest
{
/** A self-update trigger that records each installer it is handed and starts nothing. */
class RecordingTrigger : public kwcore::SelfUpdateTrigger
{
public:
    void trigger (const VECore::Filesystem::Path& installer) override
    {
        std::lock_guard guard (lock);
        installers.push_back (std::filesystem::path (installer.getFullPathName().toStdString()));
    }

    std::vector<std::filesystem::path> handedOver() const
    {
        std::lock_guard guard (lock);
        return installers;
    }

    std::vector<std::filesystem::path> installers;

private:
    mutable std::mutex lock;
};
} // namespace kwtest
