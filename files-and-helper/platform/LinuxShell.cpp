/*
 * Checks a request first and only then hands it to the process launcher as a fresh xdg-open
 * argument vector, so an argument that fails its check starts no process and returns
 * invalid_argument. Both openings return the launcher's own error code. The shell keeps only a
 * reference to its launcher, which must therefore outlive it.
 */
#include <platform/LinuxShell.h>
#include <platform/LinuxProcessLauncher.h>

#include <algorithm>
#include <cctype>

namespace plat
{
namespace
{
bool startsWithNoCase (const std::string& text, const std::string& prefix)
{
    // The size test comes first because std::equal reads prefix.size() characters of the text.
    return text.size() >= prefix.size()
           && std::equal (prefix.begin(), prefix.end(), text.begin(), [] (char a, char b) {
                  return std::tolower (static_cast<unsigned char> (a)) == std::tolower (static_cast<unsigned char> (b));
              });
}
} // namespace

LinuxShell::LinuxShell (ProcessLauncher& processLauncher) : launcher (processLauncher) {}

bool LinuxShell::isWebLink (const std::string& url)
{
    std::string rest;
    if (startsWithNoCase (url, "https://"))
        rest = url.substr (8);
    else if (startsWithNoCase (url, "http://"))
        rest = url.substr (7);
    else
        return false;

    if (rest.empty() || rest.front() == '/')
        return false; // no host
    // Bytes from 0x80 up pass, so a link with raw UTF-8 letters is accepted.
    return std::none_of (url.begin(), url.end(), [] (char c) {
        const auto byte = static_cast<unsigned char> (c);
        return byte <= 0x20 || byte == 0x7f;
    });
}

std::error_code LinuxShell::openLink (const std::string& url)
{
    if (! isWebLink (url))
        return std::make_error_code (std::errc::invalid_argument);
    return launcher.launch ({ "xdg-open", url });
}

std::error_code LinuxShell::revealFile (const std::filesystem::path& file)
{
    if (! file.is_absolute())
        return std::make_error_code (std::errc::invalid_argument);
    auto folder = file.lexically_normal();
    // "/a/b.txt" gives "/a"; "/" stays "/".
    if (folder.has_filename())
        folder = folder.parent_path();
    else
        folder = folder.parent_path().parent_path(); // "/a/b/" names the folder b: show a
    if (folder.empty())
        folder = "/";
    return launcher.launch ({ "xdg-open", folder.string() });
}

LinuxShell& LinuxShell::instance()
{
    static LinuxShell shell (LinuxProcessLauncher::instance());
    return shell;
}
} // namespace plat
