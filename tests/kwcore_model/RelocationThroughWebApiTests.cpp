// Relocation and reset through the real web-API client against the local stand-in of the vendor's services.
#include "ControllerTestSupport.h"

// The stand-in client of the web-API tests, compiled into this program as well.
#include <StandIn.h>

#include <kwcore/api/Client.h>
#include <kwcore/controller/LibraryRelocator.h>
#include <kwcore/controller/LibraryResetter.h>
#include <kwcore/http/Endpoint.h>
#include <kwcore/http/Http.h>
#include <kwcore/properties/SharedPropertiesFile.h>

#include <platform/fakes/FakeContentDirRegistry.h>

#include <gtest/gtest.h>

using namespace kwtest;
using namespace kwtest::controller;

namespace
{
class RelocationThroughWebApiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* name : { "http_proxy", "https_proxy", "HTTPS_PROXY", "HTTP_PROXY", "all_proxy", "ALL_PROXY", "no_proxy" })
            env.clear (name);
        // Must be in the settings before the login, or requestNames() would not recognise that
        // request as this test's.
        guid = testPath ("");
        settings.instanceGuid = guid;
        client = std::make_unique<kwcore::Api::Client> (
            &settings, &maker, kwcore::Http::Endpoint::makePlain ("127.0.0.1", std::to_string (StandIn::get().port ("http"))));
        // A fatal failure in SetUp keeps the test body from running without a login. The password
        // holds spaces, an ampersand and an equals sign, which have a meaning of their own in
        // form-encoded text.
        ASSERT_TRUE (client->login ("user@example.test", "correct horse & battery=staple").isSuccess());
    }

    /** This test's requests as the stand-in received them. */
    std::vector<std::string> requestNames() const
    {
        std::vector<std::string> names;
        for (const auto& entry : StandIn::get().journal ("/api/"))
        {
            // The reference extends the life of the temporary that value() returns. is_object()
            // has to be asked first, because value() throws on JSON that is no object.
            const auto& data = entry.value ("data", nlohmann::json());
            if (data.is_object() && data.value ("instance_guid", "") == guid)
                names.push_back (entry.value ("request", ""));
        }
        return names;
    }

    /** The catalogue's library with map id 5001, as a refresh brings it. */
    static kwcore::OwnedLibrary auroraStrings()
    {
        auto library = makeLibrary (5001, true);
        library.tandrel_settings_key = "AuroraStrings";
        library.installation_folder = "Aurora Strings";
        return library;
    }

    ScopedEnvironment env;
    TestFolders folders;
    kwcore::AppData settings { "7.0.0-test", folders };
    kwcore::HttpMaker maker { [] { return std::make_unique<kwcore::Http::Http>(); } };
    // Holds pointers to settings and maker. Both are declared before it and so are destroyed after
    // it.
    std::unique_ptr<kwcore::Api::Client> client;
    std::string guid;
    plat::fakes::FakeContentDirRegistry registry;
    TempDir dir { "kw-relocate-web" };
    LogCapture logs;
};

TEST_F (RelocationThroughWebApiTest, RelocationRegistersTheCataloguesSettingsAndContentFolder)
{
    StandIn::get().script ("/api/" + guid + "/getNksMacRegFileName",
                           { { "reply",
                               { { "status", true },
                                 { "error_message", "" },
                                 { "filename",
                                   nlohmann::json::array ({ { { "filename", "com.example.aurora.plist" }, { "part_id", 7001 }, { "installation_target", 30 } },
                                                            { { "filename", "Aurora Strings.nks.reg" }, { "part_id", 7002 }, { "installation_target", 82 } } }) } } } });

    const auto propertiesFile = fileOf (dir / "Vestrane.properties");
    const auto location = fileOf (dir / "Moved");
    kwcore::LibraryRelocator relocator (*client, "map 5001: ", registry, propertiesFile);
    relocator.relocate (auroraStrings(), location, true);

    // "Aurora Strings.nks.reg" cut at its first dot gives "Aurora Strings"; the space is kept.
    const std::string key = "SOFTWARE\\Native Instruments\\Aurora Strings";
    const auto nks = location.getChildFile ("NKS").getFullPathName().toStdString();
    EXPECT_EQ (registry.getValue (plat::ContentDirRegistry::View::bits32, key, "ContentDir"), nks);
    EXPECT_EQ (registry.getValue (plat::ContentDirRegistry::View::bits64, key, "ContentDir"), nks);

    auto table = kwcore::readSharedProperties (propertiesFile);
    EXPECT_EQ (table["AuroraStrings"]["samples"], std::vector<juce::String> { location.getChildFile ("Samples").getFullPathName() });
    EXPECT_EQ (table["AuroraStrings"]["presets"], std::vector<juce::String> { location.getChildFile ("Presets").getFullPathName() });
    EXPECT_TRUE (logs.contains (spdlog::level::info, "map 5001:  saved settings"));
    // Three requests in this order; the login is SetUp's.
    EXPECT_EQ (requestNames(), (std::vector<std::string> { "login", "getNksMacRegFileName", "getTandrelSettings" }));
}

TEST_F (RelocationThroughWebApiTest, ResetFindsTheLibraryInTheReplyOrRaises)
{
    TestFolders noFolders;
    kwcore::LibraryControllerServices services;
    services.contentDirs = std::make_shared<plat::fakes::FakeContentDirRegistry>();
    services.sharedPropertiesFile = fileOf (dir / "Vestrane.properties");

    // Starts out as installed, so the false below shows that the controller took over the result
    // of the reset.
    kwcore::LibraryController known (auroraStrings(), *client, maker, settings, noFolders, services);
    known.reset (true);
    EXPECT_FALSE (known.getLibrary().is_installed);
    EXPECT_EQ (known.getLibrary().title_without_version_number, "Aurora Strings");

    kwcore::LibraryController unknown (makeLibrary (999, true), *client, maker, settings, noFolders, services);
    try
    {
        unknown.reset (false);
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ (e.what(), "There was a problem, please refresh libraries");
    }
    // The failed reset leaves the controller's library as it was.
    EXPECT_TRUE (unknown.getLibrary().is_installed);
    EXPECT_TRUE (logs.contains (spdlog::level::info, "map 999:  resetting failed because although the API response indicated success, it "
                                                     "did not include the updated library data"));
    EXPECT_EQ (requestNames(), (std::vector<std::string> { "login", "resetLibrary", "resetLibrary" }));
}
} // namespace
