// The facade's own settings logic: text forms, saving at once, the staff values and the crash-report id.

#include "FacadeTestSupport.h"

#include <CoreLib/crash/CrashReporter.h>

#include <algorithm>
#include <regex>

namespace
{
using kwtest::FacadeTest;
using kwtest::libraryJson;

/** The number of times text occurs in the log. */
int occurrences (const std::string& log, const std::string& text)
{
    // Counts without overlap, as each search starts after the previous match: "aa" occurs once in
    // "aaa". The text must not be empty, since the search would then never move on.
    int count = 0;
    for (auto at = log.find (text); at != std::string::npos; at = log.find (text, at + text.size()))
        ++count;
    return count;
}

TEST_F (FacadeTest, EverySetterSavesAtOnceAndItsGetterReadsItBack)
{
    // Lies inside the test's own home folder; the test itself does not create it.
    const auto folder = juce::File (home.path().string()).getChildFile ("Sample Content");
    const struct
    {
        const char* name;
        std::function<void (KestrowInterface&)> set;
        std::function<bool (KestrowInterface&)> readsBack;
        // A JSON pointer to the value's place in the saved settings.
        const char* pointer;
        // The JSON type counts as well as the value: the flags under ui and admin are the text
        // "true" or "false", while skip_updates is a boolean and the consent a number.
        nlohmann::json saved;
    } cases[] = {
        { "content path", [&] (auto& c) { c.setContentPath (folder); }, [&] (auto& c) { return c.getContentPath() == folder; },
          "/data/user/content_path", folder.getFullPathName().toStdString() },
        { "VST3 folder", [&] (auto& c) { c.setPluginPathOverride (4, false, folder); },
          [&] (auto& c) { return c.getPluginPathOverride (4, false) == folder; }, "/data/user/plugin_path/vst3_64",
          folder.getFullPathName().toStdString() },
        { "remember me", [] (auto& c) { c.setRememberMeEnabled (true); }, [] (auto& c) { return c.isRememberMeEnabled(); },
          "/data/ui/remember_me_enabled", "true" },
        { "window bounds", [] (auto& c) { c.setWindowBounds ({ 10, 20, 1024, 760 }); },
          [] (auto& c) { return c.getWindowBounds() == juce::Rectangle<int> (10, 20, 1024, 760); }, "/data/ui/window_bounds",
          "10 20 1024 760" },
        { "admin panel", [] (auto& c) { c.setAdminPanelShown (true); }, [] (auto& c) { return c.isAdminPanelShown(); },
          "/data/admin/show_admin_panel", "true" },
        { "skip updates", [] (auto& c) { c.setSkipUpdates (true); }, [] (auto& c) { return c.getSkipUpdates(); },
          "/data/user/skip_updates", true },
        { "staff value", [] (auto& c) { c.setAdminValue ("s3_bucket", "bucket-1"); },
          [] (auto& c) { return c.getAdminValue ("s3_bucket") == "bucket-1"; }, "/data/admin/s3_bucket", "bucket-1" },
        { "consent given", [] (auto& c) { c.setCrashReportConsent (true); }, [] (auto& c) { return c.getCrashReportConsent() == 1; },
          "/data/user/crash_report_consent", 1 },
        { "consent refused", [] (auto& c) { c.setCrashReportConsent (false); }, [] (auto& c) { return c.getCrashReportConsent() == 0; },
          "/data/user/crash_report_consent", 0 },
        { "remember me off", [] (auto& c) { c.setRememberMeEnabled (false); }, [] (auto& c) { return ! c.isRememberMeEnabled(); },
          "/data/ui/remember_me_enabled", "false" },
    };

    // The defaults have to be checked before the loop, which stores a value for each of them. A
    // consent of -1 means that no answer is stored, as distinct from 0 for refused.
    EXPECT_EQ (facade().getWindowBounds(), juce::Rectangle<int>()) << "all zero while none are stored";
    EXPECT_FALSE (facade().getSkipUpdates());
    EXPECT_EQ (facade().getCrashReportConsent(), -1);
    EXPECT_EQ (facade().getAdminValue ("s3_bucket"), "");
    for (const auto& c : cases)
    {
        // The cases share one facade and run in order, so the later "consent refused" and
        // "remember me off" must overwrite what earlier cases stored.
        c.set (facade());
        // The file is read before the getter is called, so the save can only come from the setter.
        const auto saved = savedSettings();
        const nlohmann::json::json_pointer pointer (c.pointer);
        // The lookup below is on a const value, which cannot add a missing key, so the key has to
        // be there first.
        ASSERT_TRUE (saved.contains (pointer)) << c.name;
        EXPECT_EQ (saved[pointer], c.saved) << c.name;
        EXPECT_TRUE (c.readsBack (facade())) << c.name;
    }
    // Holds only while the refusal is the last case that sets the consent.
    EXPECT_EQ (Tandrel::CrashReporter::instance().getConsent(), 0) << "the last consent reached the crash reporter";
}

TEST_F (FacadeTest, OnlyTheExactTextTrueCountsForTheStoredFlags)
{
    const struct
    {
        // Null stands for a key that is absent from the settings.
        const char* stored;
        bool enabled;
    } cases[] = { { "true", true }, { "TRUE", false }, { "1", false }, { "True", false }, { nullptr, false } };
    for (const auto& c : cases)
    {
        const auto value = c.stored != nullptr ? nlohmann::json (c.stored) : nlohmann::json();
        // An absent flag gives an empty section, not a key holding null. Both flags get the same
        // text, so one restart tests the two getters.
        restart ({ { "ui", c.stored != nullptr ? nlohmann::json { { "remember_me_enabled", value } } : nlohmann::json::object() },
                   { "admin", c.stored != nullptr ? nlohmann::json { { "show_admin_panel", value } } : nlohmann::json::object() } });
        const auto shown = c.stored != nullptr ? c.stored : "(absent)";
        EXPECT_EQ (facade().isRememberMeEnabled(), c.enabled) << shown;
        EXPECT_EQ (facade().isAdminPanelShown(), c.enabled) << shown;
    }
}

TEST_F (FacadeTest, StoredWindowBoundsAreReadAsText)
{
    // The numbers are x, y, width and height, and a negative position is kept as it is.
    restart ({ { "ui", { { "window_bounds", "-30 40 800 600" } } } });
    EXPECT_EQ (facade().getWindowBounds(), juce::Rectangle<int> (-30, 40, 800, 600));
}

TEST_F (FacadeTest, AnEmptyStaffKeyStoresNothingAndLogsWithoutTheValue)
{
    facade().setAdminValue ("s3_region", "eu-west-1"); // kw.conf exists and holds one staff value
    const auto before = settingsText();
    const std::string value = "wJalrXUtnFEMI-empty-key-value";

    EXPECT_NO_THROW (facade().setAdminValue ("", value));

    EXPECT_EQ (settingsText(), before) << "nothing was saved";
    // The one entry is the s3_region stored above; an empty key would have made it two.
    EXPECT_EQ (savedSettings()["data"]["admin"].size(), 1u);
    EXPECT_EQ (facade().getAdminValue (""), "");
    // Waiting for the message first means that the search for the value below reads a log which
    // already holds this refusal.
    ASSERT_TRUE (eventuallyLogged ("Empty key provided for Admin Data"));
    const auto log = logText();
    EXPECT_EQ (occurrences (log, "Empty key provided for Admin Data"), 1);
    EXPECT_EQ (log.find (value), std::string::npos);
}

TEST_F (FacadeTest, TheUploadSecretNeverReachesTheSettingsFileOrTheLogInTheClear)
{
    const std::string secret = "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY";
    facade().setAdminValue ("s3_secret", secret);
    EXPECT_EQ (facade().getAdminValue ("s3_secret"), juce::String (secret)) << "the staff page gets it back";
    EXPECT_EQ (settingsText().find (secret), std::string::npos);
    // The check above would also pass if nothing had been saved; the prefix shows that a value is
    // there, in another form than the one given.
    EXPECT_TRUE (juce::String (savedSettings()["data"]["admin"]["s3_secret"].get<std::string>()).startsWith ("prot1:"));
    EXPECT_EQ (logText().find (secret), std::string::npos);
}

TEST_F (FacadeTest, AStaffValueThatCannotBeSavedIsLoggedByItsKeyOnly)
{
    // A folder in the place of kw.conf cannot be read, so every save refuses.
    destroyFacade();
    // The facade is gone by now, so it does not hold or rewrite the file during the swap.
    const auto file = kwcore::getSettingsFolder().getChildFile ("kw.conf");
    ASSERT_TRUE (file.deleteFile());
    // Creating the child makes kw.conf itself a folder, and one that is not empty.
    ASSERT_TRUE (file.getChildFile ("in the way").create().wasOk());
    restartAsItIs();

    const std::string value = "AKIA-value-that-must-stay-out-of-the-log";
    // A failed save must reach the caller as a log line, not as an exception. The panel flag below
    // fails in the same way, under its own key.
    EXPECT_NO_THROW (facade().setAdminValue ("s3_key", value));
    EXPECT_NO_THROW (facade().setAdminPanelShown (true));

    EXPECT_TRUE (eventuallyLogged ("Admin Data \"s3_key\" was not stored - Could not write to"));
    EXPECT_TRUE (eventuallyLogged ("Admin Data \"show_admin_panel\" was not stored - Could not write to"));
    // Read only after both messages have arrived, so the absences checked below cover both failed
    // saves.
    const auto log = logText();
    EXPECT_EQ (log.find (value), std::string::npos);
    EXPECT_EQ (log.find ("Empty key"), std::string::npos) << "the cause is not misreported";
    EXPECT_TRUE (file.isDirectory()) << "the unreadable settings are left as they are";
}

TEST_F (FacadeTest, ARegeneratedCrashReportIdIsANewVersion4UuidSavedWithTheNextSetter)
{
    // Any setter saves the settings, so the file exists and its id can be compared later; the id
    // reads as empty text if none is stored.
    facade().setSkipUpdates (false);
    const auto savedBefore = savedSettings()["data"]["user"].value ("crash_report_guid", "");

    facade().regenerateCrashReportId();
    const auto first = facade().getCrashReportId().toStdString();
    facade().regenerateCrashReportId();
    const auto second = facade().getCrashReportId().toStdString();

    EXPECT_NE (first, second);
    // The third group begins with the version digit 4 and the fourth with 8, 9, a or b. Counting
    // the hyphens these are characters 14 (8+1+4+1) and 19 (14+4+1), which the loop also checks
    // one by one.
    const std::regex canonical ("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    for (const auto& id : { first, second })
    {
        EXPECT_TRUE (std::regex_match (id, canonical)) << id;
        ASSERT_EQ (id.size(), 36u);
        EXPECT_EQ (id[14], '4') << id;
        EXPECT_NE (std::string ("89ab").find (id[19]), std::string::npos) << id;
    }

    EXPECT_EQ (savedSettings()["data"]["user"].value ("crash_report_guid", ""), savedBefore) << "not saved by itself";
    // Saving an unrelated setting writes the current id along with it, so the file goes straight
    // to the second id.
    facade().setSkipUpdates (true);
    EXPECT_EQ (savedSettings()["data"]["user"].value ("crash_report_guid", ""), second);
}

TEST_F (FacadeTest, ARefusedDownloadSourceChangesAndSavesNothing)
{
    ASSERT_TRUE (hello().success);
    // Makes sure that there is a saved file to compare with after the refusal.
    facade().setSkipUpdates (false);
    const auto before = settingsText();
    ASSERT_TRUE (facade().isCloudFrontSelected());

    // Only hello() has been called so far. The same call is accepted below once login() has
    // succeeded, so the refusal depends on the login and not on the value.
    EXPECT_THROW (facade().setCloudFrontSelected (false), std::logic_error);
    EXPECT_TRUE (facade().isCloudFrontSelected());
    EXPECT_EQ (settingsText(), before);

    ASSERT_TRUE (login().success);
    facade().setCloudFrontSelected (false);
    EXPECT_FALSE (facade().isCloudFrontSelected());
    // The source is stored under "cdn" as a text name, not as the boolean which the setter takes.
    EXPECT_EQ (savedSettings()["data"]["user"]["cdn"], "s3") << "saved at once";
}
} // namespace
