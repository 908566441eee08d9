/*
 * Guards one table of folder checks per category with the map's own lock, so that set on one
 * thread and the queries on another see whole lists.
 */
#include <kwcore/library/ContentWarnings.h>

namespace kwcore
{
void ContentWarnings::set (const juce::String& category, const ContentFolderChecks& checks)
{
    const juce::ScopedLock lock (map.getLock());
    map.set (category, checks);
}

std::optional<ContentFolderChecks> ContentWarnings::get (const juce::String& category) const
{
    // The lock spans contains and the read, since another thread's set could change the table
    // between the two. The caller gets a copy, usable after the lock is released.
    const juce::ScopedLock lock (map.getLock());
    if (! map.contains (category))
        return std::nullopt;
    return map[category];
}

bool ContentWarnings::anyCategoryWithoutGoodFolder() const
{
    const juce::ScopedLock lock (map.getLock());
    for (auto it = map.begin(); it != map.end(); ++it)
    {
        const auto& checks = it.getValue();
        bool anyGood = false;
        for (const auto& check : checks)
            anyGood = anyGood || check.warning.isEmpty();
        if (! anyGood)
            return true;
    }
    return false;
}

int ContentWarnings::size() const
{
    const juce::ScopedLock lock (map.getLock());
    return map.size();
}
} // namespace kwcore
