#include "ZipTestSupport.h"

#include <Skips.h>
#include <SmallVolume.h>

#include <VECore/Zip/ReadArchive.h>
#include <VECore/Zip/Task.h>

#include <map>

using namespace ziptest;
using VECore::Zip::ReadArchive;

namespace
{
/** The entries' contents by name. */
using Contents = std::map<std::string, std::string>;

/** Every file below the folder differs from no entry of the archive: each one is an entry, whole. */
void expectOnlyWholeEntries (const fs::path& folder, const Contents& entries)
{
    for (const auto& file : fs::recursive_directory_iterator (folder))
    {
        if (! file.is_regular_file())
            continue;
        const auto name = fs::relative (file.path(), folder).string();
        const auto entry = entries.find (name);
        ASSERT_NE (entry, entries.end()) << name;
        EXPECT_TRUE (kwtest::readFile (file.path()) == entry->second)
            << name << " is " << fs::file_size (file.path()) << " bytes, not the entry's " << entry->second.size();
    }
}

struct FailedWriteCase
{
    const char* label;
    std::string volumeSize;    ///< a tmpfs of this size holds the destination; empty: the work disk
    std::size_t keepBytes = 0; ///< the archive is cut to this many bytes; 0: whole
    const char* cause;         ///< the failure text names it
};
} // namespace

TEST (ZipFailedWrite, APartlyWrittenFileIsRemovedAndTheFailureNamesItsCause)
{
    const Contents entries {
        { "Top/a.bin", std::string (300000, 'a') },
        { "Top/b.bin", std::string (2000000, 'b') },
        { "Top/c.bin", std::string (10000, 'c') },
    };
    const FailedWriteCase cases[] = {
        { "full drive", "1m", 0, "No space left on device" },
        { "archive cut inside an entry", "", 1000000, "Top/b.bin" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        kwtest::TempDir root { "failedwrite" };
        for (const auto& [name, data] : entries)
            root.write ("src/" + name, data);
        const auto archive = root / "content.zip";
        // Stored (-0), so that the data of each entry lies in the archive as it is.
        const auto zipped = runIn (root / "src", "zip -q -0 -r '" + archive.string() + "' Top");
        ASSERT_EQ (zipped.exitCode, 0) << zipped.output;
        if (c.keepBytes > 0)
            fs::resize_file (archive, c.keepBytes);

        std::unique_ptr<kwtest::SmallVolume> volume;
        auto destination = root / "dest";
        if (! c.volumeSize.empty())
        {
            volume = std::make_unique<kwtest::SmallVolume> (root / "volume", c.volumeSize);
            if (! volume->isMounted())
                KW_SKIP_GROUP ("mounts", "cannot mount a small file system here: " + volume->failure());
            destination = volume->path();
        }

        for (const bool inPlace : { false, true })
        {
            ReadArchive reader (vetest::js (archive));
            const auto result = reader.unzip (VECore::Filesystem::Path (vetest::js (destination)), nullptr, inPlace);
            ASSERT_TRUE (result.failed());
            EXPECT_TRUE (result.getErrorMessage().contains (c.cause)) << result.getErrorMessage();
            EXPECT_NE (result.getErrorMessage(), "Unknown Error");
            ASSERT_NO_FATAL_FAILURE (expectOnlyWholeEntries (destination, entries));
        }

        // The helper's task, which tries a second time in place.
        fs::remove_all (destination / "Top");
        VECore::Zip::Task task ({ { juce::File (vetest::js (archive)), juce::File (vetest::js (destination)) } }, false,
                                std::make_shared<VECore::Zip::TargetLocks>());
        const auto viaHelper = task.run();
        ASSERT_TRUE (viaHelper.failed());
        EXPECT_TRUE (viaHelper.getErrorMessage().contains (c.cause)) << viaHelper.getErrorMessage();
        ASSERT_NO_FATAL_FAILURE (expectOnlyWholeEntries (destination, entries));
        EXPECT_FALSE (fs::exists (destination / "Top/b.bin"));
    }
}
