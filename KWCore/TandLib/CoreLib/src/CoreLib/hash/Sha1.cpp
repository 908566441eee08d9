/*
 * Hashes text or a memory block with SHA-1 in one OpenSSL call. Both public functions first reduce
 * the requested length to the bytes available, then share sha1Of, which gives an empty string for
 * no bytes or a failed call.
 */
#include <CoreLib/hash/Sha1.h>

#include <openssl/evp.h>

#include <array>

namespace Tandrel
{
namespace
{
juce::String sha1Of (const void* data, size_t size)
{
    if (size == 0)
        return {};

    std::array<unsigned char, 20> result {};
    unsigned int length = 0;

    if (EVP_Digest (data, size, result.data(), &length, EVP_sha1(), nullptr) != 1 || length != result.size())
        return {};

    return juce::String::toHexString (result.data(), static_cast<int> (result.size()), 0);
}

size_t clampLength (int length, size_t available)
{
    // Tested before the cast, which would turn -1 into a huge count.
    if (length < 0)
        return available;

    return std::min (static_cast<size_t> (length), available);
}
} // namespace

juce::String sha1HexDigest (const juce::String& text, int length)
{
    const auto utf8 = text.toUTF8();
    // sizeInBytes counts the terminating zero, which must not be hashed.
    const auto available = static_cast<size_t> (utf8.sizeInBytes() - 1);
    return sha1Of (utf8.getAddress(), clampLength (length, available));
}

juce::String sha1HexDigestOfBlock (const juce::MemoryBlock& block, int length)
{
    return sha1Of (block.getData(), clampLength (length, block.getSize()));
}
} // namespace Tandrel
