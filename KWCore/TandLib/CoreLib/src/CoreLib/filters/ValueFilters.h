#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace Tandrel
{
/** Filters on named properties of records held as values, with selection and sorting for list views.

    Filter kinds: 0 contains, 1 equals, 2 starts with, 3 ends with (any letter case; arrays compare
    elements), 4 number in the range "low,high", 5 same boolean as the filter text.
    Sort mode: bits 0-1 direction (1 ascending, 2 descending), bits 2-4 comparison (4 text, 8 number,
    16 text with a leading number); anything else sorts nothing. */
class ValueFilters
{
public:
    struct Filter
    {
        juce::Identifier property;
        juce::var value;
        int kind = 0;
    };

    /** False (nothing added) for an empty name or a void value. */
    bool addFilter (const juce::Identifier& property, const juce::var& value, int kind);
    /** Removes every filter with that name and an equal value; true when any was removed. */
    bool removeFilter (const juce::Identifier& property, const juce::var& value);
    /** False when there was nothing to clear. */
    bool clearFilters();

    int size() const noexcept { return static_cast<int> (filters.size()); }

    /** Clears output, appends the records (objects or arrays) that pass in input order, then sorts.
        Match mode 0: every filter passes; 1: any filter passes; any other mode selects nothing. */
    void filterAndSort (juce::Array<juce::var>& output, const juce::Array<juce::var>& input, int matchMode, int sortMode,
                        const juce::Identifier& sortKey) const;
    template <typename Key, typename Hash>
    void filterAndSort (juce::Array<juce::var>& output, const juce::HashMap<Key, juce::var, Hash>& input, int matchMode,
                        int sortMode, const juce::Identifier& sortKey) const
    {
        juce::Array<juce::var> values;
        for (typename juce::HashMap<Key, juce::var, Hash>::Iterator it (input); it.next();)
            values.add (it.getValue());
        filterAndSort (output, values, matchMode, sortMode, sortKey);
    }

    /** Whether one record passes one filter under the match mode. */
    static bool passes (const Filter& filter, const juce::var& record, int matchMode);

private:
    std::vector<std::unique_ptr<Filter>> filters;
};

/** Sorts the list in place by the sort mode and key; a stable sort keeps equal records in their order. */
void sortValues (juce::Array<juce::var>& list, int sortMode, const juce::Identifier& sortKey, bool stable);

/** a before b in ascending order of texts that may begin with a number ("10 - Ten" after "9 - Nine"). */
int compareLeadingNumbers (const juce::String& a, const juce::String& b);
} // namespace Tandrel
