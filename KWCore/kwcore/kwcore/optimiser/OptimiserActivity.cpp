/*
 * Keeps a process-wide record of the container rewrites and library runs in progress. A scope
 * object enters its key when it is built and takes it out when it is destroyed, and the two
 * queries look for an equal key. All of them go through helpers that take the registry's one lock.
 */
#include <kwcore/optimiser/OptimiserActivity.h>

#include <mutex>
#include <set>

namespace kwcore::Tandrel
{
namespace
{
struct Registry
{
    std::mutex lock;
    // Multisets, because scopes for the same folder can overlap: with two of them open, ending one
    // leaves a count of 1 and the folder still marked.
    std::multiset<juce::String> folders;
    std::multiset<juce::String> libraries;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

void add (std::multiset<juce::String>& set, const juce::String& value)
{
    const std::lock_guard<std::mutex> guard (registry().lock);
    set.insert (value);
}

void remove (std::multiset<juce::String>& set, const juce::String& value)
{
    const std::lock_guard<std::mutex> guard (registry().lock);
    // Erasing through the iterator takes out one entry; erasing by value would also drop the equal
    // entries of scopes still open.
    if (const auto found = set.find (value); found != set.end())
        set.erase (found);
}

bool contains (const std::multiset<juce::String>& set, const juce::String& value)
{
    const std::lock_guard<std::mutex> guard (registry().lock);
    return set.count (value) > 0;
}
} // namespace

OptimiserActivity::ContainerScope::ContainerScope (const juce::File& container)
    : folder (container.getParentDirectory().getFullPathName())
{
    add (registry().folders, folder);
}

OptimiserActivity::ContainerScope::~ContainerScope() { remove (registry().folders, folder); }

OptimiserActivity::LibraryScope::LibraryScope (const juce::String& settingsKey) : key (settingsKey)
{
    add (registry().libraries, key);
}

OptimiserActivity::LibraryScope::~LibraryScope() { remove (registry().libraries, key); }

bool OptimiserActivity::isRewritingIn (const juce::File& folder)
{
    return contains (registry().folders, folder.getFullPathName());
}

bool OptimiserActivity::isRunningFor (const juce::String& settingsKey) { return contains (registry().libraries, settingsKey); }
} // namespace kwcore::Tandrel
