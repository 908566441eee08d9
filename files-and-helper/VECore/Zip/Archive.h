#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>

struct archive;

namespace VECore::Zip
{
/** Owns one libarchive handle of one of four kinds. */
class Archive
{
public:
    enum Mode : int32_t
    {
        archiveReader = 0, ///< reads archives of every format and filter libarchive knows
        diskWriter = 1,    ///< extracts entries to disk
        zipWriter = 2,     ///< writes a zip archive
        diskReader = 3     ///< walks files and folders on disk
    };

    explicit Archive (int32_t mode);
    virtual ~Archive();

    Archive (const Archive&) = delete;
    Archive& operator= (const Archive&) = delete;

    /** Makes the handle of the mode. Disk writers are made one at a time: libarchive reads the umask by
        setting it to 0 and back, which would leave it at 0 when two threads did so at once. */
    void create();
    /** Closes and frees the handle; for a zip writer this writes the central directory. */
    void destroy();

    /** libarchive's error text of the handle, empty when there is none. */
    std::string errorString() const;
    /** libarchive's error number of the handle. */
    int32_t errorNumber() const;

    struct archive* get() const noexcept { return handle; }
    int32_t getMode() const noexcept { return mode; }

protected:
    struct archive* handle = nullptr;
    int32_t mode;
};

/** The process's umask, read once without changing it, never while a disk writer is being made. */
mode_t processUmask();

/** The calling thread's last system error number (errno). */
int32_t lastError();
} // namespace VECore::Zip
