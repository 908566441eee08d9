#pragma once

#include <VECore/Filesystem/Path.h>

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>

namespace kwcore
{
/** Lists the log files of a folder that changed after a given time: regular files directly in the folder
    (hidden ones too, sub-folders not searched) whose names match "vaduzevureviv*.log" in any case and whose
    modification time (milliseconds since 1970 UTC) is strictly later than the newer-than time. Its
    completion gets the files in listing order and the newest of their times (-1 when none is kept), also
    when the list is empty. Threads: runs on a pool thread; the completion runs there too. */
class FileListJob final : public juce::ThreadPoolJob
{
public:
    using Completion = std::function<void (juce::ThreadPoolJob*, const juce::Array<VECore::Filesystem::Path>&, long long)>;

    static constexpr const char* logFilePattern = "vaduzevureviv*.log";

    FileListJob (VECore::Filesystem::Path folder, int64_t newerThan, Completion completion);

    JobStatus runJob() override;

private:
    const VECore::Filesystem::Path folder;
    const int64_t newerThan;
    const Completion completion;
};
} // namespace kwcore
