#pragma once

#include <kwcore/library/OwnedLibrary.h>

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

/** One product as the user sees it: the user's libraries that share one display group.

    A value type, used on the message thread. Each object has its own alive flag, true from construction
    until the object is destroyed: a copy gets a new flag, so a job started for one product can tell through
    a weak reference whether that very product still exists. The flag is atomic because such jobs read it on
    the facade pool while the message thread may be destroying the product.

    @see KestrowInterface::getOwnedProducts */
class OwnedProduct
{
public:
    /** No libraries, empty name and key, the optimisation check not run. */
    OwnedProduct();
    OwnedProduct (const OwnedProduct& other);
    OwnedProduct& operator= (const OwnedProduct& other);
    ~OwnedProduct();

    /** Replaces the libraries; a non-empty list also gives the product the first library's title as its
        name and its display group as its key. */
    void setLibraries (const std::vector<kwcore::OwnedLibrary>& newLibraries);

    const std::vector<kwcore::OwnedLibrary>& getLibraries() const { return libraries; }
    juce::String getName() const { return name; }
    juce::String getProductKey() const { return productKey; }

    bool isAlive() const { return *alive; }
    /** For jobs that must not touch the product once it is gone. */
    std::weak_ptr<const std::atomic<bool>> getAliveFlag() const { return alive; }

private:
    std::vector<kwcore::OwnedLibrary> libraries;
    juce::String name;
    juce::String productKey;
    std::optional<bool> optimiseResult;   ///< empty until the optimisation check has answered
    bool optimiseCheckPending = false;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
};
