/*
 * Stops a merge, a checksum and a part transfer before their real work begins, and checks that
 * each ends as stopped with nothing processed or fetched. The merge and the checksum get stop()
 * straight after construction. The transfer gets it from a hook inside the part URL request, so
 * the stop lands after the URL is answered and before the content is fetched. The cases are
 * closures in one table, run in order by a single test.
 */
#include "LibraryDownloadSupport.h"

#include <kwcore/tasks/Checksum.h>
#include <kwcore/tasks/DownloadParts.h>
#include <kwcore/tasks/Merge.h>

#include <chrono>
#include <functional>
#include <sstream>

using namespace std::chrono_literals;
using kwcore::Tasks::TaskOutcome;

namespace
{
VECore::Filesystem::Path pathOf (const std::filesystem::path& p) { return VECore::Filesystem::Path (juce::String (p.string())); }

/** The real web-API client, with a hook that runs after each part URL has been answered. */
class HookedClient : public kwcore::Api::Client
{
public:
    using kwcore::Api::Client::Client;

    kwcore::Api::GetLibraryFilePartUrlResponse getLibraryFilePartUrl (uint64_t mapId, uint64_t partId, int contentSource) override
    {
        auto reply = kwcore::Api::Client::getLibraryFilePartUrl (mapId, partId, contentSource);
        // An empty std::function throws when called, so a client without a hook must skip this.
        if (afterPartUrl)
            afterPartUrl();
        return reply;
    }

    std::function<void()> afterPartUrl;
};

/** A stop that comes after the owner made a worker object but before that object began its work is not
    lost: the work ends at once as stopped and leaves the disk as it was. */
class StopBeforeStartTest : public kwtest::library::LibraryDownloadTest
{
};

TEST_F (StopBeforeStartTest, WorkEndsAtOnceAsStopped)
{
    struct Case
    {
        const char* point;
        std::function<void()> check;
    };
    const std::vector<Case> cases {
        { "merge",
          [this] {
              const auto first = inFolder ("m.1.part"), second = inFolder ("m.2.part");
              kwtest::writeBytes (first, kwtest::patternBytes (200000, 1));
              kwtest::writeBytes (second, kwtest::patternBytes (100000, 2));
              // Earlier content at the destination reveals a merge that truncates or replaces the
              // file before it notices the stop.
              kwtest::writeBytes (inFolder ("m.bin"), "earlier");
              kwcore::Tasks::Merge merge;
              merge.stop();
              EXPECT_EQ (merge.merge ({ pathOf (first), pathOf (second) }, pathOf (inFolder ("m.bin"))),
                         TaskOutcome::stopped);
              EXPECT_EQ (merge.bytesMerged(), 0u);
              EXPECT_EQ (merge.result(), "");
              EXPECT_EQ (kwtest::readFile (inFolder ("m.bin")), "earlier");
              EXPECT_TRUE (std::filesystem::exists (first) && std::filesystem::exists (second));
          } },
        { "checksum",
          [] {
              kwcore::Tasks::Checksum checksum;
              checksum.stop();
              // stop() alone does not change the state; the object reports itself stopped only
              // once calculate() has run.
              EXPECT_EQ (checksum.state(), kwcore::Tasks::Checksum::State::idle);
              std::istringstream input (kwtest::patternBytes (300000));
              checksum.calculate (input);
              EXPECT_TRUE (checksum.isStopped());
              EXPECT_EQ (checksum.bytesProcessed(), 0u);
          } },
        { "part transfer",
          [this] {
              addLibrary ({ { 70000 } });
              HookedClient hooked (&appData, &maker, ApiTest::endpoint());
              // A failed ASSERT returns from this closure only, so the loop below still goes on to
              // the next case.
              ASSERT_TRUE (hooked.login ("user@example.test", "correct horse & battery=staple").isSuccess());
              kwcore::Tasks::DownloadParts loop (hooked, maker, 2, 1ms);
              // The hook holds a reference to loop, which is declared after hooked and destroyed
              // first, so no part URL may be requested once this closure ends.
              hooked.afterPartUrl = [&] { loop.stop(); };
              loop.add (taskFiles().front().parts);
              EXPECT_EQ (loop.start (mapId), TaskOutcome::stopped);
              EXPECT_TRUE (contentFetches().empty());
              EXPECT_FALSE (std::filesystem::exists (inFolder ("f1.1.part")));
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.point);
        c.check();
    }
}
} // namespace
