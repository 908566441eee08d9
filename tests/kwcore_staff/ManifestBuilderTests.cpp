#include "StaffTestSupport.h"

#include <kwcore/staff/ManifestBuilder.h>

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

using namespace kwtest;

namespace
{
/** "{p}" in a text stands for the payload folder's path. */
std::string expand (const std::string& text, const fs::path& payload) { return kwtest::expand (text, { { "{p}", payload } }); }

struct Record
{
    std::string relative;
    uint64_t sizeCompressed;
    uint64_t sizeUncompressed;
    std::string checksum; ///< empty: not checked
    bool isCompressed;
};

struct TreeCase
{
    const char* name;
    std::function<void (const TempDir& dir, const fs::path& payload)> make;
    bool built = true;
    std::vector<std::string> hashed;   ///< relative paths, in the order of the result
    std::vector<std::string> lines;    ///< lines that must be sent
    std::vector<std::string> notLines; ///< texts no line may hold
    std::vector<Record> records;       ///< records checked field by field
    unsigned threads = 4;
    bool payloadExists = true;
};

void run (const std::string& command, const std::vector<std::string>& argv)
{
    const auto result = runCommand (argv);
    ASSERT_EQ (result.exitCode, 0) << command << ": " << result.output;
}

std::vector<std::string> relativePaths (const std::vector<kwcore::ManifestFile>& files, const fs::path& payload)
{
    std::vector<std::string> paths;
    for (const auto& file : files)
        paths.push_back (file.path.toStdString().substr (payload.string().size() + 1));
    return paths;
}

struct Built
{
    bool ok = false;
    std::vector<kwcore::ManifestFile> files;
};

Built build (const fs::path& payload, Lines& lines, unsigned threads)
{
    kwcore::ManifestBuilder builder (pathOf (payload));
    builder.onMessage = lines.sink();
    Built result;
    result.ok = builder.build (threads);
    if (result.ok)
        result.files = builder.getFiles();
    return result;
}

TEST (ManifestBuilder, TreesGiveTheirRecordsLinesAndVerdicts)
{
    const TreeCase cases[] = {
        { "one file of content", [] (auto&, auto& p) { write (p / "Content/a.wav", "abc"); }, true, { "Content/a.wav" },
          { "Scanning {p}", "Scanning {p}/Content" }, {},
          { { "Content/a.wav", 3, 3, "900150983cd24fb0d6963f7d28e17f72", false } } },
        { "an archive made by zip",
          [] (const TempDir& dir, auto& p)
          {
              write (dir / "e/ten.bin", std::string (10, 'x'));
              write (dir / "e/twenty.bin", std::string (20, 'y'));
              fs::create_directories (p / "Content");
              run ("zip", { "zip", "-q", "-j", (p / "Content/b.ZIP").string(), (dir / "e/ten.bin").string(), (dir / "e/twenty.bin").string() });
          },
          true, { "Content/b.ZIP" }, {}, {}, { { "Content/b.ZIP", 0, 30, "", true } } },
        { "ignored, hidden and walked entries",
          [] (auto&, auto& p)
          {
              write (p / "readme.txt", "top");
              write (p / "Notes/n.txt", "other folder");
              write (p / "Content/.x", "hidden");
              write (p / "Content/.previews/p.wav", "preview");
              write (p / "Content/.git/config", "not walked");
              write (p / "ContentOld/x.wav", "sibling");
              write (p / "TandrelNks/k.nks", "nks");
          },
          true, { "Content/.previews/p.wav", "ContentOld/x.wav", "TandrelNks/k.nks" },
          { "--> Ignoring  {p}/readme.txt", "Scanning {p}/Notes", "--> Ignoring  {p}/Notes/n.txt", "--> Ignoring  {p}/Content/.x",
            "Scanning {p}/Content/.previews", "--> Ignoring  {p}/Content/.git" },
          { "Scanning {p}/Content/.git" } },
        { "a plug-in build", [] (auto&, auto& p) { write (p / "TandrelPlugins/foo-unsigned.vst3", "dev"); }, false, {},
          { "Exception: Trying to upload a dev plugin - {p}/TandrelPlugins/foo-unsigned.vst3" } },
        { "a nonencrypted plug-in build", [] (auto&, auto& p) { write (p / "TandrelPlugins/x-nonencrypted.dll", "dev"); }, false, {},
          { "Exception: Trying to upload a dev plugin - {p}/TandrelPlugins/x-nonencrypted.dll" } },
        { "the words elsewhere or capitalised",
          [] (auto&, auto& p)
          {
              write (p / "Content/foo-unsigned.vst3", "content");
              write (p / "TandrelPlugins/foo-Unsigned.vst3", "release");
          },
          true, { "Content/foo-unsigned.vst3", "TandrelPlugins/foo-Unsigned.vst3" } },
        { "an invalid character", [] (auto&, auto& p) { write (p / "Content/q?.wav", "x"); }, false, {},
          { "Exception: This path contains invalid characters: {p}/Content/q?.wav" } },
        { "an invalid character where the file would be ignored", [] (auto&, auto& p) { write (p / "q?.txt", "x"); }, false, {},
          { "Exception: This path contains invalid characters: {p}/q?.txt" } },
        { "code-point order",
          [] (auto&, auto& p)
          {
              write (p / "Content/a.wav", "1");
              write (p / "Content/B.wav", "2");
              write (p / "Content/\xC3\x84.wav", "3");
          },
          true, { "Content/B.wav", "Content/a.wav", "Content/\xC3\x84.wav" } },
        { "an empty payload", [] (auto&, auto&) {}, true, {}, { "Scanning {p}" } },
        { "a missing payload", [] (auto&, auto&) {}, true, {}, { "Scanning {p}" }, {}, {}, 4, false },
        { "sparse files at the limit and one byte over",
          [] (auto&, auto& p) { run ("truncate", { "truncate", "-s", "2147483648", (p / "limit.bin").string() }); }, true, {},
          { "--> Ignoring  {p}/limit.bin" } },
        { "one byte over the limit", [] (auto&, auto& p) { run ("truncate", { "truncate", "-s", "2147483649", (p / "over.bin").string() }); },
          false, {}, { "Exception: {p}/over.bin is greater than 2 GiB." } },
        { "no hashing thread asked for", [] (auto&, auto& p) { write (p / "Content/a.wav", "abc"); }, true, { "Content/a.wav" }, {}, {}, {}, 0 },
        { "a link to a sibling folder is walked",
          [] (auto&, auto& p)
          {
              write (p / "TandrelNks/lib/s.wav", "shared");
              fs::create_directories (p / "Content");
              fs::create_directory_symlink ("../TandrelNks/lib", p / "Content/shared");
          },
          true, { "Content/shared/s.wav", "TandrelNks/lib/s.wav" }, { "Scanning {p}/Content/shared" } },
    };

    for (const auto& c : cases)
    {
        TempDir dir ("manifest");
        const auto payload = dir / "Pay load";
        if (c.payloadExists)
            fs::create_directories (payload);
        c.make (dir, payload);
        Lines lines;
        const auto result = build (payload, lines, c.threads);
        EXPECT_EQ (result.ok, c.built) << c.name << "\n" << lines.text();
        if (c.built)
        {
            EXPECT_EQ (relativePaths (result.files, payload), c.hashed) << c.name;
        }
        for (const auto& line : c.lines)
            EXPECT_TRUE (lines.hasLine (expand (line, payload))) << c.name << ": " << expand (line, payload) << "\n" << lines.text();
        for (const auto& text : c.notLines)
            EXPECT_FALSE (lines.has (expand (text, payload))) << c.name << ": " << text;
        for (const auto& expected : c.records)
        {
            const auto found = std::find_if (result.files.begin(), result.files.end(), [&] (const kwcore::ManifestFile& f)
                                             { return f.path.toStdString() == (payload / expected.relative).string(); });
            ASSERT_NE (found, result.files.end()) << c.name;
            const auto onDisk = fs::file_size (payload / expected.relative);
            EXPECT_EQ (found->sizeCompressed, expected.sizeCompressed == 0 ? onDisk : expected.sizeCompressed) << c.name;
            EXPECT_EQ (found->sizeUncompressed, expected.sizeUncompressed) << c.name;
            if (! expected.checksum.empty())
            {
                EXPECT_EQ (found->checksum, expected.checksum) << c.name;
            }
            EXPECT_EQ (found->checksum, runCommand ({ "md5sum", (payload / expected.relative).string() }).output.substr (0, 32)) << c.name;
            EXPECT_EQ (found->isCompressed, expected.isCompressed) << c.name;
        }
    }
}

TEST (ManifestBuilder, BadInputFailsWithItsLine)
{
    struct BadCase
    {
        const char* name;
        std::function<void (const fs::path& payload)> make;
        std::string line;
    };
    const BadCase cases[] = {
        { "a link out of the payload",
          [] (auto& p)
          {
              fs::create_directories (p / "Content");
              fs::create_symlink ("/etc/hostname", p / "Content/out.wav");
          },
          "Exception: This path links outside the payload: {p}/Content/out.wav" },
        { "an ignored link out of the payload", [] (auto& p) { fs::create_directory_symlink ("/", p / "root"); },
          "Exception: This path links outside the payload: {p}/root" },
        { "a link into a loop",
          [] (auto& p)
          {
              fs::create_directories (p / "Content/sub");
              fs::create_directory_symlink ("..", p / "Content/sub/up");
          },
          "Exception: This path links into a loop: {p}/Content/sub/up" },
        { "a device name", [] (auto& p) { write (p / "Content/CON.wav", "x"); },
          "Exception: This path uses a device name that Windows reserves: {p}/Content/CON.wav" },
        { "a device name with digits in a folder", [] (auto& p) { write (p / "Content/com7/x.wav", "x"); },
          "Exception: This path uses a device name that Windows reserves: {p}/Content/com7/x.wav" },
        { "a trailing dot", [] (auto& p) { write (p / "Content/a.", "x"); },
          "Exception: This path has a name ending in a dot or a space, which Windows cannot hold: {p}/Content/a." },
        { "a trailing space", [] (auto& p) { write (p / "Content/b ", "x"); },
          "Exception: This path has a name ending in a dot or a space, which Windows cannot hold: {p}/Content/b " },
        { "a folder with a trailing space", [] (auto& p) { write (p / "Content/Dir /x.wav", "x"); },
          "Exception: This path has a name ending in a dot or a space, which Windows cannot hold: {p}/Content/Dir /x.wav" },
        { "a control character", [] (auto& p) { write (p / "Content/c\x01.wav", "x"); },
          "Exception: This path contains a control character: {p}/Content/c\x01.wav" },
        { "names differing only in letter case",
          [] (auto& p)
          {
              write (p / "Content/a.wav", "1");
              write (p / "Content/A.wav", "2");
          },
          "Exception: This path differs only in letter case from {p}/Content/A.wav: {p}/Content/a.wav" },
        { "a file and a folder differing only in letter case",
          [] (auto& p)
          {
              write (p / "Content/Kit", "file");
              write (p / "Content/kit/x.wav", "in folder");
          },
          "Exception: This path differs only in letter case from {p}/Content/Kit: {p}/Content/kit" },
    };
    for (const auto& c : cases)
    {
        TempDir dir ("manifest");
        const auto payload = dir / "payload";
        fs::create_directories (payload);
        c.make (payload);
        Lines lines;
        EXPECT_FALSE (build (payload, lines, 2).ok) << c.name;
        EXPECT_TRUE (lines.hasLine (expand (c.line, payload))) << c.name << "\n" << lines.text();
    }
}

TEST (ManifestBuilder, UnreadableFilesAndFoldersFailTheBuild)
{
    if (! canDropPrivileges())
        KW_SKIP_GROUP ("root", "needs root to drop to an unprivileged user");
    SharedTempDir dir ("manifest");
    const auto payload = dir / "payload";
    write (payload / "Content/ok.wav", "fine");
    write (payload / "Content/secret.wav", "locked");
    ::chmod ((payload / "Content/secret.wav").c_str(), 0);
    const auto lockedFolder = dir / "folder";
    write (lockedFolder / "Content/locked/x.wav", "locked");
    ::chmod ((lockedFolder / "Content/locked").c_str(), 0);
    for (const auto& folder : { payload, payload / "Content", lockedFolder, lockedFolder / "Content" })
        ::chmod (folder.c_str(), 0755);

    EXPECT_TRUE (runAsNobody (
        [&]
        {
            Lines lines;
            return ! build (payload, lines, 2).ok && lines.hasLine ("Exception: Cannot read " + (payload / "Content/secret.wav").string());
        }))
        << "an unreadable file";
    EXPECT_TRUE (runAsNobody (
        [&]
        {
            Lines lines;
            const auto failed = ! build (lockedFolder, lines, 2).ok;
            const auto at = lines.find ("Exception: ");
            return failed && at >= 0 && lines.all()[static_cast<size_t> (at)].find ((lockedFolder / "Content/locked").string()) != std::string::npos
                   && lines.all()[static_cast<size_t> (at)].find ("Permission denied") != std::string::npos;
        }))
        << "an unreadable folder";
}

TEST (ManifestBuilder, ThreadCountsGiveEqualListsAndNoThreadOutlivesABuild)
{
    TempDir dir ("manifest");
    const auto payload = dir / "payload";
    for (int i = 0; i < 200; ++i)
        write (payload / ("Content/f" + std::to_string (i % 7) + "/s" + std::to_string (i) + ".wav"), std::string (static_cast<size_t> (i * 37), 'a' + i % 26));

    Lines one, eight;
    const auto single = build (payload, one, 1);
    const auto many = build (payload, eight, 8);
    ASSERT_TRUE (single.ok && many.ok);
    ASSERT_EQ (single.files.size(), 200u);
    ASSERT_EQ (many.files.size(), 200u);
    for (size_t i = 0; i < single.files.size(); ++i)
    {
        EXPECT_EQ (single.files[i].path, many.files[i].path);
        EXPECT_EQ (single.files[i].checksum, many.files[i].checksum);
        EXPECT_EQ (single.files[i].sizeCompressed, many.files[i].sizeCompressed);
    }

    // A failure found late in the walk, while hashing threads are busy.
    write (payload / "Content/zz/q?.wav", "x");
    const auto before = threadCount();
    Lines failed;
    EXPECT_FALSE (build (payload, failed, 8).ok);
    EXPECT_TRUE (failed.has ("Exception: This path contains invalid characters: "));
    EXPECT_TRUE (eventually ([&] { return threadCount() == before; })) << threadCount() << " threads, " << before << " before";
}
} // namespace
