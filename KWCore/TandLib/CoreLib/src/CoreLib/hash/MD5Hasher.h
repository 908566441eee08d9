#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>
#include <string>

namespace VECore
{
/** MD5 of data or of a whole file as 32 lower-case hexadecimal digits.

    Feed blocks with update() or add one file with addFile(), then read getDigest() after hexDigest().
    The first finalisation fixes the digest; later updates do not change it. A file that cannot be opened
    or read makes the hasher fail: its digest stays empty and hasFailed() is true, so a missing file is
    never mistaken for empty content. */
class MD5Hasher
{
public:
    MD5Hasher();
    ~MD5Hasher();

    MD5Hasher (const MD5Hasher&) = delete;
    MD5Hasher& operator= (const MD5Hasher&) = delete;

    void update (const void* data, std::size_t size);

    /** Hashes the whole file (read in large blocks) and finalises. */
    MD5Hasher& addFile (const juce::File& file);

    /** Finalises when the digest is still empty. */
    MD5Hasher& hexDigest();

    void finalise();

    /** The 32 hexadecimal digits once finalised; empty before, and empty after a failure. */
    const std::string& getDigest() const noexcept { return digest; }

    /** True when a file could not be opened or read. */
    bool hasFailed() const noexcept { return failed; }

    /** The digest of a whole file, or an empty string when it cannot be opened or read. */
    static std::string ofFile (const juce::File& file);

private:
    struct Context;
    std::unique_ptr<Context> context;
    std::string digest;
    bool failed = false;
};
} // namespace VECore
