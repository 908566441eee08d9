// Rewrites a generated, scattered sample container into packed layout and compares the time with a plain
// copy of a file of the same size, made durable with fsync as the optimiser's rewrite is. Usage: kwcore_model_bench <folder> [size in MiB] [files]
#include <kwcore/optimiser/VestraneContainer.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
// Writes the lowest byte first: 0x0102 with count 4 becomes 02 01 00 00. Bits above count bytes
// are dropped, and the string must already be long enough.
void putLE (std::string& bytes, std::size_t at, std::uint64_t value, int count)
{
    for (int i = 0; i < count; ++i, value >>= 8)
        bytes[at + static_cast<std::size_t> (i)] = static_cast<char> (value & 0xff);
}

/** Data blocks first, then the headers in reverse order: every rewrite has to move everything. */
void writeScattered (const std::filesystem::path& path, std::uint64_t totalBytes, std::uint32_t files)
{
    // Whole division drops the remainder: 1024 MiB over 2000 files gives blocks of 536870 bytes.
    const auto blockSize = totalBytes / files;
    // 16 bytes of header and 32 for each file, 64016 for 2000 files. Fields not set below stay
    // zero.
    std::string table (16 + 32 * static_cast<std::size_t> (files), '\0');
    table.replace (0, 8, "Vestrane");
    putLE (table, 8, 1, 4);
    putLE (table, 12, files, 4);
    const auto dataStart = table.size();
    // These offsets hold only while the writes below keep the order table, blocks, headers.
    const auto headersStart = dataStart + blockSize * files;
    for (std::uint32_t i = 0; i < files; ++i)
    {
        // An entry holds the block size in four bytes at 8, the data offset at 16 and the header
        // offset at 24. With three files the headers lie 80, 40 and 0 bytes past headersStart.
        const auto entry = 16 + 32 * static_cast<std::size_t> (i);
        putLE (table, entry + 8, blockSize, 4);
        putLE (table, entry + 16, dataStart + blockSize * i, 8);
        putLE (table, entry + 24, headersStart + 40 * static_cast<std::uint64_t> (files - 1 - i), 8);
    }
    std::ofstream out (path, std::ios::binary);
    out << table;
    // One block is written repeatedly, so memory use does not grow with the whole container.
    const std::string block (blockSize, 'd');
    for (std::uint32_t i = 0; i < files; ++i)
        out << block;
    out << std::string (40 * static_cast<std::size_t> (files), 'h');
}

double seconds (const std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - since).count();
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s <folder> [size in MiB] [files]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder (argv[1]);
    const std::uint64_t mib = argc > 2 ? std::strtoull (argv[2], nullptr, 10) : 1024;
    const auto files = static_cast<std::uint32_t> (argc > 3 ? std::strtoul (argv[3], nullptr, 10) : 2000);
    const auto container = folder / "bench.vestrane";
    const auto copy = folder / "bench.copy";

    writeScattered (container, mib << 20, files);
    // Read back because the table, the headers and the rounding make it differ from the size asked
    // for.
    const auto size = std::filesystem::file_size (container);

    // The copy goes first, while the container is still scattered, as the optimiser rewrites it.
    // fsync works on the file, so a read-only descriptor is enough to flush what copy_file wrote.
    auto start = std::chrono::steady_clock::now();
    std::filesystem::copy_file (container, copy, std::filesystem::copy_options::overwrite_existing);
    if (const int fd = ::open (copy.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0)
    {
        ::fsync (fd);
        ::close (fd);
    }
    const auto copyTime = seconds (start);

    start = std::chrono::steady_clock::now();
    const auto result = kwcore::Tandrel::optimiseVestrane (juce::File (container.string()));
    const auto optimiseTime = seconds (start);

    std::printf ("container %llu bytes, %u files\n", static_cast<unsigned long long> (size), files);
    // A ratio of 2.00 means the rewrite took twice as long as the durable copy.
    std::printf ("copy + fsync: %.3f s\noptimise:     %.3f s (code %d)\nratio:        %.2f\n", copyTime, optimiseTime,
                 result.code, optimiseTime / copyTime);
    std::filesystem::remove (container);
    std::filesystem::remove (copy);
    // Exit code 1 means the optimiser returned a code other than 0, and 2 is kept for wrong usage.
    return result.code == 0 ? 0 : 1;
}
