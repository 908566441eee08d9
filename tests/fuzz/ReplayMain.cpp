// Calls a fuzz target once for each file of the folders (or files) named on the command line, the way
// libFuzzer replays a corpus, so that the corpora run under the project's own compiler in every test run.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);

namespace
{
int replay (const std::filesystem::path& file)
{
    std::ifstream in (file, std::ios::binary);
    if (! in)
    {
        std::fprintf (stderr, "cannot read %s\n", file.c_str());
        return 1;
    }
    const std::vector<char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    std::fprintf (stderr, "%s (%zu bytes)\n", file.c_str(), bytes.size());
    LLVMFuzzerTestOneInput (reinterpret_cast<const uint8_t*> (bytes.data()), bytes.size());
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    LLVMFuzzerInitialize (&argc, &argv);
    int failures = 0;
    size_t count = 0;
    for (int i = 1; i < argc; ++i)
    {
        const std::filesystem::path given (argv[i]);
        if (! std::filesystem::exists (given))
            continue; // a target without regressions yet has no folder
        std::vector<std::filesystem::path> files;
        if (std::filesystem::is_directory (given))
        {
            for (const auto& entry : std::filesystem::recursive_directory_iterator (given))
                if (entry.is_regular_file() && entry.path().filename().string().front() != '.')
                    files.push_back (entry.path());
        }
        else
        {
            files.push_back (given);
        }
        std::sort (files.begin(), files.end());
        for (const auto& file : files)
        {
            failures += replay (file);
            ++count;
        }
    }
    std::fprintf (stderr, "replayed %zu inputs\n", count);
    return failures == 0 && count > 0 ? 0 : 1;
}
