/*
 * Draws sixteen random bytes under a lock, overwrites the version and variant bits, and spells the
 * result in hexadecimal.
 */
#include <kwcore/settings/Uuid.h>

#include <array>
#include <cstdint>
#include <mutex>
#include <random>

namespace kwcore
{
std::string makeRandomUuid()
{
    static std::mutex lock;
    // Seeded once with as many words as the engine has state, so every state is possible.
    static std::mt19937 generator = [] {
        std::random_device device;
        std::array<std::uint32_t, std::mt19937::state_size> words {};
        for (auto& word : words)
            word = device();
        std::seed_seq seed (words.begin(), words.end());
        return std::mt19937 (seed);
    }();

    std::array<unsigned char, 16> bytes {};
    {
        // Each draw changes the shared generator, so draws must not overlap. The formatting below
        // works on local bytes and needs no lock.
        std::lock_guard guard (lock);
        for (std::size_t i = 0; i < bytes.size(); i += 4)
        {
            const auto word = generator();
            for (std::size_t j = 0; j < 4; ++j)
                bytes[i + j] = static_cast<unsigned char> (word >> (8 * j));
        }
    }

    // Only the high four bits are replaced: 0xb7 becomes 0x47. In the next line the top two bits
    // become 10, so 0xff becomes 0xbf and that group starts with 8, 9, a or b.
    bytes[6] = static_cast<unsigned char> ((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<unsigned char> ((bytes[8] & 0x3f) | 0x80);

    static const char* digits = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i)
    {
        // Dashes before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}
} // namespace kwcore
