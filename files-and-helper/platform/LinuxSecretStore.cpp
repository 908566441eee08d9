/*
 * Encrypts texts with AES-256-GCM under a random 32-byte key kept in a file, which is read or
 * created at first use. protect writes the prefix and then the Base64 form of nonce, ciphertext
 * and tag; unprotect cuts the same layout apart and returns nothing when a step fails. The loaded
 * key and the last key problem are shared between calls, so key() must be called with the lock
 * held. A failed load is not final: the next call tries again.
 */
#include <platform/LinuxSecretStore.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace plat
{
namespace
{
// Both directions compute their offsets from these two sizes, so changing either makes stored
// values unreadable.
constexpr std::size_t nonceSize = 12;
constexpr std::size_t tagSize = 16;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype (&EVP_CIPHER_CTX_free)>;

std::string toBase64 (const std::vector<unsigned char>& bytes)
{
    // Four characters for each started group of three bytes, plus the zero that EVP_EncodeBlock
    // appends: 28 bytes need 41, and the resize below leaves 40.
    std::string text (4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const auto length = EVP_EncodeBlock (reinterpret_cast<unsigned char*> (text.data()), bytes.data(),
                                         static_cast<int> (bytes.size()));
    text.resize (static_cast<std::size_t> (length));
    return text;
}

std::optional<std::vector<unsigned char>> fromBase64 (const std::string& text)
{
    // Refusing empty text also keeps the looks at the last two characters below in range.
    if (text.empty() || text.size() % 4 != 0)
        return std::nullopt;

    std::vector<unsigned char> bytes (text.size() / 4 * 3);
    const auto length = EVP_DecodeBlock (bytes.data(), reinterpret_cast<const unsigned char*> (text.data()),
                                         static_cast<int> (text.size()));
    if (length < 0)
        return std::nullopt;

    // EVP_DecodeBlock counts padding as decoded bytes. 40 characters ending in "==" give 30, of
    // which 28 are real.
    std::size_t padding = 0;
    if (text.back() == '=')
        padding = text[text.size() - 2] == '=' ? 2 : 1;

    bytes.resize (static_cast<std::size_t> (length) - padding);
    return bytes;
}

std::string systemError (const std::string& what, const std::filesystem::path& file)
{
    return what + " " + file.string() + ": " + std::strerror (errno);
}

// Returns false only when the file does not exist. Any other trouble throws, so the caller does
// not go on to create a key where an unusable one stands.
bool readKeyFile (const std::filesystem::path& file, std::array<unsigned char, 32>& key)
{
    // O_NOFOLLOW makes the open fail when the key file itself is a symbolic link.
    const int fd = open (file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
    {
        if (errno == ENOENT)
            return false;
        throw std::runtime_error (systemError ("Could not open the key file", file));
    }

    struct stat info {};
    const bool regular = fstat (fd, &info) == 0 && S_ISREG (info.st_mode);
    // Any permission bit for group or others counts: 0640 leaves 040 and is refused, 0600 leaves
    // 0.
    if (regular && (info.st_mode & 077) != 0)
    {
        close (fd);
        char mode[8];
        std::snprintf (mode, sizeof (mode), "%04o", static_cast<unsigned> (info.st_mode & 07777));
        // As ssh does with a private key: a key that others may have read protects nothing.
        throw std::runtime_error ("The key file " + file.string() + " may be read by others (mode " + mode
                                  + "); it is not used until only its owner may read it (chmod 600)");
    }
    // One byte more than a key, so that a longer file shows up as a total of 33 instead of passing
    // as 32.
    std::array<unsigned char, 33> buffer {};
    ssize_t total = 0;

    // read may deliver less than asked for, so it is repeated until the buffer is full or the file
    // ends.
    while (regular && total < static_cast<ssize_t> (buffer.size()))
    {
        const auto got = read (fd, buffer.data() + total, buffer.size() - static_cast<std::size_t> (total));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        total += got;
    }
    close (fd);

    if (! regular || total != static_cast<ssize_t> (key.size()))
        throw std::runtime_error ("The key file " + file.string() + " is damaged");

    std::memcpy (key.data(), buffer.data(), key.size());
    return true;
}

/** Makes the key file with O_EXCL, so that two makers never overwrite each other; false when it exists. */
bool createKeyFile (const std::filesystem::path& file, std::array<unsigned char, 32>& key)
{
    std::error_code error;
    const auto folder = file.parent_path();
    // Only a folder made here gets owner-only permissions; an existing one keeps its own. If the
    // folder cannot be made, the open below fails and reports it.
    if (! folder.empty() && ! std::filesystem::exists (folder, error))
    {
        std::filesystem::create_directories (folder, error);
        if (! error)
            std::filesystem::permissions (folder, std::filesystem::perms::owner_all, error);
    }

    if (RAND_bytes (key.data(), static_cast<int> (key.size())) != 1)
        throw std::runtime_error ("No random bytes for a new key");

    // The key is written in full under a temporary name and linked into place afterwards, so a
    // reader never finds a half-written key file. The process id keeps two processes from sharing
    // the name.
    const auto temporary = file.string() + ".new-" + std::to_string (getpid());
    const int fd = open (temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw std::runtime_error (systemError ("Could not create the key file", temporary));

    // fsync comes before the link, so the bytes are flushed before the final name appears.
    const bool written = write (fd, key.data(), key.size()) == static_cast<ssize_t> (key.size()) && fsync (fd) == 0;
    close (fd);

    // link() fails when the key file exists already, so a key made by someone else is never replaced.
    const bool placed = written && link (temporary.c_str(), file.c_str()) == 0;
    // Saved at once, because unlink may change errno and the EEXIST test below depends on it.
    const int linkError = errno;
    // Drops only the temporary name; after a successful link the data stays reachable as the key
    // file.
    unlink (temporary.c_str());

    if (! placed)
    {
        if (written && linkError == EEXIST)
            return false;
        errno = linkError;
        throw std::runtime_error (systemError ("Could not create the key file", file));
    }

    return true;
}
} // namespace

LinuxSecretStore::LinuxSecretStore (std::filesystem::path file) : keyFile (std::move (file)) {}

const LinuxSecretStore::Key& LinuxSecretStore::key()
{
    if (! haveKey)
    {
        try
        {
            if (keyFile.empty() || ! keyFile.is_absolute())
                throw std::runtime_error ("No place for the key file");
            // Read, else create, else read again. When createKeyFile returns false, another maker
            // was faster, and the second read replaces the unused random bytes in keyBytes with
            // that maker's key.
            if (! readKeyFile (keyFile, keyBytes) && ! createKeyFile (keyFile, keyBytes)
                && ! readKeyFile (keyFile, keyBytes))
                throw std::runtime_error ("No key file at " + keyFile.string());
        }
        catch (const std::exception& error)
        {
            // Kept for keyProblem; the exception still reaches the caller, and haveKey stays
            // false.
            problem = error.what();
            throw;
        }
        problem.clear();
        haveKey = true;
    }

    return keyBytes;
}

std::string LinuxSecretStore::keyProblem() const
{
    std::lock_guard guard (lock);
    return problem;
}

std::string LinuxSecretStore::protect (const std::string& plain)
{
    std::lock_guard guard (lock);
    const auto& k = key();

    // A text of 5 bytes takes 33: the nonce at 0 to 11, the ciphertext at 12 to 16 and the tag at
    // 17 to 32. GCM ciphertext is as long as its plain text.
    std::vector<unsigned char> sealed (nonceSize + plain.size() + tagSize);
    // Each value needs a fresh nonce, since GCM loses its protection when one is repeated under
    // the same key.
    if (RAND_bytes (sealed.data(), static_cast<int> (nonceSize)) != 1)
        throw std::runtime_error ("No random bytes for a nonce");

    CipherContext context (EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int length = 0;
    auto* out = sealed.data() + nonceSize;

    // The order matters: the tag exists only after EVP_EncryptFinal_ex. It is written right behind
    // the ciphertext.
    const bool ok = context != nullptr
                    && EVP_EncryptInit_ex (context.get(), EVP_aes_256_gcm(), nullptr, k.data(), sealed.data()) == 1
                    && EVP_EncryptUpdate (context.get(), out, &length,
                                          reinterpret_cast<const unsigned char*> (plain.data()),
                                          static_cast<int> (plain.size()))
                           == 1
                    && EVP_EncryptFinal_ex (context.get(), out + length, &length) == 1
                    && EVP_CIPHER_CTX_ctrl (context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int> (tagSize),
                                            out + plain.size())
                           == 1;
    if (! ok)
        throw std::runtime_error ("Could not protect a value");

    return std::string (protectedPrefix) + toBase64 (sealed);
}

std::optional<std::string> LinuxSecretStore::unprotect (const std::string& protectedText)
{
    if (! isProtected (protectedText))
        return std::nullopt;

    const auto sealed = fromBase64 (protectedText.substr (std::strlen (protectedPrefix)));
    // Exactly 28 bytes is the smallest valid size, an empty text; anything less would make
    // cipherSize below wrap around.
    if (! sealed || sealed->size() < nonceSize + tagSize)
        return std::nullopt;

    std::lock_guard guard (lock);
    const Key* k = nullptr;
    try
    {
        k = &key();
    }
    catch (const std::exception&)
    {
        // An unusable key looks like an unreadable value to the caller; keyProblem tells the
        // reason.
        return std::nullopt;
    }

    const auto cipherSize = sealed->size() - nonceSize - tagSize;
    std::vector<unsigned char> tag (sealed->end() - static_cast<std::ptrdiff_t> (tagSize), sealed->end());
    std::string plain (cipherSize, '\0');
    auto* out = reinterpret_cast<unsigned char*> (plain.data());

    CipherContext context (EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int length = 0;
    // The expected tag must be set before EVP_DecryptFinal_ex, which compares it. Until that
    // succeeds the decrypted bytes are unverified, so on failure they are dropped instead of
    // returned.
    const bool ok = context != nullptr
                    && EVP_DecryptInit_ex (context.get(), EVP_aes_256_gcm(), nullptr, k->data(), sealed->data()) == 1
                    && EVP_DecryptUpdate (context.get(), out, &length, sealed->data() + nonceSize,
                                          static_cast<int> (cipherSize))
                           == 1
                    && EVP_CIPHER_CTX_ctrl (context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int> (tagSize),
                                            tag.data())
                           == 1
                    && EVP_DecryptFinal_ex (context.get(), out + length, &length) == 1;
    if (! ok)
        return std::nullopt;

    return plain;
}
} // namespace plat
