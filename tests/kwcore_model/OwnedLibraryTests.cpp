/*
 * Checks how JSON records and server replies turn into kwcore objects, and how the resulting
 * OwnedLibrary behaves. The table-driven suite starts from one valid library object, lets a row
 * alter it, and compares either the decoded record or the exact exception text. Later tests wrap
 * bodies in replies and show that the response types treat bad input differently: the library list
 * logs and drops a bad element, while the privileges reply throws. The rest covers size texts,
 * install folders, copying and encoding back to JSON. Many expected numbers come from the defaults
 * of the kwtest helpers, so changing those helpers changes the results here.
 */
#include "LibraryTestSupport.h"
#include "SettingsTestSupport.h"

#include <kwcore/api/GetPrivResponse.h>
#include <kwcore/api/GetTandrelSettingsResponse.h>
#include <kwcore/library/ByteSize.h>
#include <kwcore/library/GetLibrariesResponse.h>
#include <kwcore/library/LibraryJson.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using nlohmann::json;

namespace
{
// One row of the decoding table. A row for a good reply fills check and leaves error null; a row
// for a bad one passes nullptr as check and gives the message. The test branches on error alone,
// so a row with neither would call an empty std::function and throw std::bad_function_call.
struct DecodeCase
{
    const char* name;
    std::function<void (json&)> change;
    std::function<void (const kwcore::OwnedLibrary&)> check; ///< set for a good reply
    const char* error = nullptr;                               ///< what() of the expected exception
};

// GoogleTest finds this overload by argument-dependent lookup when it prints a parameter. Without
// it the report would show the raw bytes of the struct instead of the row's name.
void PrintTo (const DecodeCase& c, std::ostream* out) { *out << c.name; }

class LibraryDecoding : public testing::TestWithParam<DecodeCase>
{
};

// The valid object is built afresh for every row, so a change made by one row cannot reach the
// next.
TEST_P (LibraryDecoding, DecodesOrRaisesTheExactError)
{
    const auto& c = GetParam();
    auto object = kwtest::libraryJson();
    c.change (object);
    kwcore::OwnedLibrary library;
    if (c.error != nullptr)
    {
        try
        {
            kwcore::parseOwnedLibrary (object, library);
            // FAIL records the failure and returns from the test. By default it does not throw, so
            // the catch below does not swallow it.
            FAIL() << "no exception";
        }
        catch (const std::exception& e)
        {
            // The whole text is compared, including the parts worded by nlohmann::json. A library
            // upgrade that rephrases its errors breaks these rows even if decoding still works.
            EXPECT_STREQ (e.what(), c.error);
        }
        // Error rows hold an empty check, so control must not reach the call at the end.
        return;
    }
    kwcore::parseOwnedLibrary (object, library);
    c.check (library);
}

// The plug-in id arrives as text and is read by its leading digits: " 12abc" gives 12, while
// "4294967296" is one above the 32-bit limit and is out of range. The other ids arrive as numbers:
// 12.9 is cut to 12 and true becomes 1. The sign is tested before the fraction is cut, so -0.5 is
// refused instead of becoming 0. A bad prerequisite entry is reported under the key 'id', not
// under the name of its array.
const DecodeCase decodeCases[] = {
    { "good", [] (json&) {},
      [] (const kwcore::OwnedLibrary& l)
      {
          // These values are the defaults of kwtest::libraryJson. Rows further down rely on them
          // too, for example on the map id 7001.
          EXPECT_EQ (l.product_id, 12u);
          EXPECT_EQ (l.download_library_map_id, 7001u);
          EXPECT_EQ (l.library_version_id, 47u);
          EXPECT_TRUE (l.is_resettable);
          EXPECT_FALSE (l.is_installed);
          EXPECT_EQ (l.installation_folder, "Strings");
          EXPECT_EQ (l.tandrel_plugin_id, 0u);
          EXPECT_EQ (l.html, "<p>Strings</p>");
          // ASSERT stops the row here when the list is empty, because files[0] on the next line
          // would then read past the end.
          ASSERT_EQ (l.files.size(), 1u);
          EXPECT_EQ (l.files[0].parts.size(), 1u);
          EXPECT_EQ (l.getBytesToDownload(), 90u);
      } },
    { "plug-in id null", [] (json& j) { j["tandrel_plugin_id"] = nullptr; },
      [] (const kwcore::OwnedLibrary& l) { EXPECT_EQ (l.tandrel_plugin_id, 0u); } },
    { "plug-in id with trailing space", [] (json& j) { j["tandrel_plugin_id"] = "77 "; },
      [] (const kwcore::OwnedLibrary& l) { EXPECT_EQ (l.tandrel_plugin_id, 77u); } },
    { "plug-in id stops at a letter", [] (json& j) { j["tandrel_plugin_id"] = " 12abc"; },
      [] (const kwcore::OwnedLibrary& l) { EXPECT_EQ (l.tandrel_plugin_id, 12u); } },
    { "plug-in id at the 32-bit limit", [] (json& j) { j["tandrel_plugin_id"] = "4294967295"; },
      [] (const kwcore::OwnedLibrary& l) { EXPECT_EQ (l.tandrel_plugin_id, 4294967295u); } },
    { "plug-in id empty", [] (json& j) { j["tandrel_plugin_id"] = ""; }, nullptr, "invalid stoul argument" },
    { "plug-in id above 32 bits", [] (json& j) { j["tandrel_plugin_id"] = "4294967296"; }, nullptr, "stoul argument out of range" },
    { "plug-in id far above 64 bits", [] (json& j) { j["tandrel_plugin_id"] = "99999999999999999999999"; }, nullptr,
      "stoul argument out of range" },
    { "plug-in id as a number", [] (json& j) { j["tandrel_plugin_id"] = 5; }, nullptr,
      "[json.exception.type_error.302] type must be string, but is number" },
    { "float id truncates", [] (json& j) { j["product_id"] = 12.9; },
      [] (const kwcore::OwnedLibrary& l) { EXPECT_EQ (l.product_id, 12u); } },
    { "boolean id", [] (json& j) { j["product_id"] = true; },
      [] (const kwcore::OwnedLibrary& l) { EXPECT_EQ (l.product_id, 1u); } },
    { "64-bit map id", [] (json& j) { j["download_library_map_id"] = 5000000000ull; },
      [] (const kwcore::OwnedLibrary& l)
      {
          // 5000000000 does not fit in 32 bits and would shrink to 705032704 there. Checking the
          // file and the part as well proves that the id is handed down from the library at full
          // width.
          EXPECT_EQ (l.download_library_map_id, 5000000000ull);
          EXPECT_EQ (l.files[0].download_library_map_id, 5000000000ull);
          EXPECT_EQ (l.files[0].parts[0].download_library_map_id, 5000000000ull);
      } },
    { "64-bit library id", [] (json& j) { j["library_version_id"] = 18446744073709551615ull; },
      [] (const kwcore::OwnedLibrary& l) { EXPECT_EQ (l.library_version_id, 18446744073709551615ull); } },
    { "64-bit part id", [] (json& j) { j["files"][0]["parts"][0]["part_id"] = 6000000000ull; },
      [] (const kwcore::OwnedLibrary& l) { EXPECT_EQ (l.files[0].parts[0].part_id, 6000000000ull); } },
    { "negative id", [] (json& j) { j["product_id"] = -1; }, nullptr, "key 'product_id' holds a negative id: -1" },
    { "negative float id", [] (json& j) { j["library_id"] = -0.5; }, nullptr, "key 'library_id' holds a negative id: -0.5" },
    { "negative part id", [] (json& j) { j["files"][0]["parts"][0]["part_id"] = -3; }, nullptr,
      "key 'part_id' holds a negative id: -3" },
    { "negative prerequisite", [] (json& j) { j["prerequisite_download_library_map_ids"] = { 4, -4 }; }, nullptr,
      "key 'id' holds a negative id: -4" },
    { "id as a string", [] (json& j) { j["product_id"] = "x"; }, nullptr,
      "[json.exception.type_error.302] type must be number, but is string" },
    { "id as null", [] (json& j) { j["order_id"] = nullptr; }, nullptr,
      "[json.exception.type_error.302] type must be number, but is null" },
    { "flag 2 is true", [] (json& j) { j["is_installed"] = 2; },
      [] (const kwcore::OwnedLibrary& l) { EXPECT_TRUE (l.is_installed); } },
    { "flag false", [] (json& j) { j["is_installed"] = false; },
      [] (const kwcore::OwnedLibrary& l) { EXPECT_FALSE (l.is_installed); } },
    { "text as a number", [] (json& j) { j["html"] = 3; }, nullptr,
      "[json.exception.type_error.302] type must be string, but is number" },
    { "missing files", [] (json& j) { j.erase ("files"); }, nullptr, "[json.exception.out_of_range.403] key 'files' not found" },
    { "missing key inside a file", [] (json& j) { j["files"][0].erase ("checksum"); }, nullptr,
      "[json.exception.out_of_range.403] key 'checksum' not found" },
    { "file that is not an object", [] (json& j) { j["files"] = json::array ({ 3 }); }, nullptr,
      "[json.exception.type_error.304] cannot use at() with number" },
    { "files null", [] (json& j) { j["files"] = nullptr; },
      [] (const kwcore::OwnedLibrary& l)
      {
          // A null list counts as empty, whereas a list whose key is absent raises out_of_range
          // 403. The largest size then stays 0.
          EXPECT_TRUE (l.files.empty());
          EXPECT_EQ (l.bytes_largest_file, 0u);
      } },
    { "files as an object in key order", [] (json& j) { j["files"] = { { "b", kwtest::fileJson (20) }, { "a", kwtest::fileJson (10) } }; },
      [] (const kwcore::OwnedLibrary& l)
      {
          // An object is accepted in place of an array and its values are taken in key order. "b"
          // is inserted first, yet the file under "a", with 10 bytes, comes out first because
          // nlohmann::json sorts object keys.
          ASSERT_EQ (l.files.size(), 2u);
          EXPECT_EQ (l.files[0].bytes_uncompressed, 10u);
          EXPECT_EQ (l.files[1].bytes_uncompressed, 20u);
      } },
    { "single prerequisite value", [] (json& j) { j["prerequisite_download_library_map_ids"] = 9; },
      [] (const kwcore::OwnedLibrary& l) { EXPECT_EQ (l.prerequisite_download_library_map_ids, std::vector<std::uint64_t> { 9 }); } },
    { "largest file and map ids",
      [] (json& j) { j["files"] = json::array ({ kwtest::fileJson (10), kwtest::fileJson (30), kwtest::fileJson (20) }); },
      [] (const kwcore::OwnedLibrary& l)
      {
          // bytes_largest_file is worked out from the decoded files. The sizes are 10, 30 and 20,
          // with the maximum in the middle, so taking merely the first or the last file would
          // fail.
          EXPECT_EQ (l.bytes_largest_file, 30u);
          for (const auto& file : l.files)
          {
              EXPECT_EQ (file.download_library_map_id, 7001u);
              for (const auto& part : file.parts)
                  EXPECT_EQ (part.download_library_map_id, 7001u);
          }
      } },
    { "hostile folder names decode and are refused at use", [] (json& j) { j["installation_folder"] = "../../etc"; },
      [] (const kwcore::OwnedLibrary& l) { EXPECT_EQ (l.installation_folder, "../../etc"); } },
};

// The last argument builds the test name from the row's name. GoogleTest accepts only letters,
// digits and underscores and needs unique names, so "plug-in id null" becomes "plug_in_id_null".
// Two rows that differ only in punctuation would collide.
INSTANTIATE_TEST_SUITE_P (Replies, LibraryDecoding, testing::ValuesIn (decodeCases),
                          [] (const auto& info)
                          {
                              std::string name;
                              // The cast matters because std::isalnum is undefined for negative
                              // values, which a plain char can hold.
                              for (const char* c = info.param.name; *c != 0; ++c)
                                  name += std::isalnum (static_cast<unsigned char> (*c)) ? *c : '_';
                              return name;
                          });

// Covers a key read directly from the library object, where the table's rows for absent keys
// remove the file list or a key inside a file.
TEST (LibraryDecoding, MissingKeyOfTheLibraryItselfIsReported)
{
    auto object = kwtest::libraryJson();
    object.erase ("sampler");
    kwcore::OwnedLibrary library;
    EXPECT_THROW (
        {
            try
            {
                kwcore::parseOwnedLibrary (object, library);
            }
            catch (const json::out_of_range& e)
            {
                EXPECT_STREQ (e.what(), "[json.exception.out_of_range.403] key 'sampler' not found");
                // Rethrown so that EXPECT_THROW can check the type after the text has been checked
                // here. Without it the outer macro would report that nothing was thrown.
                throw;
            }
        },
        json::out_of_range);
}

// Four libraries go in, the second without its html and the fourth with a broken part. Numbers 1
// and 3 must survive in their original order, and the log must hold exactly one line per dropped
// library, in array order.
TEST (LibrariesReply, BadElementIsLoggedAndSkipped)
{
    // Has to exist before the response is built, so that messages written on the way are captured.
    kwtest::LogCapture log;
    auto second = kwtest::libraryJson (2);
    second.erase ("html");
    auto fourth = kwtest::libraryJson (4);
    fourth["files"][0]["parts"][0].erase ("bytes"); // a bad part drops its whole library
    const auto body = json { { "libraries", json::array ({ kwtest::libraryJson (1), second, kwtest::libraryJson (3), fourth }) } };

    const kwcore::Api::GetLibrariesResponse response (kwtest::reply (body, true));

    ASSERT_EQ (response.libraries().size(), 2u);
    EXPECT_EQ (response.libraries()[0].download_library_map_id, 1u);
    EXPECT_EQ (response.libraries()[1].download_library_map_id, 3u);
    EXPECT_EQ (log.texts(), (std::vector<std::string> { "Error: [json.exception.out_of_range.403] key 'html' not found",
                                                        "Error: [json.exception.out_of_range.403] key 'bytes' not found" }));
    // Dropping records does not turn the reply into a failure, so a caller that looks only at
    // isSuccess will not notice a shortened list.
    EXPECT_TRUE (response.isSuccess());
    EXPECT_TRUE (response.outcome().isCompleted());
}

// The body holds a perfectly valid library, so the empty result proves that a failed reply is not
// decoded at all. The server's message goes to the log and no exception is raised.
TEST (LibrariesReply, FailedReplyGivesNoRecords)
{
    kwtest::LogCapture log;
    const kwcore::Api::GetLibrariesResponse response (
        kwtest::reply ({ { "libraries", json::array ({ kwtest::libraryJson() }) } }, false, "session expired"));
    EXPECT_TRUE (response.libraries().empty());
    EXPECT_TRUE (log.contains (spdlog::level::err, "Error: session expired"));
}

// An absent or null is_admin means false, but a value of another type is an error: the text "yes"
// does not count as true. A failed reply throws even though its body says true, so a refusal can't
// be mistaken for an answer.
TEST (PrivilegesReply, AdminFlagAndFailures)
{
    EXPECT_FALSE (kwcore::Api::GetPrivResponse (kwtest::reply (json::object(), true)).isAdmin());
    EXPECT_FALSE (kwcore::Api::GetPrivResponse (kwtest::reply ({ { "is_admin", nullptr } }, true)).isAdmin());
    EXPECT_TRUE (kwcore::Api::GetPrivResponse (kwtest::reply ({ { "is_admin", true } }, true)).isAdmin());

    try
    {
        kwcore::Api::GetPrivResponse response (kwtest::reply ({ { "is_admin", "yes" } }, true));
        FAIL() << "no exception";
    }
    catch (const json::type_error& e)
    {
        EXPECT_STREQ (e.what(), "[json.exception.type_error.302] type must be boolean, but is string");
    }

    try
    {
        kwcore::Api::GetPrivResponse response (kwtest::reply ({ { "is_admin", true } }, false, "not signed in"));
        FAIL() << "no exception";
    }
    catch (const std::logic_error& e)
    {
        // nlohmann's exceptions do not derive from std::logic_error, so this handler tells a
        // failed reply from a body that could not be decoded. The response's own name is put
        // before the server's message.
        EXPECT_STREQ (e.what(), "GetPrivResponse: not signed in");
    }
}

// A failed reply gives an empty list even with a good body, and so does a successful one without
// the key. An entry lacking its path makes the constructor throw, unlike the library list, which
// skips the bad element.
TEST (TandrelSettingsReply, ListOnlyForSuccess)
{
    const json body = { { "settings", json::array ({ { { "key", "samples" }, { "path", "Samples" } },
                                                     { { "key", "patches" }, { "path", "Patches\\Factory" } } }) } };
    const kwcore::Api::GetTandrelSettingsResponse good (kwtest::reply (body, true));
    ASSERT_EQ (good.settings().size(), 2u);
    EXPECT_EQ (good.settings()[1].key, "patches");
    EXPECT_EQ (good.settings()[1].path, "Patches\\Factory");

    EXPECT_TRUE (kwcore::Api::GetTandrelSettingsResponse (kwtest::reply (body, false)).settings().empty());
    EXPECT_TRUE (kwcore::Api::GetTandrelSettingsResponse (kwtest::reply (json::object(), true)).settings().empty());
    EXPECT_THROW (kwcore::Api::GetTandrelSettingsResponse (kwtest::reply ({ { "settings", json::array ({ { { "key", "x" } } }) } }, true)),
                  json::out_of_range);
}

TEST (ByteSize, TextForms)
{
    // A unit starts exactly at its power of 1024, and larger units show more decimals: none for
    // KB, one for MB, two for GB, three for TB. 1536 bytes are 1.5 KB and print as "2 KB" because
    // KB is rounded to a whole number.
    const std::pair<std::uint64_t, const char*> cases[] = { { 0, "0 bytes" },
                                                            { 1023, "1023 bytes" },
                                                            { 1024, "1 KB" },
                                                            { 1536, "2 KB" },
                                                            { 1048576, "1.0 MB" },
                                                            { 1073741824, "1.00 GB" },
                                                            { 1099511627776ull, "1.000 TB" },
                                                            { 5368709120ull, "5.00 GB" } };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ (kwcore::formatByteSize (bytes), text) << bytes;
}

TEST (OwnedLibraryRecord, SizesRangesAndStatus)
{
    kwcore::OwnedLibrary library;
    // Both size getters use the fallback while bytes_to_download has not been filled in. Once that
    // holds 7, the download size no longer follows the fallback of 5.
    library.size_fallback = 5;
    EXPECT_EQ (library.getBytesToDownload(), 5u);
    EXPECT_EQ (library.getBytesRequiredOnDisk(), 5u);
    library.bytes_to_download = 7;
    EXPECT_EQ (library.getBytesToDownload(), 7u);

    EXPECT_TRUE (library.isStandardRange());
    // The comparison is case-sensitive: the lower-case spelling still counts as standard, the
    // mixed-case one does not.
    library.range_name = "ve recordings";
    EXPECT_TRUE (library.isStandardRange());
    library.range_name = "VE Recordings";
    EXPECT_FALSE (library.isStandardRange());
    // The name is changed first, so that the excluded range can't be the cause of the false below.
    library.range_name = "Core";
    library.is_tovik = true;
    EXPECT_FALSE (library.isStandardRange());

    // One call has to leave the whole status consistent: flag, idle state, text, total and
    // percentage.
    library.status.setInstalled (1234);
    EXPECT_TRUE (library.status.isInstalled());
    EXPECT_TRUE (library.status.isIdle());
    EXPECT_EQ (library.status.shortText, "Installed");
    EXPECT_EQ (library.status.installTotalBytes, 1234u);
    EXPECT_EQ (library.status.downloadPercent, 100.0);
    EXPECT_EQ (kwcore::getOperatingSystemName(), "win");
}

// The alive flag belongs to one object and tells outside holders whether that object still exists.
// Copying or assigning must therefore never carry it over, or the end of a short-lived copy would
// mark the original as gone.
TEST (OwnedLibraryRecord, CopiesShareWarningsButNotTheAliveFlag)
{
    auto core = std::make_unique<kwcore::OwnedLibrary>();
    std::weak_ptr<bool> coreAlive = core->alive;
    {
        const kwcore::OwnedLibrary copy (*core);
        EXPECT_NE (copy.alive, core->alive);
        EXPECT_EQ (copy.contentWarnings, core->contentWarnings);
    }
    // The copy has been destroyed by now. Its destructor must have cleared only its own flag.
    EXPECT_TRUE (*coreAlive.lock());

    kwcore::OwnedLibrary assigned;
    const auto ownFlag = assigned.alive;
    assigned = *core;
    EXPECT_EQ (assigned.alive, ownFlag);
    EXPECT_EQ (assigned.contentWarnings, core->contentWarnings);

    // The strong pointer keeps the bool itself alive past the reset, so the false written on
    // destruction can still be read. With just the weak pointer, lock() would give null.
    const auto flagSeenByJob = coreAlive.lock();
    core.reset();
    EXPECT_FALSE (*flagSeenByJob);
}

// The folder name is appended to the location unless the location already ends in it, so
// "/Libs/Strings" with "Strings" does not become "/Libs/Strings/Strings". A leading "~" is kept as
// an ordinary character and not taken as a home folder.
TEST (OwnedLibraryRecord, InstallFolderRuleAndHostileNames)
{
    kwcore::OwnedLibrary library;
    library.installLocation = juce::File ("/Libs");
    library.installation_folder = "Strings";
    EXPECT_EQ (library.getInstallFolder().getFullPathName(), "/Libs/Strings");
    library.installLocation = juce::File ("/Libs/Strings");
    EXPECT_EQ (library.getInstallFolder().getFullPathName(), "/Libs/Strings");
    library.installation_folder = "";
    EXPECT_EQ (library.getInstallFolder().getFullPathName(), "/Libs/Strings");
    library.installation_folder = "~backup";
    EXPECT_EQ (library.getInstallFolder().getFullPathName(), "/Libs/Strings/~backup");

    // The name must be a single path component. Absolute paths, "." and "..", and names with
    // either kind of slash are refused, the backslash even where it is no separator. Decoding
    // accepts such names, so this getter is where they are stopped.
    for (const char* hostile : { "/etc", "..", "../x", "a/b", "Strings\\..\\..", "." })
    {
        library.installation_folder = hostile;
        try
        {
            (void) library.getInstallFolder();
            // ADD_FAILURE does not leave the test, so the remaining names are still tried.
            ADD_FAILURE() << hostile << " was accepted";
        }
        catch (const std::invalid_argument& e)
        {
            EXPECT_NE (std::string (e.what()).find (hostile), std::string::npos) << e.what();
        }
    }
}

TEST (OwnedLibraryRecord, EncodersWriteTheDecodedKeys)
{
    kwcore::OwnedLibrary library;
    kwcore::parseOwnedLibrary (kwtest::libraryJson(), library);
    const auto encoded = kwcore::libraryToJson (library);
    // The value is not in step with a fixed field but follows from the decoded files: the single
    // default file has 10 bytes uncompressed.
    EXPECT_EQ (encoded.at ("bytes_largest_file"), 10);
    EXPECT_FALSE (encoded.contains ("product_id"));
    auto expectedFile = kwtest::fileJson();
    expectedFile["is_compressed"] = true; // flags are written as booleans
    EXPECT_EQ (kwcore::libraryFileToJson (library.files[0]), expectedFile);
    EXPECT_EQ (kwcore::libraryPartToJson (library.files[0].parts[0]), kwtest::partJson());
}
} // namespace
