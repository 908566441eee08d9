#include <kwcore/tasks/Merge.h>

#include <kwcore/http/ResumableDownloader.h>

#include <CoreLib/hash/MD5Hasher.h>
#include <VECore/Filesystem/Filesystem.h>

#include <spdlog/spdlog.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace kwcore::Tasks
{
namespace
{
constexpr std::size_t writeBufferSize = 16384;

std::filesystem::path systemPath (const VECore::Filesystem::Path& path)
{
    return VECore::Filesystem::toLibraryPath (path.getFullPathName());
}

std::string errnoText (int error)
{
    return std::strerror (error);
}
} // namespace

TaskOutcome Merge::merge (const std::vector<VECore::Filesystem::Path>& parts, const VECore::Filesystem::Path& destination)
{
    // A stop that came before the merge began is kept: the merge then ends at once.
    noSpace = false;
    inProgress = true;
    finished = false;

    TaskOutcome outcome = TaskOutcome::error;
    bool allPresent = true;
    for (const auto& part : parts)
    {
        if (! VECore::Filesystem::exists (part.getFullPathName()))
        {
            spdlog::error ("merge: part {} is missing", part.getFullPathName().toStdString());
            allPresent = false;
            break;
        }
    }

    if (allPresent)
    {
        try
        {
            outcome = copy (parts, destination);
        }
        catch (const std::exception& e)
        {
            spdlog::error ("merge of {} failed: {}", destination.getFullPathName().toStdString(), e.what());
            checksum.clear();
            outcome = TaskOutcome::error;
        }
    }

    finished = true;
    inProgress = false;
    return outcome;
}

TaskOutcome Merge::moveSinglePart (const VECore::Filesystem::Path& part, const VECore::Filesystem::Path& destination)
{
    if (! VECore::Filesystem::move (part.getFullPathName(), destination.file()))
    {
        spdlog::error ("merge: could not move {} to {}", part.getFullPathName().toStdString(),
                       destination.getFullPathName().toStdString());
        return TaskOutcome::error;
    }

    VECore::MD5Hasher hasher;
    hasher.addFile (destination.file());
    if (hasher.hasFailed())
    {
        spdlog::error ("merge: could not read back {}", destination.getFullPathName().toStdString());
        return TaskOutcome::error;
    }

    std::error_code ec;
    const auto size = std::filesystem::file_size (systemPath (destination), ec);
    merged = ec ? 0 : static_cast<uint64_t> (size);
    checksum = hasher.getDigest();
    return TaskOutcome::completed;
}

TaskOutcome Merge::copy (const std::vector<VECore::Filesystem::Path>& parts, const VECore::Filesystem::Path& destination)
{
    const auto target = destination.getFullPathName().toStdString();
    VECore::MD5Hasher hasher;
    if (stopped)
        return TaskOutcome::stopped; // nothing on disk touched

    if (VECore::Filesystem::exists (destination.getFullPathName())
        && ! VECore::Filesystem::removeFileOrFolder (destination.getFullPathName()))
    {
        spdlog::error ("merge: could not remove the earlier {}", target);
        return TaskOutcome::error;
    }

    if (parts.size() == 1)
        return moveSinglePart (parts.front(), destination);

    std::filebuf output;
    std::vector<char> writeBuffer (writeBufferSize);
    output.pubsetbuf (writeBuffer.data(), static_cast<std::streamsize> (writeBuffer.size()));
    errno = 0;
    if (output.open (systemPath (destination), std::ios::out | std::ios::binary | std::ios::trunc) == nullptr)
    {
        const int error = errno;
        noSpace = Http::isNoSpaceError (error);
        spdlog::error ("merge: could not create {}: {}", target, errnoText (error));
        return TaskOutcome::error;
    }

    uint64_t expected = 0;
    for (const auto& part : parts)
    {
        if (stopped)
            break;

        const auto source = systemPath (part);
        std::error_code ec;
        const auto partSize = std::filesystem::file_size (source, ec);
        std::ifstream input (source, std::ios::binary);
        if (ec || ! input.is_open())
        {
            spdlog::error ("merge: could not open part {}: {}", source.string(), ec ? ec.message() : errnoText (errno));
            output.close();
            return TaskOutcome::error;
        }
        expected += static_cast<uint64_t> (partSize);

        while (! stopped)
        {
            input.read (buffer.data(), static_cast<std::streamsize> (buffer.size()));
            const auto n = static_cast<std::size_t> (input.gcount());
            if (input.bad())
            {
                spdlog::error ("merge: could not read part {}", source.string());
                output.close();
                return TaskOutcome::error;
            }
            if (n == 0)
                break;

            while (paused && ! stopped)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));

            hasher.update (buffer.data(), n);
            errno = 0;
            if (output.sputn (buffer.data(), static_cast<std::streamsize> (n)) != static_cast<std::streamsize> (n))
            {
                const int error = errno;
                noSpace = Http::isNoSpaceError (error);
                spdlog::error ("merge: could not write {} (after {} bytes): {}", target, merged.load(), errnoText (error));
                output.close();
                return TaskOutcome::error;
            }
            merged += n;
        }
    }

    if (stopped)
    {
        output.close();
        return TaskOutcome::stopped;
    }

    errno = 0;
    if (output.pubsync() != 0 || output.close() == nullptr)
    {
        const int error = errno;
        noSpace = Http::isNoSpaceError (error);
        spdlog::error ("merge: could not finish writing {}: {}", target, errnoText (error));
        return TaskOutcome::error;
    }

    std::error_code ec;
    const auto written = std::filesystem::file_size (systemPath (destination), ec);
    if (ec || static_cast<uint64_t> (written) != expected || merged != expected)
    {
        spdlog::error ("merge: {} holds {} bytes, the parts hold {}", target, ec ? 0 : static_cast<uint64_t> (written), expected);
        return TaskOutcome::error;
    }

    hasher.hexDigest();
    if (hasher.getDigest().empty())
        return TaskOutcome::error;
    checksum = hasher.getDigest();
    return TaskOutcome::completed;
}

std::string Merge::result() const
{
    if (inProgress)
        throw std::runtime_error ("Merge is in progress");
    if (! finished)
        throw std::runtime_error ("Merge has not finished yet");
    return checksum;
}
} // namespace kwcore::Tasks
