/*
 * Checks a file-backed store that keeps registry-style values in JSON, addressed by view, key and
 * value name. The tests follow a value from setValue through the file to a second store object,
 * then cover refused keys, damaged files and parallel writers. Several store objects may work on
 * one file, so the file is the shared state and a write must keep what others have put there.
 */
#include <TempDir.h>

#include <platform/FileContentDirRegistry.h>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <thread>

using plat::ContentDirRegistry;
using plat::FileContentDirRegistry;
using View = ContentDirRegistry::View;

namespace
{
// The closing backslash is part of the prefix. A valid key is this text followed by exactly one
// name.
const std::string prefix = "SOFTWARE\\Native Instruments\\";

TEST (RelocationStore, KeepsValuesPerViewAndKeyInItsFile)
{
    kwtest::TempDir dir ("kw-store");
    FileContentDirRegistry store (dir / "settings" / FileContentDirRegistry::fileName);
    ASSERT_TRUE (store.setValue (View::bits32, prefix + "Lib", "ContentDir", "/a/NKS"));
    ASSERT_TRUE (store.setValue (View::bits64, prefix + "Lib", "ContentDir", "/b/NKS"));
    // Overwrites the first value, while the 64-bit view of the same key has to keep its own.
    ASSERT_TRUE (store.setValue (View::bits32, prefix + "Lib", "ContentDir", "/c/NKS"));

    EXPECT_EQ (store.getValue (View::bits32, prefix + "Lib", "ContentDir"), "/c/NKS");
    // A new object on the same file proves that the value was written out and not just remembered.
    EXPECT_EQ (FileContentDirRegistry (store.file()).getValue (View::bits64, prefix + "Lib", "ContentDir"), "/b/NKS");
    EXPECT_FALSE (store.getValue (View::bits64, prefix + "Other", "ContentDir").has_value());

    const auto json = nlohmann::json::parse (kwtest::readFile (store.file()));
    EXPECT_EQ (json, (nlohmann::json { { "32", { { prefix + "Lib", { { "ContentDir", "/c/NKS" } } } } },
                                       { "64", { { prefix + "Lib", { { "ContentDir", "/b/NKS" } } } } } }));
    // Exactly one entry may remain in the folder, so any helper file used during a write has to be
    // gone afterwards.
    EXPECT_EQ (std::distance (std::filesystem::directory_iterator (dir / "settings"), std::filesystem::directory_iterator()), 1);
}

// Refused are keys under another root, the bare prefix, "." and "..", names with a further slash
// of either kind, and a prefix in different case or not at the start. Reading applies the same
// rule as writing.
TEST (RelocationStore, RefusesKeysOutsideTheContentPrefix)
{
    kwtest::TempDir dir ("kw-store");
    FileContentDirRegistry store (dir / "store.json");
    for (const std::string& key : { std::string ("SOFTWARE\\Microsoft\\Windows"), prefix, prefix + "..", prefix + ".", prefix + "A\\B",
                                    prefix + "A/B", std::string ("software\\native instruments\\Lib"), "\\" + prefix + "Lib" })
    {
        EXPECT_FALSE (store.setValue (View::bits32, key, "ContentDir", "/x")) << key;
        EXPECT_FALSE (store.getValue (View::bits32, key, "ContentDir").has_value()) << key;
    }
    EXPECT_FALSE (store.setValue (View::bits32, prefix + "Lib", "", "/x"));
    // A refused write must not even create the file.
    EXPECT_FALSE (std::filesystem::exists (dir / "store.json"));
    EXPECT_FALSE (FileContentDirRegistry ({}).setValue (View::bits32, prefix + "Lib", "ContentDir", "/x"));
}

TEST (RelocationStore, KeepsAnInvalidFileAndNeverOverwritesAnUnreadableOne)
{
    kwtest::TempDir dir ("kw-store");
    dir.write ("store.json", "{ not json");
    FileContentDirRegistry store (dir / "store.json");
    ASSERT_TRUE (store.setValue (View::bits32, prefix + "Lib", "ContentDir", "/x"));
    // The damaged text is kept beside the store under ".bad" before a fresh store takes its place,
    // so the write succeeds and nothing is lost.
    EXPECT_EQ (kwtest::readFile (dir / "store.json.bad"), "{ not json");
    EXPECT_EQ (store.getValue (View::bits32, prefix + "Lib", "ContentDir"), "/x");

    // A folder in place of the file can't be read as a store. Here the write has to fail and leave
    // the folder where it is.
    std::filesystem::create_directory (dir / "folder.json");
    EXPECT_FALSE (FileContentDirRegistry (dir / "folder.json").setValue (View::bits32, prefix + "Lib", "ContentDir", "/x"));
    EXPECT_TRUE (std::filesystem::is_directory (dir / "folder.json"));
}

TEST (RelocationStore, EveryDamagedStoreIsKeptAndNoneReplacesAnEarlierCopy)
{
    kwtest::TempDir dir ("kw-store");
    // The third is nested 10,000 levels deep: damaged like text that is no JSON.
    const std::string damaged[] = { "{ first", "[\"second\"", "{\"32\":" + std::string (10000, '[') + std::string (10000, ']') + "}",
                                    "{ first" };
    for (const auto& bytes : damaged)
    {
        // Replaces the valid store left by the previous round, so every round starts from damage.
        dir.write ("store.json", bytes);
        ASSERT_TRUE (FileContentDirRegistry (dir / "store.json").setValue (View::bits32, prefix + "Lib", "ContentDir", "/x"));
    }
    // Copies are numbered in order of arrival: ".bad", ".bad.1", ".bad.2". The fourth text equals
    // the first, so no further copy is made.
    EXPECT_EQ (kwtest::readFile (dir / "store.json.bad"), damaged[0]);
    EXPECT_EQ (kwtest::readFile (dir / "store.json.bad.1"), damaged[1]);
    EXPECT_EQ (kwtest::readFile (dir / "store.json.bad.2"), damaged[2]);
    EXPECT_FALSE (std::filesystem::exists (dir / "store.json.bad.3")) << "the same bytes are kept once";
    EXPECT_EQ (FileContentDirRegistry (dir / "store.json").getValue (View::bits32, prefix + "Lib", "ContentDir"), "/x");
}

// A write has to read the file, change it and store it as one step. If two writers overlapped, the
// later one would drop the key that the earlier one had just added.
TEST (RelocationStore, ConcurrentWritersLoseNothing)
{
    kwtest::TempDir dir ("kw-store");
    std::vector<std::thread> writers;
    for (int i = 0; i < 8; ++i)
        writers.emplace_back ([&, i] {
            // Each thread has its own store object, so a lock held inside one object would not be
            // enough. The number i is captured by value because the loop goes on changing it.
            FileContentDirRegistry store (dir / "store.json");
            for (int n = 0; n < 5; ++n)
                EXPECT_TRUE (store.setValue (View::bits64, prefix + "Lib" + std::to_string (i), "ContentDir", std::to_string (n)));
        });
    // Joining comes first, so that all 40 writes are finished before the check. Each of the eight
    // keys must then hold "4", the last value its thread wrote.
    for (auto& writer : writers)
        writer.join();
    FileContentDirRegistry store (dir / "store.json");
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (store.getValue (View::bits64, prefix + "Lib" + std::to_string (i), "ContentDir"), "4");
}
} // namespace
