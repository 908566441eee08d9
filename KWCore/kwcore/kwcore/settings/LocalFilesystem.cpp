/*
 * Carries out the settings file operations on the local disk. Queries and folder operations use
 * std::filesystem with error codes, so a failure becomes a return value, while writeFile reports
 * its failures by throwing. Whole-file reads and writes go through POSIX descriptors, which lets
 * them retry interrupted calls and flush to disk before the rename.
 */
#include <kwcore/settings/LocalFilesystem.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kwcore
{
namespace
{
std::filesystem::path toPath (const juce::File& file)
{
    return std::filesystem::path (file.getFullPathName().toStdString());
}

// Adds a CR only where none stands before the LF: "a\nb" becomes "a\r\nb", and "a\r\nb" stays as
// it is, so text that was read back can be written again without doubling.
std::string withCrLf (const std::string& text)
{
    std::string result;
    result.reserve (text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            result += '\r';
        result += text[i];
    }
    return result;
}

bool writeAll (int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size())
    {
        // write may take fewer bytes than asked, so each round goes on from done.
        const auto written = ::write (fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        // Zero bytes written counts as a failure too; otherwise the loop could spin forever.
        if (written <= 0)
            return false;
        done += static_cast<std::size_t> (written);
    }
    return true;
}
} // namespace

bool LocalFilesystem::createDirectory (const juce::File& path)
{
    std::error_code error;
    std::filesystem::create_directories (toPath (path), error);
    // The final check decides, not the error above: an existing folder gives true, a plain file at
    // the path gives false.
    return std::filesystem::is_directory (toPath (path), error);
}

bool LocalFilesystem::exists (const juce::File& path)
{
    std::error_code error;
    return std::filesystem::exists (toPath (path), error);
}

std::string LocalFilesystem::readFile (const juce::File& path, std::ios::openmode mode)
{
    return tryReadFile (path, mode).value_or (std::string());
}

std::optional<std::string> LocalFilesystem::tryReadFile (const juce::File& path, std::ios::openmode)
{
    const auto target = toPath (path);
    std::error_code error;
    const auto status = std::filesystem::status (target, error);
    // Tested before error, because a missing file can set error as well and must give an empty
    // text, not a failure.
    if (status.type() == std::filesystem::file_type::not_found)
        return std::string();
    if (error || status.type() != std::filesystem::file_type::regular)
        return std::nullopt;

    const int fd = ::open (target.c_str(), O_RDONLY | O_CLOEXEC);
    // A file that vanished after the status check counts as missing.
    if (fd < 0)
        return errno == ENOENT ? std::optional<std::string> (std::string()) : std::nullopt;

    std::string content;
    char buffer[65536];
    for (;;)
    {
        const auto got = ::read (fd, buffer, sizeof (buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            ::close (fd);
            // The part read so far is dropped, so a caller cannot take it for the whole file.
            return std::nullopt;
        }
        if (got == 0)
            break;
        content.append (buffer, static_cast<std::size_t> (got));
    }
    ::close (fd);
    return content;
}

std::shared_ptr<std::ifstream> LocalFilesystem::openInputStream (const juce::File& path, std::ios::openmode mode)
{
    return std::make_shared<std::ifstream> (toPath (path), mode | std::ios::in);
}

bool LocalFilesystem::removeAll (const juce::File& path)
{
    std::error_code error;
    std::filesystem::remove_all (toPath (path), error);
    return ! error;
}

int64_t LocalFilesystem::fileSize (const juce::File& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size (toPath (path), error);
    return error ? 0 : static_cast<int64_t> (size);
}

void LocalFilesystem::writeFile (const juce::File& path, const std::string& text, std::ios::openmode)
{
    const auto target = toPath (path);
    const auto failure = std::runtime_error ("Could not write to " + path.getFullPathName().toStdString());

    std::error_code error;
    if (target.has_parent_path())
        std::filesystem::create_directories (target.parent_path(), error);

    // The temporary file shares the target's folder because rename cannot cross filesystems.
    // mkostemp fills in the X characters in place, so it needs a writable, null-terminated buffer.
    auto pattern = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    std::vector<char> name (pattern.begin(), pattern.end());
    name.push_back (0);

    const int fd = ::mkostemp (name.data(), O_CLOEXEC); // mode 0600
    if (fd < 0)
        throw failure;

    const bool written = writeAll (fd, withCrLf (text)) && fsync (fd) == 0;
    // Closed whether or not the write worked, so the descriptor does not leak.
    const bool closed = ::close (fd) == 0;

    // The rename is reached only after a complete write and close; on any earlier failure the
    // target keeps its old content.
    if (! written || ! closed || std::rename (name.data(), target.c_str()) != 0)
    {
        ::unlink (name.data());
        throw failure;
    }
}

std::shared_ptr<std::ofstream> LocalFilesystem::openOutputStream (const juce::File& path, std::ios::openmode mode)
{
    return std::make_shared<std::ofstream> (toPath (path), mode | std::ios::out);
}
} // namespace kwcore
