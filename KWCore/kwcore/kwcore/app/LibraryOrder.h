#pragma once

#include <kwcore/library/OwnedLibrary.h>

namespace kwcore
{
/** The order of the library lists: by display group, then by title (natural comparison: digits as numbers,
    case-sensitive), then by library_version_id. */
bool compareLibraries (const OwnedLibrary& a, const OwnedLibrary& b);
} // namespace kwcore
