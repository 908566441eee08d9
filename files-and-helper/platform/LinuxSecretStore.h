#pragma once

#include <platform/SecretStore.h>

#include <array>
#include <filesystem>
#include <mutex>

namespace plat
{
/** Secrets sealed with AES-256-GCM under a random 32-byte key of this user, kept in a key file of mode
    0600 that is made on first use. A protected text is "prot1:" + Base64 (12-byte nonce, ciphertext,
    16-byte tag). A key file that others may read (group or other bits set), or that is damaged, is refused
    and never replaced: nothing is protected or unprotected until it is mended. Any thread. */
class LinuxSecretStore final : public SecretStore
{
public:
    /** The key file is made, with its folders, when it does not exist yet. */
    explicit LinuxSecretStore (std::filesystem::path keyFile);

    std::string protect (const std::string& plain) override;
    std::optional<std::string> unprotect (const std::string& protectedText) override;

    std::string keyProblem() const override;

    const std::filesystem::path& getKeyFile() const { return keyFile; }

private:
    using Key = std::array<unsigned char, 32>;

    /** Loads or makes the key; throws std::runtime_error when neither works. */
    const Key& key();

    std::filesystem::path keyFile;
    mutable std::mutex lock; ///< guards the key and the problem text
    std::string problem;
    Key keyBytes {};
    bool haveKey = false;
};
} // namespace plat
