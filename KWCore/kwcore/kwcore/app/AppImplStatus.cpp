#include <kwcore/app/AppImpl.h>

#include <CoreLib/text/Utf8Text.h>

#include <kwcore/controller/LibraryController.h>
#include <kwcore/properties/SettingsFolderFiles.h>

#include <spdlog/spdlog.h>

namespace kwcore
{
void AppImpl::setLibraryStatusUpdateCallback (uint64_t intervalMs, StatusCallback callback)
{
    statusPoller.start (intervalMs, [this, callback = std::move (callback)]
    {
        if (! greeted)
            return;
        try
        {
            if (loginState == 2)
                pollLibraryStatuses (callback);
        }
        catch (...)
        {
            // a failed poll is dropped; the next one runs as usual
        }
    });
}

void AppImpl::pollLibraryStatuses (const StatusCallback& callback)
{
    bool rebuildWarnings = false;
    if (propertiesFileChanged())
    {
        spdlog::info ("Settings file changed -- updating library warnings");
        workerPool.removeAllJobs (true, 500);
        rebuildWarnings = true;
    }

    std::lock_guard guard (controllerLock);
    for (const auto& [key, controller] : controllers)
    {
        controller->updateStatus();
        if (rebuildWarnings)
            controller->getLibrary().refreshContentWarnings(); // the copy shares the record's warnings
        if (callback)
            callback (key, controller->getStatus());
    }
}

void AppImpl::updateLibraryContentKeys()
{
    std::lock_guard guard (controllerLock);
    for (const auto& entry : controllers)
    {
        const auto record = entry.second->getLibrary();
        if (record.download_library_map_id == 0 || record.sampler != 20)
            continue;
        workerPool.addJob ([this, controller = entry.second] { updateContentKeys (controller); });
    }
}

void AppImpl::updateContentKeys (const std::shared_ptr<LibraryController>& controller)
{
    const auto stillListed = [this, &controller]
    {
        const auto key = controller->getLibrary().library_version_id;
        const auto found = controllers.find (key);
        return found != controllers.end() && found->second == controller;
    };

    std::weak_ptr<bool> alive;
    {
        std::lock_guard guard (controllerLock);
        if (! stillListed())
            return;
        alive = controller->getAliveFlag();
    }

    const auto record = controller->getLibrary();
    const auto reply = sessionApi.getTandrelSettings (record.download_library_map_id);

    // The answer, success or failure, applies only while the job's owners are there: a job told to stop
    // (sign-out, refresh, the core's destruction) or whose record was released ends without a word. Once a
    // refresh replaced the controller, it is no longer listed.
    auto* job = juce::ThreadPoolJob::getCurrentThreadPoolJob();
    if (job != nullptr && job->shouldExit())
        return;
    const auto flag = alive.lock();
    if (flag == nullptr || ! *flag)
        return;

    if (reply.outcome().isStopped())
        return;
    if (! reply.isSuccess())
    {
        spdlog::error ("Unable to update content keys for {}", record.title_without_version_number.toStdString());
        return;
    }

    juce::StringArray keys;
    for (const auto& entry : reply.settings())
        keys.add (::Tandrel::stringFromUtf8 (entry.key));

    std::lock_guard guard (controllerLock);
    if (! stillListed())
        return;
    controller->addContentCategories (keys);
    controller->updateStatus();
}
} // namespace kwcore
