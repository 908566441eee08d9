/*
 * Gives fuzz targets a scratch folder that is created on first use and removed at exit, and turns
 * logging off before the first input runs.
 */
#include "FuzzSupport.h"

#include <spdlog/spdlog.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace kwfuzz
{
namespace
{
// Stays empty until the folder exists, which is how both functions below tell whether there is
// one.
std::filesystem::path made;

void removeScratch()
{
    // The error_code overload reports failure without throwing; an exception leaving an exit
    // handler would terminate the process.
    std::error_code ignored;
    if (! made.empty())
        std::filesystem::remove_all (made, ignored);
}
} // namespace

const std::filesystem::path& scratch()
{
    if (made.empty())
    {
        auto pattern = (std::filesystem::temp_directory_path() / "kw-fuzz-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so it needs a writable, null-terminated copy.
        std::vector<char> buffer (pattern.begin(), pattern.end());
        buffer.push_back (0);
        if (::mkdtemp (buffer.data()) == nullptr)
            throw std::runtime_error ("mkdtemp failed for " + pattern);
        made = buffer.data();
        std::atexit (removeScratch);
    }
    return made;
}

void writeFile (const std::filesystem::path& file, const uint8_t* data, size_t size)
{
    std::ofstream out (file, std::ios::binary | std::ios::trunc);
    out.write (reinterpret_cast<const char*> (data), static_cast<std::streamsize> (size));
}

void empty (const std::filesystem::path& folder)
{
    // With an error code, a folder that cannot be opened yields the end iterator and the loop does
    // nothing.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator (folder, ignored))
        std::filesystem::remove_all (entry.path(), ignored);
}
} // namespace kwfuzz

// The parsers log what they refuse; millions of refusals would only slow the fuzzer down.
extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    spdlog::set_level (spdlog::level::off);
    return 0;
}
