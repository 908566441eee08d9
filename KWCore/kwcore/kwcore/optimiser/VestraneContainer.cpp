/*
 * Reads a container's header and entry table, tests whether the entries' file headers lie next to
 * each other, and if not rewrites the container with the headers first and the data after them.
 * optimiseVestrane ties this together: a read of the table alone, the layout test, a second read
 * that also checks the offsets, then writeVestraneContainer. The rewrite goes to a temporary file
 * that replaces the container only once it is complete. Entry fields stay as raw little-endian
 * bytes and are decoded on access.
 */
#include <kwcore/optimiser/VestraneContainer.h>

#include <kwcore/optimiser/OptimiserActivity.h>
#include <kwcore/properties/SiblingTempFile.h>

#include <VECore/Logging/JuceStringFormatter.h>

#include <spdlog/spdlog.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace kwcore::Tandrel
{
namespace
{
constexpr char magic[8] = { 'V', 'e', 's', 't', 'r', 'a', 'n', 'e' };

std::uint64_t readLittleEndian (const std::uint8_t* bytes, int count)
{
    // Starts at the highest byte, so the result does not depend on the host's byte order: the
    // bytes 34 12 00 00 (hex) with count 4 give 0x1234. A count above 8 would not fit the value.
    std::uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

void writeLittleEndian (std::uint8_t* bytes, std::uint64_t value, int count)
{
    for (int i = 0; i < count; ++i, value >>= 8)
        bytes[i] = static_cast<std::uint8_t> (value & 0xff);
}

/** An open file descriptor, closed at the end of its scope. */
class InputFile
{
public:
    explicit InputFile (const juce::File& file) : fd (::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC)) {}
    ~InputFile()
    {
        if (fd >= 0)
            ::close (fd);
    }
    InputFile (const InputFile&) = delete;
    InputFile& operator= (const InputFile&) = delete;

    bool isOpen() const { return fd >= 0; }
    int handle() const { return fd; }

    /** The size of an open regular file. */
    std::optional<std::int64_t> size() const
    {
        struct stat info {};
        if (fd < 0 || ::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
            return std::nullopt;
        return static_cast<std::int64_t> (info.st_size);
    }

    /** Reads up to count bytes at offset; the number read. */
    std::size_t readAt (void* destination, std::size_t count, std::int64_t offset) const
    {
        std::size_t done = 0;
        while (done < count)
        {
            // pread may return less than asked: if 60 of 100 bytes arrive, the next call wants 40
            // at offset + 60. End of file and errors both leave the loop, so callers compare the
            // returned count with what they need.
            const auto got = ::pread (fd, static_cast<char*> (destination) + done, count - done, static_cast<off_t> (offset) + static_cast<off_t> (done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += static_cast<std::size_t> (got);
        }
        return done;
    }

private:
    int fd;
};

/** The first entry whose header or data lies outside a file of this length, with what is wrong. */
std::optional<juce::String> findRangeError (const VestraneContainer& container, std::int64_t length)
{
    for (std::size_t i = 0; i < container.entries.size(); ++i)
    {
        const auto& entry = container.entries[i];
        const auto entryName = "Entry " + juce::String (static_cast<juce::int64> (i));
        // Checked first, because a negative size would raise the limit in the data test below.
        if (entry.dataSize() < 0)
            return entryName + " has a negative data size";
        if (entry.headerOffset() < 0 || entry.headerOffset() > length - VestraneContainer::fileHeaderSize)
            return entryName + " has its header outside the file";
        // Subtracting from the length avoids the overflow that adding a huge offset to the size
        // could cause. In a file of 1000 bytes, 300 bytes of data may start at 700 but not at 701.
        if (entry.dataOffset() < 0 || entry.dataOffset() > length - entry.dataSize())
            return entryName + " has its data outside the file";
    }
    return std::nullopt;
}

VestraneReadResult readTable (const InputFile& input, const juce::File& path, bool tableOnly)
{
    VestraneReadResult result;
    const auto unreadable = [&]
    {
        spdlog::error ("Optimise - Unable to read: {}", path.getFullPathName());
        result.failure = VestraneReadFailure::unreadable;
        return result;
    };
    const auto corrupt = [&] (const char* what)
    {
        spdlog::error ("Optimise - Corrupt vestrane: {}{}", path.getFullPathName(), what);
        result.failure = VestraneReadFailure::corrupt;
        return result;
    };

    if (! input.isOpen())
        return unreadable();
    const auto length = input.size();
    if (! length || *length == 0)
        return unreadable();

    std::uint8_t header[VestraneContainer::headerSize] {};
    const auto got = input.readAt (header, sizeof (header), 0);
    if (got < 8)
        return unreadable();
    if (std::memcmp (header, magic, sizeof (magic)) != 0)
        return corrupt (" - Header doesn't match");

    auto& container = result.container;
    if (got < 12 || (container.version = static_cast<std::int32_t> (readLittleEndian (header + 8, 4))) != 1)
        return corrupt (" - Unrecognised format version");
    if (got < 16)
        return corrupt ("  - Invalid number of files found");
    container.fileCount = static_cast<std::int32_t> (readLittleEndian (header + 12, 4));
    // Bounds the count before it sizes the table. A stored value with the top bit set turns
    // negative and fails here too.
    if (container.fileCount < 1 || container.fileCount > VestraneContainer::maximumFileCount)
        return corrupt ("  - Invalid number of files found");

    const auto count = static_cast<std::size_t> (container.fileCount);
    if (VestraneContainer::headerSize + static_cast<std::int64_t> (count * VestraneContainerEntry::size) > *length)
        return corrupt (" - The file ends inside the table");

    container.entries.resize (count);
    const auto tableBytes = count * VestraneContainerEntry::size;
    // The table is read straight into the entries, which works only while an entry is exactly its
    // raw bytes.
    static_assert (sizeof (VestraneContainerEntry) == VestraneContainerEntry::size);
    if (input.readAt (container.entries.data(), tableBytes, VestraneContainer::headerSize) != tableBytes)
        return unreadable();

    if (! tableOnly)
    {
        if (const auto error = findRangeError (container, *length))
        {
            spdlog::error ("Optimise - Corrupt vestrane: {} - {}", path.getFullPathName(), *error);
            result.failure = VestraneReadFailure::corrupt;
        }
    }
    return result;
}

/** Buffered output of the table and headers into the temporary file. */
class BufferedWriter
{
public:
    explicit BufferedWriter (SiblingTempFile& target) : file (target) { buffer.reserve (capacity); }

    bool add (const void* data, std::size_t size)
    {
        if (buffer.size() + size > capacity && ! flush())
            return false;
        const auto* bytes = static_cast<const std::uint8_t*> (data);
        buffer.insert (buffer.end(), bytes, bytes + size);
        return true;
    }

    bool flush()
    {
        const bool ok = buffer.empty() || file.write (buffer.data(), buffer.size());
        // Cleared after a failed write too, so the caller must stop at the first false rather than
        // retry.
        buffer.clear();
        return ok;
    }

private:
    static constexpr std::size_t capacity = 1 << 20;
    SiblingTempFile& file;
    std::vector<std::uint8_t> buffer;
};
} // namespace

// Fixed positions in an entry: data size in bytes 8 to 11, data offset in 16 to 23, header offset
// in 24 to 31. A rewrite changes only the two offsets and carries the other bytes over.
std::int32_t VestraneContainerEntry::dataSize() const { return static_cast<std::int32_t> (readLittleEndian (bytes.data() + 8, 4)); }
std::int64_t VestraneContainerEntry::dataOffset() const { return static_cast<std::int64_t> (readLittleEndian (bytes.data() + 16, 8)); }
std::int64_t VestraneContainerEntry::headerOffset() const { return static_cast<std::int64_t> (readLittleEndian (bytes.data() + 24, 8)); }
void VestraneContainerEntry::setDataOffset (std::int64_t offset) { writeLittleEndian (bytes.data() + 16, static_cast<std::uint64_t> (offset), 8); }
void VestraneContainerEntry::setHeaderOffset (std::int64_t offset) { writeLittleEndian (bytes.data() + 24, static_cast<std::uint64_t> (offset), 8); }

VestraneReadResult readVestraneContainer (const juce::File& path, bool tableOnly)
{
    const InputFile input (path);
    return readTable (input, path, tableOnly);
}

bool needsOptimising (const VestraneContainer& container)
{
    if (container.fileCount <= 1 || container.entries.size() != static_cast<std::size_t> (container.fileCount))
        return false;
    // Looks at no more than the first four entries, that is three gaps. A distance other than
    // exactly one file header between neighbours calls for a rewrite.
    const auto checked = std::min<std::size_t> (container.entries.size(), 4);
    for (std::size_t i = 1; i < checked; ++i)
        if (container.entries[i].headerOffset() - container.entries[i - 1].headerOffset() != VestraneContainer::fileHeaderSize)
            return true;
    return false;
}

void packVestraneLayout (VestraneContainer& container)
{
    const auto count = static_cast<std::int64_t> (container.entries.size());
    const auto headers = VestraneContainer::headerSize + static_cast<std::int64_t> (VestraneContainerEntry::size) * count;
    // Data follows the last header without gaps, in table order. Sizes of 100, 50 and 70 bytes
    // start at data, data + 100 and data + 150, and the file ends at data + 220, the total
    // packedVestraneLength must also arrive at.
    auto data = headers + VestraneContainer::fileHeaderSize * count;
    for (std::int64_t i = 0; i < count; ++i)
    {
        auto& entry = container.entries[static_cast<std::size_t> (i)];
        entry.setHeaderOffset (headers + VestraneContainer::fileHeaderSize * i);
        entry.setDataOffset (data);
        data += entry.dataSize();
    }
}

std::int64_t packedVestraneLength (const VestraneContainer& container)
{
    const auto count = static_cast<std::int64_t> (container.entries.size());
    auto length = VestraneContainer::headerSize + (static_cast<std::int64_t> (VestraneContainerEntry::size) + VestraneContainer::fileHeaderSize) * count;
    for (const auto& entry : container.entries)
        length += entry.dataSize();
    return length;
}

bool writeVestraneContainer (const juce::File& path, const VestraneContainer& container)
{
    const InputFile input (path);
    const auto length = input.size();
    // The container may come from a table-only read, so its offsets are checked against the file
    // as it is now before they are used for reading.
    if (! length || findRangeError (container, *length))
        return false;

    struct stat info {};
    // Renaming over a file needs no write permission on the file itself, so the bit has to be
    // tested here.
    if (::fstat (input.handle(), &info) != 0 || (info.st_mode & S_IWUSR) == 0)
        return false; // read-only: the owner's write bit is off

    // packed holds the new offsets for the table, while container keeps the old ones, which are
    // still needed to find headers and data in the source.
    auto packed = container;
    packVestraneLayout (packed);

    // Declared before temp and therefore destroyed after it, so the folder stays marked for as
    // long as the temporary file object exists.
    const OptimiserActivity::ContainerScope activity (path);
    SiblingTempFile temp (path);
    if (! temp.open())
    {
        spdlog::error ("{}", temp.error());
        return false;
    }

    BufferedWriter writer (temp);
    std::uint8_t header[VestraneContainer::headerSize] {};
    std::memcpy (header, magic, sizeof (magic));
    writeLittleEndian (header + 8, static_cast<std::uint32_t> (container.version), 4);
    writeLittleEndian (header + 12, static_cast<std::uint32_t> (container.fileCount), 4);
    bool ok = writer.add (header, sizeof (header));

    for (const auto& entry : packed.entries)
        ok = ok && writer.add (entry.bytes.data(), entry.bytes.size());

    std::uint8_t fileHeader[VestraneContainer::fileHeaderSize];
    for (const auto& entry : container.entries)
    {
        ok = ok && input.readAt (fileHeader, sizeof (fileHeader), entry.headerOffset()) == sizeof (fileHeader);
        ok = ok && writer.add (fileHeader, sizeof (fileHeader));
    }
    // copyFrom bypasses this writer, so headers still in the buffer must go out first or the data
    // would land in front of them.
    ok = ok && writer.flush();

    // The order must match packVestraneLayout, which gave out the data offsets by adding up these
    // sizes.
    for (const auto& entry : container.entries)
        ok = ok && temp.copyFrom (input.handle(), entry.dataOffset(), entry.dataSize());

    // The replacement happens only if the byte count equals the planned length. The mask keeps the
    // permission, set-id and sticky bits and drops the file type.
    ok = ok && temp.bytesWritten() == packedVestraneLength (container) && temp.commit (info.st_mode & 07777);
    if (! ok && temp.error().isNotEmpty())
        spdlog::error ("{}", temp.error());
    return ok;
}

VestraneOptimiseResult optimiseVestrane (const juce::File& path)
{
    spdlog::info ("Optimise - Optimising: {}", path.getFullPathName());

    const auto table = readVestraneContainer (path, true);
    // Result codes: 0 for done or nothing to do, 2 unreadable, 3 corrupt, 4 not saved; the path is
    // filled in only for a failure.
    if (table.failure == VestraneReadFailure::unreadable)
        return { path.getFullPathName(), 2 };
    if (table.failure == VestraneReadFailure::corrupt)
        return { path.getFullPathName(), 3 };
    if (! needsOptimising (table.container))
        return { {}, 0 };

    // Repeats the read because the first one skipped the offset checks; the file may also have
    // changed in between.
    const auto full = readVestraneContainer (path, false);
    if (full.failure == VestraneReadFailure::unreadable)
        return { path.getFullPathName(), 2 };
    if (full.failure == VestraneReadFailure::corrupt)
        return { path.getFullPathName(), 3 };

    if (! writeVestraneContainer (path, full.container))
    {
        spdlog::error ("Optimise - Unable to save file - {}", path.getFullPathName());
        return { path.getFullPathName(), 4 };
    }
    return { {}, 0 };
}

bool isVestraneOptimisationNeeded (const juce::File& path)
{
    const auto table = readVestraneContainer (path, true);
    // A file that cannot be read or is corrupt gives false, so false does not mean the layout is
    // in order.
    return table.failure == VestraneReadFailure::none && needsOptimising (table.container);
}
} // namespace kwcore::Tandrel
