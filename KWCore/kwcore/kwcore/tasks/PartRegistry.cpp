/*
 * Keeps the state of one file's parts in a map and answers which part needs work next. The queries
 * hand out copies, so a caller holds a snapshot and reports its progress back by part id through
 * the setters. The byte counts are kept per part and summed on request, so a reset part drops out
 * of the totals at once.
 */
#include <kwcore/tasks/PartRegistry.h>

namespace kwcore::Tasks
{
// Takes no lock itself: the setters call it while holding the mutex, which cannot be locked twice
// by one thread. The pointer is for use under that same lock only.
Part* PartRegistry::find (uint64_t partId)
{
    const auto found = parts.find (partId);
    return found == parts.end() ? nullptr : &found->second;
}

void PartRegistry::add (const Part& part)
{
    std::lock_guard guard (lock);
    // A known id has its whole record replaced, flags and byte counts included.
    parts.insert_or_assign (part.partId, part);
}

void PartRegistry::add (const std::vector<Part>& list)
{
    std::lock_guard guard (lock);
    for (const auto& part : list)
        parts.insert_or_assign (part.partId, part);
}

std::optional<Part> PartRegistry::nextToDownload() const
{
    std::lock_guard guard (lock);
    for (const auto& [id, part] : parts)
        if (! part.present)
            return part;
    return std::nullopt;
}

std::optional<Part> PartRegistry::nextToDownloadAfter (uint64_t partId) const
{
    std::lock_guard guard (lock);
    // upper_bound starts strictly behind the id, which need not be in the map: with parts 1, 2 and
    // 4, both 2 and 3 start the search at 4.
    for (auto it = parts.upper_bound (partId); it != parts.end(); ++it)
        if (! it->second.present)
            return it->second;
    return std::nullopt;
}

std::optional<Part> PartRegistry::nextToVerify() const
{
    std::lock_guard guard (lock);
    for (const auto& [id, part] : parts)
        if (part.present && ! part.done)
            return part;
    return std::nullopt;
}

// Also true when there are no parts; empty tells the two cases apart.
bool PartRegistry::allDone() const
{
    std::lock_guard guard (lock);
    for (const auto& [id, part] : parts)
        if (! part.done)
            return false;
    return true;
}

bool PartRegistry::empty() const
{
    std::lock_guard guard (lock);
    return parts.empty();
}

void PartRegistry::setDownloadedBytes (uint64_t partId, uint64_t count)
{
    std::lock_guard guard (lock);
    if (auto* part = find (partId))
        part->downloadedBytes = count;
}

void PartRegistry::setCheckedBytes (uint64_t partId, uint64_t count)
{
    std::lock_guard guard (lock);
    if (auto* part = find (partId))
        part->checkedBytes = count;
}

void PartRegistry::setPresent (uint64_t partId, bool flag)
{
    std::lock_guard guard (lock);
    if (auto* part = find (partId))
    {
        part->present = flag;
        // Raising the flag lifts the count to the full size, whatever progress was last reported;
        // clearing it leaves the count as it is.
        if (flag)
            part->downloadedBytes = part->bytes;
    }
}

void PartRegistry::setDone (uint64_t partId, bool flag)
{
    std::lock_guard guard (lock);
    if (auto* part = find (partId))
    {
        part->done = flag;
        if (flag)
            part->checkedBytes = part->bytes;
    }
}

void PartRegistry::reset (uint64_t partId)
{
    std::lock_guard guard (lock);
    if (auto* part = find (partId))
    {
        part->present = false;
        part->done = false;
        part->downloadedBytes = 0;
        part->checkedBytes = 0;
    }
}

uint64_t PartRegistry::downloadedBytes() const
{
    std::lock_guard guard (lock);
    uint64_t sum = 0;
    for (const auto& [id, part] : parts)
        sum += part.downloadedBytes;
    return sum;
}

uint64_t PartRegistry::checkedBytes() const
{
    std::lock_guard guard (lock);
    uint64_t sum = 0;
    for (const auto& [id, part] : parts)
        sum += part.checkedBytes;
    return sum;
}
} // namespace kwcore::Tasks
