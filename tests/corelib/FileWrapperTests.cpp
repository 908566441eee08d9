/*
 * Runs the directory walk and the file wrapper against real files in temporary folders. The
 * fixture builds the same small tree for each walking test, and walk() turns what the iterator
 * yields into a set of relative names to compare with a literal list. A set drops order and
 * repeats, so the test about order gathers its own vector. In the wrapper tests the sequence
 * matters: a file has to be written before its size, content or deletion can be checked.
 */
#include <CoreLib/files/FastDirectoryIterator.h>
#include <CoreLib/files/FileWrapper.h>

#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using juce_wrappers::FileWrapper;
using Tandrel::FastDirectoryIterator;

namespace
{
std::shared_ptr<juce_wrappers::FileWrapperBase> wrap (const std::filesystem::path& p)
{
    return FileWrapper::wrap (juce::File (juce::String (p.string())));
}

/** A small tree: mixed-case extensions, hidden entries, nested folders. */
class DirectoryTree : public ::testing::Test
{
protected:
    // googletest makes a new fixture object for each test, so links or odd names added by one test
    // never reach another.
    DirectoryTree()
    {
        for (const char* f : { "x.WAV", "y.aif", "z.txt", "a1.txt", "b1.txt", "sub/deep/inner.wav", "sub/skip.doc",
                               ".hidden.wav", ".hiddenDir/found.wav", "alpha/readme" })
            dir.write (f, "data");
    }

    /** Every yielded entry as a path relative to the tree, folders with a trailing "/". */
    std::set<std::string> walk (bool recursive, const juce::String& wildcard, int what) const
    {
        std::set<std::string> seen;
        auto it = std::make_shared<FastDirectoryIterator> (wrap (dir.path()), recursive, wildcard, what);
        for (const auto& entry : Tandrel::RangedFastDirectoryIterator (it))
        {
            const auto full = entry.getFile()->getFullPathName().toStdString();
            // Works on the text of the paths alone. std::filesystem::relative would resolve links,
            // and sub/loop, which points at the tree itself, would come out as ".".
            auto relative = std::filesystem::path (full).lexically_relative (dir.path()).string();
            seen.insert (entry.isFolder ? relative + "/" : relative);
        }
        return seen;
    }

    kwtest::TempDir dir { "iterator" };
};

using Names = std::set<std::string>;
} // namespace

TEST_F (DirectoryTree, yieldsWhatIsAskedFor)
{
    constexpr int files = FastDirectoryIterator::findFiles;
    constexpr int folders = FastDirectoryIterator::findFolders;
    constexpr int hidden = FastDirectoryIterator::skipHidden;

    struct Case { const char* what; bool recursive; const char* wildcard; int look; Names expected; };
    // Of the ten files only .hidden.wav has a hidden name; .hiddenDir/found.wav is a plain name in
    // a hidden folder. So skipHidden costs the first list one name, and .hiddenDir is walked
    // though not listed. Patterns ignore case (x.WAV fits *.wav), split at commas and semicolons,
    // and lose quotes and outer spaces. The wildcard " ; " leaves no pattern and counts as empty,
    // which lets everything through.
    const Case cases[] = {
        { "recursive sound files in any case", true, "*.wav;*.aif", files,
          { "x.WAV", "y.aif", "sub/deep/inner.wav", ".hidden.wav", ".hiddenDir/found.wav" } },
        { "hidden entries skipped, hidden folders still walked", true, "*.wav;*.aif", files | hidden,
          { "x.WAV", "y.aif", "sub/deep/inner.wav", ".hiddenDir/found.wav" } },
        { "one pattern, not recursive", false, "*.txt", files, { "z.txt", "a1.txt", "b1.txt" } },
        { "two patterns split at a comma", false, "a*,b*", files | folders, { "a1.txt", "b1.txt", "alpha/" } },
        { "quoted patterns", false, "\"a*\" ; 'z*'", files, { "a1.txt", "z.txt" } },
        { "folders only", true, "*", folders | hidden, { "sub/", "sub/deep/", "alpha/" } },
        { "empty wildcard means everything", false, "", files | folders | hidden,
          { "x.WAV", "y.aif", "z.txt", "a1.txt", "b1.txt", "sub/", "alpha/" } },
        { "empty wildcard, recursive", true, " ; ", files | hidden,
          { "x.WAV", "y.aif", "z.txt", "a1.txt", "b1.txt", "sub/deep/inner.wav", "sub/skip.doc", "alpha/readme",
            ".hiddenDir/found.wav" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (walk (c.recursive, c.wildcard, c.look), c.expected);
    }
}

TEST_F (DirectoryTree, aFolderIsWalkedRightAfterItself)
{
    auto it = std::make_shared<FastDirectoryIterator> (wrap (dir.path()), true, "*", FastDirectoryIterator::findFolders | FastDirectoryIterator::findFiles);
    std::vector<std::string> order;
    for (const auto& entry : Tandrel::RangedFastDirectoryIterator (it))
        order.push_back (std::filesystem::path (entry.getFile()->getFullPathName().toStdString()).lexically_relative (dir.path()).string());

    const auto pos = [&] (const std::string& name) { return std::find (order.begin(), order.end(), name) - order.begin(); };
    // inner.wav is the sole entry of sub/deep, so it must come directly next. sub holds two
    // entries and the file system may give skip.doc first, so for sub only "earlier" can be asked.
    EXPECT_EQ (pos ("sub/deep"), pos ("sub/deep/inner.wav") - 1);
    EXPECT_LT (pos ("sub"), pos ("sub/deep"));
}

TEST_F (DirectoryTree, linkedFoldersAreListedButNotFollowed)
{
    // The link leads back to the root of the tree. If it were followed, names such as
    // sub/loop/sub/ would turn up outside the expected set.
    std::filesystem::create_directory_symlink (dir.path(), dir / "sub" / "loop");
    EXPECT_EQ (walk (true, "*", FastDirectoryIterator::findFolders | FastDirectoryIterator::skipHidden),
               (Names { "sub/", "sub/deep/", "sub/loop/", "alpha/" }));
}

TEST_F (DirectoryTree, namesThatAreNotUtf8ArePassedOver)
{
    // Such a name once wrote past the block of the juce::String made of it.
    dir.write ("sub/bad\xE0" + std::string (200, 'a'), "data");
    // C0 80 is an overlong form of the zero character, which UTF-8 forbids. The E0 above announces
    // a three-byte character, but a plain letter follows.
    dir.write ("sub/\xC0\x80" + std::string (200, 'b'), "data");
    const auto seen = walk (true, "*", FastDirectoryIterator::findFiles | FastDirectoryIterator::skipHidden);
    EXPECT_EQ (seen.count ("sub/skip.doc"), 1u);
    for (const auto& name : seen)
        EXPECT_EQ (name.find ("bad"), std::string::npos) << name;
    // Ten files less .hidden.wav make nine. The count also covers the second name, which has no
    // "bad" in it and would slip through the loop.
    EXPECT_EQ (seen.size(), 9u);
}

TEST (FastDirectoryIterator, missingOrNullFolderYieldsNothing)
{
    kwtest::TempDir dir { "iterator" };
    for (auto directory : { wrap (dir / "missing"), std::shared_ptr<juce_wrappers::FileWrapperBase>() })
    {
        FastDirectoryIterator it (directory, true, "*", FastDirectoryIterator::findFiles | FastDirectoryIterator::findFolders);
        EXPECT_FALSE (it.next());
        EXPECT_FALSE (it.next());
    }
}

TEST (FastDirectoryIterator, reportsItsSettings)
{
    kwtest::TempDir dir { "iterator" };
    FastDirectoryIterator it (wrap (dir.path()), false, "*.wav, *.aif", 6);
    EXPECT_EQ (it.getWildcards(), juce::StringArray ({ "*.wav", "*.aif" }));
    EXPECT_EQ (it.getDirectoryPath(), juce::String (dir.path().string()) + "/");
    EXPECT_EQ (it.getWhatToLookFor(), 6);
    EXPECT_EQ (it.getDirectory()->getFullPathName(), juce::String (dir.path().string()));
}

TEST (FileWrapper, replaceWithDataOfSizeZeroDeletesTheFile)
{
    kwtest::TempDir dir { "wrapper" };
    const auto file = wrap (dir.write ("f.bin", "old"));

    EXPECT_TRUE (file->replaceWithData ("new", 3));
    EXPECT_EQ (file->loadFileAsString(), "new");
    EXPECT_EQ (file->getSize(), 3);

    // Size 0 outweighs the data passed in: the call succeeds, the file is gone, and getSize()
    // gives 0 for the missing file.
    EXPECT_TRUE (file->replaceWithData ("ignored", 0));
    EXPECT_FALSE (file->exists());
    EXPECT_EQ (file->getSize(), 0);
}

TEST (FileWrapper, forwardsToTheFile)
{
    kwtest::TempDir dir { "wrapper" };
    const auto folder = wrap (dir.path());
    // Neither sub nor name.txt exists yet, so the name checks work on the path alone. sub has to
    // be created before the text can be written.
    const auto child = folder->getChildFile ("sub/name.txt");

    EXPECT_EQ (child->getFileName(), "name.txt");
    EXPECT_EQ (child->getFileNameWithoutExtension(), "name");
    EXPECT_EQ (child->getFileExtension(), ".txt");
    EXPECT_EQ (child->getParentDirectory()->getParentDirectory()->getFullPathName(), folder->getFullPathName());
    EXPECT_EQ (child->getParentDirectory()->hashCode64(), juce::File (juce::String ((dir / "sub").string())).hashCode64());

    EXPECT_FALSE (child->exists());
    EXPECT_EQ (child->createInputStream(), nullptr);
    EXPECT_TRUE (child->getParentDirectory()->createDirectory().wasOk());
    // The line break is replaced while writing: "a\nb" has 3 bytes, "a\r\nb" has 4, the size
    // expected of the data below.
    EXPECT_TRUE (child->replaceWithText ("a\nb", false, false, "\r\n"));
    EXPECT_EQ (child->loadFileAsString(), "a\r\nb");
    EXPECT_TRUE (child->existsAsFile());
    EXPECT_TRUE (child->getParentDirectory()->isDirectory());

    juce::MemoryBlock data;
    EXPECT_TRUE (child->loadFileAsData (data));
    EXPECT_EQ (data.getSize(), 4u);
    EXPECT_NE (child->createInputStream(), nullptr);

    const auto fresh = folder->getNonexistentChildFile ("name", ".txt", true);
    EXPECT_FALSE (fresh->exists());
    {
        // The stream buffers its output. Leaving the block destroys it and so writes out the "x";
        // measured earlier, the file could still have size 0.
        auto out = fresh->createOutputStream (1024);
        ASSERT_NE (out, nullptr);
        out->writeText ("x", false, false, nullptr);
    }
    EXPECT_EQ (fresh->getSize(), 1);
    EXPECT_TRUE (fresh->deleteFile());

    EXPECT_EQ (folder->getSpecialLocation (juce::File::tempDirectory)->getFullPathName(),
               juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName());
    // The test writes no file called .dot, so the answer rests on the leading dot of the name.
    EXPECT_TRUE (wrap (dir / ".dot")->isHidden());
}
