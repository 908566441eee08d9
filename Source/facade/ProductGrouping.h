#pragma once

#include <facade/OwnedProduct.h>

#include <kwcore/library/OwnedLibrary.h>

#include <vector>

/** The order of the libraries within one product: title in natural order ignoring case (digit runs by value,
    so "strings 2" before "Strings 10"), then `library_id` ascending, then `internal_version_number`
    descending (newest first). Ids are compared by value, so the order stays strict for any 64-bit id. */
bool comesBeforeInProduct (const kwcore::OwnedLibrary& a, const kwcore::OwnedLibrary& b);

/** One product per distinct `display_group`, ordered by the group text in code-point order (the empty group
    first), each with its libraries in the order of comesBeforeInProduct. Any thread. */
std::vector<OwnedProduct> groupIntoProducts (const std::vector<kwcore::OwnedLibrary>& libraries);
