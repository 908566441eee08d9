#pragma once

#include <platform/VolumeInfo.h>

#include <algorithm>
#include <iterator>
#include <map>

namespace plat::fakes
{
/** Volumes set by the test, keyed by mount point: a path belongs to the longest mount point it lies below
    (compared by path component). */
class FakeVolumeInfo : public VolumeInfo
{
public:
    std::map<std::filesystem::path, VolumeDetails> volumes;

    /** Adds a volume; its mount point is the key. */
    VolumeDetails& add (const std::filesystem::path& mountPoint, std::string fileSystem, std::uint64_t totalBytes,
                        std::uint64_t availableBytes)
    {
        auto& volume = volumes[mountPoint];
        volume.mountPoint = mountPoint;
        volume.fileSystem = std::move (fileSystem);
        volume.totalBytes = totalBytes;
        volume.availableBytes = availableBytes;
        return volume;
    }

    std::optional<VolumeDetails> describe (const std::filesystem::path& path) const override
    {
        std::optional<VolumeDetails> found;
        size_t longest = 0;
        for (const auto& [mountPoint, volume] : volumes)
        {
            const auto [end, ignored] = std::mismatch (mountPoint.begin(), mountPoint.end(), path.begin(), path.end());
            const auto length = static_cast<size_t> (std::distance (mountPoint.begin(), mountPoint.end()));
            if (end == mountPoint.end() && (! found || length >= longest))
            {
                found = volume;
                longest = length;
            }
        }
        return found;
    }
};
} // namespace plat::fakes
