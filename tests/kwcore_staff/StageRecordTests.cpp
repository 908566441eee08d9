/*
 * Checks how two records, the library reply and the stage manifest reply, are built from literal
 * JSON, and which error comes out when a field is absent or of the wrong type. Cases sit in one
 * table whose entries hold a closure and an expected error text. The closure builds the record and
 * makes its own checks on the values, while a helper turns an escaping exception into text. The
 * loop at the end compares that text with the table, so a new case needs only a new entry.
 */
#include <kwcore/api/AdminGetLibraryResponse.h>
#include <kwcore/api/AdminStageManifestResponse.h>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using kwcore::AdminGetLibraryResponse;
using kwcore::AdminStageManifestResponse;

namespace
{
// Success rests on the body alone, since the transport outcome is fixed at a completed 200. A body
// without `status` counts as refused, and one without `error_message` gets an empty message.
kwcore::Api::Response reply (const std::string& json)
{
    auto body = nlohmann::json::parse (json);
    return { body, body.value ("error_message", std::string()), kwcore::Http::Outcome::completed (200), body.value ("status", false) };
}

// Turns the outcome of a decode into text, so that success and failure can be compared in the same
// way. Only exceptions derived from std::exception are turned into text.
std::string thrown (const std::function<void()>& decode)
{
    try
    {
        decode();
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
    return "nothing thrown";
}

// Keeps the order of the entries, which lets a case check order as well as content.
std::vector<std::string> paths (const std::vector<kwcore::StageDiffEntry>& entries)
{
    std::vector<std::string> list;
    for (const auto& entry : entries)
        list.push_back (entry.path);
    return list;
}

TEST (StageRecords, DecodeOrRaiseTheJsonLibrarysError)
{
    // A fragment without braces: the cases put it last in their object, after a comma, and close
    // the object themselves.
    const std::string location = R"("library_version_id":402,"stage_id":9,"s3_location":"kw-test/staging/303/1.0/")";
    const std::string entry = R"({"path":"Content/a.wav","size":3,"checksum":"c"})";
    struct Case
    {
        const char* name;
        // Runs inside thrown(), so a failed EXPECT in it is reported at its own line and does not
        // count as an exception.
        std::function<void()> decode;
        std::string error; ///< empty: decodes
    };
    const Case cases[] = {
        { "library decodes",
          []
          {
              const AdminGetLibraryResponse r (reply (R"({"status":true,"library":{"next_internal_version_number":1,"title":"Brass","sampler":20}})"));
              EXPECT_EQ (r.getNextInternalVersionNumber(), 1);
              EXPECT_EQ (r.getTitle(), "Brass");
              EXPECT_EQ (r.getSampler(), 20);
          } },
        { "library refused", [] { AdminGetLibraryResponse (reply (R"({"status":false,"error_message":"No such library"})")); },
          "AdminGetLibraryResponse: No such library" },
        { "library missing", [] { AdminGetLibraryResponse (reply (R"({"status":true})")); }, "key 'library' not found" },
        { "library title missing", [] { AdminGetLibraryResponse (reply (R"({"status":true,"library":{"next_internal_version_number":1,"sampler":2}})")); },
          "key 'title' not found" },
        { "library version a text",
          [] { AdminGetLibraryResponse (reply (R"({"status":true,"library":{"next_internal_version_number":"4","title":"T","sampler":2}})")); },
          "type must be number, but is string" },
        { "stage without diff",
          [=]
          {
              const AdminStageManifestResponse r (reply (R"({"status":true,)" + location + "}"));
              EXPECT_FALSE (r.hasDiff());
              EXPECT_TRUE (r.getAdded().empty() && r.getEdited().empty() && r.getDeleted().empty());
              EXPECT_EQ (r.getLibraryVersionId(), 402);
              EXPECT_EQ (r.getStageId(), 9);
              EXPECT_EQ (r.getS3Location(), "kw-test/staging/303/1.0/");
          } },
        { "stage with only deleted entries, in the order sent",
          [=]
          {
              // The paths are sent as z, then b, so a decoder that sorted its entries would fail
              // here.
              const AdminStageManifestResponse r (reply (
                  R"({"status":true,"diff":{"deleted":[{"path":"z","size":1,"checksum":"a"},{"path":"b","size":2,"checksum":"b"}]},)" + location + "}"));
              EXPECT_TRUE (r.hasDiff());
              EXPECT_TRUE (r.getAdded().empty() && r.getEdited().empty());
              EXPECT_EQ (paths (r.getDeleted()), (std::vector<std::string> { "z", "b" }));
          } },
        { "stage lists read as added, deleted, edited",
          [=]
          {
              // Three shapes in one reply: `edited` is an array, `added` an object whose values
              // are the entries while its key "x" is dropped, and `deleted` is null and reads as
              // an empty list.
              const AdminStageManifestResponse r (reply (R"({"status":true,"diff":{"edited":[)" + entry + R"(],"added":{"x":)" + entry
                                                         + R"(},"deleted":null},)" + location + "}"));
              EXPECT_EQ (paths (r.getEdited()), std::vector<std::string> { "Content/a.wav" });
              EXPECT_EQ (paths (r.getAdded()), std::vector<std::string> { "Content/a.wav" }) << "the values of an object count";
              EXPECT_TRUE (r.getDeleted().empty());
          } },
        { "stage diff null",
          [=]
          {
              // A null diff still counts as present, unlike the case without the key: hasDiff()
              // tells the two apart although the lists are empty in both.
              const AdminStageManifestResponse r (reply (R"({"status":true,"diff":null,)" + location + "}"));
              EXPECT_TRUE (r.hasDiff());
              EXPECT_TRUE (r.getAdded().empty() && r.getEdited().empty() && r.getDeleted().empty());
          } },
        { "stage entry without checksum",
          [=] { AdminStageManifestResponse (reply (R"({"status":true,"diff":{"added":[{"path":"a","size":1}]},)" + location + "}")); },
          "key 'checksum' not found" },
        { "stage size 3.9",
          [=]
          {
              // The JSON library converts a fraction to an integer by cutting it off, so 3.9
              // becomes 3 and not 4.
              const AdminStageManifestResponse r (reply (R"({"status":true,"diff":{"added":[{"path":"a","size":3.9,"checksum":"c"}]},)" + location + "}"));
              EXPECT_EQ (r.getAdded().at (0).size, 3u);
          } },
        { "stage size true",
          [=]
          {
              const AdminStageManifestResponse r (reply (R"({"status":true,"diff":{"added":[{"path":"a","size":true,"checksum":"c"}]},)" + location + "}"));
              EXPECT_EQ (r.getAdded().at (0).size, 1u);
          } },
        { "stage size a text", [=] { AdminStageManifestResponse (reply (R"({"status":true,"diff":{"added":[{"path":"a","size":"x","checksum":"c"}]},)" + location + "}")); },
          "type must be number, but is string" },
        { "stage without s3_location", [] { AdminStageManifestResponse (reply (R"({"status":true,"library_version_id":1,"stage_id":2})")); },
          "key 's3_location' not found" },
        { "stage without library_version_id", [] { AdminStageManifestResponse (reply (R"({"status":true,"stage_id":2,"s3_location":"b/p"})")); },
          "key 'library_version_id' not found" },
        { "stage refused keeps its message",
          []
          {
              // The 1 in `added` is no valid entry, so this passes only if the diff of a refused
              // reply is left unread. Unlike the library record, which throws on refusal, this one
              // stays usable and hands back its message.
              const AdminStageManifestResponse r (reply (R"({"status":false,"error_message":"Version exists","diff":{"added":[1]}})"));
              EXPECT_FALSE (r.isSuccess());
              EXPECT_EQ (r.errorMessage(), "Version exists");
              EXPECT_FALSE (r.hasDiff());
          } },
    };
    for (const auto& c : cases)
    {
        const auto what = thrown (c.decode);
        if (c.error.empty())
        {
            // Comparing with the helper's fixed text, not a flag, makes a failure print the
            // unexpected exception.
            EXPECT_EQ (what, "nothing thrown") << c.name;
        }
        else
        {
            // A substring is enough, because the JSON library puts its own exception prefix before
            // the text.
            EXPECT_NE (what.find (c.error), std::string::npos) << c.name << ": " << what;
        }
    }
}
} // namespace
