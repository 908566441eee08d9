/*
 * Checks the MD5 and SHA-1 helpers against the system's md5sum and sha1sum, against digests
 * written out in the tests, and against a second hashing of the same bytes by another route. The
 * tests that need real data share a fixture that writes one megabyte of repeatable pseudo-random
 * bytes to a temporary folder, so library and tool see the same input. The others fix the rules at
 * the edges: a finished digest no longer changes, an empty file is valid input, and a file that
 * cannot be read gives a failure with an empty digest.
 */
#include <CoreLib/hash/MD5Hasher.h>
#include <CoreLib/hash/Sha1.h>

#include "TempDir.h"
#include "Processes.h"

#include <gtest/gtest.h>

#include <random>
#include <sys/stat.h>

namespace
{
std::string randomBytes (size_t size, unsigned seed)
{
    // The standard fixes the output sequence of mt19937, so one seed gives the same bytes on every
    // platform and a failure can be repeated.
    std::mt19937 rng (seed);
    std::string data (size, '\0');
    for (auto& c : data)
        c = static_cast<char> (rng() & 0xff);
    return data;
}

/** The first word of a checksum tool's output for one file. */
std::string toolDigest (const std::string& tool, const std::filesystem::path& file)
{
    const auto result = kwtest::runCommand ({ tool, file.string() });
    // ASSERT_EQ needs a function returning void, so a failed tool is only recorded here and the
    // caller's comparison still runs.
    EXPECT_EQ (result.exitCode, 0) << result.output;
    return result.output.substr (0, result.output.find (' '));
}

juce::File toJuce (const std::filesystem::path& p) { return juce::File (juce::String (p.string())); }

class HasherFiles : public ::testing::Test
{
protected:
    // Members are built in the order they are declared: file uses both dir and content, so it has
    // to stay last.
    kwtest::TempDir dir { "hasher" };
    std::string content = randomBytes (1 << 20, 42);
    std::filesystem::path file = dir.write ("random.bin", content);
};
} // namespace

TEST_F (HasherFiles, md5OfFileMatchesMd5sum)
{
    ASSERT_TRUE (kwtest::haveProgram ("md5sum"));
    VECore::MD5Hasher hasher;
    hasher.addFile (toJuce (file));
    EXPECT_FALSE (hasher.hasFailed());
    EXPECT_EQ (hasher.getDigest(), toolDigest ("md5sum", file));
    // An MD5 digest is 16 bytes, so 32 hex digits; this also rules out two empty strings passing
    // as equal above.
    EXPECT_EQ (hasher.getDigest().size(), 32u);
}

TEST_F (HasherFiles, md5OfSplitUpdatesEqualsWholeFile)
{
    // Uneven pieces, so block boundaries inside the digest do not line up with the halves.
    VECore::MD5Hasher split;
    // MD5 works on 64-byte blocks: 333 is 5 * 64 + 13, so 13 bytes must be carried over into the
    // second update.
    split.update (content.data(), 333);
    split.update (content.data() + 333, content.size() - 333);
    // Called for its effect, which is to finish the digest before getDigest reads it.
    split.hexDigest();

    EXPECT_EQ (split.getDigest(), VECore::MD5Hasher::ofFile (toJuce (file)));
}

TEST_F (HasherFiles, sha1OfBlockMatchesSha1sum)
{
    ASSERT_TRUE (kwtest::haveProgram ("sha1sum"));
    juce::MemoryBlock block (content.data(), content.size());
    EXPECT_EQ (Tandrel::sha1HexDigestOfBlock (block).toStdString(), toolDigest ("sha1sum", file));
}

TEST (MD5Hasher, firstFinalisationFixesTheDigest)
{
    VECore::MD5Hasher hasher;
    hasher.update ("abc", 3);
    hasher.finalise();
    const auto first = hasher.getDigest();
    EXPECT_EQ (first, "900150983cd24fb0d6963f7d28e17f72");

    // Input after the first finalise must neither change the digest nor start a new one, whichever
    // finishing call follows.
    hasher.update ("more", 4);
    hasher.finalise();
    hasher.hexDigest();
    EXPECT_EQ (hasher.getDigest(), first);
}

TEST (MD5Hasher, emptyFileGivesTheDigestOfNoData)
{
    kwtest::TempDir dir { "hasher" };
    VECore::MD5Hasher hasher;
    hasher.addFile (toJuce (dir.write ("empty", "")));
    EXPECT_FALSE (hasher.hasFailed());
    EXPECT_EQ (hasher.getDigest(), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST (MD5Hasher, fileThatCannotBeReadIsAFailureNotTheEmptyDigest)
{
    kwtest::TempDir dir { "hasher" };

    struct Case { const char* what; juce::File file; };
    const Case cases[] = {
        { "missing file", toJuce (dir / "missing.bin") },
        { "folder (opens, but every read fails)", toJuce (dir.path()) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        VECore::MD5Hasher hasher;
        hasher.addFile (c.file);
        // Finishing after a failed read must not produce d41d8cd9..., the digest of no data, which
        // would look like a valid empty file.
        hasher.hexDigest();
        EXPECT_TRUE (hasher.hasFailed());
        EXPECT_EQ (hasher.getDigest(), "");

        // Nothing fed afterwards turns the failure into a digest.
        hasher.update ("x", 1);
        hasher.finalise();
        EXPECT_EQ (hasher.getDigest(), "");
    }
}

TEST (MD5Hasher, fileWithoutReadPermissionIsAFailure)
{
    // The folder gets mode 0755 so that another user can reach the file; otherwise the open could
    // fail because of the folder and not because of the file's mode 0000.
    kwtest::TempDir dir { "hasher" };
    ::chmod (dir.path().c_str(), 0755);
    const auto file = dir.write ("secret.bin", "content");
    ::chmod (file.c_str(), 0000);

    // As root every file is readable, so the check runs as an unprivileged user.
    EXPECT_TRUE (kwtest::runAsNobody ([&]
    {
        VECore::MD5Hasher hasher;
        hasher.addFile (toJuce (file));
        return hasher.hasFailed() && hasher.getDigest().empty();
    }));
}

TEST (Sha1, knownDigestsAndLengths)
{
    struct Case { juce::String text; int length; const char* expected; };
    // A length of -1 takes the whole text, 3 takes "abc" out of "abcdef", and 100 stops at the end
    // of the text. The accented letter is hashed as its two UTF-8 bytes. With nothing to hash the
    // result is an empty string, not the SHA-1 of no data.
    const Case cases[] = {
        { "abc", -1, "a9993e364706816aba3e25717850c26c9cd0d89d" },
        { "abcdef", 3, "a9993e364706816aba3e25717850c26c9cd0d89d" },
        { "abc", 100, "a9993e364706816aba3e25717850c26c9cd0d89d" },
        { "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", -1, "84983e441c3bd26ebaae4aa1f95129e5e54670f1" },
        { juce::String::fromUTF8 ("\xc3\xa9"), -1, "bf15be717ac1b080b4f1c456692825891ff5073d" },
        { "", -1, "" },
        { "abc", 0, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text + " / " + juce::String (c.length));
        EXPECT_EQ (Tandrel::sha1HexDigest (c.text, c.length), juce::String (c.expected));
    }
}

TEST (Sha1, shortBlockIsHashedAndLeftUnchanged)
{
    juce::MemoryBlock block ("abc", 3);
    EXPECT_EQ (Tandrel::sha1HexDigestOfBlock (block), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // Three bytes do not fill a 64-byte SHA-1 block, so padding is needed, and it must not end up
    // in the caller's block.
    EXPECT_EQ (block, juce::MemoryBlock ("abc", 3));
    EXPECT_EQ (Tandrel::sha1HexDigestOfBlock (block, 0), "");
}
