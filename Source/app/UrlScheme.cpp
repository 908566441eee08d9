/*
 * Registers the running executable as the handler of the program's links. registerUrlScheme builds
 * the entry text, writes it when the file differs, then runs xdg-mime as a child process with a
 * time limit. The entry must be on disk before xdg-mime runs, since the command refers to it by
 * file name.
 */
#include <app/UrlScheme.h>

#include <kwcore/folders/UserPaths.h>
#include <platform/AppFolders.h>
#include <platform/StartProcess.h>

#include <spdlog/spdlog.h>

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/wait.h>

namespace UrlScheme
{
namespace
{
bool needsQuotes (const juce::String& path)
{
    // The Desktop Entry rules' reserved characters of the Exec key.
    return path.containsAnyOf (" \t\n\"'\\><~|&;$*?#()`");
}

/** Runs the program and waits for it; false when it cannot start, fails, or outlives the limit (it is then
    killed). */
bool runAndWait (const std::vector<std::string>& argv, std::chrono::milliseconds limit, bool& missing)
{
    plat::StartOptions options;
    options.discardOutput = true;
    pid_t pid = 0;
    if (const auto error = plat::startProcess (argv, options, pid))
    {
        // Set only when the start itself fails, so the caller can tell an absent program, already
        // logged here, from one that ran and failed.
        missing = error == std::errc::no_such_file_or_directory;
        spdlog::warn ("Unable to run {}: {}", argv.front(), error.message());
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;)
    {
        // WNOHANG keeps the wait from blocking, so the deadline is checked about every 20 ms; the
        // poll below has no descriptors and serves as the pause.
        const auto done = ::waitpid (pid, &status, WNOHANG);
        if (done == pid)
            break;
        // An interrupted call is tried again on the next round; after other errors there is no
        // child left to wait for.
        if (done < 0 && errno != EINTR)
            return false;
        if (std::chrono::steady_clock::now() >= deadline)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, &status, 0);
            spdlog::warn ("{} did not end within {} ms", argv.front(), limit.count());
            return false;
        }
        ::poll (nullptr, 0, 20);
    }
    // A child ended by a signal has no exit code and counts as failed.
    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}
} // namespace

juce::String execProgram (const juce::String& executablePath)
{
    if (! needsQuotes (executablePath))
        return executablePath.replace ("%", "%%");

    // Two layers of escaping, in this order: a path /opt/My App/a$b first becomes /opt/My
    // App/a\$b, then /opt/My App/a\\$b inside the quotes. Doubling the backslashes first would
    // leave the one before "$" single.
    juce::String quoted;
    for (const auto c : executablePath)
    {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted << '\\';
        quoted << juce::String::charToString (c);
    }
    // The string layer reads the value before the quoting layer does: each backslash must survive it.
    quoted = quoted.replace ("\\", "\\\\").replace ("%", "%%");
    return "\"" + quoted + "\"";
}

juce::String desktopEntry (const juce::String& executablePath)
{
    // "%u" is replaced by one link at launch, which then reaches the program as an argument of its
    // own.
    return juce::String ("[Desktop Entry]\n")
         + "Type=Application\n"
         + "Name=Vestrane Audio\n"
         + "NoDisplay=true\n"
         + "Terminal=false\n"
         + "Exec=" + execProgram (executablePath) + " %u\n"
         + "MimeType=x-scheme-handler/" + "vaduzevureviv" + ";\n";
}

juce::File desktopFile()
{
    const auto data = kwcore::appFolders()->localDataFolder();
    if (data.empty())
        return {};
    return juce::File (juce::String (data.string())).getChildFile ("applications").getChildFile (desktopFileName);
}

bool registerUrlScheme (const juce::String& executablePath, std::chrono::milliseconds limit)
{
    const auto file = desktopFile();
    if (file == juce::File())
    {
        spdlog::warn ("No folder for the desktop entry of the URL scheme");
        return false;
    }
    const auto text = desktopEntry (executablePath);
    // The whole text is compared, so a moved executable, which changes the Exec line, causes a
    // rewrite.
    if (! file.existsAsFile() || file.loadFileAsString() != text)
    {
        if (! file.getParentDirectory().createDirectory() || ! file.replaceWithText (text, false, false, "\n"))
        {
            spdlog::warn ("Unable to write {}", file.getFullPathName().toStdString());
            return false;
        }
    }
    bool missing = false;
    const bool ran = runAndWait ({ "xdg-mime", "default", desktopFileName, "x-scheme-handler/vaduzevureviv" }, limit, missing);
    // A missing xdg-mime was already logged by runAndWait; this keeps it to one warning.
    if (! ran && ! missing)
        spdlog::warn ("xdg-mime could not make {} the handler of vaduzevureviv links", desktopFileName);
    return ran;
}
} // namespace UrlScheme
