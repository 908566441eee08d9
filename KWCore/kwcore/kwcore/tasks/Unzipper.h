#pragma once

#include <kwcore/tasks/TaskOutcome.h>

#include <VECore/Filesystem/Path.h>
#include <VECore/PrivilegedHelper/Client.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace kwcore
{
/** Unzips archives into their folders through a helper service (by default the normal-user one, so the
    files are written with the user's own rights). Keeps the token of the helper's latest unzip so that the
    bytes unzipped so far and the error text of a failed unzip can be asked for from other threads. The
    helper refuses entries that would land outside their folder. */
class Unzipper
{
public:
    using Items = VECore::PrivilegedHelper::Client::Items;

    struct Result
    {
        Tasks::TaskOutcome outcome = Tasks::TaskOutcome::error;
        VECore::Filesystem::Path failedArchive; ///< empty when no archive was named
    };

    /** Over the normal-user helper of this process. */
    Unzipper();
    /** Over another helper client (the privileged one); deleteExisting removes what an archive's single
        top-level entry will replace before it is written. */
    Unzipper (std::unique_ptr<VECore::PrivilegedHelper::Client> client, bool deleteExisting, const char* firstLogLine);

    Unzipper (const Unzipper&) = delete;
    Unzipper& operator= (const Unzipper&) = delete;

    /** Called on the unzipping thread with the bytes unzipped so far; may be empty. */
    std::function<void (std::uint64_t)> progress;

    /** Unzips the archives, leaving what unzipping them in list order leaves (the helper unzips those that
        cannot meet side by side), and blocks until the helper has ended. */
    Result unzipToFolder (const Items& items);
    Result unzipToFolder (const VECore::Filesystem::Path& archive, const VECore::Filesystem::Path& folder);

    /** Bytes the helper has unzipped under the latest token; 0 when it does not say. */
    std::uint64_t bytesUnzipped() const;
    /** The helper's error text for the latest token. */
    std::string errorMessage() const;

    VECore::PrivilegedHelper::Client& helper() { return *client; }

private:
    std::unique_ptr<VECore::PrivilegedHelper::Client> client;
    const bool deleteExisting;
    const char* const firstLine;
    std::atomic<std::int64_t> zipToken { 0 };
};

/** The size of an archive on disk and the sum of its entries' uncompressed sizes. */
struct ZipSizes
{
    std::uint64_t compressed = 0;
    std::uint64_t uncompressed = 0;
};

/** Reads both sizes; an archive that cannot be opened is logged and has uncompressed size 0. */
ZipSizes readZipSizes (const VECore::Filesystem::Path& archive);
} // namespace kwcore
