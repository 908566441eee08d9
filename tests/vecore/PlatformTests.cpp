#include "VecoreTestSupport.h"

#include <platform/LinuxFileAttributes.h>
#include <platform/LinuxOpenFileProbe.h>
#include <platform/LinuxProcessLauncher.h>
#include <platform/LinuxShell.h>
#include <platform/fakes/RecordingProcessLauncher.h>

#include <TempDir.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// Uses lstat, so a symlink would give its own mode and not its target's. If the call fails, info
// stays zeroed and the result is 0, which matches none of the modes expected here.
mode_t modeOf (const fs::path& path)
{
    struct stat info {};
    ::lstat (path.c_str(), &info);
    // Drops the file type and keeps the permission, set-id and sticky bits: a regular file's
    // 0100664 becomes 0664.
    return info.st_mode & 07777;
}
} // namespace

TEST (LinuxFileAttributes, ReadOnlyIsTheOwnerWriteBit)
{
    kwtest::TempDir dir;
    const auto file = dir.write ("f", "x");
    // Set explicitly, because the mode of a new file depends on the umask.
    fs::permissions (file, static_cast<fs::perms> (0664));
    plat::LinuxFileAttributes attributes;

    std::error_code error;
    EXPECT_FALSE (attributes.get (file, error).readOnly);
    EXPECT_FALSE (error);

    // Taking 0200 from 0664 leaves 0464. The group may still write, yet the file counts as
    // read-only from here on.
    EXPECT_FALSE (attributes.setReadOnly (file, true));
    EXPECT_EQ (modeOf (file), 0464u); // only the owner's write bit changes
    EXPECT_TRUE (attributes.get (file, error).readOnly);

    EXPECT_FALSE (attributes.setReadOnly (file, false));
    EXPECT_EQ (modeOf (file), 0664u);

    // No owner bits at all. setNormal has to add both read and write (0600) and keep the 0004 of
    // the others, which gives 0604; adding write alone would give 0204.
    fs::permissions (file, static_cast<fs::perms> (0004));
    EXPECT_FALSE (attributes.setNormal (file));
    EXPECT_EQ (modeOf (file), 0604u);

    // The same error variable held success before, so this also shows that get sets it on failure.
    attributes.get (dir / "missing", error);
    EXPECT_EQ (error, std::errc::no_such_file_or_directory);
    EXPECT_EQ (attributes.setReadOnly (dir / "missing", true), std::errc::no_such_file_or_directory);
}

TEST (LinuxFileAttributes, HiddenSystemAndLinks)
{
    kwtest::TempDir dir;
    const auto hidden = dir.write (".hidden", "x");
    const auto target = dir.write ("target", "t");
    fs::permissions (target, static_cast<fs::perms> (0644));
    // The target text is relative and resolves from the link's own folder, so the link points to
    // the file written above.
    fs::create_symlink ("target", dir / "link");
    plat::LinuxFileAttributes attributes;

    std::error_code error;
    EXPECT_TRUE (attributes.get (hidden, error).hidden);
    EXPECT_FALSE (attributes.get (target, error).hidden);
    EXPECT_FALSE (attributes.get (target, error).system);

    EXPECT_FALSE (attributes.addSystem (target));
    EXPECT_EQ (modeOf (target), 0644u);
    EXPECT_FALSE (attributes.get (target, error).system); // accepted, changes nothing
    // Although the call changes nothing on an existing file, it still reports a missing one.
    EXPECT_EQ (attributes.addSystem (dir / "missing"), std::errc::no_such_file_or_directory);

    // The target is owner-writable, and so is a symlink's own mode on Linux, so the link is not
    // read-only whichever of the two is consulted.
    EXPECT_FALSE (attributes.get (dir / "link", error).readOnly);
    EXPECT_FALSE (attributes.setReadOnly (dir / "link", true));
    EXPECT_EQ (modeOf (target), 0644u); // the link's target is left alone
}

TEST (LinuxOpenFileProbe, FindsAChildProcessHoldingTheFile)
{
    kwtest::TempDir dir;
    const auto file = dir.write ("held", "x");
    const auto other = dir.write ("other", "y");
    // Copied out of the holder, because the lookup after the block needs the pid when the holder
    // is already gone.
    pid_t holderPid = 0;
    {
        // The constructor polls until the probe reports the child, so the check below does not
        // race with the child's start. Leaving the block kills and reaps the child, which closes
        // its descriptor before the next lookup.
        vetest::HeldOpenFile holder (file);
        holderPid = holder.pid;
        const auto holders = plat::LinuxOpenFileProbe::instance().processesHolding (file);
        EXPECT_NE (std::find (holders.begin(), holders.end(), holderPid), holders.end());
        EXPECT_TRUE (plat::LinuxOpenFileProbe::instance().processesHolding (other).empty());
    }
    const auto after = plat::LinuxOpenFileProbe::instance().processesHolding (file);
    EXPECT_EQ (std::find (after.begin(), after.end(), holderPid), after.end());
    // A missing file gives an empty list, not an exception.
    EXPECT_TRUE (plat::LinuxOpenFileProbe::instance().processesHolding (dir / "missing").empty());
}

TEST (LinuxOpenFileProbe, SeesThisProcessAndMatchesByIdentityNotSpelling)
{
    kwtest::TempDir dir;
    const auto file = dir.write ("mine", "x");
    fs::create_symlink ("mine", dir / "alias");
    const int fd = ::open (file.c_str(), O_RDONLY);
    ASSERT_GE (fd, 0);
    // Opened under one name and looked up under another. Comparing the whole vector also shows
    // that this process is listed once and that nobody else is.
    EXPECT_EQ (plat::LinuxOpenFileProbe::instance().processesHolding (dir / "alias"), std::vector<int> { ::getpid() });
    ::close (fd);
    EXPECT_TRUE (plat::LinuxOpenFileProbe::instance().processesHolding (file).empty());
}

TEST (LinuxOpenFileProbe, ScansEveryProcessFolderOfTheProcRoot)
{
    // Imitates the layout of /proc: one numbered folder per process, whose fd folder holds a link
    // per open descriptor.
    kwtest::TempDir proc;
    kwtest::TempDir files;
    const auto file = files.write ("f", "x");
    const auto other = files.write ("g", "y");
    fs::create_directories (proc / "42/fd");
    fs::create_directories (proc / "7/fd");
    fs::create_directories (proc / "self/fd");
    // A process folder without fd must be passed over without ending the scan.
    fs::create_directories (proc / "99");
    fs::create_symlink (other, proc / "42/fd/0");
    fs::create_symlink (file, proc / "42/fd/5");
    // A second descriptor of process 42 on the same file; the result must still name 42 once.
    fs::create_symlink (file, proc / "42/fd/6");
    fs::create_symlink (file, proc / "7/fd/3");
    // "self" is not a process number. In the real /proc it is another way to the calling process,
    // so it must not add an entry.
    fs::create_symlink (file, proc / "self/fd/3");
    fs::create_symlink (file, proc / "7/fd/x");

    const plat::LinuxOpenFileProbe probe (proc.path().string());
    // Ordered as numbers: sorted as text, "42" would come before "7".
    EXPECT_EQ (probe.processesHolding (file), (std::vector<int> { 7, 42 }));
    EXPECT_EQ (probe.processesHolding (other), (std::vector<int> { 42 }));
}

TEST (LinuxShell, OpensOnlyWebLinksWithAnArgumentVector)
{
    plat::fakes::RecordingProcessLauncher launcher;
    plat::LinuxShell shell (launcher);

    for (const std::string url : { "https://example.com/a?b=c&d='e'", "http://127.0.0.1:8080/", "HTTPS://Example.com" })
    {
        EXPECT_FALSE (shell.openLink (url)) << url;
        ASSERT_FALSE (launcher.launched.empty());
        // The URL is a single element of the vector, so the & and the quotes reach xdg-open as
        // they are. The scheme is accepted in either case, and the text is passed on as written,
        // capitals included.
        EXPECT_EQ (launcher.launched.back(), (std::vector<std::string> { "xdg-open", url }));
    }

    // Cleared so that the emptiness check after the loop speaks for the refused links alone.
    launcher.launched.clear();
    for (const std::string url : { "", "file:///etc/passwd", "javascript:alert(1)", "ftp://host/x", "-https://x",
                                   "https://", "http:///path", "https://x y", "https://x\n--help", "mailto:a@b",
                                   "/usr/bin/xterm", "httpsx://host" })
        EXPECT_EQ (shell.openLink (url), std::errc::invalid_argument) << url;
    EXPECT_TRUE (launcher.launched.empty());
}

TEST (LinuxShell, RevealsAFileByOpeningItsFolder)
{
    plat::fakes::RecordingProcessLauncher launcher;
    plat::LinuxShell shell (launcher);

    // The last component is dropped even with a slash at the end: "/home/u/Libraries/" opens
    // "/home/u", so a folder is shown inside its parent. The parent of "/top" is "/", not an empty
    // string.
    EXPECT_FALSE (shell.revealFile ("/home/u/Libraries/x.zip"));
    EXPECT_FALSE (shell.revealFile ("/home/u/Libraries/"));
    EXPECT_FALSE (shell.revealFile ("/top"));
    EXPECT_EQ (launcher.launched, (std::vector<std::vector<std::string>> {
                                      { "xdg-open", "/home/u/Libraries" }, { "xdg-open", "/home/u" }, { "xdg-open", "/" } }));

    // Relative paths are refused before the launcher is reached; the count of three below shows
    // that nothing was added.
    EXPECT_EQ (shell.revealFile ("relative/x"), std::errc::invalid_argument);
    EXPECT_EQ (shell.revealFile ("-x"), std::errc::invalid_argument);
    EXPECT_EQ (launcher.launched.size(), 3u);

    // The launcher's own error must reach the caller unchanged.
    launcher.result = std::make_error_code (std::errc::no_such_file_or_directory);
    EXPECT_EQ (shell.openLink ("https://x"), std::errc::no_such_file_or_directory);
}

TEST (LinuxProcessLauncher, StartsProgramsWithoutAShell)
{
    kwtest::TempDir dir;
    // A shell would split this name at the semicolon and the spaces and run rm as a second
    // command.
    const auto marker = dir / "made; rm -rf x";
    auto& launcher = plat::LinuxProcessLauncher::instance();
    EXPECT_FALSE (launcher.launch ({ "touch", marker.string() }));
    // Polled, because a successful launch does not mean that touch has already finished.
    EXPECT_TRUE (kwtest::eventually ([&] { return fs::exists (marker); })); // the whole text was one argument

    // A program that cannot be started is reported by launch itself. An empty vector names no
    // program, so it counts as an invalid argument.
    EXPECT_TRUE (launcher.launch ({ "/nonexistent/program" }));
    EXPECT_EQ (launcher.launch ({}), std::errc::invalid_argument);
}
