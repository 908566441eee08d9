/*
 * Makes, closes and frees a libarchive handle according to its mode, and reads the process's umask
 * without changing it. The mode is fixed at construction, and destroy() uses it to pick the
 * matching close and free calls. One lock is shared by the making of disk writers and the umask
 * reading, so the reading cannot see the 0 that libarchive sets for a moment.
 */
#include <VECore/Zip/Archive.h>

#include <archive.h>
#include <cerrno>
#include <fstream>
#include <mutex>
#include <string>

namespace VECore::Zip
{
namespace
{
std::mutex& umaskLock()
{
    static std::mutex lock;
    return lock;
}
} // namespace

mode_t processUmask()
{
    static const mode_t mask = [] {
        const std::lock_guard guard (umaskLock());
        std::ifstream in ("/proc/self/status");
        std::string line;
        while (std::getline (in, line))
            if (line.rfind ("Umask:", 0) == 0)
                return static_cast<mode_t> (std::stoul (line.substr (6), nullptr, 8));
        // Used when the file cannot be opened or has no such line; the static then keeps this
        // value for the life of the process.
        return static_cast<mode_t> (022);
    }();
    return mask;
}

Archive::Archive (int32_t m) : mode (m)
{
    create();
}

Archive::~Archive()
{
    destroy();
}

// Overwrites the handle without freeing it, so a caller that already has one must call destroy()
// first, as ReadArchive::open() does.
void Archive::create()
{
    switch (mode)
    {
        case archiveReader:
            handle = archive_read_new();
            archive_read_support_filter_all (handle);
            archive_read_support_format_all (handle);
            break;
        case diskWriter:
        {
            const std::lock_guard guard (umaskLock());
            handle = archive_write_disk_new();
            archive_write_disk_set_standard_lookup (handle);
            break;
        }
        case zipWriter:
            handle = archive_write_new();
            archive_write_set_format_zip (handle);
            break;
        case diskReader:
            handle = archive_read_disk_new();
            archive_read_disk_set_standard_lookup (handle); // the result does not matter
            break;
        default:
            handle = nullptr;
            break;
    }
}

void Archive::destroy()
{
    if (handle == nullptr)
        return;

    if (mode == diskWriter || mode == zipWriter)
    {
        archive_write_close (handle);
        archive_write_free (handle);
    }
    else
    {
        archive_read_close (handle);
        archive_read_free (handle);
    }
    // A null handle makes a second destroy() do nothing, so the destructor may follow an explicit
    // call.
    handle = nullptr;
}

std::string Archive::errorString() const
{
    if (handle == nullptr)
        return {};
    const char* text = archive_error_string (handle);
    return text != nullptr ? std::string (text) : std::string();
}

int32_t Archive::errorNumber() const
{
    return handle != nullptr ? archive_errno (handle) : 0;
}

// Call it straight after the failed call, since later system calls may overwrite errno.
int32_t lastError()
{
    return errno;
}
} // namespace VECore::Zip
