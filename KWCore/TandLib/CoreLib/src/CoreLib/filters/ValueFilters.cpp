/*
 * Narrows a list of records to those that satisfy a set of property filters, then puts them in
 * order. filterAndSort() tests each record through passes(), which reads one named property and
 * leaves the text comparison to the matching functions of Values. Sorting is a free function that
 * also works without filters: it builds one comparison from the bits of the mode and runs it over
 * the list. An unknown sort mode leaves the order alone, whereas an unknown match mode gives an
 * empty output.
 */
#include <CoreLib/filters/ValueFilters.h>
#include <CoreLib/globals/Values.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace Tandrel
{
bool ValueFilters::addFilter (const juce::Identifier& property, const juce::var& value, int kind)
{
    if (property.isNull() || property.toString().isEmpty() || value.isVoid())
        return false;
    filters.push_back (std::make_unique<Filter> (Filter { property, value, kind }));
    return true;
}

bool ValueFilters::removeFilter (const juce::Identifier& property, const juce::var& value)
{
    bool removed = false;
    // Runs backwards, so an erase shifts only filters already visited. The index is compared
    // before it is decremented, so the unsigned value never wraps inside the body.
    for (size_t i = filters.size(); i-- > 0;)
    {
        // juce::var compares across types, so the text "5" also removes a filter that holds the
        // number 5. The kind is not compared.
        if (filters[i]->property == property && filters[i]->value == value)
        {
            filters.erase (filters.begin() + static_cast<std::ptrdiff_t> (i));
            removed = true;
        }
    }
    return removed;
}

bool ValueFilters::clearFilters()
{
    if (filters.empty())
        return false;
    filters.clear();
    return true;
}

bool ValueFilters::passes (const Filter& filter, const juce::var& record, int matchMode)
{
    // A record without the property gives void, which reads as empty text, as 0 in a number range
    // and as false in a boolean test.
    const auto v = record.getProperty (filter.property, juce::var());
    const auto text = filter.value.toString();
    switch (filter.kind)
    {
        case 0: return matchesContains (v, text);
        case 1: return matchesEqual (v, text);
        case 2: return matchesStart (v, text);
        case 3: return matchesEnd (v, text);
        case 4:
        {
            // A StringArray gives empty text beyond its end, so "5" alone means 5 or more, while
            // "2,8" accepts 2 and 8 themselves.
            const auto parts = juce::StringArray::fromTokens (text, ",", "");
            const auto low = parts[0].trim();
            const auto high = parts[1].trim();
            // A filter without bounds must not decide anything: it passes where all filters have
            // to pass and fails where one pass would be enough. An unknown kind is treated alike.
            if (low.isEmpty() && high.isEmpty())
                return matchMode == 0;
            const double number = static_cast<double> (v);
            return (low.isEmpty() || number >= low.getDoubleValue()) && (high.isEmpty() || number <= high.getDoubleValue());
        }
        case 5: return textToBool (v.toString()) == textToBool (text);
        default: return matchMode == 0;
    }
}

void ValueFilters::filterAndSort (juce::Array<juce::var>& output, const juce::Array<juce::var>& input, int matchMode,
                                  int sortMode, const juce::Identifier& sortKey) const
{
    // Emptied before the input is read, so input and output must not be the same array.
    output.clearQuick();
    for (const auto& record : input)
    {
        if (! record.isObject() && ! record.isArray())
            continue;

        bool selected = false;
        if (matchMode == 0)
        {
            // With no filters at all, all_of selects every record, whereas any_of below selects
            // none.
            selected = std::all_of (filters.begin(), filters.end(),
                                    [&] (const auto& f) { return f == nullptr || passes (*f, record, 0); });
        }
        else if (matchMode == 1)
        {
            selected = std::any_of (filters.begin(), filters.end(),
                                    [&] (const auto& f) { return f != nullptr && passes (*f, record, 1); });
        }
        if (selected)
            output.add (record);
    }
    sortValues (output, sortMode, sortKey, false);
}

namespace
{
// Empty text also counts as digits only, and its number is then 0.
bool isDigitsOnly (const juce::String& text) { return text.containsOnly ("0123456789"); }
} // namespace

// The number is whatever stands before the first " - ", or the whole text without one. Texts with
// a number come before texts without, and equal numbers, as in "7 - A" and "07 - B", are settled
// by the natural comparison.
int compareLeadingNumbers (const juce::String& a, const juce::String& b)
{
    const auto cutA = a.upToFirstOccurrenceOf (" - ", false, false);
    const auto cutB = b.upToFirstOccurrenceOf (" - ", false, false);
    const bool digitsA = isDigitsOnly (cutA);
    const bool digitsB = isDigitsOnly (cutB);

    if (digitsA && digitsB)
    {
        const auto numberA = cutA.getLargeIntValue();
        const auto numberB = cutB.getLargeIntValue();
        if (numberA != numberB)
            return numberA < numberB ? -1 : 1;
    }
    else if (digitsA != digitsB)
    {
        return digitsA ? -1 : 1;
    }
    return a.compareNatural (b, false);
}

void sortValues (juce::Array<juce::var>& list, int sortMode, const juce::Identifier& sortKey, bool stable)
{
    // Any bit above the lowest five is refused. Mode 5 is 1 + 4, ascending text; mode 10 is 2 + 8,
    // descending numbers.
    if (sortMode <= 0 || (sortMode & ~0x1f) != 0)
        return;
    const int direction = sortMode & 3;
    const int comparison = sortMode & 0x1c;
    if (direction != 1 && direction != 2)
        return;
    if (comparison != 4 && comparison != 8 && comparison != 16)
        return;

    const bool ascending = direction == 1;
    auto key = [&sortKey] (const juce::var& record) { return record.getProperty (sortKey, juce::var()); };

    std::function<bool (const juce::var&, const juce::var&)> before;
    if (comparison == 4)
        before = [&] (const juce::var& a, const juce::var& b) {
            const int c = key (a).toString().compareNatural (key (b).toString(), false);
            // Descending order flips the test instead of negating it, so equal keys give false
            // both ways, as std::sort requires.
            return ascending ? c < 0 : c > 0;
        };
    else if (comparison == 8)
        before = [&] (const juce::var& a, const juce::var& b) {
            // NaN counts as the smallest number, so the ordering stays strict and weak.
            const double x = key (a), y = key (b);
            const bool nanX = std::isnan (x), nanY = std::isnan (y);
            if (nanX || nanY)
                return ascending ? (nanX && ! nanY) : (nanY && ! nanX);
            return ascending ? x < y : x > y;
        };
    else
        before = [&] (const juce::var& a, const juce::var& b) {
            const int c = compareLeadingNumbers (key (a).toString(), key (b).toString());
            return ascending ? c < 0 : c > 0;
        };

    if (stable)
        std::stable_sort (list.begin(), list.end(), before);
    else
        std::sort (list.begin(), list.end(), before);
}
} // namespace Tandrel
