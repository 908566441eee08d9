#pragma once

#include <kwcore/assessment/AssessInstallLocationResponse.h>
#include <kwcore/library/OwnedLibrary.h>

#include <VECore/Filesystem/Path.h>

#include <string>
#include <vector>

namespace kwcore
{
class AppData;

/** The answer for a library list naming a library the core does not have: status 2 "Invalid map ID in list."
    and nothing else set. */
Tasks::AssessInstallLocationResponse invalidLibraryAssessment();

/** Checks a location for installing the libraries together: logs the request with the summed disk space,
    runs the assessor for the first record's folder (sampler 20 only when every library has it, Tovik only
    when every library is one) and logs the result. */
Tasks::AssessInstallLocationResponse assessLibrariesAt (const std::vector<OwnedLibrary>& records, const VECore::Filesystem::Path& location,
                                                        const std::string& kind, bool ignoreDriveFormat, AppData& settings);
} // namespace kwcore
