/*
 * Tells when the framework was built and from which commit. The time comes from the compiler's
 * macros, the commit from git's own files, without running git. The search climbs to the nearest
 * .git folder and follows the submodule's HEAD to its branch file; a step that finds nothing
 * returns the object empty.
 */
#include <CoreLib/globals/BuildInfo.h>

namespace Tandrel
{
int monthIndex (const juce::String& name)
{
    static const char* const months[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    for (int i = 0; i < 12; ++i)
        if (name.equalsIgnoreCase (months[i]))
            return i;
    return 0;
}

juce::Time getBuildTime()
{
    auto date = juce::StringArray::fromTokens (__DATE__, " ", "");
    // __DATE__ pads a one-digit day with a second space; the empty token this leaves would push
    // day and year one place on.
    date.removeEmptyStrings();
    const auto time = juce::StringArray::fromTokens (__TIME__, ":", "");
    return juce::Time (date[2].getIntValue(), monthIndex (date[0]), date[1].getIntValue(), time[0].getIntValue(),
                       time[1].getIntValue(), 0, 0, true);
}

juce::var getGitInfo (const juce::File& start)
{
    juce::var info (new juce::DynamicObject());
    if (! start.exists())
        return info;

    juce::File folder = start.isDirectory() ? start : start.getParentDirectory();
    juce::File git;
    for (;;)
    {
        const auto candidate = folder.getChildFile (".git");
        // Inside a submodule .git is a file, not a folder, so the climb goes past it to the outer
        // repository, whose .git folder holds the submodule's data.
        if (candidate.isDirectory())
        {
            git = candidate;
            break;
        }
        const auto parent = folder.getParentDirectory();
        // The root is its own parent, which ends the climb.
        if (parent == folder)
            return info;
        folder = parent;
    }

    const auto head = git.getChildFile ("modules/submodules/TandrelLib/HEAD");
    if (! head.existsAsFile())
        return info;

    const auto content = head.loadFileAsString().trimStart();
    // A detached HEAD holds a bare hash instead of a ref, and gives the empty object.
    if (! content.startsWith ("ref: "))
        return info;
    const auto ref = content.substring (5).trimEnd();

    const auto refFile = head.getParentDirectory().getChildFile (ref);
    if (! refFile.existsAsFile())
        return info;
    const auto commit = refFile.loadFileAsString().trim();
    if (commit.isNotEmpty())
    {
        info.getDynamicObject()->setProperty ("commit", commit);
        info.getDynamicObject()->setProperty ("ref", ref);
    }
    return info;
}

juce::var getGitInfo()
{
    return getGitInfo (juce::File (juce::String (__FILE__)));
}
} // namespace Tandrel
