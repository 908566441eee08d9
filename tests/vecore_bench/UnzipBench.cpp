// Unzips one archive into a folder with VECore::Zip::ReadArchive and prints the time and bytes written.
// Usage: vecore_unzip_bench <archive> <destination>

#include <VECore/Zip/ReadArchive.h>

#include <atomic>
#include <chrono>
#include <cstdio>

// Exit code 2 means wrong arguments, 1 a failed unzip and 0 a printed measurement.
int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s <archive> <destination>\n", argv[0]);
        return 2;
    }
    // getChildFile resolves a relative argument against the working directory and takes an
    // absolute one as it is.
    const juce::File archive (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const VECore::Filesystem::Path destination (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));

    std::atomic<int64_t> bytes { 0 };
    // The clock starts before the reader is constructed, so opening the archive counts towards the
    // time.
    const auto started = std::chrono::steady_clock::now();
    VECore::Zip::ReadArchive reader (archive);
    const auto result = reader.unzip (destination, &bytes, false);
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - started;

    if (result.failed())
    {
        std::fprintf (stderr, "unzip failed: %s\n", result.getErrorMessage().toRawUTF8());
        return 1;
    }
    // The rate uses 1024 * 1024 bytes per MiB: 104857600 bytes in 2 s print as 50.0 MiB/s.
    std::printf ("ours: %.3f s, %lld bytes, %.1f MiB/s\n", seconds.count(), static_cast<long long> (bytes.load()),
                 static_cast<double> (bytes.load()) / (1024.0 * 1024.0) / seconds.count());
    return 0;
}
