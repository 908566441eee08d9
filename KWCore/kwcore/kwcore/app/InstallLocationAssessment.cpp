/*
 * Assesses one location for a group of libraries by reducing them to a single request: summed
 * size, first record's folder and shared traits. A fresh InstallLocationAssessor then does the
 * checks and fills the response, which is logged and returned.
 */
#include <kwcore/app/InstallLocationAssessment.h>

#include <kwcore/assessment/InstallLocationAssessor.h>

#include <spdlog/spdlog.h>

#include <algorithm>

namespace kwcore
{
Tasks::AssessInstallLocationResponse invalidLibraryAssessment()
{
    Tasks::AssessInstallLocationResponse response;
    response.status = Tasks::AssessInstallLocationResponse::error;
    response.message = "Invalid map ID in list.";
    return response;
}

Tasks::AssessInstallLocationResponse assessLibrariesAt (const std::vector<OwnedLibrary>& records, const VECore::Filesystem::Path& location,
                                                        const std::string& kind, bool ignoreDriveFormat, AppData& settings)
{
    // Must come first: records.front() below is undefined for an empty list, and std::all_of would
    // be true for it.
    if (records.empty())
        return invalidLibraryAssessment();

    uint64_t bytesRequired = 0;
    juce::StringArray titles;
    for (const auto& record : records)
    {
        bytesRequired += record.getBytesRequiredOnDisk();
        titles.add (record.title_without_version_number);
    }
    spdlog::info ("assessing install location {} for a {} of {} - bytes required: {} - {}", location.getFullPathName().toStdString(), kind,
                  titles.joinIntoString (", ").toStdString(), bytesRequired,
                  juce::File::descriptionOfSizeInBytes (static_cast<juce::int64> (bytesRequired)).toStdString());

    // One differing record decides for the group: samplers 20, 20 and 10 make allSampler20 false,
    // so the assessor gets 10 and skips its plug-in check.
    const bool allTovik = std::all_of (records.begin(), records.end(), [] (const OwnedLibrary& r) { return r.is_tovik; });
    const bool allSampler20 = std::all_of (records.begin(), records.end(), [] (const OwnedLibrary& r) { return r.sampler == 20; });

    Tasks::AssessInstallLocationResponse response;
    Tasks::InstallLocationAssessor assessor (settings);
    // The folder name comes from the first record only, while bytesRequired covers the whole list.
    assessor.assess (response, records.front().installation_folder, location, bytesRequired, allSampler20 ? 20 : 10, allTovik,
                     ignoreDriveFormat); // fills the response

    std::string result = "ok";
    if (response.status == Tasks::AssessInstallLocationResponse::warning)
        result = "warning, " + response.message;
    else if (response.status == Tasks::AssessInstallLocationResponse::error)
        result = "error, " + response.message;
    spdlog::info ("assessment result was {}", result);
    return response;
}
} // namespace kwcore
