#pragma once

#include <platform/SecretStore.h>

#include <cstring>
#include <stdexcept>

namespace plat
{
/** A stand-in for tests: "protects" by writing the value's bytes as hexadecimal digits after the prefix,
    so tests can see that a value went through the store. It is not encryption. */
class FakeSecretStore final : public SecretStore
{
public:
    bool failProtect = false;

    std::string protect (const std::string& plain) override
    {
        if (failProtect)
            throw std::runtime_error ("protection failed");
        static const char* digits = "0123456789abcdef";
        std::string text = protectedPrefix;
        for (unsigned char c : plain)
        {
            text += digits[c >> 4];
            text += digits[c & 15];
        }
        return text;
    }

    std::optional<std::string> unprotect (const std::string& protectedText) override
    {
        if (! isProtected (protectedText))
            return std::nullopt;
        const auto hex = protectedText.substr (std::strlen (protectedPrefix));
        if (hex.size() % 2 != 0)
            return std::nullopt;
        std::string plain;
        for (std::size_t i = 0; i < hex.size(); i += 2)
        {
            const auto high = value (hex[i]), low = value (hex[i + 1]);
            if (high < 0 || low < 0)
                return std::nullopt;
            plain += static_cast<char> (high * 16 + low);
        }
        return plain;
    }

private:
    static int value (char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    }
};
} // namespace plat
