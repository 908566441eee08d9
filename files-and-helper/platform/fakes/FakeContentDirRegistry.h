/*
 * Stands in for the content folder registry with a public map, which can be filled or inspected
 * directly as well as through setValue and getValue.
 */
#pragma once

#include <platform/ContentDirRegistry.h>

#include <map>
#include <set>
#include <tuple>

namespace plat::fakes
{
/** Values in memory; writes to a view listed in failingViews fail. */
class FakeContentDirRegistry : public ContentDirRegistry
{
public:
    using Address = std::tuple<View, std::string, std::string>; ///< view, key, value name

    std::map<Address, std::string> values;
    std::set<View> failingViews;

    bool setValue (View view, const std::string& key, const std::string& valueName, const std::string& value) override
    {
        // A refused write leaves the map alone, so an earlier value stays readable.
        if (! isAccepted (key, valueName) || failingViews.count (view) != 0)
            return false;
        values[{ view, key, valueName }] = value;
        return true;
    }

    std::optional<std::string> getValue (View view, const std::string& key, const std::string& valueName) const override
    {
        // failingViews is not asked here: a view that refuses writes still gives what it holds.
        const auto found = values.find ({ view, key, valueName });
        return found == values.end() ? std::nullopt : std::optional<std::string> (found->second);
    }
};
} // namespace plat::fakes
