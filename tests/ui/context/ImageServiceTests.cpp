// The picture cache against the stand-in's scripted paths over real HTTP(S) on loopback: the status codes, hits
// from memory and disk, downloads that must leave nothing behind, the fallback address, joined requests,
// clearing and destruction while downloads run.

#include <context/ImageDownloadQueue.h>
#include <context/ImageService.h>

#include <SvgViews/media/ImageLoading.h>

#include <CoreTestSupport.h>
#include <EmptyHome.h>
#include <LogCapture.h>
#include <MessagePump.h>
#include <TempDir.h>

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using kwtest::StandIn;
using kwtest::testPath;
namespace fs = std::filesystem;

// Upper bound for one wait, in milliseconds (60000 is one minute). The waits end as soon as their
// condition holds, so a passing test does not spend this long.
constexpr int answerLimitMs = 60000;

/** The callbacks one request got, and whether the first came inside the call. */
struct Answers
{
    // The returned function holds a pointer to this object, so the Answers must outlive the calls
    // still to come and must not move in the meantime. Tests that need several build their vector
    // at its final size.
    ImageService::Callback callback()
    {
        return [this] (const juce::String& url, const juce::File& file, const juce::Image& image)
        {
            calls.push_back ({ url, file, image });
        };
    }

    // Runs the message loop on the calling thread until at least count calls have come, or the
    // time limit passes and the result is false. Since more calls than asked for also pass, tests
    // that need an exact number check calls.size() themselves.
    bool waitForCalls (std::size_t count) const
    {
        return kwtest::runMessageLoopUntil ([this, count] { return calls.size() >= count; }, answerLimitMs);
    }

    // The three arguments of one callback in the order they were given; a failed download shows as
    // an image that is not valid.
    struct Call
    {
        juce::String url;
        juce::File file;
        juce::Image image;
    };
    // In order of arrival. There is no lock, so the callbacks must run on the test thread, which
    // is also the message thread here.
    std::vector<Call> calls;
};

/** A port on loopback that nothing listens on. */
int refusingPort()
{
    // The zeroed address has port 0, which makes bind choose a free port.
    const int fd = ::socket (AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    socklen_t length = sizeof (address);
    // The order matters: bind runs with a valid descriptor, and getsockname then overwrites the
    // address with the port that bind chose. listen is not called, so the port accepts no
    // connection.
    if (fd < 0 || ::bind (fd, reinterpret_cast<sockaddr*> (&address), length) != 0
        || ::getsockname (fd, reinterpret_cast<sockaddr*> (&address), &length) != 0)
        throw std::runtime_error ("no free port");
    ::close (fd);
    // The socket holds its port in network byte order; callers put the number into an address as
    // text and need it in host order.
    return ntohs (address.sin_port);
}

// Gives each test its own home folder, a picture file to serve and a service set to a cache folder
// and a fallback address. The helpers turn a suffix such as "/pack.png" into this test's path on
// the StandIn server, so scripts, addresses and request counts written with the same suffix refer
// to the same path.
class ImageServiceTest : public ::testing::Test
{
protected:
    // The proxy settings go first, before a request could use them. The cache folder is created
    // before the service is pointed at it, and the fallback address lies below the test's own
    // path, so requests to it can be counted per test.
    void SetUp() override
    {
        kwtest::clearProxyEnvironment();
        ASSERT_TRUE (cacheFolder().createDirectory());
        service->setCacheDirectory (cacheFolder().getFullPathName());
        service->setFallbackBaseUrl (StandIn::get().url (listener(), testPath ("/fallback/")));
        pngFile = files.write ("picture.png", pngBytes());
    }

    /** TLS when the stand-in's test CA is trusted, as where the tests normally run. */
    static std::string listener() { return StandIn::get().caTrusted() ? "https" : "http"; }

    // The last folder name matters: the tests expect clearCache to refuse a folder with another
    // name, such as Documents.
    juce::File cacheFolder() const { return home.file (".cache/Vestrane Audio/.ImageCache"); }

    /** An address of this test on the stand-in, and its path. */
    static std::string address (const std::string& suffix) { return StandIn::get().url (listener(), testPath (suffix)); }

    // Says how the server answers for this suffix. A test calls it before the request that needs
    // the answer.
    void serve (const std::string& suffix, nlohmann::json behaviour) const { StandIn::get().script (testPath (suffix), behaviour); }
    nlohmann::json picture() const { return { { "body_file", pngFile.string() } }; }

    // Counts what reached the server, which is how the tests tell a picture found in the cache
    // from one fetched again. The path is given without its query: a request for
    // "/picture?format=.png" is counted under "/picture".
    static std::size_t requestsTo (const std::string& suffix) { return StandIn::get().journal (testPath (suffix)).size(); }

    // Encodes a red picture of 6 by 4 pixels in memory. Tests compare the decoded width with 6 and
    // the size of a cache file with that of a fresh call, so the result must be the same at each
    // call.
    static std::string pngBytes()
    {
        juce::Image image (juce::Image::ARGB, 6, 4, true);
        image.clear (image.getBounds(), juce::Colours::red);
        juce::MemoryOutputStream stream;
        juce::PNGImageFormat().writeImageToStream (image, stream);
        return std::string (static_cast<const char*> (stream.getData()), stream.getDataSize());
    }

    /** The picture's file as a full disk leaves it: its header whole, its pixels cut. */
    static std::string cutPngBytes()
    {
        const auto whole = pngBytes();
        // A PNG ends with a 12-byte end chunk, so dropping 20 bytes takes that chunk and the last
        // 8 bytes of the one before it.
        return whole.substr (0, whole.size() - 20);
    }

    /** The names in the cache folder, hidden ones included. */
    std::vector<std::string> cacheFolderNames() const
    {
        // The iterator leaves out just "." and "..", so unfinished downloads, whose names begin
        // with a dot, are listed too. The order is unspecified; a test that expects several names
        // would have to sort them.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator (cacheFolder().getFullPathName().toStdString()))
            names.push_back (entry.path().filename().string());
        return names;
    }

    // Members are destroyed in reverse order, so the service goes before the folders it works in
    // are removed. Keep it declared last.
    kwtest::EmptyHome home;
    kwtest::TempDir files { "kw-images" };
    fs::path pngFile;
    // Held by pointer so that a test can destroy the service while downloads are running and then
    // go on checking.
    std::unique_ptr<ImageService> service = std::make_unique<ImageService>();
};

// Refusals are told by the return code alone: the callback is not called and no download becomes
// pending.
TEST_F (ImageServiceTest, AddressesThatAreNoPicturesAreRefusedAtOnce)
{
    struct Case
    {
        juce::String url;
        int code;
    };
    // Code 0 is for an empty address, 1 for text that is no web address, and 2 for a web address
    // without ".png". The match is case-sensitive, so "pack.PNG" gets 2 just as "pack.gif" does.
    const Case cases[] = {
        { "", 0 },
        { "not a web address", 1 },
        { "mailto:someone@example.test", 1 },
        { "https://example.test/pack.gif", 2 },
        { "https://example.test/pack.PNG", 2 },
    };
    for (const auto& c : cases)
    {
        Answers answers;
        EXPECT_EQ (service->requestImage (c.url, 1, answers.callback()), c.code) << c.url;
        // The code doubles as the index into the three expected texts, so this line works for
        // codes 0 to 2.
        EXPECT_EQ (ImageService::getStatusText (c.code), juce::StringArray ({ "Empty URL.", "Incorrect Image URL.", "Invalid URL." })[c.code]);
        EXPECT_TRUE (answers.calls.empty()) << c.url;
    }
    EXPECT_EQ (service->getNumPendingDownloads(), 0);
    EXPECT_EQ (ImageService::getStatusText (5), "Image Found.");
    EXPECT_EQ (ImageService::getStatusText (6), "Image Found on S3");
    // The bounds on both sides of the table: 6 still has a text, while 7 and -1 throw instead of
    // reading past its ends.
    EXPECT_THROW (ImageService::getStatusText (7), std::out_of_range);
    EXPECT_THROW (ImageService::getStatusText (-1), std::out_of_range);
}

// Follows one address through download, memory and disk. In the last two the callback has run by
// the time requestImage returns, so those checks need no message loop.
TEST_F (ImageServiceTest, ADownloadedPictureIsThenFoundInMemoryAndAFileOnDiskWithinTheCall)
{
    // ".png" only in the query is enough.
    serve ("/picture", picture());
    const juce::String url (address ("/picture?format=.png"));
    Answers downloaded;
    // Code 5 is returned both when a download starts and when the picture is already there. What
    // differs is whether the callback has run by the time the call returns.
    ASSERT_EQ (service->requestImage (url, 7, downloaded.callback()), 5);
    EXPECT_TRUE (downloaded.calls.empty()) << "the download runs on the service's workers";
    ASSERT_TRUE (downloaded.waitForCalls (1));
    ASSERT_EQ (downloaded.calls.size(), 1u);
    EXPECT_TRUE (downloaded.calls[0].image.isValid());
    EXPECT_EQ (downloaded.calls[0].image.getWidth(), 6);
    EXPECT_EQ (downloaded.calls[0].url, url);
    EXPECT_EQ (downloaded.calls[0].file.getFullPathName(), service->getCacheFile (url, 7));
    // Comparing the whole folder, not just looking for the cache file, also shows that the
    // temporary file is gone.
    EXPECT_EQ (cacheFolderNames(), std::vector<std::string> { downloaded.calls[0].file.getFileName().toStdString() })
        << "the cache file, and no download left over";
    // The file is named by the key in decimal: the 64-bit hash of the address with "7", the
    // version, written directly after it.
    EXPECT_EQ (downloaded.calls[0].file.getFileName(), juce::String ((url + "7").hashCode64()));

    Answers fromMemory;
    EXPECT_EQ (service->requestImage (url, 7, fromMemory.callback()), 5);
    ASSERT_EQ (fromMemory.calls.size(), 1u) << "inside the call";
    EXPECT_TRUE (fromMemory.calls[0].image.isValid());

    // A file put on disk by an earlier run, never in memory.
    const juce::String other (address ("/never-served.png"));
    // Written under the name the service itself gives, before this address is asked for, so the
    // disk is the one place the picture can come from.
    ASSERT_TRUE (juce::File (service->getCacheFile (other, 1)).replaceWithData (pngBytes().data(), pngBytes().size()));
    Answers fromDisk;
    EXPECT_EQ (service->requestImage (other, 1, fromDisk.callback()), 5);
    ASSERT_EQ (fromDisk.calls.size(), 1u) << "inside the call";
    EXPECT_TRUE (fromDisk.calls[0].image.isValid());
    // Still one request after two calls for this address, so the second was answered without the
    // server.
    EXPECT_EQ (requestsTo ("/picture"), 1u);
    EXPECT_EQ (requestsTo ("/never-served.png"), 0u);
}

// Needs no fixture, because the key is computed by a static function without a folder or a server.
TEST (ImageServiceKeys, AKeyIsTheTextHashOfTheAddressFollowedByTheVersion)
{
    // The cache files of earlier runs are named by these keys, so they must stay what they were.
    struct Case
    {
        const char* name;
        juce::String url;
        std::uint64_t version;
    };
    // Covers the ends of the version range and text whose characters take two and four bytes in
    // UTF-8, where a key made from bytes instead of characters would differ.
    const Case cases[] = {
        { "plain", "https://example.test/pictures/12.png", 3 },
        { "version 0", "https://example.test/a.png", 0 },
        { "largest version", "https://example.test/a.png", std::numeric_limits<std::uint64_t>::max() },
        { "no address", "", 7 },
        { "characters beyond ASCII", juce::String (juce::CharPointer_UTF8 ("https://example.test/caf\xc3\xa9/\xf0\x9f\x8e\xb9.png")), 12 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ImageService::cacheKeyOf (c.url, c.version), (c.url + juce::String (c.version)).hashCode64()) << c.name;
}

// The version is part of the key, so the second request neither joins the first download nor finds
// its file, and the server sees two requests.
TEST_F (ImageServiceTest, TwoVersionsOfOneAddressAreTwoFiles)
{
    serve ("/pack.png", picture());
    const juce::String url (address ("/pack.png"));
    EXPECT_NE (service->getCacheFile (url, 1), service->getCacheFile (url, 2));
    Answers first, second;
    ASSERT_EQ (service->requestImage (url, 1, first.callback()), 5);
    ASSERT_EQ (service->requestImage (url, 2, second.callback()), 5);
    ASSERT_TRUE (first.waitForCalls (1) && second.waitForCalls (1));
    EXPECT_TRUE (juce::File (service->getCacheFile (url, 1)).existsAsFile());
    EXPECT_TRUE (juce::File (service->getCacheFile (url, 2)).existsAsFile());
    EXPECT_EQ (requestsTo ("/pack.png"), 2u);
}

// A damaged file must not be delivered or kept. The request treats it as missing and downloads the
// picture into the same file.
TEST_F (ImageServiceTest, ACorruptCachedFileIsDeletedAndFetchedAgain)
{
    serve ("/pack.png", picture());
    const juce::String url (address ("/pack.png"));
    // Text, and the picture cut short. Each under a version of its own, so that the picture decoded for the
    // first is not taken from memory.
    const std::string damaged[] = { "not a picture", cutPngBytes() };
    // Goes from 3 to 4 over the two contents. Under one shared version the second request would be
    // answered from memory and its damaged file would not be read.
    std::uint64_t version = 3;
    for (const auto& content : damaged)
    {
        const juce::File cached (service->getCacheFile (url, version));
        ASSERT_TRUE (cached.replaceWithData (content.data(), content.size()));

        Answers answers;
        EXPECT_EQ (service->requestImage (url, version, answers.callback()), 5);
        // Nothing was delivered inside the call, so the damaged file did not count as a hit.
        EXPECT_TRUE (answers.calls.empty());
        ASSERT_TRUE (answers.waitForCalls (1));
        EXPECT_TRUE (answers.calls[0].image.isValid());
        // The size of the whole picture shows that the new file replaced the damaged one and was
        // not added to it.
        EXPECT_EQ (cached.getSize(), static_cast<juce::int64> (pngBytes().size()));
        EXPECT_TRUE (Tandrel::ImageLoading::loadFrom (cached).isValid());
        ++version;
    }
    EXPECT_EQ (requestsTo ("/pack.png"), 2u);
}

// Each failure must look the same to the caller: code 5 at first, then one callback with an
// invalid picture, an empty folder and a single error line that names the address and the cause.
TEST_F (ImageServiceTest, AFailedTransferLeavesNoFileAnInvalidPictureAndOneErrorLine)
{
    const auto cutPng = files.write ("cut.png", cutPngBytes());
    // The size is written over the PNG header in place. The 8-byte signature and the 8 bytes of
    // chunk length and type come first, so the width is at byte 16 and the height at 20. Both are
    // big-endian, and 00 01 86 a0 is 100000. The explicit length 4 is needed because the text
    // begins with a zero byte.
    auto hugePicture = pngBytes(); // its header claims 100000 by 100000 pixels (40 GB decoded)
    for (const std::size_t at : { 16u, 20u })
        hugePicture.replace (at, 4, std::string ("\x00\x01\x86\xa0", 4));
    const auto hugePng = files.write ("huge.png", hugePicture);
    struct Case
    {
        const char* name;
        nlohmann::json behaviour;
        const char* logged;
    };
    const Case cases[] = {
        { "a reply cut short", { { "body_file", pngFile.string() }, { "close_after", 40 } }, "Error During Download Process." },
        { "a 404 with an HTML body", { { "status", 404 }, { "body", "<html><body>Not here</body></html>" } }, "HTTP status 404" },
        { "a whole reply that is no picture", { { "body", "<html>a picture, promised</html>" } }, "the file is not a picture" },
        { "a whole reply that is a PNG cut short", { { "body_file", cutPng.string() } }, "the file is not a picture" },
        { "a whole reply too large to decode", { { "body_file", hugePng.string() } }, "the file is not a picture" },
    };
    // Gives the cases the paths "/0.png" to "/4.png", so none can be answered by what another left
    // behind.
    int index = 0;
    for (const auto& c : cases)
    {
        // Made anew for each case, so the count of error lines below belongs to this case alone.
        kwtest::LogCapture log;
        const auto suffix = "/" + std::to_string (index++) + ".png";
        serve (suffix, c.behaviour);
        const juce::String url (address (suffix));
        Answers answers;
        ASSERT_EQ (service->requestImage (url, 1, answers.callback()), 5) << c.name;
        ASSERT_TRUE (answers.waitForCalls (1)) << c.name;
        EXPECT_FALSE (answers.calls[0].image.isValid()) << c.name;
        EXPECT_TRUE (cacheFolderNames().empty()) << c.name;
        EXPECT_EQ (StandIn::get().journal (testPath ("/fallback/")).size(), 0u) << c.name << ": the address was opened, so no fallback";

        std::vector<std::string> errors;
        for (const auto& line : log.lines())
            if (line.level == spdlog::level::err)
                errors.push_back (line.text);
        // Must stop the test on a mismatch, since the next lines read errors[0].
        ASSERT_EQ (errors.size(), 1u) << c.name;
        // With a start position of 0, rfind tries the beginning of the line only, so this checks a
        // prefix.
        EXPECT_EQ (errors[0].rfind ("Image download failed for " + url.toStdString() + ": ", 0), 0u) << errors[0];
        EXPECT_NE (errors[0].find (c.logged), std::string::npos) << errors[0];
    }
}

// A refused connection sends the download to the fallback address, with the path of the original
// address appended. To the caller it looks like any other download: same address, same cache file.
TEST_F (ImageServiceTest, AnAddressThatCannotBeOpenedIsFetchedFromTheFallback)
{
    const auto path = testPath ("/packs/strings.png");
    StandIn::get().script (testPath ("/fallback") + path, { { "body_file", pngFile.string() } });
    // The port refuses connections, so the host cannot answer. The query is there to show that the
    // fallback path is found without it.
    const juce::String url ("http://127.0.0.1:" + juce::String (refusingPort()) + juce::String (path) + "?size=2x");

    kwtest::LogCapture log;
    Answers answers;
    ASSERT_EQ (service->requestImage (url, 1, answers.callback()), 5);
    ASSERT_TRUE (answers.waitForCalls (1));
    EXPECT_TRUE (answers.calls[0].image.isValid());
    EXPECT_EQ (answers.calls[0].url, url) << "the callback names the address asked for";
    EXPECT_TRUE (juce::File (service->getCacheFile (url, 1)).existsAsFile());
    EXPECT_EQ (StandIn::get().journal (testPath ("/fallback") + path).size(), 1u);
    // This is the text of code 6. It appears in the log, while requestImage has already returned 5
    // before the outcome was known.
    EXPECT_TRUE (log.mentions ("Image Found on S3"));
}

TEST_F (ImageServiceTest, AServerThatNeverAnswersIsLeftAfterTheStallLimitForTheFallback)
{
    // Short enough for a quick test, yet well above the one second allowed below for requestImage,
    // so a call that waited for the server would be noticed.
    service->setStallLimit (std::chrono::seconds (3));
    serve ("/silent/pack.png", { { "never_answer", true } });
    StandIn::get().script (testPath ("/fallback") + testPath ("/silent/pack.png"), { { "body_file", pngFile.string() } });
    const juce::String url (address ("/silent/pack.png"));

    const auto before = juce::Time::getMillisecondCounterHiRes();
    Answers answers;
    ASSERT_EQ (service->requestImage (url, 1, answers.callback()), 5);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - before, 1000.0) << "the request never waits for the server";
    EXPECT_TRUE (answers.calls.empty());
    ASSERT_TRUE (answers.waitForCalls (1));
    EXPECT_TRUE (answers.calls[0].image.isValid());
    // The silent server was asked once, so giving up leads to the fallback and not to a second try
    // there.
    EXPECT_EQ (requestsTo ("/silent/pack.png"), 1u);
}

// Requests join when both address and version match. The number of pending downloads counts
// transfers, not callers, so it is 1 for two requests.
TEST_F (ImageServiceTest, TwoRequestsForOneKeyShareOneDownload)
{
    serve ("/pack.png", picture());
    const juce::String url (address ("/pack.png"));
    Answers first, second;
    ASSERT_EQ (service->requestImage (url, 4, first.callback()), 5);
    ASSERT_EQ (service->requestImage (url, 4, second.callback()), 5);
    EXPECT_EQ (service->getNumPendingDownloads(), 1);
    ASSERT_TRUE (first.waitForCalls (1) && second.waitForCalls (1));
    EXPECT_TRUE (first.calls[0].image.isValid());
    EXPECT_TRUE (second.calls[0].image.isValid());
    // Delivers what is still queued before counting, so that a second call of either callback
    // would show.
    ASSERT_TRUE (kwtest::runPostedMessages());
    EXPECT_EQ (first.calls.size() + second.calls.size(), 2u) << "each callback once";
    EXPECT_EQ (requestsTo ("/pack.png"), 1u);
}

TEST_F (ImageServiceTest, RequestsJoiningOneOfManyPendingDownloadsAreAnsweredWithThatPicture)
{
    // Three downloads pending at once, each joined by a second request; every caller gets its own address once.
    const char* names[] = { "/one.png", "/two.png", "/three.png" };
    // Sized up front, because the callbacks point at the elements and growing the vector would
    // move them.
    std::vector<Answers> first (3), joined (3);
    for (size_t i = 0; i < 3; ++i)
    {
        serve (names[i], picture());
        ASSERT_EQ (service->requestImage (address (names[i]), 2, first[i].callback(), false), 5);
    }
    // Joins in reverse order, 2, 1, 0, so that a service which attached a request to merely the
    // oldest or the newest download would give some caller the wrong picture. The decrement inside
    // the condition keeps the unsigned index from running below zero.
    for (size_t i = 3; i-- > 0;)
        ASSERT_EQ (service->requestImage (address (names[i]), 2, joined[i].callback(), false), 5);
    EXPECT_EQ (service->getNumPendingDownloads(), 3);
    for (size_t i = 0; i < 3; ++i)
        ASSERT_TRUE (first[i].waitForCalls (1) && joined[i].waitForCalls (1)) << names[i];
    ASSERT_TRUE (kwtest::runPostedMessages());
    for (size_t i = 0; i < 3; ++i)
    {
        for (const auto* answers : { &first[i], &joined[i] })
        {
            ASSERT_EQ (answers->calls.size(), 1u) << names[i];
            EXPECT_EQ (answers->calls[0].url, juce::String (address (names[i]))) << names[i];
            EXPECT_EQ (answers->calls[0].file.getFullPathName(), service->getCacheFile (address (names[i]), 2)) << names[i];
            EXPECT_TRUE (answers->calls[0].image.isValid()) << names[i];
        }
        EXPECT_EQ (requestsTo (names[i]), 1u) << names[i];
    }
    EXPECT_EQ (service->getNumPendingDownloads(), 0);
}

// The listing returns the keys of files that are not empty and whose name is exactly how a key is
// written, in ascending order.
TEST_F (ImageServiceTest, TheCacheListingNamesTheCacheFilesAsTheFolderHoldsThemNow)
{
    const auto a = service->getCacheFile ("https://example.test/a.png", 1), b = service->getCacheFile ("https://example.test/b.png", 1);
    ASSERT_TRUE (juce::File (a).replaceWithText ("a picture"));
    ASSERT_TRUE (juce::File (b).create().wasOk()) << "empty: counts as missing";
    // None of these is a cache file: a download under way, another file, names that no key is written as,
    // and a folder.
    for (const auto* name : { ".-42-3.download", "default-library-pack-shot", "-05", "0012", "12abc", "+7", "99999999999999999999" })
        ASSERT_TRUE (cacheFolder().getChildFile (name).replaceWithText ("x")) << name;
    // The name is a proper key, so being a folder is the one reason to leave it out.
    ASSERT_TRUE (cacheFolder().getChildFile ("77").createDirectory());

    // Reads the key back from the file name. Keys are signed, so a name may begin with a minus
    // sign.
    const auto keyOf = [] (const juce::String& path) { return juce::File (path).getFileName().getLargeIntValue(); };
    auto expected = std::vector<std::int64_t> { keyOf (a) };
    EXPECT_EQ (service->listCacheKeys(), expected);
    EXPECT_EQ (service->getCacheFile (keyOf (a)), a);

    // Written, filled and deleted afterwards: the next listing shows it.
    const auto c = service->getCacheFile ("https://example.test/c.png", 4);
    ASSERT_TRUE (juce::File (c).replaceWithText ("another picture"));
    ASSERT_TRUE (juce::File (b).replaceWithText ("now a picture"));
    ASSERT_TRUE (juce::File (a).deleteFile());
    expected = { keyOf (b), keyOf (c) };
    // The listing is compared element by element and comes sorted, while which of the two hashes
    // is smaller is not known here.
    std::sort (expected.begin(), expected.end());
    EXPECT_EQ (service->listCacheKeys(), expected);

    ImageService unset;
    EXPECT_TRUE (unset.listCacheKeys().empty());
}

// A listing may be reused while the folder's modification time is unchanged and old. Soon after a
// change it must be read again, since a second change could fall within the same time stamp.
TEST_F (ImageServiceTest, AListingIsGivenAgainOnlyWhileTheFolderHasLongBeenUnchanged)
{
    const auto keyOf = [] (const juce::String& path) { return juce::File (path).getFileName().getLargeIntValue(); };
    const auto a = service->getCacheFile ("https://example.test/a.png", 1), b = service->getCacheFile ("https://example.test/b.png", 1);
    ASSERT_TRUE (juce::File (a).replaceWithText ("a picture"));
    // The folder last changed an hour ago.
    const timespec anHourAgo[2] = { { ::time (nullptr) - 3600, 0 }, { ::time (nullptr) - 3600, 0 } };
    // Set after the file is written, because writing it changes the folder's time. The two entries
    // are the access time and the modification time.
    ASSERT_EQ (::utimensat (AT_FDCWD, cacheFolder().getFullPathName().toRawUTF8(), anHourAgo, 0), 0);
    EXPECT_EQ (service->listCacheKeys(), std::vector<std::int64_t> { keyOf (a) });

    // Emptied in place, which leaves the folder as it was: the earlier listing still stands (the tile that
    // shows it finds it damaged).
    ASSERT_EQ (::truncate (a.toRawUTF8(), 0), 0);
    // A fresh reading would leave out the file, which is now empty; still seeing its key shows
    // that the earlier listing was used.
    EXPECT_EQ (service->listCacheKeys(), std::vector<std::int64_t> { keyOf (a) });

    // A file added changes the folder: read again, and again at each call while the change is recent.
    ASSERT_TRUE (juce::File (b).replaceWithText ("another picture"));
    // The new reading finds the second file and drops the first, which has been empty since the
    // truncation above.
    EXPECT_EQ (service->listCacheKeys(), std::vector<std::int64_t> { keyOf (b) });
    ASSERT_EQ (::truncate (b.toRawUTF8(), 0), 0);
    EXPECT_TRUE (service->listCacheKeys().empty());

    // Another folder is read as it is.
    const kwtest::TempDir other;
    const auto c = other.path() / ".ImageCache";
    ASSERT_TRUE (std::filesystem::create_directory (c));
    ASSERT_TRUE (juce::File (c.string()).getChildFile ("42").replaceWithText ("x"));
    service->setCacheDirectory (c.string());
    // The folder belongs to what a kept listing stands for, so after the switch none of the
    // earlier keys may appear.
    EXPECT_EQ (service->listCacheKeys(), std::vector<std::int64_t> { 42 });
}

// Drives the queue directly, without the service, so that the test decides when a result counts as
// taken.
TEST_F (ImageServiceTest, FinishedDownloadsWaitingForTheirReceiverHoldTheNextOneBack)
{
    // One worker, at most one result waiting: while the receiver has not taken the first picture, the second
    // transfer does not start (so a busy message thread holds a few decoded pictures, not all of them).
    serve ("/first.png", picture());
    serve ("/second.png", picture());
    // Guards the vector, which the queue's callback fills while the test thread reads its size.
    // Both are declared before the queue, so they outlive it.
    std::mutex lock;
    std::vector<std::shared_ptr<ImageDownloadTask>> reported;
    ImageDownloadQueue queue (
        [&] (const std::shared_ptr<ImageDownloadTask>& task) {
            std::lock_guard guard (lock);
            reported.push_back (task);
        },
        1, 1);
    const auto reportedCount = [&] {
        std::lock_guard guard (lock);
        return reported.size();
    };
    for (const auto* name : { "/first.png", "/second.png" })
    {
        auto task = std::make_shared<ImageDownloadTask>();
        task->url = address (name);
        // Leaves out the leading slash: "/first.png" becomes "first.png", with
        // ".first.png.download" as its temporary file.
        task->cacheFile = cacheFolder().getChildFile (juce::String (name).substring (1));
        task->temporaryFile = cacheFolder().getChildFile ("." + juce::String (name).substring (1) + ".download");
        queue.add (task);
    }
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return reportedCount() == 1; }, answerLimitMs));
    // Read without the lock: the queue can report nothing more until delivered() is called below.
    EXPECT_TRUE (reported[0]->succeeded && reported[0]->image.isValid());
    EXPECT_EQ (requestsTo ("/second.png"), 0u) << "not started while the first waits";

    // Tells the queue that one result has been taken, which frees the single place and lets the
    // second transfer start.
    queue.delivered();
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return reportedCount() == 2; }, answerLimitMs));
    EXPECT_TRUE (reported[1]->succeeded);
    EXPECT_EQ (requestsTo ("/second.png"), 1u);
}

// Clearing must answer the callers of dropped downloads itself, inside the call, and a worker that
// finishes later must neither answer again nor leave a file.
TEST_F (ImageServiceTest, ClearingEndsPendingDownloadsAndEmptiesTheFolder)
{
    serve ("/silent.png", { { "never_answer", true } });
    ASSERT_TRUE (cacheFolder().getChildFile ("123").replaceWithText ("an old picture"));
    Answers pending;
    ASSERT_EQ (service->requestImage (address ("/silent.png"), 1, pending.callback()), 5);
    // Waits until the server has the request, so that clearing meets a transfer under way and not
    // one still queued.
    ASSERT_TRUE (StandIn::get().waitForJournal (testPath ("/silent.png"), {}, [] (const nlohmann::json& j) { return ! j.empty(); },
                                                std::chrono::milliseconds (answerLimitMs))
                     .size()
                 == 1u);

    EXPECT_TRUE (service->clearCache());
    ASSERT_EQ (pending.calls.size(), 1u) << "the dropped download answers at once";
    EXPECT_FALSE (pending.calls[0].image.isValid());
    EXPECT_EQ (service->getNumPendingDownloads(), 0);
    EXPECT_TRUE (cacheFolder().isDirectory());
    ASSERT_TRUE (kwtest::runPostedMessages());
    EXPECT_TRUE (cacheFolderNames().empty());
    EXPECT_EQ (pending.calls.size(), 1u) << "and never again";

    // A missing folder counts as cleared and is created again, so later downloads have a place to
    // go.
    ASSERT_TRUE (cacheFolder().deleteRecursively());
    EXPECT_TRUE (service->clearCache()) << "a missing folder";
    EXPECT_TRUE (cacheFolder().isDirectory());
}

TEST_F (ImageServiceTest, ClearingRefusesAFolderThatIsNotTheImageCache)
{
    const auto other = home.file ("Documents");
    ASSERT_TRUE (other.createDirectory());
    ASSERT_TRUE (other.getChildFile ("letter.txt").replaceWithText ("keep me"));
    service->setCacheDirectory (other.getFullPathName());
    EXPECT_FALSE (service->clearCache());
    EXPECT_TRUE (other.getChildFile ("letter.txt").existsAsFile());

    // Without a folder there is nothing to clear and no file name to give. Code 3 comes although
    // the address itself would be accepted.
    ImageService unset;
    EXPECT_FALSE (unset.clearCache());
    EXPECT_EQ (unset.getCacheFile ("https://example.test/a.png", 1), "");
    Answers answers;
    EXPECT_EQ (unset.requestImage ("https://example.test/a.png", 1, answers.callback()), 3) << "nowhere to put the download";
}

TEST_F (ImageServiceTest, LeftoverDownloadsOfAnEarlierRunGoWhenTheFolderIsSet)
{
    // An unfinished download is named by a dot, the key, a number and ".download". The plain "-42"
    // beside it is a finished picture with a negative key and must stay.
    ASSERT_TRUE (cacheFolder().getChildFile (".-42-3.download").replaceWithText ("half a picture"));
    ASSERT_TRUE (cacheFolder().getChildFile ("-42").replaceWithText ("a picture"));
    ImageService next;
    next.setCacheDirectory (cacheFolder().getFullPathName());
    EXPECT_EQ (cacheFolderNames(), std::vector<std::string> { "-42" });
    EXPECT_EQ (next.getCacheChild ("default-library-pack-shot"), cacheFolder().getChildFile ("default-library-pack-shot").getFullPathName());
}

// Callers get no answer once the service is gone, unlike clearing, which answers them with an
// invalid picture.
TEST_F (ImageServiceTest, DestroyingTheServiceWithDownloadsRunningEndsThemAndCallsNothing)
{
    serve ("/slow.png", { { "body_file", pngFile.string() }, { "stall_after", 10 } });
    serve ("/silent.png", { { "never_answer", true } });
    Answers answers;
    ASSERT_EQ (service->requestImage (address ("/slow.png"), 1, answers.callback()), 5);
    ASSERT_EQ (service->requestImage (address ("/silent.png"), 1, answers.callback()), 5);
    ASSERT_EQ (service->requestImage (address ("/queued.png"), 1, answers.callback()), 5);
    // Both scripted paths begin with "/s", so this waits for two transfers at the server. The
    // third request is not waited for; it may still be queued.
    ASSERT_TRUE (StandIn::get().waitForJournal (testPath ("/s"), {}, [] (const nlohmann::json& j) { return j.size() >= 2; },
                                                std::chrono::milliseconds (answerLimitMs))
                     .size()
                 >= 2u);

    service.reset(); // under AddressSanitizer a worker touching the freed service would end the program
    // Runs messages posted before the service was destroyed, which must not reach a callback
    // either.
    ASSERT_TRUE (kwtest::runPostedMessages());
    EXPECT_TRUE (answers.calls.empty());
}
} // namespace

namespace
{
TEST_F (ImageServiceTest, PicturesAskedNotToBeKeptAreDeliveredButLeftOutOfJuceImageCache)
{
    // Looks straight into JUCE's cache under the service's own key, so the check does not itself
    // load the picture.
    const auto inMemory = [] (const juce::String& url, int version) {
        return juce::ImageCache::getFromHashCode ((url + juce::String (version)).hashCode64()).isValid();
    };

    serve ("/unkept.png", picture());
    const juce::String url (address ("/unkept.png"));
    Answers downloaded;
    // The last argument says whether the picture is kept in memory. The file is written either
    // way.
    ASSERT_EQ (service->requestImage (url, 3, downloaded.callback(), false), 5);
    ASSERT_TRUE (downloaded.waitForCalls (1));
    EXPECT_TRUE (downloaded.calls[0].image.isValid());
    EXPECT_TRUE (downloaded.calls[0].file.existsAsFile());
    EXPECT_FALSE (inMemory (url, 3));

    // Read from the file again at the next request, still not kept; a request that keeps it keeps it.
    Answers again;
    EXPECT_EQ (service->requestImage (url, 3, again.callback(), false), 5);
    ASSERT_EQ (again.calls.size(), 1u);
    EXPECT_TRUE (again.calls[0].image.isValid());
    EXPECT_FALSE (inMemory (url, 3));
    // Leaving out the last argument means keeping. The picture comes from the file here, so the
    // server still sees a single request.
    EXPECT_EQ (service->requestImage (url, 3, again.callback()), 5);
    EXPECT_TRUE (inMemory (url, 3));
    EXPECT_EQ (requestsTo ("/unkept.png"), 1u);

    // Joined downloads: kept when any request asks for it.
    serve ("/joined.png", picture());
    const juce::String joined (address ("/joined.png"));
    Answers first, second;
    ASSERT_EQ (service->requestImage (joined, 1, first.callback(), false), 5);
    // The second request joins the first download and changes its outcome: one caller that wants
    // the picture kept is enough.
    ASSERT_EQ (service->requestImage (joined, 1, second.callback(), true), 5);
    ASSERT_TRUE (first.waitForCalls (1) && second.waitForCalls (1));
    EXPECT_TRUE (inMemory (joined, 1));
}
} // namespace
