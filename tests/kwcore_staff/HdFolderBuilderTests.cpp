#include "StaffTestSupport.h"

#include <kwcore/staff/HdFolderBuilder.h>

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <unistd.h>

using namespace kwtest;
using Mode = kwcore::HdFolderBuilder::CopyOrRename;

namespace
{
const std::string marker = "Remove this file if you want to force a checksum on hard-drive";

std::set<std::string> namesIn (const fs::path& folder)
{
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator (folder, error))
        names.insert (entry.path().filename().string());
    return names;
}

struct Outcome
{
    bool result = false;
    Lines lines;
    std::vector<std::pair<unsigned, uint64_t>> progress;
};

void build (Outcome& out, const fs::path& source, const fs::path& destination, Mode mode, int cancelAtCopy = 0, bool callbacks = true)
{
    kwcore::HdFolderBuilder builder (1234, pathOf (source), pathOf (destination), mode);
    int copies = 0;
    if (callbacks)
    {
        auto sink = out.lines.sink();
        builder.onMessage = [&, sink] (const juce::String& line)
        {
            sink (line);
            if (line.startsWith ("Copying ") && ++copies == cancelAtCopy)
                builder.cancel();
        };
        builder.onProgress = [&] (unsigned done, uint64_t total) { out.progress.emplace_back (done, total); };
    }
    out.result = builder.run();
}

struct DriveCase
{
    const char* name;
    Mode mode;
    std::function<void (const fs::path& source, const fs::path& destination)> make; ///< makes what should exist
    bool result;
    std::set<std::string> names;    ///< what the destination holds afterwards
    std::vector<std::string> lines; ///< "{s}" source, "{d}" destination
    std::string markerText;         ///< the marker's content ("" = no marker)
    std::vector<std::pair<unsigned, uint64_t>> progress;
    int cancelAtCopy = 0;
    std::string destination = "drive";
};

TEST (HdFolderBuilder, FoldersGiveTheirDrives)
{
    const auto masterFiles = [] (const fs::path& s, const fs::path&)
    {
        write (s / "a.part", "aaaa");
        write (s / "B.PART", "bb");
        write (s / "notes.txt", "not a part");
        write (s / ".h.part", "hidden");
        write (s / "sub/c.part", "below");
    };
    const auto tenFiles = [] (const fs::path& s, const fs::path&)
    {
        for (int i = 0; i < 10; ++i)
            write (s / ("p" + std::to_string (i) + ".part"), std::string (static_cast<size_t> (i + 1), 'x'));
    };
    const DriveCase cases[] = {
        { "copy of a master", Mode::Copy, masterFiles, true, { "1234-a.part", "1234-B.PART", "checksum.config" },
          { "Copying {s}/a.part to {d}/1234-a.part", "Copying {s}/B.PART to {d}/1234-B.PART", "Copying complete" }, marker, { { 1, 2 }, { 2, 2 } } },
        { "copy without part files", Mode::Copy, [] (auto& s, auto&) { write (s / "notes.txt", "x"); }, true, { "checksum.config" },
          { "Copying complete" }, marker },
        { "rename in place; the source is not looked at", Mode::Rename,
          [] (auto&, auto& d) { write (d / "a.part", "aaaa"); }, true, { "1234-a.part", "checksum.config" },
          { "Renaming {d}/a.part to {d}/1234-a.part", "Renaming complete" }, marker, { { 1, 1 } } },
        { "a destination with missing parents", Mode::Copy, [] (auto& s, auto&) { write (s / "a.part", "aaaa"); }, true,
          { "1234-a.part", "checksum.config" }, { "Copying complete" }, marker, { { 1, 1 } }, 0, "new/drive/folder" },
        { "a destination that is a file", Mode::Copy,
          [] (auto& s, auto& d)
          {
              write (s / "a.part", "aaaa");
              write (d, "file");
          },
          false, {}, { "{d} is not a directory" } },
        { "a source that is missing", Mode::Copy, [] (auto&, auto&) {}, false, {}, { "{s} is not a directory" } },
        { "a target that is a folder", Mode::Copy,
          [] (auto& s, auto& d)
          {
              write (s / "a.part", "aaaa");
              write (d / "1234-a.part/inside.txt", "in the way");
          },
          true, { "1234-a.part", "checksum.config" }, { "Copying complete" }, marker, { { 1, 1 } } },
        { "a second build into the same destination", Mode::Copy,
          [] (auto& s, auto& d)
          {
              write (s / "a.part", "aaaa");
              write (d / "checksum.config", marker);
          },
          true, { "1234-a.part", "checksum.config" }, {}, marker + marker, { { 1, 1 } } },
        { "names that differ only in letter case", Mode::Copy,
          [] (auto& s, auto&)
          {
              write (s / "a.part", "aaaa");
              write (s / "A.part", "AAAA");
          },
          false, {}, { "their names differ only in letter case" } },
        { "cancel while the third of ten is copied", Mode::Copy, tenFiles, false, {}, { "Cancelled" }, "", { { 1, 10 }, { 2, 10 }, { 3, 10 } }, 3 },
    };

    for (const auto& c : cases)
    {
        TempDir dir ("drive");
        const auto source = dir / "master";
        const auto destination = dir / c.destination;
        c.make (source, destination);

        Outcome out;
        build (out, source, destination, c.mode, c.cancelAtCopy);
        EXPECT_EQ (out.result, c.result) << c.name << "\n" << out.lines.text();
        for (const auto& text : c.lines)
        {
            const auto line = expand (text, { { "{s}", source }, { "{d}", destination } });
            EXPECT_TRUE (out.lines.has (line)) << c.name << ": " << line << "\n" << out.lines.text();
        }
        if (c.cancelAtCopy > 0)
        {
            EXPECT_EQ (namesIn (destination).size(), 3u) << c.name << ": no file after the third is touched";
            EXPECT_FALSE (fs::exists (destination / "checksum.config")) << c.name;
        }
        else if (fs::is_directory (destination))
        {
            EXPECT_EQ (namesIn (destination), c.names) << c.name;
        }
        if (! c.markerText.empty())
        {
            EXPECT_EQ (readFile (destination / "checksum.config"), c.markerText) << c.name;
        }
        EXPECT_EQ (out.progress, c.progress) << c.name;
    }
    EXPECT_EQ (marker.size(), 62u);
}

TEST (HdFolderBuilder, RenamingTwiceAddsASecondPrefixAndABuildWithoutCallbacksIsSilent)
{
    TempDir dir ("drive");
    write (dir / "drive/a.part", "aaaa");
    Outcome first, second, silent;
    build (first, dir / "unused", dir / "drive", Mode::Rename);
    build (second, dir / "unused", dir / "drive", Mode::Rename);
    EXPECT_TRUE (first.result && second.result);
    EXPECT_EQ (namesIn (dir / "drive"), (std::set<std::string> { "1234-1234-a.part", "checksum.config" }));
    build (silent, dir / "drive", dir / "copy", Mode::Copy, 0, false);
    EXPECT_TRUE (silent.result);
    EXPECT_TRUE (silent.lines.all().empty());
    EXPECT_EQ (readFile (dir / "copy/1234-1234-1234-a.part"), "aaaa");
}

TEST (HdFolderBuilder, AFailedCopyIsReportedAndTheBuildFails)
{
    if (! canDropPrivileges())
        KW_SKIP_GROUP ("root", "needs root to drop to an unprivileged user");
    SharedTempDir dir ("drive");
    const auto source = dir / "master";
    write (source / "a.part", "aaaa");
    write (source / "b.part", "locked");
    ::chmod ((source / "b.part").c_str(), 0);
    ::chmod (source.c_str(), 0755);
    const auto destination = dir / "drive";
    fs::create_directories (destination);
    ::chown (destination.c_str(), nobodyUid(), nobodyGid());
    const auto report = dir / "lines.txt";
    write (report, "");
    ::chown (report.c_str(), nobodyUid(), nobodyGid());

    const bool ran = runAsNobody (
        [&]
        {
            Outcome out;
            build (out, source, destination, Mode::Copy);
            std::ofstream (report) << out.lines.text();
            return ! out.result;
        });
    const auto lines = readFile (report);
    EXPECT_TRUE (ran) << lines;
    EXPECT_NE (lines.find ("Error copying " + (source / "b.part").string() + " to " + (destination / "1234-b.part").string() + "\n"), std::string::npos) << lines;
    EXPECT_TRUE (lines.ends_with ("Copying failed for 1 file\n")) << lines;
    EXPECT_EQ (readFile (destination / "1234-a.part"), "aaaa");
    EXPECT_FALSE (fs::exists (destination / "1234-b.part"));
    EXPECT_EQ (readFile (destination / "checksum.config"), marker) << "the run fetches the parts that are missing";
}

TEST (HdFolderBuilder, BuildsOntoAFatDrive)
{
    if (! canDropPrivileges() || ! haveProgram ("mkfs.vfat") || ! haveProgram ("mount"))
        KW_SKIP_GROUP ("root", "needs root, mkfs.vfat and mount");
    TempDir dir ("drive");
    const auto image = dir / "fat.img";
    ASSERT_EQ (runCommand ({ "truncate", "-s", "16M", image.string() }).exitCode, 0);
    ASSERT_EQ (runCommand ({ "mkfs.vfat", image.string() }).exitCode, 0);
    const auto mount = dir / "mnt";
    fs::create_directories (mount);
    if (runCommand ({ "mount", "-o", "loop", image.string(), mount.string() }).exitCode != 0)
        KW_SKIP_GROUP ("mounts", "this machine does not allow loop mounts");
    struct Unmount
    {
        fs::path at;
        ~Unmount() { runCommand ({ "umount", at.string() }); }
    } unmount { mount };

    write (dir / "master/a.part", std::string (100000, 'a'));
    write (dir / "master/b.part", "bb");
    Outcome copy;
    build (copy, dir / "master", mount / "drive", Mode::Copy);
    EXPECT_TRUE (copy.result) << copy.lines.text();
    EXPECT_EQ (fs::file_size (mount / "drive/1234-a.part"), 100000u);
    EXPECT_EQ (readFile (mount / "drive/checksum.config"), marker);

    write (mount / "other/c.part", "ccc");
    Outcome rename;
    build (rename, dir / "unused", mount / "other", Mode::Rename);
    EXPECT_TRUE (rename.result) << rename.lines.text();
    EXPECT_EQ (readFile (mount / "other/1234-c.part"), "ccc");
}
} // namespace
