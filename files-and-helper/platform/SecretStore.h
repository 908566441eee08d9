#pragma once

#include <optional>
#include <string>

namespace plat
{
/** Protects secrets (tokens, passwords) for storage in settings files. A protected value is a text that
    starts with "prot1:"; any other stored text is a plain value from before protection was used. */
class SecretStore
{
public:
    static constexpr const char* protectedPrefix = "prot1:";

    virtual ~SecretStore() = default;

    /** The protected text of a value; throws std::runtime_error when it cannot be protected. */
    virtual std::string protect (const std::string& plain) = 0;

    /** The value of a protected text; no value when it cannot be unprotected (another user's key, damage). */
    virtual std::optional<std::string> unprotect (const std::string& protectedText) = 0;

    /** Why the key could not be used at the last attempt (a damaged key file, one that others may read);
        empty when it could, or when there is nothing to say. */
    virtual std::string keyProblem() const { return {}; }

    /** True when the stored text carries the protection prefix. */
    static bool isProtected (const std::string& storedText);

    /** The value of a stored text: a protected text is unprotected (no value when that fails); any other
        text is a plain value and is returned as it is. */
    std::optional<std::string> reveal (const std::string& storedText);
};
} // namespace plat
