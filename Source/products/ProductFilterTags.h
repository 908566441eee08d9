#pragma once

#include <juce_core/juce_core.h>

/** The filter tags of a product grid: the tags in their order with their accessible descriptions, the tags
    whose buttons are on, and the exclusive groups (switching a tag on switches the other tags of each of its
    groups off).

    Tags are looked up without regard to case; the active list compares them exactly, as the buttons carry
    the tags' own texts. An index that names no tag (negative or beyond the last) changes nothing.

    Threading: message thread only (one grid page owns it).
    @see ProductTileData */
class ProductFilterTags
{
public:
    /** Appends a tag; a tag already present keeps its place and takes the new description. */
    void addTag (const juce::String& tag, const juce::String& description);
    /** For every tag of the group, the group's other tags become tags it switches off (each once). */
    void addExclusiveFilterGroup (const juce::StringArray& group);

    /** Switches the index-th tag on and its exclusive tags off; false when the index names no tag. */
    bool select (int index);
    /** Switches the index-th tag off (by its text, wherever it sits in the active list); false when the
        index names no tag. */
    bool deselect (int index);

    /** The filter menu's cell data: one {"genre": "ProductFilterTag", "label": tag, "toggle": true} per tag. */
    juce::Array<juce::var> makeButtonData() const;

    const juce::StringPairArray& getTags() const noexcept { return tags; }
    const juce::StringArray& getActiveTags() const noexcept { return activeTags; }
    bool isActive (const juce::String& tag) const { return activeTags.contains (tag); }
    /** The tags that switching the tag on switches off. */
    juce::StringArray getExclusiveTags (const juce::String& tag) const { return exclusiveTags[tag]; }

private:
    juce::String tagAt (int index) const;

    juce::StringPairArray tags { true };
    juce::StringArray activeTags;
    juce::HashMap<juce::String, juce::StringArray> exclusiveTags { 101 };
};
