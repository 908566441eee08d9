// Fuzz target of what staging reads from outside: the web API's staging replies and S3's error bodies.
// Build it with a fuzzing engine (libFuzzer calls LLVMFuzzerTestOneInput); the test below runs it over
// the seeds and their deterministic mutations on every test run.

#include <kwcore/api/AdminGetLibraryResponse.h>
#include <kwcore/api/AdminStageManifestResponse.h>
#include <kwcore/api/ResponseDecoding.h>
#include <kwcore/staff/S3Connection.h>

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>

// Treats the bytes as the body of a completed 200 reply and passes them to both staging decoders
// and the S3 error reader. The stage decoder must not throw on any input, so it is called outside
// the try block.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const std::string text (reinterpret_cast<const char*> (data), size);
    const auto reply = kwcore::Api::makeResponse (kwcore::Http::Outcome::completed (200), text);
    const auto staged = kwcore::Api::decodeReply<kwcore::AdminStageManifestResponse> (reply, "adminStageManifest");
    // An entry size above 4294967295 counts as a failure. The trap stops the process at once,
    // under a fuzzing engine as well as in the plain test.
    for (const auto* list : { &staged.getAdded(), &staged.getEdited(), &staged.getDeleted() })
        for (const auto& entry : *list)
            if (entry.size > UINT32_MAX)
                __builtin_trap();
    // Only std::logic_error is expected here. The JSON library's exceptions derive directly from
    // std::exception, so one that leaked out of the decoder would still end the run.
    try
    {
        (void) kwcore::Api::decodeReply<kwcore::AdminGetLibraryResponse> (reply, "adminGetLibrary");
    }
    catch (const std::logic_error&) // the decoder's own refusal of an unsuccessful reply
    {
    }
    (void) kwcore::S3Connection::errorMessageOf (text);
    return 0;
}

namespace
{
// Runs 5 seeds, each once as written and 2000 times mutated, which makes 10005 inputs.
TEST (FuzzTargets, StagingRepliesSurviveMutatedSeeds)
{
    const std::string seeds[] = {
        R"({"status":true,"library":{"next_internal_version_number":4,"title":"T","sampler":2}})",
        R"({"status":true,"diff":{"added":[{"path":"Content/a.wav","size":3,"checksum":"c"}],"deleted":null,"edited":{"x":{"path":"p","size":1.5,"checksum":"d"}}},"library_version_id":1,"stage_id":2,"s3_location":"b/p/"})",
        R"({"status":false,"error_message":"nope"})",
        "<?xml version=\"1.0\"?><Error><Code>X</Code><Message>a &amp; b &lt;c&gt;</Message></Error>",
        "<Message>unterminated &amp",
    };
    const auto level = spdlog::default_logger()->level();
    spdlog::default_logger()->set_level (spdlog::level::off); // every malformed reply logs its reason
    // The fixed seed repeats the same mutations on each run of a build, so a failing input can be
    // reached again.
    std::mt19937 random (20260101);
    for (const auto& seed : seeds)
    {
        LLVMFuzzerTestOneInput (reinterpret_cast<const uint8_t*> (seed.data()), seed.size());
        for (int round = 0; round < 2000; ++round)
        {
            auto mutated = seed;
            // Makes one to four edits. The loop ends early once the text is empty, because the
            // modulo by its size below would divide by zero.
            for (int edits = 1 + static_cast<int> (random() % 4); edits > 0 && ! mutated.empty(); --edits)
            {
                const auto at = random() % mutated.size();
                switch (random() % 4)
                {
                    case 0: mutated[at] = static_cast<char> (random()); break;
                    // Erasing past the end is allowed: std::string cuts the count to what is left.
                    case 1: mutated.erase (at, 1 + random() % 8); break;
                    case 2: mutated.insert (at, mutated.substr (random() % mutated.size(), random() % 16)); break;
                    // Picks one of the 12 characters that shape JSON, which reaches deeper into
                    // the parser than random bytes do.
                    default: mutated.insert (at, 1, "{}[]\",:0.-e\\"[random() % 12]); break;
                }
            }
            LLVMFuzzerTestOneInput (reinterpret_cast<const uint8_t*> (mutated.data()), mutated.size());
        }
    }
    spdlog::default_logger()->set_level (level);
}
} // namespace
