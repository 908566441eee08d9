#pragma once

#include <Processes.h>
#include <TempDir.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace kwtest
{
/** Deterministic bytes: byte i is (i * 31 + seed) mod 256. */
inline std::string patternBytes (std::size_t size, unsigned seed = 7)
{
    std::string bytes (size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char> ((i * 31 + seed) & 0xff);
    return bytes;
}

/** The MD5 of a file as the system's md5sum reports it. */
inline std::string md5sumOf (const std::filesystem::path& file)
{
    const auto result = runCommand ({ "md5sum", "--", file.string() });
    EXPECT_EQ (result.exitCode, 0) << result.output;
    return result.output.substr (0, 32);
}

/** The MD5 of bytes, through md5sum on a temporary file. */
inline std::string md5sumOfBytes (const std::string& bytes)
{
    TempDir dir ("kwmd5");
    return md5sumOf (dir.write ("data", bytes));
}

inline void writeBytes (const std::filesystem::path& file, const std::string& bytes)
{
    std::ofstream out (file, std::ios::binary | std::ios::trunc);
    out.write (bytes.data(), static_cast<std::streamsize> (bytes.size()));
}
} // namespace kwtest
