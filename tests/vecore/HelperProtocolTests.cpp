/*
 * Checks the request and reply contract that two server types share, by passing json requests
 * straight to handle and comparing whole replies. The typed fixture gives each test a fresh
 * server, folder and log capture per server type, so both types must produce the same texts,
 * tokens and log lines. Bad names and parameters come back as a false result with a message in
 * "value", whereas a failed copy gives a bare false. Effects are checked on disk and in the
 * captured log, and the last test shows that requests are handled one after another.
 */
#include "ZipTestSupport.h"

#include <VECore/PrivilegedHelper/CurrentUserServer.h>
#include <VECore/PrivilegedHelper/Protocol.h>
#include <VECore/PrivilegedHelper/WinServer.h>

#include <future>
#include <sys/stat.h>

using nlohmann::json;
namespace fs = std::filesystem;
using namespace VECore::PrivilegedHelper;

namespace
{
template <typename ServerType>
class HelperProtocol : public ::testing::Test
{
protected:
    // Declared before the server, so it is already capturing when the server is built and still
    // there when the server is destroyed.
    vetest::LogCapture log;
    ServerType server;
    kwtest::TempDir dir { "helper" };

    // Requests carry paths as text and a relative one is refused, so names are placed below the
    // temporary folder first.
    std::string path (const std::string& relative) const { return (dir / relative).string(); }
};

using ServerTypes = ::testing::Types<WinServer, CurrentUserServer>;
TYPED_TEST_SUITE (HelperProtocol, ServerTypes);

// The text must equal a whole log line. With a substring search, the check that "Deleting: /" is
// absent would be tripped by the line for any other absolute path, which starts the same way.
bool logged (vetest::LogCapture& log, const std::string& text)
{
    const auto texts = log.texts();
    return std::find (texts.begin(), texts.end(), text) != texts.end();
}
} // namespace

TYPED_TEST (HelperProtocol, RepliesToMalformedAndSimpleRequests)
{
    // Members are reached through this-> in these tests because the typed fixture is a dependent
    // base class. The folder is made beforehand so that createDirectories meets one that already
    // exists and still succeeds.
    fs::create_directories (this->dir / "existing");
    const auto missing = this->path ("missing/child");
    const auto ok = json { { "result", true } };
    // The cases run in order against one server, and the order matters at the end: version is
    // asked again after shutdown to show that the server goes on answering.
    const struct
    {
        // Absent, wrongly typed and unknown values are told apart. zipStatus without a token is
        // "Missing", the text "1" is "Invalid", and 987654321 is a proper token that no task has.
        // -5.0 counts as a number and is reported as -5. With both paths absent, copyFile
        // complains about srcFile first.
        json request;
        // Compared as a whole, so a surplus or absent "value" fails too: removeAll gives the
        // result alone, while createDirectories adds an empty value.
        json reply;
    } cases[] = {
        { { { "request", "version" } }, { { "result", true }, { "value", "3.4.18" } } },
        { json::array(), Protocol::missingRequest() },
        { json(), Protocol::missingRequest() },
        { json::object(), Protocol::missingRequest() },
        { { { "srcFile", "/x" } }, Protocol::missingRequest() },
        { { { "request", 7 } }, { { "result", false }, { "value", "Invalid parameter 'request'" } } },
        { { { "request", "crashReportInit" }, { "crashReportConsent", 1 } },
          { { "result", false }, { "value", "Unknown request: crashReportInit" } } },
        { { { "request", "copyFile" }, { "dstFile", "/tmp/x" } },
          { { "result", false }, { "value", "Missing parameter 'srcFile'" } } },
        { { { "request", "copyFile" } }, { { "result", false }, { "value", "Missing parameter 'srcFile'" } } },
        { { { "request", "rename" }, { "srcFile", "/tmp/x" } },
          { { "result", false }, { "value", "Missing parameter 'dstFile'" } } },
        { { { "request", "removeAll" }, { "srcFile", 12 } },
          { { "result", false }, { "value", "Invalid parameter 'srcFile'" } } },
        { { { "request", "removeAll" }, { "srcFile", "relative/path" } },
          { { "result", false }, { "value", "Invalid parameter 'srcFile'" } } },
        { { { "request", "zipStatus" } }, { { "result", false }, { "value", "Missing parameter 'zipToken'" } } },
        { { { "request", "zipStatus" }, { "zipToken", "1" } },
          { { "result", false }, { "value", "Invalid parameter 'zipToken'" } } },
        { { { "request", "zipStatus" }, { "zipToken", 987654321 } },
          { { "result", false }, { "value", "Unable to find zipper for token - 987654321" } } },
        { { { "request", "zipFileName" }, { "zipToken", -5 } },
          { { "result", false }, { "value", "Unable to find zipper for token - -5" } } },
        { { { "request", "zipStop" }, { "zipToken", -5.0 } },
          { { "result", false }, { "value", "Unable to find zipper for token - -5" } } },
        { { { "request", "removeAll" }, { "srcFile", "/" } }, { { "result", false }, { "value", "Invalid path specified" } } },
        { { { "request", "removeAll" }, { "srcFile", missing } }, ok },
        { { { "request", "createDirectories" }, { "srcFile", this->path ("existing") } },
          { { "result", true }, { "value", "" } } },
        { { { "request", "installUpdate" }, { "srcFile", this->path ("existing") } },
          { { "result", false }, { "value", "Installing updates is not supported on this system" } } },
        { { { "request", "shutdown" } }, ok },
        { { { "request", "version" } }, { { "result", true }, { "value", "3.4.18" } } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (this->server.handle (c.request), c.reply) << c.request.dump();

    // The deletion is logged even though there is nothing at that path, while the root folder is
    // refused without such a line.
    EXPECT_TRUE (logged (this->log, "Deleting: " + missing));
    EXPECT_FALSE (logged (this->log, "Deleting: /"));
    EXPECT_TRUE (logged (this->log, "No handler for: crashReportInit"));
    EXPECT_TRUE (logged (this->log, "Shutdown Received"));
}

TYPED_TEST (HelperProtocol, ZipStartIsValidatedBeforeAnyTaskExists)
{
    // A complete request, from which each bad one is made by a single change, so that a message
    // can be traced to that change. The archive a.zip is not created here: the start is accepted
    // without it.
    const json good = Protocol::makeZipStartRequest ({ { this->path ("a.zip"), this->path ("out") } }, false);
    // Works on a copy, so that the cases do not affect each other or the good request sent at the
    // end.
    auto without = [&] (const char* key) {
        auto r = good;
        r.erase (key);
        return r;
    };
    // A JSON pointer reaches values deep in the request, for example the source of the first item
    // at /zipManifest/items/0/src.
    auto with = [&] (const json::json_pointer& at, json value) {
        auto r = good;
        r[at] = std::move (value);
        return r;
    };
    const struct
    {
        json request;
        // A manifest that is itself an array is an invalid parameter, while a proper manifest with
        // an empty item list gets a message of its own. A relative source path is refused with the
        // same text as a number.
        std::string value;
    } cases[] = {
        { without ("zipManifest"), "Missing parameter 'zipManifest'" },
        { without ("zipDeleteExisting"), "Missing parameter 'zipDeleteExisting'" },
        { with ("/zipDeleteExisting"_json_pointer, "yes"), "Invalid parameter 'zipDeleteExisting'" },
        { with ("/zipManifest"_json_pointer, json::array()), "Invalid parameter 'zipManifest'" },
        { with ("/zipManifest/items"_json_pointer, json::array()), "The zip manifest has no items" },
        { with ("/zipManifest/items/0"_json_pointer, { { "src", this->path ("a.zip") } }), "Invalid parameter 'dst'" },
        { with ("/zipManifest/items/0/src"_json_pointer, 3), "Invalid parameter 'src'" },
        { with ("/zipManifest/items/0/src"_json_pointer, "a.zip"), "Invalid parameter 'src'" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (this->server.handle (c.request), Protocol::failure (c.value)) << c.request.dump();

    // None of the refused requests made a task: the first accepted one gets the first token, the next a larger one.
    const auto first = this->server.handle (good);
    // Tokens count from 1 in each server, so exact numbers can be expected from the fixture's
    // fresh one.
    EXPECT_EQ (first, Protocol::reply (true, 1));
    // The same request sent again makes a second task with its own token; it is not matched with
    // the first.
    const auto second = this->server.handle (good);
    EXPECT_EQ (second, Protocol::reply (true, 2));
}

TYPED_TEST (HelperProtocol, FileOperations)
{
    auto& s = this->server;
    // An empty dst selects the request with one path, so an empty destination cannot be expressed
    // through this helper.
    auto request = [] (const char* name, const std::string& src, const std::string& dst = {}) {
        return dst.empty() ? Protocol::makePathRequest (name, src) : Protocol::makeTwoPathRequest (name, src, dst);
    };

    // copyFile of a missing source: false, nothing made, still logged.
    EXPECT_EQ (s.handle (request ("copyFile", this->path ("nope"), this->path ("copy"))), Protocol::reply (false));
    EXPECT_FALSE (fs::exists (this->dir / "copy"));
    EXPECT_TRUE (logged (this->log, "Copying: " + this->path ("nope") + " to " + this->path ("copy")));

    // A folder onto an existing folder: every file copied, same names replaced, others kept.
    this->dir.write ("from/a.txt", "new a");
    this->dir.write ("from/sub/b.txt", "b");
    this->dir.write ("to/a.txt", "old a");
    this->dir.write ("to/keep.txt", "keep");
    EXPECT_EQ (s.handle (request ("copyFile", this->path ("from"), this->path ("to"))), Protocol::reply (true));
    EXPECT_EQ (ziptest::contentOf (this->dir / "to/a.txt"), "new a");
    EXPECT_EQ (ziptest::contentOf (this->dir / "to/sub/b.txt"), "b");
    EXPECT_EQ (ziptest::contentOf (this->dir / "to/keep.txt"), "keep");

    // A file onto a file replaces it.
    EXPECT_EQ (s.handle (request ("copyFile", this->path ("from/sub/b.txt"), this->path ("to/a.txt"))), Protocol::reply (true));
    EXPECT_EQ (ziptest::contentOf (this->dir / "to/a.txt"), "b");

    // The folder "moved" does not exist yet, so rename has to make the missing parent of its
    // destination.
    EXPECT_EQ (s.handle (request ("rename", this->path ("to"), this->path ("moved/to"))), Protocol::reply (true));
    EXPECT_EQ (ziptest::contentOf (this->dir / "moved/to/keep.txt"), "keep");

    const auto created = s.handle (request ("createDirectories", this->path ("x/y/z")));
    EXPECT_EQ (created, Protocol::reply (true, ""));
    EXPECT_TRUE (fs::is_directory (this->dir / "x/y/z"));

    const auto file = this->dir.write ("tool", "#!/bin/sh\n");
    // Mode 0400 is the starting point, with neither the write nor the execute bit set.
    fs::permissions (file, fs::perms::owner_read);
    EXPECT_EQ (s.handle (request ("setWritable", file.string())), Protocol::reply (true));
    struct stat st {};
    ASSERT_EQ (::stat (file.c_str(), &st), 0);
    // 0400 becomes 0600: write is added for the owner and execute is not.
    EXPECT_EQ (st.st_mode & 0700, 0600u);
    // Back to 0400; starting from 0600, the check below could not show that setExecute grants
    // write as well.
    fs::permissions (file, fs::perms::owner_read);
    EXPECT_EQ (s.handle (request ("setExecute", file.string())), Protocol::reply (true));
    ASSERT_EQ (::stat (file.c_str(), &st), 0);
    // 0400 becomes 0700, so the owner gets write and execute together, and the next check shows
    // that group and others get nothing.
    EXPECT_EQ (st.st_mode & 0700, 0700u);
    EXPECT_EQ (st.st_mode & 0077, 0u);

    EXPECT_EQ (s.handle (request ("removeAll", this->path ("moved"))), Protocol::reply (true));
    EXPECT_FALSE (fs::exists (this->dir / "moved"));
}

TYPED_TEST (HelperProtocol, OneRequestAtATime)
{
    // The first promise tells the test that the slow handler is running, the second lets that
    // handler end.
    std::promise<void> entered, release;
    auto released = release.get_future().share();
    this->server.registerHandler ("slow", [&] (const json&) {
        // A promise can be set just once, so this handler is good for a single "slow" request.
        entered.set_value();
        released.wait();
        return Protocol::reply (true);
    });
    auto slow = std::async (std::launch::async, [&] { return this->server.handle (Protocol::makeRequest ("slow")); });
    // Without this wait the version request could reach the server first and be answered at once.
    entered.get_future().wait();

    auto status = std::async (std::launch::async, [&] { return this->server.handle (Protocol::makeRequest ("version")); });
    // The timeout is the expected outcome: 200 ms later version is still waiting, because the slow
    // handler has not returned.
    EXPECT_EQ (status.wait_for (std::chrono::milliseconds (200)), std::future_status::timeout);
    // Must come before slow.get(), which would otherwise wait for a handler that cannot return.
    release.set_value();
    EXPECT_EQ (slow.get(), Protocol::reply (true));
    // The request that had to wait is answered in the end, not dropped or refused.
    EXPECT_EQ (status.get(), Protocol::reply (true, "3.4.18"));
}
