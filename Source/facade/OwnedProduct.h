#pragma once

#include <kwcore/library/OwnedLibrary.h>
#include <kwcore/tasks/LibraryDownloaderStatus.h>

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class KestrowInterface;

/** What a status report changed in a product. Callers treat every value but noChange as a change. */
enum class ProductStatusChange
{
    noChange = 0,
    statusChanged = 1,
    statusAndCdnFlagChanged = 3
};

/** One product as the user sees it: the user's libraries that share one display group, with the states,
    sizes, progress and pictures the pages show, and the check whether its sample containers need optimising.

    A value type, used on the message thread; it is copied into filtered lists and sort buffers freely.

    Each object has its own alive flag, true from construction until the object is destroyed: a copy gets a
    new flag, so a job started for one product can tell through a weak reference whether that very product
    still exists. The flag is atomic because such jobs read it on the facade pool while the message thread
    may be destroying the product.

    The optimisation check: its result, whether one is pending and which start is the latest live in one
    record that a product shares with all its copies (so a copy made while a check runs sees its result).
    A check copies the library list on the message thread and asks KestrowInterface::librariesNeedOptimising
    on the facade pool; the job holds the record and the core weakly and posts its answer to the message
    thread, where it is stored only while the record lives, holds no result and the start is still the
    latest. A job that is discarded unrun or that throws clears the pending flag and stores nothing, so the
    next status report starts the check again.

    @see KestrowInterface::getOwnedProducts, ProductStateController */
class OwnedProduct
{
public:
    /** No libraries, empty name and key, the optimisation check not run. */
    OwnedProduct();
    /** A copy shares the optimisation check with the original, but has an alive flag of its own. */
    OwnedProduct (const OwnedProduct& other);
    OwnedProduct& operator= (const OwnedProduct& other);
    ~OwnedProduct();

    /** Replaces the libraries; a non-empty list also gives the product the first library's title as its
        name and its display group as its key. */
    void setLibraries (const std::vector<kwcore::OwnedLibrary>& newLibraries);

    /** Same number of libraries, and per index the same pack-shot and banner address, run state, stage and
        download percent; then the same name. What the product grid shows has not changed. */
    bool operator== (const OwnedProduct& other) const;
    bool operator!= (const OwnedProduct& other) const { return ! (*this == other); }

    const std::vector<kwcore::OwnedLibrary>& getLibraries() const { return libraries; }
    juce::String getName() const { return name; }
    juce::String getProductKey() const { return productKey; }

    /** A copy of the first library; an empty record for an empty product (which callers never ask). */
    kwcore::OwnedLibrary getFirstLibrary() const;
    bool containsLibrary (std::uint64_t mapId) const;
    /** The first library with that map id, or null; points into the product. */
    kwcore::OwnedLibrary* findLibrary (std::uint64_t mapId);
    /** Position of the first library with that map id, or -1. */
    int indexOfLibrary (std::uint64_t mapId) const;
    std::vector<kwcore::OwnedLibrary> getNotInstalledLibraries() const;
    /** The first library's description (HTML); "" for an empty product. */
    juce::String getDisplayText() const;

    /** The first library's square picture: size 0 the 2x address (the 1x one when that is empty), 1 the 1x,
        2 the 2x; any other size, or an empty product, "". */
    juce::String getSquareImageUrl (int size) const;
    /** The same for the wide picture. */
    juce::String getBannerImageUrl (int size) const;

    /** Bytes to download of every library (the fallback size where the web API gave 0). */
    std::int64_t getDownloadSize() const;
    /** Bytes to download of the newer versions of installed libraries, each version counted once. */
    std::int64_t getUpdateSize() const;

    /** Mean download percent of the libraries that are downloading (stage 5); 0 when none is. */
    double getDownloadProgress() const;
    /** Mean install percent of the libraries that are installing (stage 6); 0 when none is. */
    double getInstallProgress() const;

    /** Every library is installed (stage 7); true for an empty product. */
    bool isInstalled() const;
    bool isDownloading() const;
    bool isInstalling() const;
    /** Every library's run is idle; true for an empty product. */
    bool isIdle() const;
    bool isRunning() const;
    bool isPaused() const;
    bool isWaiting() const;
    bool isStopping() const;

    /** The library is installed and the product holds a version of the same library, newer by internal
        version number and not installed. */
    bool hasNewerVersion (const kwcore::OwnedLibrary& library) const;
    bool hasUpdate() const;
    bool hasContentWarnings() const;
    /** The first library is of the standard range and the last check found containers to optimise; false
        while no result is known. */
    bool needsOptimising() const;
    /** The library ids of the libraries with a newer version. */
    std::set<std::uint64_t> getUpdatableLibraries() const;

    /** Takes one status report of the core's poller. A library with the map id whose status differs in run
        state, download percent, stage, short or long text, download total or CDN flag takes the whole
        report: a changed CDN flag returns at once; otherwise the library counts as installed exactly at
        stage 7, and stage 7 also clears the check's result and starts a new check. A report that changes
        nothing starts the first check while no result is known and none is pending. */
    ProductStatusChange updateLibraryStatus (const std::shared_ptr<KestrowInterface>& core, std::uint64_t mapId,
                                             const kwcore::LibraryDownloaderStatus& status);

    /** The check's stored result; empty while undetermined. */
    std::optional<bool> getOptimiseResult() const;
    /** A check has started and its answer has not come back. */
    bool isOptimiseCheckPending() const;

    bool isAlive() const { return *alive; }
    /** For jobs that must not touch the product once it is gone. */
    std::weak_ptr<const std::atomic<bool>> getAliveFlag() const { return alive; }

    /** The state of one product's optimisation check, shared with its copies; message thread only. */
    struct OptimiseCheck
    {
        std::optional<bool> result;
        bool pending = false;
        std::uint64_t latestStart = 0;
    };

private:
    void startOptimiseCheck (const std::shared_ptr<KestrowInterface>& core);
    bool anyStatus (std::int32_t kwcore::LibraryDownloaderStatus::*field, std::int32_t value) const;
    bool everyStatus (std::int32_t kwcore::LibraryDownloaderStatus::*field, std::int32_t value) const;

    std::vector<kwcore::OwnedLibrary> libraries;
    juce::String name;
    juce::String productKey;
    std::shared_ptr<OptimiseCheck> optimiseCheck = std::make_shared<OptimiseCheck>();
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
};
