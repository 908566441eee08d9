/*
 * Walks the folders registered for one library, collects its container files and samples a few of
 * them to decide whether a rewrite is worthwhile. The search also cleans up: hidden temporary
 * files are gathered during the walk and deleted after it, so even a plain needsOptimising query
 * can remove files from disk.
 */
#include <kwcore/properties/LibraryContainerScan.h>

#include <kwcore/library/FolderWalk.h>
#include <kwcore/optimiser/OptimiserActivity.h>
#include <kwcore/optimiser/VestraneContainer.h>

#include <filesystem>
#include <sys/stat.h>

namespace kwcore
{
LibraryContainerScan::LibraryContainerScan (OwnedLibrary record, const SharedProperties& table)
    : library (std::move (record)), properties (table)
{
}

juce::Array<juce::File> LibraryContainerScan::findContainerFiles() const
{
    std::vector<juce::String> folders;
    // An unregistered key or a missing "samples" category leaves the folder list empty, so nothing
    // is found or deleted.
    if (const auto key = properties.find (library.tandrel_settings_key); key != properties.end())
        if (const auto samples = key->second.find ("samples"); samples != key->second.end())
            folders = samples->second;

    juce::Array<juce::File> found;
    juce::Array<juce::File> leftovers;
    for (const auto& folder : folders)
    {
        const juce::File root (folder);
        walkFiles (root,
                   [&] (const std::filesystem::path& path, const juce::String& name)
                   {
                       if (! name.matchesWildcard ("*.vestrane", true))
                           return true;
                       const juce::File file (juce::String::fromUTF8 (path.c_str()));
                       if (name.startsWithChar ('.'))
                       {
                           if (name.contains ("_temp"))
                               leftovers.add (file);
                           return true; // hidden
                       }
                       found.add (file);
                       return true;
                   });
    }

    const bool libraryRun = Tandrel::OptimiserActivity::isRunningFor (library.tandrel_settings_key);
    for (const auto& leftover : leftovers)
    {
        // A hidden temporary file may belong to a rewrite under way, so it is kept while this
        // library or its folder is being worked on.
        if (libraryRun || Tandrel::OptimiserActivity::isRewritingIn (leftover.getParentDirectory()))
            continue;
        const std::filesystem::path path (leftover.getFullPathName().toStdString());
        struct stat info {};
        if (::lstat (path.c_str(), &info) != 0)
            continue;
        if ((info.st_mode & S_IWUSR) == 0)
            (void) ::chmod (path.c_str(), info.st_mode | S_IWUSR);
        std::error_code error;
        std::filesystem::remove_all (path, error);
    }
    return found;
}

bool LibraryContainerScan::needsOptimising() const
{
    if (library.sampler != 20 || ! library.is_installed)
        return false;
    const auto files = findContainerFiles();
    if (files.isEmpty())
        return false;

    // Three files stand for the whole library: of 5 files, indexes 0 and 4 and a random one from 0
    // to 4. With one file all three are the same. nextInt needs a positive bound, which the empty
    // check above ensures.
    const juce::File candidates[] = { files.getFirst(), files.getLast(),
                                      files[juce::Random::getSystemRandom().nextInt (files.size())] };
    for (const auto& candidate : candidates)
        if (Tandrel::isVestraneOptimisationNeeded (candidate))
            return true;
    return false;
}
} // namespace kwcore
