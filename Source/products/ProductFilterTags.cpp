/*
 * Keeps a grid's filter tags in insertion order and turns button indices into changes of the
 * active list. Selecting reads the exclusion lists that the groups have filled, so a group affects
 * only the selections made after it was added.
 */
#include <products/ProductFilterTags.h>

void ProductFilterTags::addTag (const juce::String& tag, const juce::String& description)
{
    tags.set (tag, description);
}

void ProductFilterTags::addExclusiveFilterGroup (const juce::StringArray& group)
{
    for (const auto& tag : group)
    {
        // Starts from the list already stored, so overlapping groups add up: after {A, B} and {A,
        // C}, A switches off B and C, while B switches off only A.
        auto others = exclusiveTags[tag];
        for (const auto& other : group)
            if (other != tag)
                others.addIfNotAlreadyThere (other);
        exclusiveTags.set (tag, others);
    }
}

juce::String ProductFilterTags::tagAt (int index) const
{
    const auto& keys = tags.getAllKeys();
    return juce::isPositiveAndBelow (index, keys.size()) ? keys[index] : juce::String();
}

bool ProductFilterTags::select (int index)
{
    const auto tag = tagAt (index);
    if (tag.isEmpty())
        return false;
    activeTags.addIfNotAlreadyThere (tag);
    // A tag in no group yields an empty list, so nothing else changes.
    for (const auto& excluded : exclusiveTags[tag])
        activeTags.removeString (excluded);
    return true;
}

bool ProductFilterTags::deselect (int index)
{
    const auto tag = tagAt (index);
    if (tag.isEmpty())
        return false;
    activeTags.removeString (tag);
    return true;
}

juce::Array<juce::var> ProductFilterTags::makeButtonData() const
{
    juce::Array<juce::var> data;
    for (const auto& tag : tags.getAllKeys())
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("genre", "ProductFilterTag");
        object->setProperty ("label", tag);
        object->setProperty ("toggle", true);
        data.add (juce::var (object));
    }
    return data;
}
