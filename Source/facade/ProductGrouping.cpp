/*
 * Collects libraries in a map keyed by display_group, so the map's order becomes the order of the
 * products, and sorts each group's members before handing them over.
 */
#include <facade/ProductGrouping.h>

#include <algorithm>
#include <map>

bool comesBeforeInProduct (const kwcore::OwnedLibrary& a, const kwcore::OwnedLibrary& b)
{
    if (const auto byTitle = a.title_without_version_number.compareNatural (b.title_without_version_number, false); byTitle != 0)
        return byTitle < 0;
    // Reached when the titles compare equal, as "Strings 2" and "strings 2" do. Subtracting 64-bit
    // ids instead could wrap and break the ordering.
    if (a.library_id != b.library_id)
        return a.library_id < b.library_id;
    return a.internal_version_number > b.internal_version_number;
}

std::vector<OwnedProduct> groupIntoProducts (const std::vector<kwcore::OwnedLibrary>& libraries)
{
    // juce::String's operator< compares code point by code point, and a prefix first.
    std::map<juce::String, std::vector<kwcore::OwnedLibrary>> groups;
    for (const auto& library : libraries)
        groups[library.display_group].push_back (library);

    std::vector<OwnedProduct> products;
    products.reserve (groups.size());
    for (auto& [group, members] : groups)
    {
        std::sort (members.begin(), members.end(), comesBeforeInProduct);
        products.emplace_back().setLibraries (members);
    }
    return products;
}
