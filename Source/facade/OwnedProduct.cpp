#include <facade/OwnedProduct.h>

#include <facade/KestrowInterface.h>

#include <juce_events/juce_events.h>
#include <spdlog/spdlog.h>

#include <algorithm>

namespace
{
using Status = kwcore::LibraryDownloaderStatus;

bool sameInComparedFields (const Status& a, const Status& b)
{
    return a.runState == b.runState && a.downloadPercent == b.downloadPercent && a.stage == b.stage && a.shortText == b.shortText
           && a.longText == b.longText && a.totalBytes == b.totalBytes && a.usesCdn == b.usesCdn;
}

/** Settles one start of the check on the message thread: stores the answer (when there is one) and clears the
    pending flag, but only while the record lives and this start is still its latest. */
void settleOnMessageThread (std::weak_ptr<OwnedProduct::OptimiseCheck> record, std::uint64_t start, std::optional<bool> answer)
{
    juce::MessageManager::callAsync ([record = std::move (record), start, answer]
    {
        const auto check = record.lock();
        if (check == nullptr || check->latestStart != start)
            return;
        if (answer.has_value() && ! check->result.has_value())
            check->result = answer;
        check->pending = false;
    });
}

/** Travels with one check job. When the job is discarded unrun (the facade clears its pool at every refresh),
    its destruction settles the start without an answer, so the next report can start the check again. */
class CheckTicket
{
public:
    CheckTicket (std::weak_ptr<OwnedProduct::OptimiseCheck> checkRecord, std::uint64_t startNumber)
        : record (std::move (checkRecord)), start (startNumber)
    {
    }

    ~CheckTicket()
    {
        if (! settled)
            settleOnMessageThread (record, start, std::nullopt);
    }

    CheckTicket (const CheckTicket&) = delete;
    CheckTicket& operator= (const CheckTicket&) = delete;

    void settle (std::optional<bool> answer)
    {
        settled = true;
        settleOnMessageThread (record, start, answer);
    }

private:
    const std::weak_ptr<OwnedProduct::OptimiseCheck> record;
    const std::uint64_t start;
    std::atomic<bool> settled { false };
};
} // namespace

OwnedProduct::OwnedProduct() = default;

OwnedProduct::OwnedProduct (const OwnedProduct& other)
    : libraries (other.libraries), name (other.name), productKey (other.productKey), optimiseCheck (other.optimiseCheck)
{
}

OwnedProduct& OwnedProduct::operator= (const OwnedProduct& other)
{
    // The flag stays this object's own: it tells about this object, not about the one copied from.
    libraries = other.libraries;
    name = other.name;
    productKey = other.productKey;
    optimiseCheck = other.optimiseCheck;
    return *this;
}

OwnedProduct::~OwnedProduct() { *alive = false; }

void OwnedProduct::setLibraries (const std::vector<kwcore::OwnedLibrary>& newLibraries)
{
    if (&newLibraries != &libraries)
        libraries = newLibraries;
    if (libraries.empty())
        return;
    name = libraries.front().title_without_version_number;
    productKey = libraries.front().display_group;
}

bool OwnedProduct::operator== (const OwnedProduct& other) const
{
    if (libraries.size() != other.libraries.size())
        return false;
    for (std::size_t i = 0; i < libraries.size(); ++i)
    {
        const auto& a = libraries[i];
        const auto& b = other.libraries[i];
        if (a.pack_shot_url != b.pack_shot_url || a.banner_url != b.banner_url || a.status.runState != b.status.runState
            || a.status.stage != b.status.stage || a.status.downloadPercent != b.status.downloadPercent)
            return false;
    }
    return name == other.name;
}

kwcore::OwnedLibrary OwnedProduct::getFirstLibrary() const
{
    jassert (! libraries.empty());
    return libraries.empty() ? kwcore::OwnedLibrary() : libraries.front();
}

bool OwnedProduct::containsLibrary (std::uint64_t mapId) const { return indexOfLibrary (mapId) >= 0; }

int OwnedProduct::indexOfLibrary (std::uint64_t mapId) const
{
    for (std::size_t i = 0; i < libraries.size(); ++i)
        if (libraries[i].library_version_id == mapId)
            return static_cast<int> (i);
    return -1;
}

kwcore::OwnedLibrary* OwnedProduct::findLibrary (std::uint64_t mapId)
{
    const auto index = indexOfLibrary (mapId);
    return index < 0 ? nullptr : &libraries[static_cast<std::size_t> (index)];
}

std::vector<kwcore::OwnedLibrary> OwnedProduct::getNotInstalledLibraries() const
{
    std::vector<kwcore::OwnedLibrary> result;
    for (const auto& library : libraries)
        if (! library.is_installed)
            result.push_back (library);
    return result;
}

juce::String OwnedProduct::getDisplayText() const { return libraries.empty() ? juce::String() : libraries.front().html; }

namespace
{
juce::String pictureBySize (int size, const juce::String& oneX, const juce::String& twoX)
{
    switch (size)
    {
        case 0: return twoX.isNotEmpty() ? twoX : oneX;
        case 1: return oneX;
        case 2: return twoX;
        default: return {};
    }
}
} // namespace

juce::String OwnedProduct::getSquareImageUrl (int size) const
{
    if (libraries.empty())
        return {};
    const auto& first = libraries.front();
    return pictureBySize (size, first.image_url_pack_shot_1x, first.image_url_pack_shot_2x);
}

juce::String OwnedProduct::getBannerImageUrl (int size) const
{
    if (libraries.empty())
        return {};
    const auto& first = libraries.front();
    return pictureBySize (size, first.image_url_cinemascope_1x, first.image_url_cinemascope_2x);
}

std::int64_t OwnedProduct::getDownloadSize() const
{
    std::int64_t sum = 0;
    for (const auto& library : libraries)
        sum += static_cast<std::int64_t> (library.getBytesToDownload());
    return sum;
}

std::int64_t OwnedProduct::getUpdateSize() const
{
    std::int64_t sum = 0;
    std::vector<std::uint64_t> counted;
    for (const auto& installed : libraries)
        for (const auto& newer : libraries)
            if (newer.library_id == installed.library_id && newer.internal_version_number > installed.internal_version_number
                && installed.is_installed && ! newer.is_installed
                && std::find (counted.begin(), counted.end(), newer.internal_version_number) == counted.end())
            {
                sum += static_cast<std::int64_t> (newer.getBytesToDownload());
                counted.push_back (newer.internal_version_number);
            }
    return sum;
}

namespace
{
double meanPercent (const std::vector<kwcore::OwnedLibrary>& libraries, std::int32_t stage, double Status::*percent)
{
    double sum = 0.0;
    int count = 0;
    for (const auto& library : libraries)
        if (library.status.stage == stage)
        {
            sum += library.status.*percent;
            ++count;
        }
    return count == 0 ? 0.0 : sum / (100.0 * count) * 100.0;
}
} // namespace

double OwnedProduct::getDownloadProgress() const { return meanPercent (libraries, Status::stageDownloading, &Status::downloadPercent); }
double OwnedProduct::getInstallProgress() const { return meanPercent (libraries, Status::stageInstalling, &Status::installPercent); }

bool OwnedProduct::anyStatus (std::int32_t Status::*field, std::int32_t value) const
{
    return std::any_of (libraries.begin(), libraries.end(), [=] (const kwcore::OwnedLibrary& l) { return l.status.*field == value; });
}

bool OwnedProduct::everyStatus (std::int32_t Status::*field, std::int32_t value) const
{
    return std::all_of (libraries.begin(), libraries.end(), [=] (const kwcore::OwnedLibrary& l) { return l.status.*field == value; });
}

bool OwnedProduct::isInstalled() const { return everyStatus (&Status::stage, Status::stageInstalled); }
bool OwnedProduct::isDownloading() const { return anyStatus (&Status::stage, Status::stageDownloading); }
bool OwnedProduct::isInstalling() const { return anyStatus (&Status::stage, Status::stageInstalling); }
bool OwnedProduct::isIdle() const { return everyStatus (&Status::runState, Status::runIdle); }
bool OwnedProduct::isRunning() const { return anyStatus (&Status::runState, Status::runRunning); }
bool OwnedProduct::isPaused() const { return anyStatus (&Status::runState, Status::runPaused); }
bool OwnedProduct::isWaiting() const { return anyStatus (&Status::runState, Status::runWaitingToRetry); }
bool OwnedProduct::isStopping() const { return anyStatus (&Status::runState, Status::runStopping); }

bool OwnedProduct::hasContentWarnings() const
{
    return std::any_of (libraries.begin(), libraries.end(), [] (const kwcore::OwnedLibrary& l) { return l.hasContentWarnings(); });
}

bool OwnedProduct::hasNewerVersion (const kwcore::OwnedLibrary& library) const
{
    if (! library.is_installed)
        return false;
    return std::any_of (libraries.begin(), libraries.end(), [&library] (const kwcore::OwnedLibrary& other)
    {
        return other.library_id == library.library_id && other.internal_version_number > library.internal_version_number
               && ! other.is_installed;
    });
}

bool OwnedProduct::hasUpdate() const
{
    return std::any_of (libraries.begin(), libraries.end(), [this] (const kwcore::OwnedLibrary& l) { return hasNewerVersion (l); });
}

bool OwnedProduct::needsOptimising() const
{
    return ! libraries.empty() && libraries.front().isStandardRange() && optimiseCheck->result == true;
}

std::set<std::uint64_t> OwnedProduct::getUpdatableLibraries() const
{
    std::set<std::uint64_t> ids;
    for (const auto& library : libraries)
        if (hasNewerVersion (library))
            ids.insert (library.library_id);
    return ids;
}

std::optional<bool> OwnedProduct::getOptimiseResult() const { return optimiseCheck->result; }
bool OwnedProduct::isOptimiseCheckPending() const { return optimiseCheck->pending; }

ProductStatusChange OwnedProduct::updateLibraryStatus (const std::shared_ptr<KestrowInterface>& core, std::uint64_t mapId,
                                                       const kwcore::LibraryDownloaderStatus& status)
{
    for (auto& library : libraries)
    {
        if (library.library_version_id != mapId || sameInComparedFields (library.status, status))
            continue;

        const bool cdnFlagChanged = library.status.usesCdn != status.usesCdn;
        library.status = status;
        if (cdnFlagChanged)
            return ProductStatusChange::statusAndCdnFlagChanged;

        // Installed before the check starts: the core examines installed libraries only.
        library.is_installed = status.stage == Status::stageInstalled;
        if (status.stage == Status::stageInstalled)
        {
            optimiseCheck->result.reset();
            startOptimiseCheck (core);
        }
        return ProductStatusChange::statusChanged;
    }

    if (! optimiseCheck->result.has_value() && ! optimiseCheck->pending)
        startOptimiseCheck (core);
    return ProductStatusChange::noChange;
}

void OwnedProduct::startOptimiseCheck (const std::shared_ptr<KestrowInterface>& core)
{
    if (core == nullptr)
        return;
    optimiseCheck->pending = true;
    const auto start = ++optimiseCheck->latestStart;
    auto ticket = std::make_shared<CheckTicket> (optimiseCheck, start);

    // The job holds neither the product nor the core. It holds the core only while it asks, and lets go of it
    // on the message thread: the last reference dropped on the pool's own thread would destroy the core there,
    // and the core's destructor cannot stop the pool from one of the pool's threads.
    core->runOnThreadPool ([weakCore = std::weak_ptr<KestrowInterface> (core), librariesToCheck = libraries, productName = name, ticket]
    {
        auto facade = weakCore.lock();
        const auto releaseOnMessageThread = [&facade] { juce::MessageManager::callAsync ([held = std::move (facade)] {}); };
        try
        {
            if (facade == nullptr)
                return;
            ticket->settle (facade->librariesNeedOptimising (librariesToCheck));
            releaseOnMessageThread();
        }
        catch (const std::exception& e)
        {
            spdlog::error ("The optimise check of {} failed: {}", productName.toStdString(), e.what());
            ticket->settle (std::nullopt);
            releaseOnMessageThread();
        }
        catch (...)
        {
            spdlog::error ("The optimise check of {} failed", productName.toStdString());
            ticket->settle (std::nullopt);
            releaseOnMessageThread();
        }
    });
}
