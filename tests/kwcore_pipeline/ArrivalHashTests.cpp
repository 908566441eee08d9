#include "PipelineTestSupport.h"

#include <kwcore/tasks/ArrivalHash.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

using kwcore::Tasks::ArrivalHash;

namespace
{
/** Appends bytes to a file the way a transfer does: unbuffered, then announced. */
void append (const std::filesystem::path& file, const std::string& bytes, ArrivalHash& hash)
{
    std::ofstream out (file, std::ios::binary | std::ios::app);
    out.write (bytes.data(), static_cast<std::streamsize> (bytes.size()));
    out.close();
    hash.grew (bytes.size());
}
} // namespace

struct ArrivalCase
{
    const char* name;
    std::size_t alreadyInFile; ///< bytes in the file before the hash begins
    std::size_t blocks;        ///< then appended in this many blocks
    std::size_t blockSize;
};

// The digest covers the bytes on disk at the start and every announced block, whatever their sizes
// (blocks smaller and larger than the reader's step, none at all), and equals md5sum's.
TEST (ArrivalHash, TheDigestCoversTheBytesInTheFileAndEveryAnnouncedBlock)
{
    const ArrivalCase cases[] = {
        { "empty file, nothing written", 0, 0, 0 },
        { "small blocks", 0, 300, 16384 },
        { "blocks above a MiB", 0, 3, (1 << 20) + 4099 },
        { "resumed after bytes on disk", 5000017, 40, 65536 },
        { "only bytes on disk", 3 * 1048576 + 5, 0, 0 },
    };
    for (const auto& c : cases)
    {
        kwtest::TempDir dir ("kwarrival");
        const auto file = dir / "data.part";
        const auto all = kwtest::patternBytes (c.alreadyInFile + c.blocks * c.blockSize, 11);
        kwtest::writeBytes (file, all.substr (0, c.alreadyInFile));

        ArrivalHash hash (file, c.alreadyInFile);
        for (std::size_t i = 0; i < c.blocks; ++i)
            append (file, all.substr (c.alreadyInFile + i * c.blockSize, c.blockSize), hash);
        EXPECT_EQ (hash.announced(), all.size()) << c.name;
        const auto digest = hash.finish().get();
        EXPECT_EQ (digest, kwtest::md5sumOf (file)) << c.name;
        EXPECT_EQ (hash.result().get(), digest) << c.name;
    }
}

// What the reader cannot vouch for gives no digest, so that the caller reads the file itself: a file cut
// short under it, a file that is not there, and a cancelled hash.
TEST (ArrivalHash, BytesItCannotReadOrACancelGiveNoDigest)
{
    kwtest::TempDir dir ("kwarrival");
    {
        const auto file = dir / "cut.part";
        ArrivalHash hash (file, 0);
        append (file, kwtest::patternBytes (4096), hash);
        std::filesystem::resize_file (file, 1000);
        EXPECT_EQ (hash.finish().get(), "");
    }
    {
        ArrivalHash hash (dir / "missing.part", 100);
        EXPECT_EQ (hash.finish().get(), "");
    }
    {
        const auto file = dir / "cancelled.part";
        kwtest::writeBytes (file, kwtest::patternBytes (2 << 20));
        ArrivalHash hash (file, 2 << 20);
        hash.cancel();
        const auto result = hash.result();
        EXPECT_EQ (result.get(), "");
    }
}

// The reader runs behind the writer: bytes announced while it waits are hashed before the writer
// finishes, and the hash is not held up by the writer's pauses.
TEST (ArrivalHash, TheReaderKeepsUpWhileTheWriterIsStillWriting)
{
    kwtest::TempDir dir ("kwarrival");
    const auto file = dir / "data.part";
    const auto bytes = kwtest::patternBytes (3 << 20, 5);
    ArrivalHash hash (file, 0);
    append (file, bytes.substr (0, 2 << 20), hash);
    // Not finished: the digest is not ready, whatever has been read.
    EXPECT_EQ (hash.result().wait_for (std::chrono::milliseconds (0)), std::future_status::timeout);
    append (file, bytes.substr (2 << 20), hash);
    EXPECT_EQ (hash.finish().get(), kwtest::md5sumOfBytes (bytes));
}
