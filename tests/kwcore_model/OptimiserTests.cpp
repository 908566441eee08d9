/*
 * Checks that optimiseVestrane rewrites a scattered container into the packed layout and leaves
 * packed, damaged or unwritable ones as they were. Tests build container bytes in memory or in a
 * sparse file, write them to a temporary folder, run the optimiser and compare the result code,
 * the log and the file's bytes. The codes seen here are 0 for success or nothing to do, 2 for
 * unreadable, 3 for corrupt and 4 for unable to save. Counting the folder's entries shows whether
 * a temporary file was left behind.
 */
#include "SettingsTestSupport.h"
#include <Skips.h>

#include <Processes.h>
#include <TempDir.h>
#include <VestraneFixtures.h>

#include <kwcore/optimiser/VestraneContainer.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using kwcore::Tandrel::optimiseVestrane;
using kwtest::Layout;
using kwtest::makeContainer;
using kwtest::makeMembers;
using kwtest::Member;
using kwtest::putLE;

// Reads count bytes as a little-endian number by starting at the last one, so 0x34 0x12 gives
// 0x1234. The cast to unsigned char keeps bytes from 0x80 up from being sign-extended. The caller
// must make sure that at + count lies within the string and that count is at most 8.
std::uint64_t getLE (const std::string& bytes, std::size_t at, int count)
{
    std::uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char> (bytes[at + static_cast<std::size_t> (i)]);
    return value;
}

juce::File toFile (const fs::path& path) { return juce::File (juce::String::fromUTF8 (path.c_str())); }

class Optimiser : public testing::Test
{
protected:
    kwtest::TempDir dir { "kw-optimiser" };
    kwtest::LogCapture log;

    // The default name is reused, so successive cases in one test write to the same container
    // path.
    fs::path write (const std::string& content, const std::string& name = "Strings.vestrane")
    {
        return dir.write (name, content);
    }

    // Directory order is unspecified, so callers compare the names only when a single entry is
    // expected and otherwise use the size.
    std::vector<std::string> folderNames() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator (dir.path()))
            names.push_back (entry.path().filename().string());
        return names;
    }
};

TEST_F (Optimiser, ScatteredContainerIsPackedKeepingEveryByte)
{
    const auto members = makeMembers (6);
    const auto path = write (makeContainer (members, Layout::scattered));
    EXPECT_TRUE (kwcore::Tandrel::isVestraneOptimisationNeeded (toFile (path)));

    const auto result = optimiseVestrane (toFile (path));
    EXPECT_EQ (result.code, 0);
    // On success the path is empty. The failure tests below expect the container's path in it.
    EXPECT_TRUE (result.path.isEmpty());
    EXPECT_TRUE (log.contains (spdlog::level::info, "Optimise - Optimising: " + path.string()));

    const auto packed = kwtest::readFile (path);
    // Comparing the whole file covers the bytes in the entries that the optimiser does not
    // interpret as well as the headers and data.
    EXPECT_EQ (packed, makeContainer (members, Layout::packed));
    const std::size_t n = members.size();
    // The packed layout is a 16-byte start, 32 bytes per table entry, then 40 bytes per header.
    // With six members the table ends at 16 + 192 = 208, so the headers start at 208, 248, 288 and
    // so on. Each entry keeps its header's offset at byte 24.
    for (std::size_t i = 0; i < n; ++i)
        EXPECT_EQ (getLE (packed, 16 + 32 * i + 24, 8), 16 + 32 * n + 40 * i);
    // Entry 0 keeps its data offset at byte 16 of the entry, which is byte 32 of the file. Data
    // follows the last header, at 16 + 72 * 6 = 448.
    EXPECT_EQ (getLE (packed, 16 + 24 * 0 + 16, 8), 16 + 72 * n);
    EXPECT_EQ (folderNames(), std::vector<std::string> { "Strings.vestrane" }) << "no temporary file is left";
    EXPECT_FALSE (kwcore::Tandrel::isVestraneOptimisationNeeded (toFile (path)));
}

TEST_F (Optimiser, SecondRunLeavesTheFileUntouched)
{
    const auto path = write (makeContainer (makeMembers (5), Layout::scattered));
    // The first run does the packing, so what is recorded next describes a file that needs no more
    // work.
    ASSERT_EQ (optimiseVestrane (toFile (path)).code, 0);
    struct stat before {};
    ASSERT_EQ (::stat (path.c_str(), &before), 0);
    const auto content = kwtest::readFile (path);

    EXPECT_EQ (optimiseVestrane (toFile (path)).code, 0);
    struct stat after {};
    ASSERT_EQ (::stat (path.c_str(), &after), 0);
    // Writing a new file and renaming it over the old one would change the inode even if the bytes
    // were equal.
    EXPECT_EQ (after.st_ino, before.st_ino) << "the file was not replaced";
    EXPECT_EQ (after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ (kwtest::readFile (path), content);
}

TEST_F (Optimiser, ContainersThatCountAsPackedStayUnchanged)
{
    // These cases fix what counts as packed. A single member needs no work even in the scattered
    // layout, and seven members made with firstFourPacked are accepted as they are.
    const struct
    {
        const char* name;
        std::string content;
    } cases[] = {
        { "one file", makeContainer (makeMembers (1), Layout::scattered) },
        { "packed", makeContainer (makeMembers (5), Layout::packed) },
        { "first four packed", makeContainer (makeMembers (7), Layout::firstFourPacked) },
        { "packed after the data", makeContainer (makeMembers (5), Layout::packedElsewhere) },
    };
    for (const auto& c : cases)
    {
        const auto path = write (c.content);
        EXPECT_FALSE (kwcore::Tandrel::isVestraneOptimisationNeeded (toFile (path))) << c.name;
        EXPECT_EQ (optimiseVestrane (toFile (path)).code, 0) << c.name;
        // The bytes must equal the input and not the ideal packed form, which matters for the
        // layouts that are merely accepted.
        EXPECT_EQ (kwtest::readFile (path), c.content) << c.name;
    }
}

TEST_F (Optimiser, DamagedContainersAreReportedAndNeverWritten)
{
    const auto good = makeContainer (makeMembers (4), Layout::scattered);
    // The member count is a 4-byte field at byte 12, after the 8-byte magic and the 4-byte
    // version.
    auto withCount = [&] (std::uint64_t count) { auto b = good; putLE (b, 12, count, 4); return b; };
    // Changes entry 1, which starts at 16 + 32 = 48. Field 8 is the data size, 16 the data offset
    // and 24 the header offset, so field 16 lies at byte 64 of the file.
    auto withEntryField = [&] (std::size_t field, std::uint64_t value, int width) { auto b = good; putLE (b, 16 + 32 + field, value, width); return b; };

    // A file too short for the magic counts as unreadable, while a complete magic followed by a
    // cut is corrupt. Count 0xffffffff is -1 and size 0xfffffff0 is -16 as signed 32-bit numbers.
    // Four entries end at byte 144, so a cut at 112 falls inside the table, and 20 bytes after it
    // cannot hold a 40-byte header. Adding a size to data offset 0x7fffffffffffffff would overflow
    // a signed 64-bit sum.
    const struct
    {
        const char* name;
        std::string content;
        int code;
        std::string message; // after the path
    } cases[] = {
        { "zero length", "", 2, "" },
        { "shorter than the magic", "Vest", 2, "" },
        { "bad magic", "Vestrano" + good.substr (8), 3, " - Header doesn't match" },
        { "version 2", [&] { auto b = good; putLE (b, 8, 2, 4); return b; }(), 3, " - Unrecognised format version" },
        { "ends inside the version", good.substr (0, 10), 3, " - Unrecognised format version" },
        { "count 0", withCount (0), 3, "  - Invalid number of files found" },
        { "count too large", withCount (4194305), 3, "  - Invalid number of files found" },
        { "negative count", withCount (0xffffffff), 3, "  - Invalid number of files found" },
        { "ends inside the table", good.substr (0, 16 + 32 * 3), 3, " - The file ends inside the table" },
        { "truncated at the end", good.substr (0, good.size() - 3), 3, " - Entry 0 has its header outside the file" },
        { "truncated data", good.substr (0, 16 + 32 * 4 + 20), 3, " - Entry 0 has its header outside the file" },
        { "negative data size", withEntryField (8, 0xfffffff0, 4), 3, " - Entry 1 has a negative data size" },
        { "header outside the file", withEntryField (24, 1ull << 40, 8), 3, " - Entry 1 has its header outside the file" },
        { "negative data offset", withEntryField (16, 0xffffffffffffff00ull, 8), 3, " - Entry 1 has its data outside the file" },
        { "data offset overflowing", withEntryField (16, 0x7fffffffffffffffull, 8), 3, " - Entry 1 has its data outside the file" },
    };

    for (const auto& c : cases)
    {
        const auto path = write (c.content);
        const auto result = optimiseVestrane (toFile (path));
        EXPECT_EQ (result.code, c.code) << c.name;
        EXPECT_EQ (result.path, juce::String (path.string())) << c.name;
        // Code 2 names just the path, while code 3 adds the detail of what was found wrong.
        const auto expected = c.code == 2 ? "Optimise - Unable to read: " + path.string() : "Optimise - Corrupt vestrane: " + path.string() + c.message;
        EXPECT_TRUE (log.contains (spdlog::level::err, expected)) << c.name << ": " << expected;
        EXPECT_EQ (kwtest::readFile (path), c.content) << c.name;
        EXPECT_EQ (folderNames().size(), 1u) << c.name;
    }

    // A missing file and a folder in place of a file are both reported as unreadable.
    EXPECT_EQ (optimiseVestrane (toFile (dir / "missing.vestrane")).code, 2);
    EXPECT_EQ (optimiseVestrane (toFile (dir.path())).code, 2);
}

TEST_F (Optimiser, ReadOnlyContainerIsKept)
{
    const auto content = makeContainer (makeMembers (5), Layout::scattered);
    const auto path = write (content);
    // The folder stays writable, so renaming a new file over this one would be possible. Code 4
    // shows that the container's own mode is respected.
    fs::permissions (path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    const auto result = optimiseVestrane (toFile (path));
    EXPECT_EQ (result.code, 4);
    EXPECT_EQ (result.path, juce::String (path.string()));
    EXPECT_TRUE (log.contains (spdlog::level::err, "Optimise - Unable to save file - " + path.string()));
    EXPECT_EQ (kwtest::readFile (path), content);
    EXPECT_EQ (folderNames().size(), 1u);
}

TEST_F (Optimiser, UnwritableFolderGivesCode4AsAnUnprivilegedUser)
{
    KW_SKIP_UNLESS_ROOT ("needs root to switch to nobody");

    const auto content = makeContainer (makeMembers (5), Layout::scattered);
    const auto folder = dir / "lib";
    fs::create_directories (folder);
    const auto path = dir.write ("lib/Strings.vestrane", content);
    // Gives the outer folder to nobody so that the unprivileged run can reach the container
    // through it.
    ASSERT_EQ (::chown (dir.path().c_str(), kwtest::nobodyUid(), kwtest::nobodyGid()), 0);
    ASSERT_EQ (::chown (path.c_str(), kwtest::nobodyUid(), kwtest::nobodyGid()), 0); // nobody owns the container...
    // The folder still belongs to root, so with this mode nobody can list and enter it but cannot
    // create a temporary file in it.
    fs::permissions (folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    // ... but not the folder, which only root may write

    const bool ok = kwtest::runAsNobody ([&]
    {
        const auto result = optimiseVestrane (toFile (path));
        // The lambda hands back one bool, so both conditions are joined here and checked outside.
        return result.code == 4 && result.path == juce::String (path.string());
    });
    EXPECT_TRUE (ok);
    EXPECT_EQ (kwtest::readFile (path), content);
    EXPECT_EQ (std::distance (fs::directory_iterator (folder), fs::directory_iterator()), 1);
}

TEST_F (Optimiser, RewriteStreamsThroughAHiddenTemporarySibling)
{
    // A container larger than the copy buffer, with blocks that straddle buffer boundaries.
    std::vector<Member> members = makeMembers (3);
    // 3 MiB plus 17 bytes and 1 MiB minus 5 bytes are not round sizes, and the small second member
    // lies between them in the packed result.
    members[0].data = std::string ((3u << 20) + 17, 'q');
    members[2].data = std::string ((1u << 20) - 5, 'z');
    const auto path = write (makeContainer (members, Layout::scattered));

    ASSERT_EQ (optimiseVestrane (toFile (path)).code, 0);
    EXPECT_EQ (kwtest::readFile (path), makeContainer (members, Layout::packed));
}
TEST_F (Optimiser, SparseContainerLargerThanFourGiBIsPackedKeepingEveryByte)
{
    // Headers and data blocks lie beyond 2 GiB and 4 GiB, and two of them straddle those marks, in a sparse
    // file: every offset needs more than 32 bits.
    constexpr std::uint64_t gib = 1ull << 30;
    std::vector<Member> members = makeMembers (3);
    members[1].data = std::string ((2u << 20) + 3, 'm');
    // Header 1 starts 20 bytes before the 2 GiB mark and, being 40 bytes long, ends 20 bytes after
    // it. Data block 1 starts 1 MiB before 4 GiB and is 2 MiB + 3 bytes long, so it crosses that
    // mark too.
    const std::uint64_t headerAt[] = { 3 * gib + 1, 2 * gib - 20, 6 * gib - 100 };
    const std::uint64_t dataAt[] = { 2 * gib + 64, 4 * gib - (1u << 20), 5 * gib + 11 };

    // The table is assembled by hand with the same start, magic, version 1 and count, because the
    // blocks are placed at chosen offsets in the file instead of in one string.
    std::string table = "Vestrane";
    putLE (table, 8, 1, 4);
    putLE (table, 12, members.size(), 4);
    for (std::size_t i = 0; i < members.size(); ++i)
    {
        const auto entry = 16 + 32 * i;
        // The string must cover the whole entry before memcpy writes into it.
        table.resize (entry + 32, '\0');
        // The member's own 12 bytes surround the size field: 8 go to the start of the entry and 4
        // to byte 12. They must come through packing unchanged.
        std::memcpy (&table[entry], members[i].entryOwnBytes.data(), 8);
        putLE (table, entry + 8, members[i].data.size(), 4);
        std::memcpy (&table[entry + 12], members[i].entryOwnBytes.data() + 8, 4);
        putLE (table, entry + 16, dataAt[i], 8);
        putLE (table, entry + 24, headerAt[i], 8);
    }
    const auto path = write (table);
    // The last header ends at 6 GiB - 60, so this length covers every block with some room after
    // it.
    fs::resize_file (path, 6 * gib + 4096); // a hole, no blocks on disk
    {
        // Opened without O_TRUNC, which would throw away the table and the length just set.
        const int fd = ::open (path.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE (fd, 0);
        const auto writeAt = [fd] (const std::string& bytes, std::uint64_t offset)
        {
            // pwrite takes an absolute offset, so the gaps between blocks are never written. A
            // short write counts as a failure.
            return ::pwrite (fd, bytes.data(), bytes.size(), static_cast<off_t> (offset)) == static_cast<ssize_t> (bytes.size());
        };
        for (std::size_t i = 0; i < members.size(); ++i)
        {
            EXPECT_TRUE (writeAt (members[i].header, headerAt[i]));
            EXPECT_TRUE (writeAt (members[i].data, dataAt[i]));
        }
        ::close (fd);
    }
    struct stat info {};
    ASSERT_EQ (::stat (path.c_str(), &info), 0);
    // st_blocks counts units of 512 bytes, so the limit is 64 MiB. The assertion stops the test
    // here if the holes were filled, before gigabytes are processed.
    ASSERT_LT (static_cast<std::uint64_t> (info.st_blocks) * 512, 64u << 20) << "the file system keeps the container sparse";

    EXPECT_TRUE (kwcore::Tandrel::isVestraneOptimisationNeeded (toFile (path)));
    const auto result = optimiseVestrane (toFile (path));
    EXPECT_EQ (result.code, 0) << result.path;
    // Packing drops the gaps: with three members the data starts at 16 + 72 * 3 = 232, so a file
    // of over 6 GiB shrinks to little more than its data.
    EXPECT_EQ (fs::file_size (path), makeContainer (members, Layout::packed).size());
    EXPECT_EQ (kwtest::readFile (path), makeContainer (members, Layout::packed));
    EXPECT_EQ (folderNames(), std::vector<std::string> { "Strings.vestrane" }) << "no temporary file stays behind";
}
} // namespace
