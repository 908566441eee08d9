/*
 * Computes MD5 through OpenSSL's digest interface over data fed in blocks. Input passes through
 * update into the OpenSSL context, and finalise turns the context's result into hexadecimal text.
 * A non-empty digest or a set failed flag closes the hasher: later input and finalising are then
 * ignored.
 */
#include <CoreLib/hash/MD5Hasher.h>

#include <openssl/evp.h>

#include <stdexcept>
#include <vector>

namespace VECore
{
namespace
{
constexpr int fileBlockSize = 1 << 20;

std::string toHex (const unsigned char* bytes, unsigned int count)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve (count * 2);
    for (unsigned int i = 0; i < count; ++i)
    {
        text.push_back (digits[bytes[i] >> 4]);
        text.push_back (digits[bytes[i] & 0x0f]);
    }
    return text;
}
} // namespace

struct MD5Hasher::Context
{
    Context()
        : ctx (EVP_MD_CTX_new())
    {
        // The destructor does not run for a constructor that throws, so the context is freed here;
        // OpenSSL accepts a null pointer.
        if (ctx == nullptr || EVP_DigestInit_ex (ctx, EVP_md5(), nullptr) != 1)
        {
            EVP_MD_CTX_free (ctx);
            throw std::runtime_error ("MD5 is not available from OpenSSL");
        }
    }

    ~Context() { EVP_MD_CTX_free (ctx); }

    EVP_MD_CTX* ctx;
};

MD5Hasher::MD5Hasher()
    : context (std::make_unique<Context>())
{
}

// Defined here, where Context is complete, because unique_ptr needs the full type to delete it.
MD5Hasher::~MD5Hasher() = default;

void MD5Hasher::update (const void* data, std::size_t size)
{
    if (! digest.empty() || failed || size == 0)
        return;

    if (EVP_DigestUpdate (context->ctx, data, size) != 1)
        failed = true;
}

// Bytes given to update before this call stay part of the digest. Since the call finalises, a
// second file is ignored.
MD5Hasher& MD5Hasher::addFile (const juce::File& file)
{
    if (! digest.empty() || failed)
        return *this;

    juce::FileInputStream in (file);

    if (! in.openedOk())
    {
        failed = true;
        return *this;
    }

    std::vector<char> block (fileBlockSize);

    for (;;)
    {
        const int got = in.read (block.data(), fileBlockSize);

        if (got <= 0)
            break;

        update (block.data(), static_cast<std::size_t> (got));
    }

    // A read error ends the loop like the end of the file does; only the stream's status tells them apart.
    if (in.getStatus().failed())
        failed = true;

    finalise();
    return *this;
}

MD5Hasher& MD5Hasher::hexDigest()
{
    if (digest.empty())
        finalise();

    return *this;
}

void MD5Hasher::finalise()
{
    // An OpenSSL context cannot be finalised twice without a new init, so a stored digest ends the
    // call.
    if (! digest.empty() || failed)
        return;

    unsigned char result[EVP_MAX_MD_SIZE];
    unsigned int length = 0;

    if (EVP_DigestFinal_ex (context->ctx, result, &length) != 1)
    {
        failed = true;
        return;
    }

    digest = toHex (result, length);
}

std::string MD5Hasher::ofFile (const juce::File& file)
{
    MD5Hasher hasher;
    hasher.addFile (file);
    return hasher.getDigest();
}
} // namespace VECore
