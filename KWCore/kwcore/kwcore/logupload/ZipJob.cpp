#include <kwcore/logupload/ZipJob.h>

#include <kwcore/folders/UserPaths.h>

#include <VECore/Filesystem/Filesystem.h>
#include <VECore/Zip/WriteArchive.h>

namespace kwcore
{
ZipJob::ZipJob (juce::Array<VECore::Filesystem::Path> filesToZip, VECore::Filesystem::Path zip, Completion onDone)
    : juce::ThreadPoolJob ("ZipJob"), files (std::move (filesToZip)), zipPath (std::move (zip)), completion (std::move (onDone))
{
}

juce::ThreadPoolJob::JobStatus ZipJob::runJob()
{
    const auto zipText = zipPath.getFullPathName();
    if (isRegularFile (zipPath))
    {
        VECore::Filesystem::setNormalAttributes (zipText);
        VECore::Filesystem::remove (zipText);
    }
    const auto parent = zipPath.getParentDirectory();
    if (! parent.isDirectory())
        parent->createDirectory();

    auto result = juce::Result::ok();
    {
        // The archive is complete once the writer is closed, before the completion sees it.
        VECore::Zip::WriteArchive archive (zipPath);
        for (const auto& file : files)
            archive.addFile (file, {});
        // A zip path that cannot be written is reported with the writer's own reason.
        result = archive.getStatus().failed() ? archive.getStatus() : archive.write();
    }
    if (completion)
        return completion (this, result, zipPath);
    return jobHasFinished;
}
} // namespace kwcore
