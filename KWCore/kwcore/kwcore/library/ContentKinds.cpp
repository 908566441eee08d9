/*
 * Maps a content category to its file name patterns and uses them to tell whether a folder holds
 * at least one fitting file. A separate fixed table names the title and category pairs exempt from
 * the content warning.
 */
#include <kwcore/library/ContentKinds.h>

#include <kwcore/library/FolderWalk.h>

namespace kwcore
{
juce::String getContentCategoryPatterns (const juce::String& category)
{
    if (category == "patches")
        return "*.*multi;*.*json;*.patches.zconfig";
    if (category == "presets")
        return "*.*preset;*.presets.zconfig";
    if (category == "samples")
        return "*.vestrane;*.db";
    if (category == "config")
        return "*.plugin.zconfig";
    return {};
}

bool folderHasExpectedFiles (const juce::String& category, const juce::File& folder)
{
    juce::StringArray patterns;
    // For "samples" this yields "*.vestrane" and "*.db"; an unknown category yields nothing and
    // returns false below without walking the folder.
    patterns.addTokens (getContentCategoryPatterns (category), ";,", "");
    patterns.trim();
    patterns.removeEmptyStrings();
    if (patterns.isEmpty())
        return false;

    const auto matches = [&] (const juce::String& name)
    {
        // One matching pattern is enough, and case is ignored, so "A.DB" fits "*.db".
        for (const auto& pattern : patterns)
            if (name.matchesWildcard (pattern, true))
                return true;
        return false;
    };

    bool found = false;
    walkFiles (folder,
               [&] (const std::filesystem::path&, const juce::String& name)
               {
                   // Tested before the patterns, since "*" would also match a name such as
                   // ".x.db".
                   if (name.startsWithChar ('.'))
                       return true; // hidden
                   found = matches (name);
                   return ! found;
               });
    return found;
}

bool isContentWarningExempt (const juce::String& libraryTitle, const juce::String& category)
{
    struct Exemption
    {
        const char* title;
        const char* category;
    };
    static constexpr Exemption exemptions[] = { { "Harlowen Choir", "samples" }, { "Harlowen Choir Morva Grid", "samples" } };

    // Title and category must both be equal to one row's, so an exempt title still gets false for
    // "presets".
    for (const auto& exemption : exemptions)
        if (libraryTitle == exemption.title && category == exemption.category)
            return true;
    return false;
}
} // namespace kwcore
