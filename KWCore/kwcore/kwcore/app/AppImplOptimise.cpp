#include <kwcore/app/AppImpl.h>

#include <kwcore/app/UnhandledExceptionReport.h>
#include <kwcore/optimiser/OptimiserActivity.h>
#include <kwcore/pools/SleepPreventer.h>
#include <kwcore/properties/SettingsFolderFiles.h>
#include <kwcore/properties/SharedPropertiesFile.h>

#include <spdlog/spdlog.h>

namespace kwcore
{
namespace
{
/** The settings keys of the libraries whose registered "samples" folders hold any of the containers. */
std::vector<juce::String> librariesHolding (const juce::Array<VECore::Filesystem::Path>& containers)
{
    std::vector<juce::String> keys;
    const auto table = readSharedProperties (getSharedPropertiesFile (false));
    for (const auto& [key, categories] : table)
    {
        const auto samples = categories.find ("samples");
        if (samples == categories.end())
            continue;
        const auto holdsAContainer = [&]
        {
            for (const auto& folder : samples->second)
            {
                if (! juce::File::isAbsolutePath (folder))
                    continue;
                const juce::File root (folder);
                for (const auto& container : containers)
                    if (container.isAChildOf (root))
                        return true;
            }
            return false;
        };
        if (holdsAContainer())
            keys.push_back (key);
    }
    return keys;
}
} // namespace

/** What the jobs of one optimiser run share. The run ends when the last of its jobs is gone (finished, or
    removed from the pool without running): then done is called once, with the first failure or with
    code 0, and the machine may sleep again. While the run lasts, the libraries whose containers it works on
    are marked as being optimised, so that a container scan leaves the temporary files of the run alone. */
struct AppImpl::OptimiseData
{
    juce::ThreadPool* pool = nullptr;
    std::unique_ptr<SleepPreventer> sleepGuard;
    std::atomic<bool> stopped { false };
    std::function<void (int, int)> progress;
    std::function<void (Tandrel::VestraneOptimiseResult)> done;

    std::atomic<int> jobsLeft { 0 };
    std::mutex failureLock;
    std::optional<Tandrel::VestraneOptimiseResult> firstFailure;
    std::vector<std::unique_ptr<Tandrel::OptimiserActivity::LibraryScope>> libraryScopes;

    void jobGone()
    {
        if (--jobsLeft != 0)
            return;
        sleepGuard->allowSleep();
        libraryScopes.clear(); // the run is over before done hears of it
        Tandrel::VestraneOptimiseResult result;
        {
            std::lock_guard guard (failureLock);
            if (firstFailure)
                result = *firstFailure;
        }
        try
        {
            if (done)
                done (result);
        }
        catch (...)
        {
            reportCurrentException (__FILE__, __LINE__);
        }
    }
};

class AppImpl::OptimiseJob final : public juce::ThreadPoolJob
{
public:
    OptimiseJob (std::shared_ptr<OptimiseData> runData, juce::String containerPath, int containerCount, int containerIndex)
        : juce::ThreadPoolJob ("lambda"), data (std::move (runData)), path (std::move (containerPath)), count (containerCount),
          index (containerIndex)
    {
    }

    ~OptimiseJob() override { data->jobGone(); }

    JobStatus runJob() override
    {
        if (data->stopped || shouldExit())
            return jobHasFinished;

        data->sleepGuard->preventSleep();
        if (data->progress)
            data->progress (index, count);

        const auto result = Tandrel::optimiseVestrane (juce::File (path));
        if (result.code >= 2) // unreadable, corrupt or not saved; 1 (already packed) is no failure
        {
            {
                std::lock_guard guard (data->failureLock);
                if (! data->firstFailure)
                    data->firstFailure = result;
            }
            if (! data->stopped.exchange (true))
                cancelQueuedJobsOfThisRun();
        }
        return jobHasFinished;
    }

private:
    /** Drops this run's jobs that have not started; other jobs of the pool stay. Running ones finish. */
    void cancelQueuedJobsOfThisRun()
    {
        struct ThisRun : juce::ThreadPool::JobSelector
        {
            const OptimiseData* run;
            explicit ThisRun (const OptimiseData* r) : run (r) {}
            bool isJobSuitable (juce::ThreadPoolJob* job) override
            {
                const auto* mine = dynamic_cast<OptimiseJob*> (job);
                return mine != nullptr && mine->data.get() == run;
            }
        } selector (data.get());
        data->pool->removeAllJobs (false, 0, &selector);
    }

    std::shared_ptr<OptimiseData> data;
    const juce::String path;
    const int count;
    const int index;
};

void AppImpl::optimiseVestranes (const juce::Array<VECore::Filesystem::Path>& containers, juce::ThreadPool& pool,
                                 std::function<void (int, int)> progress, std::function<void (Tandrel::VestraneOptimiseResult)> done)
{
    requireReady();
    if (containers.isEmpty())
    {
        if (done)
            done (Tandrel::VestraneOptimiseResult { {}, 1 });
        return;
    }

    auto data = std::make_shared<OptimiseData>();
    data->pool = &pool;
    data->sleepGuard = std::make_unique<SleepPreventer>();
    data->progress = std::move (progress);
    data->done = std::move (done);
    for (const auto& key : librariesHolding (containers))
        data->libraryScopes.push_back (std::make_unique<Tandrel::OptimiserActivity::LibraryScope> (key));
    const int count = containers.size();
    data->jobsLeft = count;
    for (int i = 0; i < count; ++i)
        pool.addJob (new OptimiseJob (data, containers[i].getFullPathName(), count, i), true);
}
} // namespace kwcore
