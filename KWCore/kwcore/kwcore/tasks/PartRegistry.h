#pragma once

#include <kwcore/tasks/DownloadFileTable.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace kwcore::Tasks
{
/** The parts of one file, ordered by part id (64 bits). present: the part file is
    completely downloaded; done: the part is verified. Every operation holds the registry's mutex;
    setters for an unknown part id change nothing. */
class PartRegistry
{
public:
    void add (const Part& part);
    void add (const std::vector<Part>& parts);

    std::optional<Part> nextToDownload() const;
    /** The first part after the given id that is not present. */
    std::optional<Part> nextToDownloadAfter (uint64_t partId) const;
    std::optional<Part> nextToVerify() const;
    bool allDone() const;
    bool empty() const;

    void setDownloadedBytes (uint64_t partId, uint64_t count);
    void setCheckedBytes (uint64_t partId, uint64_t count);
    void setPresent (uint64_t partId, bool flag);
    void setDone (uint64_t partId, bool flag);
    void reset (uint64_t partId);

    uint64_t downloadedBytes() const;
    uint64_t checkedBytes() const;

private:
    Part* find (uint64_t partId);

    mutable std::mutex lock;
    std::map<uint64_t, Part> parts;
};
} // namespace kwcore::Tasks
