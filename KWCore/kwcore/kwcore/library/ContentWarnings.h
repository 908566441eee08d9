#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace kwcore
{
/** One registered content folder and what its check found (empty warning: the folder passed). */
struct ContentFolderCheck
{
    juce::String folder;
    juce::String warning;

    bool operator== (const ContentFolderCheck& other) const
    {
        return folder == other.folder && warning == other.warning;
    }
};

using ContentFolderChecks = juce::Array<ContentFolderCheck>;

/** Per content category, the checked folders of a library with their warnings. Shared by every copy of a
    library record and used from several threads: every access holds the map's own lock. */
class ContentWarnings
{
public:
    /** Replaces the category's list as a whole. */
    void set (const juce::String& category, const ContentFolderChecks& checks);

    /** The category's list, or nothing when the category was never checked. */
    std::optional<ContentFolderChecks> get (const juce::String& category) const;

    /** True when some category has an empty list, or a list in which every folder carries a warning. */
    bool anyCategoryWithoutGoodFolder() const;

    int size() const;

private:
    // A library has a few categories: a table of a few slots (it grows when needed), since every look at the
    // warnings walks all its slots, and a product grid looks at every library's at each filter run.
    juce::HashMap<juce::String, ContentFolderChecks, juce::DefaultHashFunctions, juce::CriticalSection> map { 5 };
};
} // namespace kwcore
