#pragma once

#include <VECore/Filesystem/Path.h>

#include <juce_core/juce_core.h>

#include <functional>

namespace kwcore
{
/** Zips files into one archive, each stored under its own name at the archive's root. A regular file
    already at the zip path is removed first. Its completion gets the writer's result and the zip path; the
    job returns what the completion returns. Threads: runs on a pool thread; the completion runs there too. */
class ZipJob final : public juce::ThreadPoolJob
{
public:
    using Completion = std::function<JobStatus (juce::ThreadPoolJob*, const juce::Result&, const VECore::Filesystem::Path&)>;

    ZipJob (juce::Array<VECore::Filesystem::Path> files, VECore::Filesystem::Path zipPath, Completion completion);

    JobStatus runJob() override;

private:
    const juce::Array<VECore::Filesystem::Path> files;
    const VECore::Filesystem::Path zipPath;
    const Completion completion;
};
} // namespace kwcore
