/*
 * Checks how form bodies for the web API are encoded and how its reply texts become a Response or
 * a typed reply. A test passes a text and a hand-made Http::Outcome to makeResponse, or calls
 * decode, which sends such a response with status 200 on through decodeReply. Malformed keys then
 * mostly end in an invalid reply and a logged error, while the privilege and admin library replies
 * throw std::logic_error instead. Where a test looks at the log, its kwtest::LogCapture must exist
 * before the decoding runs, because it records only what is written during its lifetime.
 */
#include "ApiTestSupport.h"

#include <kwcore/api/FormEncoding.h>
#include <kwcore/api/ResponseDecoding.h>
#include <kwcore/library/ServerPaths.h>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace kwcore;
using namespace kwcore::Api;

namespace
{
TEST (ApiFormEncoding, EncodesEveryByteButTheUnreservedOnesWithLowerCaseHex)
{
    // Each pair holds the plain text and its encoded form. A space becomes %20 rather than a plus
    // sign, a real plus becomes %2b, and a character of two UTF-8 bytes gives two escapes, since
    // the encoding works byte by byte. Hex digits are compared exactly, so %3D in place of %3d
    // would fail.
    const std::pair<std::string, std::string> cases[] = {
        { "getLibraries", "getLibraries" },
        { "a b&c", "a%20b%26c" },
        { "x=1+2", "x%3d1%2b2" },
        { "-._~", "-._~" },
        { "\xc3\xa9", "%c3%a9" },
        { "{\"k\":\"/\"}", "%7b%22k%22%3a%22%2f%22%7d" },
        { "", "" },
    };
    for (const auto& [text, encoded] : cases)
        EXPECT_EQ (urlEncode (text), encoded) << text;
    // Both values are encoded but the separators between them are not. The & and = inside the data
    // arrive as %26 and %3d, so they cannot be taken for the start of another form field.
    EXPECT_EQ (makeFormBody ("a b", "{\"p\":\"&=\"}"), "request=a%20b&data=%7b%22p%22%3a%22%26%3d%22%7d");
}

TEST (ApiFormEncoding, TrimsARepliesTextToItsJsonObject)
{
    // The kept range runs from the first opening brace to the last closing one, without matching
    // pairs: in the fifth row the stray brace after "trailing" stays and only " text" is cut. With
    // no closing brace after the first opening one, as in "{abc" or the last row, everything up to
    // the end is kept, so the JSON parser gets to report the broken text. A text with no opening
    // brace gives an empty string.
    const std::pair<std::string, std::string> cases[] = {
        { "Notice: x\n{\"status\":true}\n", "{\"status\":true}" },
        { "{abc", "{abc" },
        { "<html>error</html>", "" },
        { "", "" },
        { "w {\"a\":{\"b\":1}} trailing } text", "{\"a\":{\"b\":1}} trailing }" },
        { "}{\"x\"", "{\"x\"" },
    };
    for (const auto& [text, trimmed] : cases)
        EXPECT_EQ (trimToJsonObject (text), trimmed) << text;
}

// One row for makeResponse: the first three fields are the label and the input, the rest is what
// the Response must show.
struct DecodeCase
{
    const char* name;
    Http::Outcome outcome;
    std::string text;
    bool status;
    // Compared in full, so an empty string here means that the response must carry no error
    // message.
    std::string message;
    // True where no parsed JSON may be left in the response, either because the transfer did not
    // complete or because the text was refused.
    bool bodyNull;
    // True where an error line with invalidJsonMessage is expected. A failed transfer has its own
    // message and must not add this line.
    bool logsReason;
};

TEST (ApiResponse, DecodesTheCommonReplyWithoutThrowing)
{
    // The outcome is looked at before the text: the timeout row carries a valid success reply and
    // must still fail with a null body. A completed transfer is judged by its JSON and not by its
    // HTTP status, so the 500 with JSON reports "boom". A missing or null status counts as false
    // without making the reply invalid, whereas a status or message of the wrong type does.
    // "[true]" keeps its body, which shows that the text is not cut by trimToJsonObject first, as
    // that would leave nothing to parse.
    const DecodeCase cases[] = {
        { "success", Http::Outcome::completed (200), "{\"status\":true}", true, "", false, false },
        { "broken JSON", Http::Outcome::completed (200), "{abc", false, invalidJsonMessage, true, true },
        { "empty 200", Http::Outcome::completed (200), "", false, invalidJsonMessage, true, true },
        { "500 with JSON", Http::Outcome::completed (500), "{\"status\":false,\"error_message\":\"boom\"}", false, "boom", false, false },
        { "status of the wrong type", Http::Outcome::completed (200), "{\"status\":\"yes\"}", false, invalidJsonMessage, true, true },
        { "message of the wrong type", Http::Outcome::completed (200), "{\"status\":true,\"error_message\":5}", false, invalidJsonMessage, true, true },
        { "no status", Http::Outcome::completed (200), "{\"error_message\":\"why\"}", false, "why", false, false },
        { "null status", Http::Outcome::completed (200), "{\"status\":null}", false, "", false, false },
        { "not an object", Http::Outcome::completed (200), "[true]", false, "", false, false },
        { "timeout", Http::Outcome::timedOut(), "{\"status\":true}", false, notConnectedMessage, true, false },
        { "error", Http::Outcome::error (0, "Failed with status - 0"), "", false, notConnectedMessage, true, false },
        { "stopped", Http::Outcome::stopped(), "", false, stoppedMessage, true, false },
        { "500 with an error page", Http::Outcome::completed (500), "<html>Internal error</html>", false, invalidJsonMessage, true, true },
        { "nested 10,000 levels", Http::Outcome::completed (200),
          "{\"status\":true,\"x\":" + std::string (10000, '[') + std::string (10000, ']') + "}", false, invalidJsonMessage, true, true },
    };
    for (const auto& c : cases)
    {
        // A new capture for each row keeps an error line of one row from satisfying the next.
        kwtest::LogCapture log;
        const auto response = makeResponse (c.outcome, c.text);
        EXPECT_EQ (response.isSuccess(), c.status) << c.name;
        EXPECT_EQ (response.errorMessage(), c.message) << c.name;
        EXPECT_EQ (response.body().is_null(), c.bodyNull) << c.name;
        EXPECT_EQ (response.outcome().type(), c.outcome.type()) << c.name;
        EXPECT_EQ (response.outcome().status(), c.outcome.status()) << c.name;
        // The find call gives -1 when there is no such line, so the comparison with zero turns its
        // index into the yes or no that logsReason holds. The level is part of the search: the
        // same text logged as a warning would not count.
        EXPECT_EQ (log.find (invalidJsonMessage, spdlog::level::err) >= 0, c.logsReason) << c.name << "\n" << log.all();
    }
}

TEST (ApiResponse, ALoggedParseFailureNamesTheHttpStatus)
{
    // The same unreadable page is sent with a good status and with two server errors, because the
    // status has to come from the outcome and not from a fixed text.
    for (const int status : { 200, 500, 503 })
    {
        kwtest::LogCapture log;
        makeResponse (Http::Outcome::completed (status), "<html>Internal error</html>");
        EXPECT_GE (log.find (invalidJsonMessage + " (HTTP status " + std::to_string (status) + ")", spdlog::level::err), 0) << log.all();
    }
}

TEST (ApiResponse, ALoggedParseFailureNeverQuotesTheReply)
{
    kwtest::LogCapture log;
    // The misspelt "tru" stands after the token, so the parser has already read past the token
    // when it fails. An error text that echoed its input could therefore contain it.
    makeResponse (Http::Outcome::completed (200), "{\"login_token\":\"secret-token-123\",\"status\":tru}");
    // Requires that the failure was logged at all; otherwise the next check would pass on an empty
    // log.
    EXPECT_GE (log.find (invalidJsonMessage), 0);
    EXPECT_EQ (log.all().find ("secret-token-123"), std::string::npos) << log.all();
}

// Runs a text through the same two steps for each typed reply, as a completed transfer with status
// 200. The second argument of decodeReply is the label that comes back in front of logged errors,
// as in "test: " followed by the message.
template <typename Reply>
Reply decode (const std::string& text)
{
    return decodeReply<Reply> (makeResponse (Http::Outcome::completed (200), text), "test");
}

TEST (ApiTypedReplies, ReadTheirKeysAsTheCatalogueSays)
{
    // A missing url is read as empty and does not make the reply invalid. In a refused reply the
    // url is ignored even when it is there.
    EXPECT_EQ (decode<GetLibraryFilePartUrlResponse> (R"({"status":true})").url(), "");
    EXPECT_EQ (decode<GetLibraryFilePartUrlResponse> (R"({"status":true,"url":"https://x/p"})").url(), "https://x/p");
    EXPECT_EQ (decode<GetLibraryFilePartUrlResponse> (R"({"status":false,"url":"https://x/p"})").url(), "");

    // Numbers may arrive as floats: 12.0 gives 12, and 12.9 is cut down to 12 rather than rounded
    // to 13.
    const auto admin = decode<AdminGetLibraryFilePartUrlResponse> (R"({"status":true,"checksum":"ab","size":12.0,"url":"u"})");
    EXPECT_EQ (admin.checksum(), "ab");
    EXPECT_EQ (admin.size(), 12u);
    EXPECT_EQ (decode<AdminGetLibraryFilePartUrlResponse> (R"({"status":true,"size":12.9})").size(), 12u) << "a float is truncated";
    EXPECT_EQ (admin.url(), "u");

    // Unlike the url above, the token and the person id are read even though the status is false.
    const auto refused = decode<LoginResponse> (R"({"status":false,"error_message":"no","login_token":"t","person_id":9})");
    EXPECT_FALSE (refused.isSuccess());
    EXPECT_EQ (refused.errorMessage(), "no");
    EXPECT_EQ (refused.loginToken(), "t");
    EXPECT_EQ (refused.personId(), 9u);

    const auto settings = decode<GetTandrelSettingsResponse> (R"({"status":true})");
    EXPECT_TRUE (settings.isSuccess());
    EXPECT_TRUE (settings.settings().empty());
    EXPECT_EQ (decode<GetTandrelSettingsResponse> (R"({"status":true,"settings":[{"key":"k","path":"p"}]})").settings().size(), 1u);
}

// An entry is dropped when either its part or its target was already taken, not only when both
// were.
TEST (ApiTypedReplies, NksListKeepsTheFirstEntryOfEachPartAndTarget)
{
    // The first entry takes part 5 and target 30, so the second falls out for its part and the
    // third for its target. The other two have new numbers after conversion: 7.9 becomes 7, true
    // becomes 1 and 2.7 becomes 2. That leaves three of five. The status is false here, which does
    // not stop the list from being read.
    const auto reply = decode<GetNksMacRegFileNameResponse> (R"({"status":false,"filename":[
        {"part_id":5,"installation_target":30,"filename":"first"},
        {"part_id":5,"installation_target":31,"filename":"same part"},
        {"part_id":6,"installation_target":30,"filename":"same target"},
        {"part_id":7.9,"installation_target":true,"filename":"bool target"},
        {"part_id":8,"installation_target":2.7,"filename":"float target"}]})");
    // An ASSERT, because the lines below index into the list and must not run when it is shorter.
    ASSERT_EQ (reply.files().size(), 3u);
    EXPECT_EQ (reply.files()[0].filename, "first");
    EXPECT_EQ (reply.files()[1].partId, 7u);
    EXPECT_EQ (reply.files()[1].installationTarget, 1);
    EXPECT_EQ (reply.files()[2].installationTarget, 2);

    // A missing or null filename key, and even a reply that is an array, mean an empty list.
    for (const auto* empty : { "{}", "[]", R"({"status":true})", R"({"status":true,"filename":null})" })
        EXPECT_TRUE (decode<GetNksMacRegFileNameResponse> (empty).files().empty()) << empty;
}

TEST (ApiTypedReplies, TovikMapIdIsZeroWithAnErrorLineWhenMissing)
{
    EXPECT_EQ (decode<RequestTovikLibraryResponse> (R"({"status":true,"download_map_id":81234})").downloadMapId(), 81234u);
    // An id sent as a text is treated like a missing one: it is not converted, and it does not
    // invalidate the reply either.
    for (const auto* text : { R"({"status":true})", R"({"status":true,"download_map_id":"81234"})" })
    {
        kwtest::LogCapture log;
        EXPECT_EQ (decode<RequestTovikLibraryResponse> (text).downloadMapId(), 0u);
        EXPECT_GE (log.find ("Unable to get download map id from RequestLibrary response", spdlog::level::err), 0);
    }
    // Opened after the loop so that it starts empty. A refused reply is expected to have no id, so
    // zero is returned without an error line.
    kwtest::LogCapture quiet;
    EXPECT_EQ (decode<RequestTovikLibraryResponse> (R"({"status":false})").downloadMapId(), 0u);
    EXPECT_EQ (quiet.find ("Unable to get download map id"), -1);
}

TEST (ApiTypedReplies, MalformedKeysGiveAnInvalidReplyNotAnException)
{
    struct MalformedCase
    {
        const char* name;
        // Decoding is delayed until the loop calls this, so that it happens while the row's
        // LogCapture exists and inside EXPECT_NO_THROW. Returning the common Response lets one
        // table hold replies of different types.
        std::function<Response()> read;
    };
    const MalformedCase cases[] = {
        { "url not a text", [] { return Response (decode<GetLibraryFilePartUrlResponse> (R"({"status":true,"url":5})")); } },
        { "library not an object", [] { return Response (decode<GetLibraryResponse> (R"({"status":true,"library":"x"})")); } },
        { "library missing", [] { return Response (decode<GetLibraryResponse> (R"({"status":true})")); } },
        { "library incomplete", [] { return Response (decode<GetLibraryResponse> (R"({"status":true,"library":{"product_id":1}})")); } },
        { "setting without path", [] { return Response (decode<GetTandrelSettingsResponse> (R"({"status":true,"settings":[{"key":"k"}]})")); } },
        { "nks target a text",
          [] { return Response (decode<GetNksMacRegFileNameResponse> (R"({"filename":[{"part_id":1,"installation_target":"x","filename":"f"}]})")); } },
        { "person id a text", [] { return Response (decode<LoginResponse> (R"({"status":true,"person_id":"x"})")); } },
        { "stage manifest without diff", [] { return Response (decode<AdminStageManifestResponse> (R"({"status":true})")); } },
        // Out of range: once converted with undefined behaviour (a double that does not fit) or wrapped.
        { "part size negative", [] { return Response (decode<AdminGetLibraryFilePartUrlResponse> (R"({"status":true,"url":"u","size":-2.5})")); } },
        { "part size 1e30", [] { return Response (decode<AdminGetLibraryFilePartUrlResponse> (R"({"status":true,"url":"u","size":1e30})")); } },
        { "person id negative", [] { return Response (decode<LoginResponse> (R"({"status":true,"person_id":-5})")); } },
        { "nks part id 1e30",
          [] { return Response (decode<GetNksMacRegFileNameResponse> (R"({"filename":[{"part_id":1e30,"installation_target":1,"filename":"f"}]})")); } },
        { "nks target 1e30",
          [] { return Response (decode<GetNksMacRegFileNameResponse> (R"({"filename":[{"part_id":1,"installation_target":1e30,"filename":"f"}]})")); } },
        { "nks target -2.5e20",
          [] { return Response (decode<GetNksMacRegFileNameResponse> (R"({"filename":[{"part_id":1,"installation_target":-2.5e20,"filename":"f"}]})")); } },
        { "nks target beyond 32 bits",
          [] { return Response (decode<GetNksMacRegFileNameResponse> (R"({"filename":[{"part_id":1,"installation_target":3000000000,"filename":"f"}]})")); } },
    };
    for (const auto& c : cases)
    {
        kwtest::LogCapture log;
        // Declared outside the macro so that the checks after it can still read the result.
        Response reply;
        EXPECT_NO_THROW (reply = c.read()) << c.name;
        // Many rows say "status":true, so this shows that a bad key takes back the success the
        // server reported. The null body below means that nothing of the half-readable reply is
        // left for a caller to use.
        EXPECT_FALSE (reply.isSuccess()) << c.name;
        EXPECT_EQ (reply.errorMessage(), invalidJsonMessage) << c.name;
        EXPECT_TRUE (reply.body().is_null()) << c.name;
        EXPECT_GE (log.find ("test: " + invalidJsonMessage, spdlog::level::err), 0) << c.name << "\n" << log.all();
    }
}

// These two replies report both a refusal and a malformed text by throwing, so code that decodes
// them has to catch std::logic_error. The exception text is the reply's type name followed by the
// server's message or, for bad keys, by the invalid JSON message.
TEST (ApiTypedReplies, DeliberateLogicErrorsOfPrivilegesAndAdminLibraryStay)
{
    try
    {
        decode<GetPrivResponse> (R"({"status":false,"error_message":"denied"})");
        // Reached only when nothing was thrown. FAIL also leaves the test, so the later blocks do
        // not run then.
        FAIL();
    }
    catch (const std::logic_error& e)
    {
        EXPECT_STREQ (e.what(), "GetPrivResponse: denied");
    }
    try
    {
        decode<GetPrivResponse> (R"({"status":true,"is_admin":"yes"})");
        FAIL();
    }
    catch (const std::logic_error& e)
    {
        EXPECT_STREQ (e.what(), "GetPrivResponse: The JSON response was invalid");
    }
    try
    {
        decode<AdminGetLibraryResponse> (R"({"status":false,"error_message":"nope"})");
        FAIL();
    }
    catch (const std::logic_error& e)
    {
        EXPECT_STREQ (e.what(), "AdminGetLibraryResponse: nope");
    }
    try
    {
        // The title is absent here while the other two keys match the accepted reply at the end of
        // the test, so the missing title alone decides.
        decode<AdminGetLibraryResponse> (R"({"status":true,"library":{"next_internal_version_number":1,"sampler":2}})");
        FAIL();
    }
    catch (const std::logic_error& e)
    {
        EXPECT_STREQ (e.what(), "AdminGetLibraryResponse: The JSON response was invalid");
    }
    EXPECT_TRUE (decode<GetPrivResponse> (R"({"status":true,"is_admin":true})").isAdmin());
    const auto admin = decode<AdminGetLibraryResponse> (R"({"status":true,"library":{"next_internal_version_number":4,"title":"T","sampler":2}})");
    EXPECT_EQ (admin.getNextInternalVersionNumber(), 4);
    EXPECT_EQ (admin.getTitle(), "T");
    EXPECT_EQ (admin.getSampler(), 2);
}

TEST (ApiTypedReplies, HelloOfferIsReadOrDroppedWithAnErrorLine)
{
    // The text leaves its object open on purpose. The "}}" added where it is used closes first the
    // offer and then the reply around it.
    const std::string offer = R"({"download_from_url":"https://x/kw.zip","file_checksum":"abc","file_is_compressed":1,
        "file_name":"kw.zip","file_name_in_archive":"setup.bin","file_size":1234,"release_date_formatted":"3 July 2019",
        "release_notes":"notes","version_number":"3.5.0")";
    const auto good = decode<HelloReply> (R"({"status":true,"required_update":)" + offer + "}}");
    ASSERT_TRUE (good.requiredUpdate().has_value());
    EXPECT_EQ (good.requiredUpdate()->version_number, "3.5.0");
    EXPECT_TRUE (good.requiredUpdate()->file_is_compressed);
    EXPECT_EQ (good.requiredUpdate()->file_size, 1234u);

    EXPECT_FALSE (decode<HelloReply> (R"({"status":true,"required_update":null})").requiredUpdate());
    EXPECT_FALSE (decode<HelloReply> (R"({"status":true})").requiredUpdate());
    // A complete offer is ignored when the reply itself is refused.
    EXPECT_FALSE (decode<HelloReply> (R"({"status":false,"required_update":)" + offer + "}}").requiredUpdate());

    kwtest::LogCapture log;
    // An offer with missing keys costs only the offer: the reply stays successful and the loss
    // shows up in the log.
    const auto bad = decode<HelloReply> (R"({"status":true,"required_update":{"version_number":"3.5.0"}})");
    EXPECT_TRUE (bad.isSuccess());
    EXPECT_FALSE (bad.requiredUpdate());
    EXPECT_GE (log.find ("update", spdlog::level::err), 0) << log.all();
}

TEST (ApiTypedReplies, LibraryListSkipsOnlyTheEntryThatDoesNotDecode)
{
    // A product id that is a text makes this entry undecodable. The reply stays successful and
    // merely loses the entry, unlike a single library reply, where a bad library makes the whole
    // reply invalid.
    const auto reply = decode<GetLibrariesResponse> (R"({"status":true,"libraries":[{"product_id":"x"}]})");
    EXPECT_TRUE (reply.isSuccess());
    EXPECT_TRUE (reply.libraries().empty());
}
} // namespace

namespace
{
TEST (ApiTypedReplies, ANameWithAZeroByteIsRefusedNotCut)
{
    // "ok\0/../../x" once became "ok" before it was checked.
    const auto reply = decode<GetLibrariesResponse> (
        R"({"status":true,"libraries":[{"product_id":1,"release_date":0,"is_tovik":0,"download_library_map_id":5,)"
        R"("internal_version_number":1,"order_id":1,"order_item_id":1,"library_id":1,"library_version_id":1,"is_installed":0,)"
        R"("is_resettable":0,"installation_folder":"ok\u0000/../../x","sampler":0,"tandrel_settings_key":"k","display_group":"",)"
        R"("title_without_version_number":"t","range_name":"","version_number":"1","pack_shot_url":"","banner_url":"","html":"",)"
        R"("delivery_media":0,"bytes_uncompressed":0,"bytes_to_download":0,"bytes_required_on_disk":0,"size_fallback":0,)"
        R"("image_url_pack_shot_1x":"","image_url_pack_shot_2x":"","image_url_cinemascope_1x":"","image_url_cinemascope_2x":"",)"
        R"("prerequisite_download_library_map_ids":[],"files":[]}]})");
    EXPECT_TRUE (reply.libraries().empty());

    const juce::File base ("/tmp/base");
    // The lengths are given because a string built from a plain literal would end at the first
    // zero byte, and the test would then check only "ok". The last name ends in a byte that begins
    // a UTF-8 sequence without completing it.
    for (const std::string& name : { std::string ("ok\0/../../x", 11), std::string ("ok\0x", 4), std::string ("bad\xE0", 4) })
    {
        EXPECT_THROW (kwcore::childFromServerName (base, name, "The name"), std::invalid_argument) << name;
        EXPECT_THROW (kwcore::descendantFromServerPath (base, name, "The path"), std::invalid_argument) << name;
    }
    // The same name without the zero byte is accepted, so the refusals above are not due to "ok"
    // or to the folder.
    EXPECT_EQ (kwcore::childFromServerName (base, std::string ("ok"), "The name"), base.getChildFile ("ok"));
}
} // namespace
