#pragma once

#include <kwcore/tasks/TaskOutcome.h>

#include <VECore/Filesystem/Path.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace kwcore::Tasks
{
/** Joins the downloaded parts of one file into the file, computing the MD5 of the joined data in the
    same pass: each block read is hashed on a thread of the merge's own while the merge writes it, so that
    a merge takes about the longer of the two. One object per file. Pause, resume, stop and the progress
    reads may come from any thread while merge runs on its caller's thread.

    Every read, write and the final close are checked and the merged file must have the summed size of
    the parts; otherwise the merge is an error and the part files stay where they are. */
class Merge
{
public:
    /** The size of the blocks read; two are in use at a time (one hashed while the other is read). */
    static constexpr std::size_t bufferSize = 1 << 20;

    Merge() = default;
    Merge (const Merge&) = delete;
    Merge& operator= (const Merge&) = delete;

    /** Completed, stopped or error. A missing part is an error that leaves the destination untouched. */
    TaskOutcome merge (const std::vector<VECore::Filesystem::Path>& parts, const VECore::Filesystem::Path& destination);

    /** The MD5 of the merged data; empty after a stop or an error. Throws std::runtime_error
        ("Merge is in progress" or "Merge has not finished yet") before the merge has ended. */
    std::string result() const;

    uint64_t bytesMerged() const noexcept { return merged.load(); }
    bool isFinished() const noexcept { return finished.load(); }
    bool isInProgress() const noexcept { return inProgress.load(); }
    /** True when the last merge was an error because the destination's drive had no room left. */
    bool ranOutOfSpace() const noexcept { return noSpace.load(); }

    void pause() { paused = true; }
    void resume() { paused = false; }
    void stop()
    {
        paused = false;
        stopped = true;
    }

private:
    TaskOutcome copy (const std::vector<VECore::Filesystem::Path>& parts, const VECore::Filesystem::Path& destination);
    TaskOutcome moveSinglePart (const VECore::Filesystem::Path& part, const VECore::Filesystem::Path& destination);

    std::string checksum;
    std::atomic<bool> finished { false };
    std::atomic<bool> inProgress { false };
    std::atomic<bool> paused { false };
    std::atomic<bool> stopped { false };
    std::atomic<bool> noSpace { false };
    std::atomic<uint64_t> merged { 0 };
};
} // namespace kwcore::Tasks
