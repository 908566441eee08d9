// Times the MD5s the pipeline computes and one part transfer, for tools/bench_download.sh.
//   kwcore_pipeline_bench md5 FILE        a part's check (Tasks::Checksum over a file stream) and a merged
//                                         file's (MD5Hasher::ofFile)
//   kwcore_pipeline_bench merge DESTINATION PART...   a merge of parts into a file (Tasks::Merge), with its MD5
//   kwcore_pipeline_bench download URL FILE SIZE [TRANSPORT: 1 curl (default), 2 juce, 3 asio]
//                                         the transfer's time, then when the MD5 of its arrival was ready
#include <CoreLib/hash/MD5Hasher.h>
#include <kwcore/http/Http.h>
#include <kwcore/http/HttpMaker.h>
#include <kwcore/tasks/Checksum.h>
#include <kwcore/tasks/Download.h>
#include <kwcore/tasks/Merge.h>

#include <spdlog/spdlog.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{
double secondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}
} // namespace

int main (int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "md5" && argc == 3)
    {
        auto start = std::chrono::steady_clock::now();
        kwcore::Tasks::Checksum partCheck;
        std::ifstream input (argv[2], std::ios::binary);
        partCheck.calculate (input);
        const auto partDigest = partCheck.isFinished() ? partCheck.result() : std::string();
        std::printf ("%s  ours, part check: %.3f s\n", partDigest.c_str(), secondsSince (start));
        start = std::chrono::steady_clock::now();
        const auto digest = VECore::MD5Hasher::ofFile (juce::File (juce::String (argv[2])));
        std::printf ("%s  ours, merged file: %.3f s\n", digest.c_str(), secondsSince (start));
        return digest.empty() || digest != partDigest ? 1 : 0;
    }
    if (mode == "merge" && argc >= 4)
    {
        std::vector<VECore::Filesystem::Path> parts;
        for (int i = 3; i < argc; ++i)
            parts.emplace_back (juce::String (argv[i]));
        kwcore::Tasks::Merge merge;
        const auto start = std::chrono::steady_clock::now();
        const auto outcome = merge.merge (parts, VECore::Filesystem::Path (juce::String (argv[2])));
        const auto digest = merge.result();
        std::printf ("%s  ours, merge of %d parts: %.3f s\n", digest.c_str(), argc - 3, secondsSince (start));
        return outcome == kwcore::Tasks::TaskOutcome::completed ? 0 : 1;
    }
    if (mode == "download" && (argc == 5 || argc == 6))
    {
        spdlog::set_level (spdlog::level::warn);
        kwcore::HttpMaker maker ([] { return std::make_unique<kwcore::Http::Http>(); });
        maker.connectionSettings.downloader = argc == 6 ? std::atoi (argv[5]) : 1;
        kwcore::Tasks::Download download (maker);
        const auto start = std::chrono::steady_clock::now();
        const auto outcome = download.run (argv[2], juce::File (juce::String (argv[3])), std::strtoull (argv[4], nullptr, 10), "bench: ");
        const auto transferred = secondsSince (start);
        // The part's MD5 is read back behind the writer; the part loop takes it while the next part arrives.
        const auto hash = download.hashOfArrival();
        const auto digest = hash != nullptr ? hash->result().get() : std::string();
        std::printf ("ours (transport %d): %.3f s, outcome %d, status %d; its MD5 %s ready after %.3f s\n", maker.connectionSettings.downloader,
                     transferred, outcome.type(), outcome.status().value_or (0), digest.c_str(), secondsSince (start));
        return outcome.isCompleted() ? 0 : 1;
    }
    std::fprintf (stderr, "usage: %s md5 FILE | merge DESTINATION PART... | download URL FILE SIZE [TRANSPORT]\n", argv[0]);
    return 2;
}
