/*
 * Hands archives to a helper client for unzipping and turns its reply into an outcome, with the
 * failed archive where one can be named. The helper's token links the parts: the unzip call copies
 * it into an atomic member, through which the byte count and error text can be asked for while the
 * unzip still blocks its own thread. A separate function reads an archive's sizes without
 * unzipping it.
 */
#include <kwcore/tasks/Unzipper.h>

#include <CoreLib/text/Utf8Text.h>

#include <VECore/PrivilegedHelper/CurrentUserClient.h>
#include <VECore/PrivilegedHelper/Protocol.h>
#include <VECore/Zip/ReadArchive.h>

#include <spdlog/spdlog.h>

namespace kwcore
{
Unzipper::Unzipper() : Unzipper (std::make_unique<VECore::PrivilegedHelper::CurrentUserClient>(), false, "Preparing Unzip") {}

Unzipper::Unzipper (std::unique_ptr<VECore::PrivilegedHelper::Client> helperClient, bool removeExisting, const char* firstLogLine)
    : client (std::move (helperClient)), deleteExisting (removeExisting), firstLine (firstLogLine)
{
}

Unzipper::Result Unzipper::unzipToFolder (const Items& items)
{
    spdlog::info ("{}", firstLine);
    for (const auto& [archive, folder] : items)
        spdlog::info ("\tUnzipping - {} to {}", archive.getFileName().toStdString(), folder.getFullPathName().toStdString());

    std::int64_t token = 0;
    // The client fills the token as soon as the helper task exists; keep it current for the status poller.
    const auto forward = [this, &token] (std::int64_t bytes)
    {
        // Stored before the callback runs, so a callback that asks for the byte count or error
        // text uses this unzip's token.
        zipToken = token;
        if (progress)
            progress (static_cast<std::uint64_t> (bytes < 0 ? 0 : bytes));
    };
    const auto result = client->unzip (items, deleteExisting, token, forward);
    // Covers an unzip that ended without any progress report, so that errorMessage asks about this
    // one.
    zipToken = token;

    Result answer;
    // Status 2 alone counts as completed; every other value becomes an error.
    answer.outcome = result.status == 2 ? Tasks::TaskOutcome::completed : Tasks::TaskOutcome::error;
    answer.failedArchive = result.archive;
    if (answer.outcome == Tasks::TaskOutcome::error && answer.failedArchive.getFullPathName().isEmpty() && token != 0)
    {
        // A failed status arrives as an ordinary status reply: its "zipFileName" names the archive.
        if (const auto reply = client->zipStatus (token); reply.has_value() && reply->is_object())
        {
            const auto name = ::Tandrel::exactStringFromUtf8 (
                reply->value (VECore::PrivilegedHelper::Protocol::Key::zipFileName, std::string()));
            // A relative name is ignored and leaves the failed archive empty.
            if (name && juce::File::isAbsolutePath (*name))
                answer.failedArchive = VECore::Filesystem::Path (*name);
        }
    }
    return answer;
}

Unzipper::Result Unzipper::unzipToFolder (const VECore::Filesystem::Path& archive, const VECore::Filesystem::Path& folder)
{
    return unzipToFolder (Items { { archive, folder } });
}

// Asks the helper anew on each call; a negative answer becomes 0 before the unsigned cast.
std::uint64_t Unzipper::bytesUnzipped() const
{
    const auto bytes = client->zipBytesUnzipped (zipToken.load());
    return bytes > 0 ? static_cast<std::uint64_t> (bytes) : 0;
}

std::string Unzipper::errorMessage() const { return client->zipErrorMessage (zipToken.load()); }

ZipSizes readZipSizes (const VECore::Filesystem::Path& archive)
{
    ZipSizes sizes;
    // Read before opening, so an archive that cannot be opened still reports its size on disk.
    const auto size = archive->getSize();
    sizes.compressed = size > 0 ? static_cast<std::uint64_t> (size) : 0;

    VECore::Zip::ReadArchive reader (archive);
    if (reader.open() != 0)
    {
        spdlog::error ("Unable to open Zip: {} - {}", archive.getFullPathName().toStdString(),
                       reader.getStatus().getErrorMessage().toStdString());
        return sizes;
    }
    const auto total = reader.getUncompressedSize();
    sizes.uncompressed = total > 0 ? static_cast<std::uint64_t> (total) : 0;
    return sizes;
}
} // namespace kwcore
