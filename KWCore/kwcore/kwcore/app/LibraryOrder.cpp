#include <kwcore/app/LibraryOrder.h>

namespace kwcore
{
bool compareLibraries (const OwnedLibrary& a, const OwnedLibrary& b)
{
    // Texts that differ but compare naturally equal ("a01", "a1") fall through to the next key, so that the
    // order stays strict.
    if (a.display_group != b.display_group)
        if (const int order = a.display_group.compareNatural (b.display_group, true); order != 0)
            return order < 0;
    if (a.title_without_version_number != b.title_without_version_number)
        if (const int order = a.title_without_version_number.compareNatural (b.title_without_version_number, true); order != 0)
            return order < 0;
    return a.library_version_id < b.library_version_id;
}
} // namespace kwcore
