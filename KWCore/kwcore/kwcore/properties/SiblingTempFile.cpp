/*
 * Builds new content in a hidden file in the target's folder and renames it over the target once
 * it is complete. The calls go in the order open, write or copyFrom as often as needed, then
 * commit, and a failing step leaves its reason in lastError. The descriptor, the temporary name
 * and the committed flag tell the destructor what is left to close and delete.
 * replaceFileAtomically runs the whole sequence for one block of bytes.
 */
#include <kwcore/properties/SiblingTempFile.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kwcore
{
namespace
{
juce::String randomTag()
{
    return juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()).paddedLeft ('0', 16);
}
} // namespace

SiblingTempFile::SiblingTempFile (const juce::File& targetFile) : target (targetFile) {}

SiblingTempFile::~SiblingTempFile()
{
    if (fd >= 0)
        ::close (fd);
    if (! committed && temp != juce::File())
        ::unlink (temp.getFullPathName().toRawUTF8());
}

// Reads errno, so it must come straight after the failing call. Where no system call set one, the
// caller assigns errno first.
bool SiblingTempFile::fail (const juce::String& what)
{
    lastError = what + ": " + juce::String (std::strerror (errno));
    return false;
}

bool SiblingTempFile::open()
{
    const auto folder = target.getParentDirectory();
    for (int attempt = 0; attempt < 16; ++attempt)
    {
        // For a target "Strings.vestrane" this gives ".Strings_temp", 16 hex digits and
        // ".vestrane". It lies in the same folder because rename cannot move a file between file
        // systems.
        temp = folder.getChildFile ("." + target.getFileNameWithoutExtension() + "_temp" + randomTag()
                                    + target.getFileExtension());
        fd = ::open (temp.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
            return true;
        // Only a name clash is worth another random name; other errors end the attempts.
        if (errno != EEXIST)
            break;
    }
    // The message needs the name, so it is built before temp is cleared. Clearing it keeps the
    // destructor from deleting a file that someone else created under that name.
    const auto result = fail ("cannot create " + temp.getFullPathName());
    temp = juce::File();
    return result;
}

bool SiblingTempFile::write (const void* data, std::size_t size)
{
    auto* bytes = static_cast<const char*> (data);
    while (size > 0)
    {
        const auto done = ::write (fd, bytes, size);
        if (done < 0)
        {
            if (errno == EINTR)
                continue;
            return fail ("cannot write " + temp.getFullPathName());
        }
        // A write may take fewer bytes than asked: with 10 to go and 4 taken, the loop goes on
        // with the remaining 6.
        bytes += done;
        size -= static_cast<std::size_t> (done);
        written += done;
    }
    return true;
}

bool SiblingTempFile::copyFrom (int sourceFd, std::int64_t offset, std::int64_t length)
{
    // The kernel copies without a round trip through user space where it can; otherwise a bounded buffer.
    auto position = static_cast<off_t> (offset);
    bool kernelCopy = true;
    while (length > 0 && kernelCopy)
    {
        // Advances `position` and leaves the source descriptor's own offset alone; the null offset
        // makes the output continue at this file's current end.
        const auto done = ::copy_file_range (sourceFd, &position, fd, nullptr, static_cast<std::size_t> (length), 0);
        if (done > 0)
        {
            length -= done;
            written += done;
        }
        else if (done == 0)
        {
            // Zero means the source ended before `length` bytes were copied. That sets no errno,
            // so one is supplied for the message.
            errno = EIO;
            return fail ("unexpected end of data while writing " + temp.getFullPathName());
        }
        else if (errno == EINTR)
            continue;
        else if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)
            kernelCopy = false;
        else
            return fail ("cannot write " + temp.getFullPathName());
    }

    juce::HeapBlock<char> buffer (1 << 20);
    // Carries on from the position and length the kernel copy reached. A remainder of 2.5 MiB is
    // read in chunks of at most 1 MiB, 1 MiB and 0.5 MiB.
    while (length > 0)
    {
        const auto chunk = static_cast<std::size_t> (std::min<std::int64_t> (length, 1 << 20));
        const auto got = ::pread (sourceFd, buffer.get(), chunk, position);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            if (got == 0)
                errno = EIO;
            return fail ("cannot read the source of " + temp.getFullPathName());
        }
        // write already adds these bytes to `written`, so they are not counted again here.
        if (! write (buffer.get(), static_cast<std::size_t> (got)))
            return false;
        position += got;
        length -= got;
    }
    return true;
}

bool SiblingTempFile::commit (unsigned mode)
{
    // Reached when open did not succeed or an earlier commit already closed the file; errno means
    // nothing here, so fail is not used.
    if (fd < 0)
    {
        lastError = "nothing to commit for " + target.getFullPathName();
        return false;
    }
    // Set before the rename, so the target never shows up with the private 0600 mode.
    if (::fchmod (fd, static_cast<mode_t> (mode)) != 0)
        return fail ("cannot set the permissions of " + temp.getFullPathName());
    // The data must be on disk before the rename, or a crash could leave the target's name on
    // incomplete content.
    if (::fsync (fd) != 0)
        return fail ("cannot flush " + temp.getFullPathName());
    const auto closed = ::close (fd);
    // Cleared even when close failed, since the number may be reused and the destructor must not
    // close it again.
    fd = -1;
    if (closed != 0)
        return fail ("cannot close " + temp.getFullPathName());
    if (::rename (temp.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        return fail ("cannot replace " + target.getFullPathName());
    committed = true;

    // Flushing the folder makes the rename itself durable. Failures are ignored because the target
    // has already been replaced.
    const auto folderFd = ::open (target.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0)
    {
        (void) ::fsync (folderFd);
        ::close (folderFd);
    }
    return true;
}

bool replaceFileAtomically (const juce::File& target, const void* data, std::size_t size, juce::String& error)
{
    unsigned mode = 0644;
    struct stat info {};
    // Keeps the permission bits and drops the file type: 0100640 becomes 0640.
    if (::stat (target.getFullPathName().toRawUTF8(), &info) == 0)
        mode = info.st_mode & 07777;

    SiblingTempFile temp (target);
    const bool ok = temp.open() && temp.write (data, size) && temp.commit (mode);
    if (! ok)
        error = temp.error();
    return ok;
}
} // namespace kwcore
