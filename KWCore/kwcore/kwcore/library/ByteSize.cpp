/*
 * Formats a byte count in the largest 1024-based unit it reaches, or as plain bytes below 1024.
 */
#include <kwcore/library/ByteSize.h>

#include <cstdio>

namespace kwcore
{
std::string formatByteSize (std::uint64_t bytes)
{
    struct Row
    {
        double divisor;
        int decimals;
        const char* suffix;
    };
    // Order matters, largest first, because the first divisor reached wins: 1536 passes over three
    // rows and prints 1.5 without decimals, "2 KB".
    static constexpr Row rows[] = { { 1099511627776.0, 3, " TB" },
                                    { 1073741824.0, 2, " GB" },
                                    { 1048576.0, 1, " MB" },
                                    { 1024.0, 0, " KB" } };

    const auto x = static_cast<double> (bytes);
    for (const auto& row : rows)
    {
        if (x >= row.divisor)
        {
            char text[64];
            std::snprintf (text, sizeof (text), "%.*f%s", row.decimals, x / row.divisor, row.suffix);
            return text;
        }
    }
    return std::to_string (bytes) + " bytes";
}
} // namespace kwcore
