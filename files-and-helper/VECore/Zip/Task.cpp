#include <VECore/Zip/Task.h>

#include <VECore/Filesystem/Filesystem.h>
#include <VECore/Zip/EntryName.h>
#include <VECore/Zip/ReadArchive.h>

#include <platform/LinuxFileAttributes.h>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace VECore::Zip
{
namespace
{
bool isRegularFile (const juce::File& file)
{
    std::error_code ec;
    return fs::is_regular_file (fs::path (file.getFullPathName().toStdString()), ec) && ! ec;
}

std::string text (const juce::File& file)
{
    return file.getFullPathName().toStdString();
}
} // namespace

std::optional<juce::File> unzipTargetInside (const juce::File& destination, const juce::String& root)
{
    auto relative = root.trimCharactersAtEnd ("/");
    if (relative.isEmpty())
        return std::nullopt;

    juce::StringArray parts;
    parts.addTokens (relative, "/", {});
    for (const auto& part : parts)
        if (! isPlainName (part.toStdString()))
            return std::nullopt;

    const auto candidate = destination.getChildFile (relative);
    std::error_code ec1, ec2;
    const auto base = fs::weakly_canonical (fs::path (text (destination)), ec1);
    const auto resolved = fs::weakly_canonical (fs::path (text (candidate)), ec2);
    if (ec1 || ec2)
        return std::nullopt;

    const auto inside = resolved.lexically_relative (base);
    if (inside.empty() || *inside.begin() == ".." || *inside.begin() == ".")
        return std::nullopt;
    return candidate;
}

Task::Task (std::vector<Item> itemsToUnzip, bool removeExisting, std::shared_ptr<TargetLocks> locks)
    : items (std::move (itemsToUnzip)), deleteExisting (removeExisting), targetLocks (std::move (locks))
{
}

Task::Snapshot Task::snapshot() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return state;
}

void Task::setStatus (int32_t s)
{
    const std::lock_guard<std::mutex> guard (lock);
    state.status = s;
}

juce::Result Task::fail (const juce::File& archive, const juce::String& message)
{
    auto result = juce::Result::fail (message);
    const std::lock_guard<std::mutex> guard (lock);
    state.status = failed;
    state.fileName = archive.getFullPathName();
    state.result = result;
    return result;
}

void Task::removeExistingTarget (const juce::File& destination, const juce::String& root)
{
    const auto target = unzipTargetInside (destination, root);
    if (! target.has_value())
    {
        if (root.isNotEmpty())
            spdlog::info ("\tNot removing existing {} - it is not a plain path inside {}", root.toStdString(),
                          text (destination));
        return;
    }

    const auto kind = VECore::Filesystem::isDirectory (target->getFullPathName()) ? "folder" : "file";
    spdlog::info ("\tRemoving existing {} {}", kind, text (*target));
    if (! target->hasWriteAccess() || ! destination.hasWriteAccess())
    {
        auto& attributes = plat::LinuxFileAttributes::instance();
        attributes.setReadOnly (VECore::Filesystem::toLibraryPath (destination.getFullPathName()), false);
        attributes.setReadOnly (VECore::Filesystem::toLibraryPath (target->getFullPathName()), false);
    }
    VECore::Filesystem::removeAll (target->getFullPathName());
}

juce::Result Task::run()
{
    setStatus (running);

    for (const auto& [archive, destination] : items)
    {
        if (stopRequested)
            return fail (archive, "stopped");

        if (! isRegularFile (archive))
        {
            spdlog::error ("Unable to unzip {} - archive not found", text (archive));
            return fail (archive, "archive not found");
        }

        spdlog::info ("Unzipping {} to {}", text (archive), text (destination));
        ReadArchive reader (archive);
        const auto root = reader.getUnzipRoot();
        const auto target = unzipTargetInside (destination, root).value_or (destination);

        auto result = juce::Result::ok();
        {
            const auto targetLock = targetLocks->forTarget (target);
            const std::lock_guard<std::mutex> guard (*targetLock);

            if (stopRequested)
                return fail (archive, "stopped");

            if (deleteExisting)
                removeExistingTarget (destination, root);

            const VECore::Filesystem::Path dest (destination);
            result = reader.unzip (dest, &bytesUnzipped, false, &stopRequested);
            // The second attempt, in place, is for entries that something in the way stopped; a damaged
            // entry fails again the same way and would be reported twice.
            if (result.failed() && ! stopRequested && ! reader.foundDamagedEntry())
                result = reader.unzip (dest, &bytesUnzipped, true, &stopRequested);
        }

        if (stopRequested && result.failed())
            return fail (archive, "stopped");
        if (result.failed())
            return fail (archive, result.getErrorMessage());

        destination.setLastModificationTime (juce::Time::getCurrentTime());
    }

    setStatus (finished);
    return juce::Result::ok();
}
} // namespace VECore::Zip
