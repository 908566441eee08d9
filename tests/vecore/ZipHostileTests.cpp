/*
 * Extracts archives whose entries try to leave the destination, are special files or have
 * malformed names, and checks both the failure text and the state of the disk. The escape cases
 * plant files of known content first, so that an overwrite, a removal or a stray new file shows.
 * Where both values of inPlace are tried, they must refuse alike. Links that stay inside and names
 * with backslashes are extracted too, which keeps the refusals from growing too broad.
 */
#include "ZipTestSupport.h"

#include <VECore/Zip/ReadArchive.h>
#include <VECore/Zip/Task.h>

using namespace ziptest;
using VECore::Zip::ReadArchive;

namespace
{
/** Layout of every case: <tmp>/outside holds the victims, <tmp>/work/dest is the destination. */
struct HostileCase
{
    const char* label;
    bool tar;                             ///< a tar archive (hard links, special files) instead of a zip
    // A function, because some entries contain the absolute path of the temporary folder, which is
    // not known until the case runs.
    std::function<std::vector<Entry> (const fs::path& root)> entries;
    // Written with the text "victim" before the unzip, so that both an overwritten and a removed
    // file fail the comparison.
    std::vector<std::string> victims;     ///< files below root that exist before and must survive untouched
    std::vector<std::string> mustNotExist; ///< paths below root that must not appear
    // Looked up as a part of the message. "/outside/abs.txt" therefore matches whatever temporary
    // folder precedes it, and "evil.txt" matches however the separator is shown.
    const char* refusedEntry;             ///< the entry the failure text names
    // Called once the destination and the victims exist, so it can link one to the other.
    std::function<void (const fs::path& root)> prepare = {};
};

std::string rootText (const fs::path& root)
{
    return root.string();
}
} // namespace

TEST (ZipHostile, EveryEscapingEntryIsRefusedBeforeAnythingIsWrittenOrRemoved)
{
    // The entries' fields are, in order: name, data, mode, symlink target, hard link target and
    // type. Later ones are left out where a plain file is meant.
    const HostileCase cases[] = {
        { "dot-dot", false, [] (const fs::path&) { return std::vector<Entry> { { "ok.txt", "ok" }, { "../evil.txt", "pwned" } }; },
          { "work/evil.txt" }, {}, "../evil.txt" },
        { "absolute", false, [] (const fs::path& r) { return std::vector<Entry> { { rootText (r) + "/outside/abs.txt", "pwned" } }; },
          { "outside/abs.txt" }, {}, "/outside/abs.txt" },
        { "climbing in the middle", false, [] (const fs::path&) { return std::vector<Entry> { { "a/../../evil", "pwned" } }; },
          { "work/evil" }, { "work/dest/a" }, "a/../../evil" },
        { "backslash dot-dot", false, [] (const fs::path&) { return std::vector<Entry> { { "..\\evil.txt", "pwned" } }; },
          { "work/evil.txt" }, { "work/dest/..\\evil.txt" }, "evil.txt" },
        { "symlink then a file through it", false,
          [] (const fs::path& r) {
              // Neither entry climbs by its own name. If the link were created, the second entry
              // would be written through it into outside/victim.txt.
              return std::vector<Entry> { { "l", "", 0777, rootText (r) + "/outside" }, { "l/victim.txt", "pwned" } };
          },
          { "outside/victim.txt" }, { "work/dest/l" }, "l" },
        { "symlink whose target climbs out", false,
          [] (const fs::path&) {
              // Resolved from the link's folder, work/dest/sub: the three steps up lead to dest,
              // to work and to root, and "outside" is then the victims' folder.
              return std::vector<Entry> { { "sub/up", "", 0777, "../../../outside" }, { "sub/up/victim.txt", "pwned" } };
          },
          { "outside/victim.txt" }, { "work/dest/sub/up" }, "sub/up" },
        { "symlink climbing after a name", false,
          [] (const fs::path&) { return std::vector<Entry> { { "x", "", 0777, "sub/../../outside" } }; },
          { "outside/victim.txt" }, { "work/dest/x" }, "x" },
        { "file through a link already in the destination", false,
          [] (const fs::path&) { return std::vector<Entry> { { "pre/victim.txt", "pwned" } }; },
          { "outside/victim.txt" }, {}, "pre/victim.txt",
          [] (const fs::path& r) { fs::create_directory_symlink (r / "outside", r / "work/dest/pre"); } },
        { "tar hard link to an absolute target", true,
          [] (const fs::path& r) {
              // Both entries have the same name. If the first became a hard link, writing the
              // second in place would change the victim's content through the shared inode.
              return std::vector<Entry> { { "h", "", 0644, "", rootText (r) + "/outside/victim.txt" }, { "h", "pwned" } };
          },
          { "outside/victim.txt" }, { "work/dest/h" }, "h" },
        { "tar hard link climbing out", true,
          [] (const fs::path&) {
              // Counted from the destination, two steps up reach root, so this names the same
              // victim as the absolute target does.
              return std::vector<Entry> { { "h", "", 0644, "", "../../outside/victim.txt" }, { "h", "pwned" } };
          },
          { "outside/victim.txt" }, { "work/dest/h" }, "h" },
        { "tar character device", true,
          [] (const fs::path&) { return std::vector<Entry> { { "null", "", 0666, "", "", "chr" } }; },
          {}, { "work/dest/null" }, "null" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        kwtest::TempDir root { "hostile" };
        const auto dest = root / "work/dest";
        fs::create_directories (dest);
        // Written for every case, also for the device case that lists no victims, because the
        // check after the loop reads it each time.
        root.write ("outside/victim.txt", "victim");
        for (const auto& v : c.victims)
            root.write (v, "victim");
        if (c.prepare)
            c.prepare (root.path());

        const auto archive = root / (c.tar ? "hostile.tar" : "hostile.zip");
        if (c.tar)
            pythonTar (archive, c.entries (root.path()));
        else
            pythonZip (archive, c.entries (root.path()));

        // The destination is not cleaned between the two attempts, so the checks below see what
        // either of them left behind.
        for (const bool inPlace : { false, true })
        {
            ReadArchive reader (vetest::js (archive));
            const auto result = reader.unzip (VECore::Filesystem::Path (vetest::js (dest)), nullptr, inPlace);
            // ASSERT ends the whole test, so the remaining cases do not run once an archive is
            // accepted.
            ASSERT_TRUE (result.failed());
            EXPECT_TRUE (result.getErrorMessage().contains ("Refusing to extract")) << result.getErrorMessage();
            EXPECT_TRUE (result.getErrorMessage().contains (juce::String::fromUTF8 (c.refusedEntry)))
                << result.getErrorMessage();
        }
        EXPECT_EQ (contentOf (root / "outside/victim.txt"), "victim");
        for (const auto& v : c.victims)
            EXPECT_EQ (contentOf (root / v), "victim") << v;
        // symlink_status does not follow links, so even a link with a missing target would count
        // as present.
        for (const auto& p : c.mustNotExist)
            EXPECT_FALSE (fs::exists (fs::symlink_status (root / p))) << p;
        // Nothing new appeared next to the destination.
        for (const auto& entry : fs::directory_iterator (root / "work"))
            EXPECT_TRUE (entry.path() == dest || entry.path().filename() == "evil.txt" || entry.path().filename() == "evil")
                << entry.path();
    }
}

// Entries are handled in archive order, and a.txt is named before the pipe. It is therefore
// already written when the pipe makes the unzip fail, and it stays.
TEST (ZipHostile, FifoMadeByBsdtarIsRefused)
{
    kwtest::TempDir root { "fifo" };
    fs::create_directories (root / "in");
    ASSERT_EQ (::mkfifo ((root / "in/pipe").c_str(), 0644), 0);
    root.write ("in/a.txt", "a");
    bsdtar (root / "in", root / "p.tar", "pax", "a.txt pipe");

    ReadArchive reader (vetest::js (root / "p.tar"));
    const auto result = reader.unzip (VECore::Filesystem::Path (vetest::js (root / "dest")), nullptr, false);
    ASSERT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains ("pipe")) << result.getErrorMessage();
    EXPECT_EQ (contentOf (root / "dest/a.txt"), "a");
    EXPECT_FALSE (fs::exists (fs::symlink_status (root / "dest/pipe")));
}

TEST (ZipHostile, LinksThatStayInsideAreExtracted)
{
    kwtest::TempDir root { "links" };
    // Link targets count from the link's own folder: "../data" in Top/sub leads to Top/data, which
    // lies within the destination although the target contains a step up.
    pythonZip (root / "ok.zip", { { "Top/data/a.txt", "a" }, { "Top/link", "", 0777, "data/a.txt" },
                                  { "Top/sub/up", "", 0777, "../data" } });
    ReadArchive reader (vetest::js (root / "ok.zip"));
    ASSERT_TRUE (reader.unzip (VECore::Filesystem::Path (vetest::js (root / "dest")), nullptr, false).wasOk());
    // The link keeps its stored text; it is neither made absolute nor replaced by a copy of the
    // file.
    EXPECT_EQ (fs::read_symlink (root / "dest/Top/link"), "data/a.txt");
    // Reads through the extracted folder link, so this works only if the link leads to Top/data.
    EXPECT_EQ (contentOf (root / "dest/Top/sub/up/a.txt"), "a");

    // A backslash in a relative name is a separator.
    pythonZip (root / "win.zip", { { "Win\\Sub\\c.txt", "c" } });
    ReadArchive windows (vetest::js (root / "win.zip"));
    ASSERT_TRUE (windows.unzip (VECore::Filesystem::Path (vetest::js (root / "dest")), nullptr, false).wasOk());
    EXPECT_EQ (contentOf (root / "dest/Win/Sub/c.txt"), "c");
}

namespace
{
/** A pax tar written by Python's tarfile with one file whose name is the given bytes as they are. */
void pythonTarWithRawName (const fs::path& out, const std::string& name)
{
    // The name arrives as hex, so the script's arguments stay plain ASCII. os.fsdecode turns
    // undecodable bytes into surrogate escapes, and the error handler of the same name turns them
    // back into the original bytes on writing. The size of 5 has to match the data that follows.
    static const char* script = R"(
import sys, tarfile, io, os
out, name = sys.argv[1], os.fsdecode(bytes.fromhex(sys.argv[2]))
with tarfile.open(out, 'w', format=tarfile.PAX_FORMAT, errors='surrogateescape') as t:
    info = tarfile.TarInfo(name)
    info.size = 5
    t.addfile(info, io.BytesIO(b'pwned'))
)";
    std::string hex;
    // Unsigned, so that a byte such as 0x80 is printed as 80 and not as a negative number. The
    // padding to two digits is what fromhex needs.
    for (const unsigned char c : name)
        hex += fmt::format ("{:02x}", c);
    auto result = kwtest::runCommand ({ "python3", "-c", script, out.string(), hex });
    // A failed ASSERT returns from this helper only, which is why its caller wraps it in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ (result.exitCode, 0) << result.output;
}
} // namespace

TEST (ZipHostile, NamesThatAreNotUtf8AreRefusedWithoutHarm)
{
    // JUCE copies the raw bytes of a string it sized by decoding: each of these names once wrote past a
    // block as soon as it became a juce::String (the root, the refusal text).
    const std::string longTail (200, 'a');
    // E0 announces a three-byte sequence but is followed by letters; C0 80 spells zero in two
    // bytes; ED A0 80 is the surrogate D800; 80 continues a sequence that never began. The tail is
    // added with + because its "a" is a hex digit and would become part of the escape inside one
    // literal.
    const struct
    {
        const char* label;
        std::string name;
        // Whether the zip marks its names as UTF-8. Without the mark the name must be refused as
        // well.
        bool utf8Flag;
        bool tar = false;
    } cases[] = {
        { "truncated sequence after a climb", "../\xE0" + longTail, true },
        { "truncated sequence, no UTF-8 flag", "Top/\xE0" + longTail, false },
        { "overlong zero byte", "Top/\xC0\x80" + longTail + ".txt", true },
        { "encoded surrogate", "Top/\xED\xA0\x80.txt", true },
        { "lone continuation byte in a tar", "Top/\x80" + longTail, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        kwtest::TempDir root { "notutf8" };
        const auto archive = root / (c.tar ? "names.tar" : "names.zip");
        if (c.tar)
            ASSERT_NO_FATAL_FAILURE (pythonTarWithRawName (archive, c.name));
        else
            ASSERT_NO_FATAL_FAILURE (pythonZipWithRawNames (archive, { { "Top/ok.txt", "ok" }, { c.name, "pwned" } }, c.utf8Flag));

        ReadArchive reader (vetest::js (archive));
        // Asked before any unzip, because finding the root also means handling the entry names.
        // The answer may be empty or the folder the entries share, but must not contain the
        // malformed part.
        const auto unzipRoot = reader.getUnzipRoot();
        EXPECT_TRUE (unzipRoot.isEmpty() || unzipRoot == "Top/") << unzipRoot;

        // One reader serves both attempts, so a refusal must leave it able to start again.
        for (const bool inPlace : { false, true })
        {
            const auto result = reader.unzip (VECore::Filesystem::Path (vetest::js (root / "dest")), nullptr, inPlace);
            ASSERT_TRUE (result.failed());
            EXPECT_TRUE (result.getErrorMessage().startsWith ("Refusing to extract ")) << result.getErrorMessage();
            EXPECT_TRUE (result.getErrorMessage().contains ("is not valid UTF-8")) << result.getErrorMessage();
        }

        // The helper's task, which asks for the root first, deleting an existing one.
        VECore::Zip::Task task ({ { juce::File (vetest::js (archive)), juce::File (vetest::js (root / "helper")) } }, true,
                                std::make_shared<VECore::Zip::TargetLocks>());
        const auto viaHelper = task.run();
        ASSERT_TRUE (viaHelper.failed());
        EXPECT_TRUE (viaHelper.getErrorMessage().contains ("is not valid UTF-8")) << viaHelper.getErrorMessage();
        // The snapshot names the archive and not the refused entry.
        EXPECT_EQ (task.snapshot().fileName, vetest::js (archive));
        // Only the good entry (when it came first) was written; nothing holds the refused bytes.
        for (const auto& entry : fs::recursive_directory_iterator (root.path()))
        {
            // The archive itself is left out, since it is a regular file below root as well.
            if (entry.is_regular_file() && entry.path() != archive)
            {
                EXPECT_EQ (kwtest::readFile (entry.path()), "ok") << entry.path();
            }
        }
    }
}

TEST (ZipHostile, TheWritersFailuresNameTheFullPathAndTheWorkingDirectoryStays)
{
    kwtest::TempDir root { "fullpath" };
    // The second entry is a hard link to a file that is neither in the archive nor on disk. Its
    // name is harmless, so the failure arises from creating the link and not from a refusal.
    pythonTar (root / "missing.tar", { { "Top/a.txt", "a" }, { "Top/b.txt", "", 0644, "", "Top/missing.txt" } });
    // The working directory belongs to the whole process. If an unzip moved it, relative paths in
    // every thread would change their meaning.
    const auto before = fs::current_path();
    // Resolved beforehand so that the path can be compared with the message as text, even where
    // the temporary folder is reached through a link. The weak form is needed because dest does
    // not exist yet.
    const auto destination = fs::weakly_canonical (root / "dest");
    for (const bool inPlace : { false, true })
    {
        ReadArchive reader (vetest::js (root / "missing.tar"));
        const auto result = reader.unzip (VECore::Filesystem::Path (vetest::js (destination)), nullptr, inPlace);
        ASSERT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains ("'" + vetest::js (destination / "Top/missing.txt") + "'")) << result.getErrorMessage();
        EXPECT_EQ (contentOf (destination / "Top/a.txt"), "a");
        EXPECT_FALSE (fs::exists (fs::symlink_status (destination / "Top/b.txt")));
        EXPECT_EQ (fs::current_path(), before);
    }
    // Relative paths of this thread still mean what they meant before.
    EXPECT_TRUE (fs::exists (fs::relative (root / "missing.tar", before)));
}
