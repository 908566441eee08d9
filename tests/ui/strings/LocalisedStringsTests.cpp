// The localised-strings table: the loader's rules over fixture texts, the placeholder passes, and the embedded
// table itself (its sections, keys, line ends and the entries whose exact form matters).

#include <strings/LocalisedStrings.h>

#include <EmbeddedResources.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
/** The embedded table's bytes. */
std::string embeddedTable()
{
    // Filled in by the lookup below.
    int size = 0;
    const char* data = EmbeddedResources::findByName ("KWLocalStrings_csv", size);
    // The explicit length keeps every byte, including a NUL, and does not rely on a terminator. A
    // resource that is not found becomes an empty string, which the section test reports before it
    // looks at anything else.
    return data == nullptr ? std::string() : std::string (data, static_cast<std::size_t> (size));
}

/** The table's lines, split at CR LF only. */
std::vector<std::string> crlfLines (const std::string& text)
{
    // A CR or LF that stands alone is left inside its line on purpose; the section test searches
    // the lines for such leftovers.
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The next search begins at start, which the body has already moved past the line end. For
    // "A\r\nB" the first end is 1, "A" is stored, start becomes 3, nothing more is found, and "B"
    // is added after the loop.
    for (auto end = text.find ("\r\n"); end != std::string::npos; end = text.find ("\r\n", start))
    {
        lines.push_back (text.substr (start, end - start));
        start = end + 2;
    }
    // A last line without a line end is kept. Text that ends in CR LF leaves start equal to its
    // size, so no empty line is added for it.
    if (start < text.size())
        lines.push_back (text.substr (start));
    return lines;
}

TEST (LocalisedStrings, LoaderRulesOverFixtureTexts)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::vector<std::pair<juce::String, juce::String>> translations; ///< key, what translate gives
        // Counts the keys that are new to the table, not the lines read: "A,1\nA,2" adds one
        // entry.
        int newEntries;
    };
    // A key listed with itself as its translation is expected to be absent, because translate
    // returns an unknown key unchanged. So " K,x" defines " K" with its space and leaves "K"
    // unknown, and "C" is not read after the NUL. That text is given a length since the string
    // would otherwise stop at the NUL; 13 covers the twelve written characters and the literal's
    // own terminator. The last case shows that the loader tells entries from titles by the comma
    // alone.
    const Case cases[] = {
        { "the text keeps every comma after the first", "K,a,b", { { "K", "a,b" } }, 1 },
        { "spaces before the comma belong to the key", " K,x", { { " K", "x" }, { "K", "K" } }, 1 },
        { "an entry ending at its comma has an empty text", "E,", { { "E", "" } }, 1 },
        { "quotes and markup are kept", "Q,\"a\" <br>\xe2\x80\x9c", { { "Q", juce::String::fromUTF8 ("\"a\" <br>\xe2\x80\x9c") } }, 1 },
        { "banners, titles and blank lines are skipped",
          "===========================================\nCOMMON\n===========================================\n\nA,1\n\n", { { "A", "1" } }, 1 },
        { "a later line wins", "A,1\nA,2", { { "A", "2" } }, 1 },
        { "LF ends a line", "A,1\nB,2", { { "A", "1" }, { "B", "2" } }, 2 },
        { "CR LF ends a line", "A,1\r\nB,2\r\n", { { "A", "1" }, { "B", "2" } }, 2 },
        { "a lone CR ends a line", "A,1\rB,2\r", { { "A", "1" }, { "B", "2" } }, 2 },
        { "blank lines between CR LF ends", "A,1\r\n\r\n\r\nB,2", { { "A", "1" }, { "B", "2" } }, 2 },
        { "text after a NUL is ignored", std::string ("A,1\nB,2\0C,3\n", 13), { { "A", "1" }, { "B", "2" }, { "C", "C" } }, 2 },
        { "a title holding a comma becomes an entry", "Title, with a comma", { { "Title", " with a comma" } }, 1 },
    };
    for (const auto& c : cases)
    {
        // A new table for each case, so that no entry is carried over to the next. It is not
        // empty: the constructor has already loaded the embedded table.
        LocalisedStrings strings;
        // Only the difference from this count is compared, which keeps the test independent of the
        // size of the embedded table. The fixture keys must not occur in that table, or they would
        // replace an entry and add nothing to the count.
        const int before = strings.getNumEntries();
        // Passes the full size, so the loader is offered the bytes behind the NUL and has to stop
        // by itself.
        strings.loadFromText (c.text.data(), c.text.size());
        EXPECT_EQ (strings.getNumEntries() - before, c.newEntries) << c.name;
        for (const auto& [key, expected] : c.translations)
            EXPECT_EQ (strings.translate (key), expected) << c.name << ": " << key;
    }
}

TEST (LocalisedStrings, ArgumentsFillPlaceholdersOnePassPerArgument)
{
    // Holds the embedded table from the start, so the order number case can use a real key beside
    // the four entries added here.
    LocalisedStrings strings;
    strings.addEntry ("TWICE", "{{0}} and {{0}}");
    strings.addEntry ("PLAIN", "No placeholders");
    strings.addEntry ("TWO", "{{0}}-{{1}}");
    strings.addEntry ("EMPTY", "");

    struct Case
    {
        const char* name;
        juce::String key;
        // One to three values; the switch below has no branch for other counts.
        std::vector<juce::String> arguments;
        juce::String expected;
    };
    // Each argument gets one pass over the whole text, in order. For the last case, the first pass
    // turns "{{0}}-{{1}}" into "{{1}}-{{1}}" and the second turns that into "b-b". An argument is
    // therefore not protected from later passes. With only "a" given there is no second pass and
    // "{{1}}" stays. A text without placeholders comes back as it is, whatever the arguments.
    const Case cases[] = {
        { "the table's order number", "MULTI_INSTALLER_ORDER_NUMBER", { "123" }, "Order #123" },
        { "one argument in two places", "TWICE", { "x" }, "x and x" },
        { "a text without placeholders", "PLAIN", { "x" }, "No placeholders" },
        { "a missing key", "NOT_IN_THE_TABLE", { "x" }, "NOT_IN_THE_TABLE" },
        { "keys are case-sensitive", "multi_installer_order_number", { "123" }, "multi_installer_order_number" },
        { "an empty text gives the key", "EMPTY", { "x" }, "EMPTY" },
        { "a missing argument leaves its placeholder", "TWO", { "a" }, "a-{{1}}" },
        { "surplus arguments are ignored", "TWO", { "a", "b", "c" }, "a-b" },
        { "a later pass fills a placeholder an argument brought", "TWO", { "{{1}}", "b" }, "b-b" },
    };
    for (const auto& c : cases)
    {
        juce::String result;
        // The arguments are passed as a braced list, whose length is fixed when the code is
        // compiled, so the number of values selects the call. The default branch reads the indices
        // 0 to 2 and is right for exactly three values; a case with none or with two others
        // missing would read past the end of the vector.
        switch (c.arguments.size())
        {
            case 1: result = strings.translateWithArguments (c.key, { c.arguments[0] }); break;
            case 2: result = strings.translateWithArguments (c.key, { c.arguments[0], c.arguments[1] }); break;
            default: result = strings.translateWithArguments (c.key, { c.arguments[0], c.arguments[1], c.arguments[2] }); break;
        }
        EXPECT_EQ (result, c.expected) << c.name;
    }
    // Shows the difference between the two methods for an entry with no text: translate returns
    // the empty text, while translateWithArguments falls back to the key.
    EXPECT_EQ (strings.translate ("EMPTY"), "") << "translate itself gives the empty text";
    EXPECT_EQ (strings.translate ("NOT_IN_THE_TABLE"), "NOT_IN_THE_TABLE");
}

TEST (LocalisedStrings, EmbeddedTableHasTheSectionsAndKeysInOrderWithCrLfAndNoByteOrderMark)
{
    // One titled block of the table with its keys in file order.
    struct Section
    {
        const char* title;
        std::vector<std::string> keys;
    };
    // Both the order of the sections and the order of the keys are compared, so renaming, moving
    // or removing a key in the table needs the same change here. Keys in a final "Additions"
    // section are not listed and can grow without touching this list.
    const std::vector<Section> expected = {
    { "COMMON",
      { "OKAY_BUTTON_TITLE", "INSTALL_BUTTON_TITLE", "UPDATE_BUTTON_TITLE", "CANCEL_BUTTON_TITLE", "QUIT_BUTTON_TITLE",
        "BACK_BUTTON_TITLE", "LOCATE_BUTTON_TITLE", "DOWNLOAD_BUTTON_TITLE", "REPAIR_BUTTON_TITLE",
        "UNINSTALL_BUTTON_TITLE", "MOVE_BUTTON_TITLE", "PERCENTAGE_VALUE" } },
    { "On Boarding",
      { "ON_BOARDING_TITLE_TEXT", "ON_BOARDING_ANALYTICS_APP_PERMS_TEXT", "ON_BOARDING_ANALYTICS_PLUGIN_PERMS_TEXT" } },
    { "Crash Report Consent",
      { "SENTRY_CONSENT_TITLE_TEXT", "SENTRY_CONSENT_SUBTITLE_TEXT", "SENTRY_CONSENT_GIVE_BUTTON_TEXT",
        "SENTRY_CONSENT_REVOKE_BUTTON_TEXT" } },
    { "Location Information",
      { "LOCATION_VALID_COLOUR", "LOCATION_INVALID_COLOUR", "LOCATION_DOES_NOT_EXIST" } },
    { "Login Page",
      { "EMAIL_BLANK_MESSAGE", "PASSWORD_BLANK_MESSAGE", "EMAIL_OR_PASSWORD_BLANK_MESSAGE" } },
    { "Something Went Wrong Alert Page",
      { "SOMETHING_WENT_WRONG_BUTTON_TITLE", "SOMETHING_WENT_WRONG_BUTTON_TITLE_AGAIN",
        "SOMETHING_WENT_WRONG_ALERT_TITLE" } },
    { "Navigation Page",
      { "NAVIGATION_MY_PRODUCTS_TITLE", "NAVIGATION_MY_TOVIK_TITLE", "NAVIGATION_DOWNLOADS_TITLE",
        "NAVIGATION_PREFERENCES_TITLE", "NAVIGATION_ADMIN_TITLE" } },
    { "Preferences Page",
      { "PREFERENCES_TITLE", "PREFERENCES_GENERAL_TAB_TITLE", "PREFERENCES_DEFAULT_CONTENT_PATH_TAB_TITLE",
        "PREFERENCES_VST2_INSTALL_PATH_TAB_TITLE", "PREFERENCES_VST3_INSTALL_PATH_TAB_TITLE",
        "PREFERENCES_AU_INSTALL_PATH_TAB_TITLE", "PREFERENCES_AAX_INSTALL_PATH_TAB_TITLE",
        "PREFERENCES_TROUBLESHOOTING_TAB_TITLE", "PREFERENCES_CRASH_REPORTING_TAB_TITLE", "PREFERENCES_ABOUT_TAB_TITLE" } },
    { "General Preferences",
      { "PREFERENCES_REMEMBER_ME_TITLE", "PREFERENCES_REMEMBER_ME_SUBTITLE", "PREFERENCES_ACTIVE_USER_TITLE",
        "PREFERENCES_ACTIVE_USER_SUBTITLE", "PREFERENCES_SHOW_CONFIG_TITLE", "PREFERENCES_SHOW_CONFIG_SUBTITLE",
        "PREFERENCES_SHOW_LOG_TITLE", "PREFERENCES_SHOW_LOG_SUBTITLE", "PREFERENCES_SHOW_PROPERTIES_TITLE",
        "PREFERENCES_SHOW_PROPERTIES_SUBTITLE", "PREFERENCES_CLEAR_CACHE_TITLE", "PREFERENCES_CLEAR_CACHE_SUBTITLE",
        "PREFERENCES_CLEAR_CACHE_BUTTON_TEXT", "PREFERENCES_SHOW_FILE_BUTTON_TEXT", "PREFERENCES_CDN_TITLE",
        "PREFERENCES_CDN_SUBTITLE", "ADMIN_MENU_TITLE", "ADMIN_MENU_SUBTITLE", "SKIP_UPDATES_TITLE",
        "SKIP_UPDATES_SUBTITLE" } },
    { "Default Content Preferences",
      { "PREFERENCES_DEFAULT_CONTENT_PATH_TITLE", "PREFERENCES_DEFAULT_CONTENT_PATH_SUBTITLE" } },
    { "Crash Reporting Preferences",
      { "CRASH_REPORTS_TITLE", "CRASH_REPORTS_SUBTITLE", "PRIVACY_POLICY_TITLE", "PRIVACY_POLICY_SUBTITLE",
        "PRIVACY_POLICY_BUTTON_TEXT", "CRASH_REPORT_REGENERATE_TITLE", "CRASH_REPORT_REGENERATE_SUBTITLE",
        "CRASH_REPORT_REGENERATE_BUTTON_TEXT", "CRASH_REPORT_GUID_TITLE", "CRASH_REPORT_GUID_BUTTON_TEXT" } },
    { "VST2 Location Preferences",
      { "PREFERENCES_VST2_INSTALL_PATH_TITLE", "PREFERENCES_VST2_INSTALL_PATH_SUB_TITLE",
        "PREFERENCES_VST2_32_INSTALL_PATH_TITLE", "PREFERENCES_VST2_32_INSTALL_PATH_SUB_TITLE",
        "PREFERENCES_VST2_64_INSTALL_PATH_TITLE", "PREFERENCES_VST2_64_INSTALL_PATH_SUB_TITLE" } },
    { "VST3 Location Preferences",
      { "PREFERENCES_VST3_INSTALL_PATH_TITLE", "PREFERENCES_VST3_INSTALL_PATH_SUB_TITLE",
        "PREFERENCES_VST3_32_INSTALL_PATH_TITLE", "PREFERENCES_VST3_32_INSTALL_PATH_SUB_TITLE",
        "PREFERENCES_VST3_64_INSTALL_PATH_TITLE", "PREFERENCES_VST3_64_INSTALL_PATH_SUB_TITLE" } },
    { "AU Location Preferences",
      { "PREFERENCES_AU_INSTALL_PATH_TITLE", "PREFERENCES_AU_INSTALL_PATH_SUB_TITLE" } },
    { "AAX Location Preferences",
      { "PREFERENCES_AAX_INSTALL_PATH_TITLE", "PREFERENCES_AAX_INSTALL_PATH_SUB_TITLE" } },
    { "Product Index Page",
      { "PRODUCT_INDEX_ACTION_BUTTON_INSTALL", "PRODUCT_INDEX_ACTION_BUTTON_INSTALLED",
        "PRODUCT_INDEX_ACTION_BUTTON_PAUSE", "PRODUCT_INDEX_ACTION_BUTTON_RESUME", "PRODUCT_INDEX_ACTION_BUTTON_UPDATE",
        "PRODUCT_INDEX_ACTION_BUTTON_OPTIMISE", "PRODUCT_INDEX_ACTION_BUTTON_DOWNLOAD",
        "PRODUCT_INDEX_ACTION_BUTTON_WAITING", "PRODUCT_INDEX_ACTION_BUTTON_STOPPING",
        "PRODUCT_INDEX_ACTION_BUTTON_WARNING", "PRODUCT_INDEX_NO_PRODUCTS_TITLE" } },
    { "Auto Update Page",
      { "AUTO_UPDATE_SCREEN_TITLE", "AUTO_UPDATE_SCREEN_MESSAGE", "AUTO_UPDATE_SCREEN_DOWNLOAD_STARTED",
        "AUTO_UPDATE_SCREEN_DOWNLOADING", "AUTO_UPDATE_SCREEN_DOWNLOAD_COMPLETE",
        "AUTO_UPDATE_SCREEN_UNZIPPING_STARTED", "AUTO_UPDATE_SCREEN_UNZIPPING", "AUTO_UPDATE_SCREEN_UNZIPPING_COMPLETE",
        "AUTO_UPDATE_SCREEN_READY_TO_INSTALL", "AUTO_UPDATE_SCREEN_ACTION_BUTTON_MAC",
        "AUTO_UPDATE_SCREEN_ACTION_BUTTON_WIN" } },
    { "Individual Product Page",
      { "INDIVIDUAL_PRODUCT_ACTION_BUTTON_INSTALL", "INDIVIDUAL_PRODUCT_ACTION_BUTTON_INSTALLED",
        "INDIVIDUAL_PRODUCT_ACTION_BUTTON_PAUSE", "INDIVIDUAL_PRODUCT_ACTION_BUTTON_RESUME",
        "INDIVIDUAL_PRODUCT_ACTION_BUTTON_DOWNLOAD", "INDIVIDUAL_PRODUCT_ACTION_BUTTON_WAITING",
        "INDIVIDUAL_PRODUCT_ACTION_BUTTON_WARNING", "INDIVIDUAL_PRODUCT_FILE_MANAGEMENT_COMBOBOX_INSTALL",
        "INDIVIDUAL_PRODUCT_FILE_MANAGEMENT_COMBOBOX_INSTALLED", "INDIVIDUAL_PRODUCT_FILE_MANAGEMENT_COMBOBOX_PAUSED",
        "INDIVIDUAL_PRODUCT_FILE_MANAGEMENT_COMBOBOX_RESUME", "INDIVIDUAL_PRODUCT_FILE_MANAGEMENT_COMBOBOX_RELOCATE",
        "INDIVIDUAL_PRODUCT_FILE_MANAGEMENT_COMBOBOX_RESET", "INDIVIDUAL_PRODUCT_FILE_MANAGEMENT_COMBOBOX_REPAIR",
        "INDIVIDUAL_PRODUCT_FILE_MANAGEMENT_COMBOBOX_FULL_REPAIR",
        "INDIVIDUAL_PRODUCT_FILE_MANAGEMENT_COMBOBOX_OPTIMISE",
        "INDIVIDUAL_PRODUCT_FILE_MANAGEMENT_COMBOBOX_TOVIK_REPAIR",
        "INDIVIDUAL_PRODUCT_FILE_MANAGEMENT_COMBOBOX_UNINSTALL", "INDIVIDUAL_PRODUCT_FILE_MANAGEMENT_COMBOBOX_MOVE" } },
    { "Downloads Page",
      { "INSTALLING_TITLE", "DOWNLOADING_TITLE", "PREPARING_TITLE", "FAILED_TITLE", "NO_DOWNLOADS_IN_PROGRESS_TITLE" } },
    { "Active Process Quit Warning Page",
      { "QUIT_ERROR_TITLE", "QUIT_MINIMISE_TITLE_BUTTON", "QUIT_QUIT_ANYWAY_TITLE", "QUIT_ERROR_SUBTITLE",
        "DOWNLOADS_IN_PROGRESS_TITLE", "OPTIMISE_LIBRARY_IN_PROGRESS_TITLE" } },
    { "Installer Page",
      { "INSTALLER_SELECT_LOCATION", "INSTALLER_TRY_AGAIN_BUTTON_TITLE", "INSTALLER_USE_ANYWAY_BUTTON_TITLE",
        "INSTALLER_ASSESSING_ERROR_TITLE" } },
    { "Single Installer Page",
      { "SINGLE_INSTALLER_FILES_DESTINATION", "SINGLE_INSTALLER_PLEASE_SELECT_LOCATION" } },
    { "Multi Installer Page",
      { "MULTI_INSTALLER_ORDER_NUMBER", "MULTI_INSTALLER_INSTALL_TITLE", "MULTI_INSTALLER_FILES_DESTINATION",
        "MULTI_INSTALLER_PLEASE_SELECT_LOCATION" } },
    { "Locate Page",
      { "INSTALLER_LOCATE_PLEASE_SELECT_LOCATION", "INSTALLER_LOCATE_FILES_SEARCH", "INSTALLER_LOCATE_ALERT_TITLE",
        "INSTALLER_LOCATE_RELOCATION_SUCCESS" } },
    { "Repair Page",
      { "REPAIR_INSTALLER_FILES_DESTINATION", "REPAIR_INSTALLER_PLEASE_SELECT_LOCATION", "REPAIR_INSTALLER_ALERT_TITLE",
        "REPAIR_INSTALLER_INVALID_PATH_TITLE", "REPAIR_INSTALLER_INVALID_PATH_MSG",
        "REPAIR_INSTALLER_ACTION_BUTTON_WAIT", "MULTI_REPAIR_INSTALLER_ALERT_TITLE" } },
    { "Update Page",
      { "UPDATE_INSTALLER_FILES_DESTINATION", "UPDATE_INSTALLER_PLEASE_SELECT_LOCATION" } },
    { "Optimise Page",
      { "OPTIMISE_LIBRARY_TITLE", "OPTIMISE_LIBRARY_SUBTITLE", "OPTIMISE_LIBRARY_RUNNING_MESSAGE",
        "OPTIMISE_LIBRARY_BUTTON_TITLE", "OPTIMISE_LIBRARY_LIBRARY_BUTTON_TITLE",
        "OPTIMISE_LIBRARY_LIBRARY_PROGRESS_TEXT", "OPTIMISE_LIBRARY_ERROR_TITLE", "OPTIMISE_LIBRARY_ERROR_NO_FILES",
        "OPTIMISE_LIBRARY_ERROR_UNABLE_TO_OPEN", "OPTIMISE_LIBRARY_ERROR_CORRUPT_FOUND",
        "OPTIMISE_LIBRARY_ERROR_UNABLE_TO_SAVE", "OPTIMISE_LIBRARY_TOVIK_MESSAGE" } },
    { "Reset",
      { "RESET_LIBRARY_TITLE", "RESET_LIBRARY_SUB_TITLE", "RESET_LIBRARY_TOVIK_SUB_TITLE",
        "RESET_LIBRARY_LATEST_UPDATE_BUTTON_TITLE", "RESET_LIBRARY_ENTIRE_LIBRARY_BUTTON_TITLE",
        "RESET_LIBRARY_ERROR_TITLE" } },
    { "Move",
      { "MOVE_LIBRARY_TITLE", "MOVE_LIBRARY_ERROR_TITLE", "INSTALLER_MOVE_PLEASE_SELECT_LOCATION",
        "INSTALLER_MOVE_FILES_SEARCH", "INSTALLER_MOVE_ALERT_TITLE", "INSTALLER_MOVE_RELOCATION_SUCCESS",
        "INSTALLER_MOVE_IN_PROGRESS" } },
    { "Uninstall Page",
      { "UNINSTALLER_MAIN_TITLE", "UNINSTALLER_TITLE", "UNINSTALLER_CONFIRMATION" } },
    };

    const auto text = embeddedTable();
    // Stops the test here, because an empty text would otherwise show up as a confusing count of
    // sections further down.
    ASSERT_FALSE (text.empty()) << "KWLocalStrings_csv is embedded";
    // These three bytes are the UTF-8 byte-order mark. With it in front, the first line would no
    // longer equal the banner.
    EXPECT_NE (text.substr (0, 3), "\xef\xbb\xbf") << "no byte-order mark";
    const auto lines = crlfLines (text);
    // The lines were split at CR LF only, so a CR or LF that remains in one of them stood alone in
    // the table.
    for (const auto& line : lines)
        EXPECT_EQ (line.find_first_of ("\r\n"), std::string::npos) << "a line end other than CR LF in: " << line;

    // The comparison is with the whole line, so a banner with one sign more or less is not
    // recognised and fails below as a line without a comma.
    const std::string banner (43, '=');
    // Title and keys of each section as they are met, in the same shape and order as the expected
    // list.
    std::vector<std::pair<std::string, std::vector<std::string>>> found;
    // All keys over all sections. It finds duplicates during the walk and gives the total that the
    // loader is measured against at the end.
    std::set<std::string> keys;
    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        if (lines[i] == banner)
        {
            // A heading takes three lines: banner, title, banner. This check comes first because
            // the next statements read lines i + 1 and i + 2, which must exist. It is an ASSERT so
            // that the test ends before those reads.
            ASSERT_LT (i + 2, lines.size());
            EXPECT_EQ (lines[i + 2], banner) << "the title " << lines[i + 1] << " is closed by a second banner";
            found.push_back ({ lines[i + 1], {} });
            i += 2;
            continue;
        }
        if (lines[i].empty())
            continue;
        // Only the first comma separates key and text, which is the loader's rule as well, so
        // texts may contain commas of their own.
        const auto comma = lines[i].find (',');
        ASSERT_NE (comma, std::string::npos) << "a line that is neither banner nor entry: " << lines[i];
        // Protects the use of found.back() below, which is undefined while no section has been
        // found.
        ASSERT_FALSE (found.empty()) << "an entry before the first section";
        const auto key = lines[i].substr (0, comma);
        // insert reports false for a key it already holds. The loader would not complain about a
        // duplicate: the later line would silently replace the earlier text.
        EXPECT_TRUE (keys.insert (key).second) << key << " is in the table twice";
        found.back().second.push_back (key);
    }

    // Has to stop the test if sections are missing, since the loop reads found at every expected
    // index. One additional section is still allowed at this point.
    ASSERT_GE (found.size(), expected.size());
    for (std::size_t s = 0; s < expected.size(); ++s)
    {
        EXPECT_EQ (found[s].first, expected[s].title) << "section " << s + 1;
        EXPECT_EQ (found[s].second, expected[s].keys) << "the keys of " << expected[s].title;
    }
    // At most one section may follow the expected ones, and it must be titled "Additions". Because
    // it comes last, the positions compared above stay the same.
    ASSERT_LE (found.size(), expected.size() + 1) << "keys added later go into one section";
    if (found.size() == expected.size() + 1)
    {
        EXPECT_EQ (found.back().first, "Additions");
    }

    // Compares this test's own reading of the table with the loader's. A title that held a comma
    // would make the two differ, for example: the walk above skips it as part of a heading, while
    // the loader would store it as an entry.
    LocalisedStrings strings;
    EXPECT_EQ (strings.getNumEntries(), static_cast<int> (keys.size()));
}

TEST (LocalisedStrings, EntriesWhoseFormMattersAreByteForByte)
{
    // The site address is set by the build, so the expected links are put together from it and not
    // written out. Both the embedded table and this test must be built with the same value.
    const std::string site = KW_SITE_URL;
    // These entries hold details that are easily lost in editing: placeholders, markup, straight
    // and curly quotes, and colour values. Characters outside ASCII are written as their UTF-8
    // bytes, such as \xe2\x80\xa6 for the ellipsis. A hex escape takes in every hex digit that
    // follows it, so a literal has to be split if such a character comes directly before a digit
    // or a letter from a to f.
    const std::pair<const char*, std::string> cases[] = {
        { "OKAY_BUTTON_TITLE", "OKAY" },
        { "MOVE_BUTTON_TITLE", "MOVE" },
        { "PERCENTAGE_VALUE", "{{0}} %" },
        { "ON_BOARDING_TITLE_TEXT", "Welcome to the Vestrane Audio App, let's get set up!" },
        { "SENTRY_CONSENT_SUBTITLE_TEXT", "Automatically send diagnostics to Vestrane Audio. By submitting this information you consent to "
                                          "Vestrane Audio analysing your data in accordance with our <a href=\""
                                              + site + "/info/privacy-policy/\">privacy policy</a>." },
        { "LOCATION_VALID_COLOUR", "argb#ffffffff" },
        { "LOCATION_INVALID_COLOUR", "argb#ffff0000" },
        { "LOCATION_DOES_NOT_EXIST", "[DOES NOT EXIST]" },
        { "SOMETHING_WENT_WRONG_BUTTON_TITLE_AGAIN", "TRY AGAIN?" },
        { "NAVIGATION_DOWNLOADS_TITLE", "Downloading" },
        { "PREFERENCES_SHOW_PROPERTIES_SUBTITLE", "Looking for the vestrane.properties, here it is!" },
        { "PRODUCT_INDEX_ACTION_BUTTON_WARNING", "!" },
        { "AUTO_UPDATE_SCREEN_MESSAGE", "This version of Vestrane Audio ({{0}}) must be updated, please click the button below to "
                                        "automatically update to version {{1}} released {{2}}." },
        { "AUTO_UPDATE_SCREEN_ACTION_BUTTON_MAC", "INSTALL AND RESTART" },
        { "PREPARING_TITLE", "Preparing product download\xe2\x80\xa6" },
        { "FAILED_TITLE", "FAILED! Please try again later. <a href=\"/{{0}}\">Open log for details</a>." },
        { "QUIT_ERROR_SUBTITLE", "A {{0}} is in progress, minimise the app so it can continue." },
        { "MULTI_INSTALLER_PLEASE_SELECT_LOCATION", "Please select a location to install" },
        { "INSTALLER_LOCATE_PLEASE_SELECT_LOCATION", "Please select the location of your \"{{0}}\" folder." },
        { "UPDATE_INSTALLER_PLEASE_SELECT_LOCATION", "Please select the location of your \"{{0}}\" folder." },
        { "REPAIR_INSTALLER_PLEASE_SELECT_LOCATION",
          "If the plugin has stopped working, select the location of the \xe2\x80\x9c{{0}}\xe2\x80\x9d folder below and click REPAIR." },
        { "REPAIR_INSTALLER_INVALID_PATH_MSG",
          "If the library is not installed on this computer, you can choose \"reset\" from the cog menu in order to install it." },
        { "OPTIMISE_LIBRARY_SUBTITLE",
          "This will optimise all samples that make up this library<br>Please ensure you don't have the plugin open in your DAW" },
        { "OPTIMISE_LIBRARY_ERROR_CORRUPT_FOUND",
          "Corrupt file found<br>{{0}}<br>Please contact <a href=\"" + site + "/support\">Vestrane Audio Support</a>" },
        { "RESET_LIBRARY_TOVIK_SUB_TITLE", "You have installed this product before.<br>If you'd like to install it again, press ENTIRE LIBRARY." },
        { "INSTALLER_MOVE_IN_PROGRESS", "MOVING..." },
        { "UNINSTALLER_CONFIRMATION", "Are you sure you want to uninstall {{0}}" },
    };

    // Byte for byte in the resource itself, and through the loader.
    const auto text = embeddedTable();
    LocalisedStrings strings;
    for (const auto& [key, expected] : cases)
    {
        // The line ends on both sides make this a match of the whole line. The one in front keeps
        // a key from matching as the tail of a longer key, such as "INSTALL_BUTTON_TITLE" inside
        // "UNINSTALL_BUTTON_TITLE", and the one behind shows that nothing follows the text.
        EXPECT_NE (text.find ("\r\n" + std::string (key) + "," + expected + "\r\n"), std::string::npos) << key;
        // toStdString gives UTF-8, so this is a comparison of bytes too and would show a wrong
        // decoding in the loader.
        EXPECT_EQ (strings.translate (key).toStdString(), expected) << key;
    }
}

TEST (LocalisedStrings, EveryLiteralKeyTheSourcePassesExists)
{
    // A missing key only shows itself, so a misspelt key would go unnoticed on screen.
    const std::regex call (R"re(\b(getText|translate|translateWithArguments)\s*\(\s*"([^"]*)")re");
    // The pattern finds only calls whose first argument is a string literal. Keys that reach these
    // methods through a variable or an expression are not checked here.
    LocalisedStrings strings;
    // Guards against a test that passes because it looked at nothing; the last line requires at
    // least one file.
    int filesRead = 0;
    // Reads the source tree from disk while the test runs, so the tree must be present at the path
    // set by the build. If the directory does not exist, the iterator throws.
    for (const auto& entry : std::filesystem::recursive_directory_iterator (std::filesystem::path (KW_SOURCE_ROOT) / "Source"))
    {
        const auto extension = entry.path().extension();
        // Directories and other kinds of files are passed over before anything is opened.
        if (! entry.is_regular_file() || (extension != ".cpp" && extension != ".h"))
            continue;
        ++filesRead;
        std::ifstream stream (entry.path());
        std::stringstream content;
        // The whole file is read at once instead of line by line, so a call is found even if its
        // key stands on the line after the opening bracket.
        content << stream.rdbuf();
        // Needs a name because the match iterator keeps positions inside this string. It must
        // live, unchanged, until the loop below is done.
        const auto source = content.str();
        // A default-constructed iterator marks the end of the matches, which is why both are
        // declared together.
        for (std::sregex_iterator match (source.begin(), source.end(), call), end; match != end; ++match)
        {
            // Group 2 is the text between the quotes; group 1 is the name of the called method.
            const juce::String key ((*match)[2].str());
            // A missing key is recognised by translate handing it back. An entry whose text is the
            // same as its key would therefore be reported as missing as well.
            EXPECT_NE (strings.translate (key), key) << key << " in " << entry.path().filename() << " is not in the table";
        }
    }
    EXPECT_GT (filesRead, 0);
}
} // namespace
