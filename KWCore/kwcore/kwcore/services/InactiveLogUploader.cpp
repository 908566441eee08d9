/*
 * Works out the per-user folder for log upload and builds an uploader that adds no jobs: a start
 * only writes a debug line. The uploader owns its pool from construction until stop, which the
 * destructor also runs.
 */
#include <kwcore/services/InactiveLogUploader.h>

#include <kwcore/pools/ThreadPoolHandler.h>
#include <kwcore/settings/AppData.h>

#include <spdlog/spdlog.h>

namespace kwcore
{
namespace
{
constexpr const char* applicationIdentifier = "com.vestrane.kestrow";
}

juce::File getLogUploadFolder()
{
    const char* dataHome = std::getenv ("XDG_DATA_HOME");
    // A relative or empty XDG_DATA_HOME counts as unset, so "data" falls back to .local/share in
    // the home folder.
    juce::File base = (dataHome != nullptr && *dataHome == '/')
                          ? juce::File (juce::String::fromUTF8 (dataHome))
                          : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share");
    return base.getChildFile (applicationIdentifier);
}

std::unique_ptr<LogUploader> makeLogUploader (AppData& appData)
{
    return std::make_unique<InactiveLogUploader> (appData, getLogUploadFolder(), std::make_unique<ThreadPoolHandler> (2));
}

InactiveLogUploader::InactiveLogUploader (AppData& settings, juce::File uploadFolder, std::unique_ptr<ThreadPoolHandlerBase> jobPool)
    : appData (settings), folder (std::move (uploadFolder)), pool (std::move (jobPool))
{
}

InactiveLogUploader::~InactiveLogUploader() { stop(); }

void InactiveLogUploader::startForPerson (uint64_t personId)
{
    spdlog::debug ("log upload for {} not started: not available in this build", personId);
}

void InactiveLogUploader::stop()
{
    // The pool is gone after the first stop, so a later one, such as the destructor's, returns
    // here.
    if (pool == nullptr)
        return;
    pool->removeAllJobs (true, 1000);
    pool.reset();
}
} // namespace kwcore
