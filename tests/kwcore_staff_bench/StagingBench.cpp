// Times the payload manifest builder and the S3 uploader for tools/bench_staging.sh.
//   kwcore_staff_bench manifest <folder> <digests-out> [threads]
//       builds the folder's manifest; writes "<md5>  <path>" lines (md5sum's form) to digests-out
//   kwcore_staff_bench upload <folder> <key-prefix>
//       uploads every file below <folder> (sorted) to KW_S3_ENDPOINT with the key pair, bucket and region
//       of KW_BENCH_S3_KEY, KW_BENCH_S3_SECRET, KW_BENCH_S3_BUCKET and KW_BENCH_S3_REGION

#include <kwcore/staff/AmazonS3Core.h>
#include <kwcore/staff/ManifestBuilder.h>

#include <VECore/Filesystem/FileListing.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

// The clock is steady, so a change of the system time during a run cannot distort the result.
double secondsSince (Clock::time_point start) { return std::chrono::duration<double> (Clock::now() - start).count(); }

// Resolves a relative argument against the working directory; JUCE's getChildFile() returns an
// absolute one as it stands.
juce::String absolute (const char* path) { return juce::File::getCurrentWorkingDirectory().getChildFile (path).getFullPathName(); }

// The null check matters because a std::string must not be built from a null pointer, which
// getenv() returns for an unset variable.
std::string environment (const char* name)
{
    const char* value = std::getenv (name);
    return value != nullptr ? value : "";
}

// Times only the build. A failed build returns 1 before the digest file is opened, so an earlier
// result stays as it was.
int manifest (const char* folder, const char* digestsOut, unsigned threads)
{
    kwcore::ManifestBuilder builder (VECore::Filesystem::Path (absolute (folder)));
    builder.onMessage = [] (const juce::String& line)
    {
        // Other messages of the builder are dropped, and those that report an exception go to
        // stderr, apart from the result line on stdout.
        if (line.startsWith ("Exception: "))
            std::fprintf (stderr, "%s\n", line.toRawUTF8());
    };
    const auto started = Clock::now();
    if (! builder.build (threads))
        return 1;
    // Taken before the digests are written, so that disk output does not count as build time.
    const auto seconds = secondsSince (started);
    std::ofstream out (digestsOut);
    uint64_t bytes = 0;
    for (const auto& file : builder.getFiles())
    {
        out << file.checksum << "  " << file.path.toStdString() << "\n";
        // The total adds up compressed sizes, so the printed MiB can be less than the folder
        // holds: a sum of 3145728 prints as 3.0.
        bytes += file.sizeCompressed;
    }
    std::printf ("manifest: %.3f s, %zu files, %.1f MiB, %u threads\n", seconds, builder.getFiles().size(),
                 static_cast<double> (bytes) / (1024.0 * 1024.0), threads);
    return 0;
}

// Collects the files recursively and sorts them before the clock starts, so the time covers the
// uploadFiles() call only.
int upload (const char* folder, const char* prefix)
{
    const auto root = absolute (folder);
    juce::Array<VECore::Filesystem::Path> found;
    VECore::Filesystem::findChildFiles (VECore::Filesystem::Path (root), found, juce::File::findFiles, true, "*");
    std::vector<juce::String> files;
    for (const auto& path : found)
        files.push_back (path.getFullPathName());
    // The listing promises no order; sorting by full path makes runs over the same folder
    // comparable.
    std::sort (files.begin(), files.end());

    AmazonS3Core core (environment ("KW_BENCH_S3_KEY"), environment ("KW_BENCH_S3_SECRET"), environment ("KW_BENCH_S3_BUCKET"),
                       environment ("KW_BENCH_S3_REGION"));
    int uploaded = 0, skipped = 0;
    const auto started = Clock::now();
    const auto error = core.uploadFiles (root, files, prefix,
                                         [&] (uint64_t, uint64_t, juce::String, juce::String, juce::String message)
                                         {
                                             // The message tells the outcomes apart: an empty one
                                             // counts as an upload, one that starts with " -
                                             // Skipping" as a skip, and other texts are not
                                             // counted.
                                             if (message.isEmpty())
                                                 ++uploaded;
                                             else if (message.startsWith (" - Skipping"))
                                                 ++skipped;
                                         });
    const auto seconds = secondsSince (started);
    // After an error the counts are not printed, so a partial run cannot be mistaken for a
    // measurement.
    if (error)
    {
        std::fprintf (stderr, "upload failed: %s\n", error->message.c_str());
        return 1;
    }
    std::printf ("upload: %.3f s, %d uploaded, %d skipped\n", seconds, uploaded, skipped);
    return 0;
}
} // namespace

// Exit codes: 0 for a finished run, 1 for a failed build or upload, 2 for arguments that fit
// neither mode.
int main (int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    // argc includes the program name, so 4 means no thread count was given and the hardware's
    // number is used. That number may be 0 where the system cannot tell.
    if (mode == "manifest" && (argc == 4 || argc == 5))
        return manifest (argv[2], argv[3], argc == 5 ? static_cast<unsigned> (std::atoi (argv[4])) : std::thread::hardware_concurrency());
    if (mode == "upload" && argc == 4)
        return upload (argv[2], argv[3]);
    std::fprintf (stderr, "usage: %s manifest <folder> <digests-out> [threads] | upload <folder> <key-prefix>\n", argv[0]);
    return 2;
}
