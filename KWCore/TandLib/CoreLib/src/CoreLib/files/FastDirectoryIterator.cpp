/*
 * Walks a directory with readdir, one entry for each call of next, and descends through a nested
 * iterator for the folder just read. next first drains the nested iterator, then reads its own
 * listing, and filters with matches only after deciding whether to descend. The parent's listing
 * stays open meanwhile, so a walk holds one open directory for each level of depth.
 */
#include <CoreLib/files/FastDirectoryIterator.h>

#include <CoreLib/text/Utf8Text.h>

#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace Tandrel
{
struct FastDirectoryIterator::Listing
{
    ~Listing()
    {
        if (handle != nullptr)
            ::closedir (handle);
    }

    // Separates "not tried yet" from "tried and failed": both have a null handle, but the folder
    // is opened only once.
    bool opened = false;
    DIR* handle = nullptr;
};

// The members are initialised in declaration order, directory first. The path is then read from
// directory, not from dir, which has been moved from by then.
FastDirectoryIterator::FastDirectoryIterator (std::shared_ptr<juce_wrappers::FileWrapperBase> dir, bool isRecursive,
                                              const juce::String& wildcard, int what)
    : directory (dir != nullptr ? std::move (dir) : std::make_shared<juce_wrappers::FileWrapper>()),
      wildcards (parseWildcards (wildcard)),
      wildcardText (wildcard),
      directoryPath (directory->getFullPathName()),
      whatToLookFor (what),
      recursive (isRecursive),
      listing (std::make_unique<Listing>())
{
    // With the separator in place, a full path is simply directoryPath plus the entry's name.
    if (directoryPath.isNotEmpty() && ! directoryPath.endsWithChar (juce::File::getSeparatorChar()))
        directoryPath += juce::File::getSeparatorChar();
}

FastDirectoryIterator::~FastDirectoryIterator() = default;

juce::StringArray FastDirectoryIterator::parseWildcards (const juce::String& wildcard)
{
    juce::StringArray patterns;
    // Quoted separators do not split: "a;b.txt", *.wav gives a;b.txt and *.wav once the quotes are
    // removed below.
    patterns.addTokens (wildcard, ";,", "\"'");
    for (auto& p : patterns)
        p = p.trim().unquoted().trim();
    patterns.removeEmptyStrings();

    if (patterns.isEmpty())
        patterns.add ("*");

    return patterns;
}

bool FastDirectoryIterator::readNextListingEntry (DirectoryEntry& entry, bool& descend)
{
    if (! listing->opened)
    {
        listing->opened = true;
        if (directoryPath.isNotEmpty())
            listing->handle = ::opendir (directoryPath.toRawUTF8());
    }

    if (listing->handle == nullptr)
        return false;

    for (;;)
    {
        // Null means the end of the listing or a read error; both end the walk of this folder.
        const dirent* e = ::readdir (listing->handle);
        if (e == nullptr)
            return false;

        const char* name = e->d_name;
        if (std::strcmp (name, ".") == 0 || std::strcmp (name, "..") == 0)
            continue;

        // A name that is not UTF-8 cannot become a juce::File that names this entry: it is passed over.
        auto fileName = exactStringFromUtf8 (name);
        if (! fileName)
            continue;

        entry.directory = directory;
        entry.fileName = std::move (*fileName);
        entry.isHidden = name[0] == '.';

        bool isLink = e->d_type == DT_LNK;
        entry.isFolder = e->d_type == DT_DIR;

        // Some file systems do not report a type, and for a link the type says nothing about its
        // target. Only these two cases cost an extra query.
        if (e->d_type == DT_UNKNOWN || isLink)
        {
            const auto fullPath = directoryPath + entry.fileName;
            struct stat info {};
            // lstat looks at the entry itself, so a link is still recognised as one.
            if (e->d_type == DT_UNKNOWN && ::lstat (fullPath.toRawUTF8(), &info) == 0)
            {
                isLink = S_ISLNK (info.st_mode);
                entry.isFolder = S_ISDIR (info.st_mode);
            }
            // stat follows the link. A broken link fails here and is listed as a file.
            if (isLink)
                entry.isFolder = ::stat (fullPath.toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode);
        }

        descend = entry.isFolder && ! isLink;
        return true;
    }
}

bool FastDirectoryIterator::matches (const DirectoryEntry& entry) const
{
    const int kindBit = entry.isFolder ? findFolders : findFiles;
    if ((whatToLookFor & kindBit) == 0)
        return false;

    if ((whatToLookFor & skipHidden) != 0 && entry.isHidden)
        return false;

    for (const auto& pattern : wildcards)
        if (entry.fileName.matchesWildcard (pattern, true))
            return true;

    return false;
}

bool FastDirectoryIterator::next()
{
    for (;;)
    {
        // The folder's content comes before the next entry of this listing. Entries from below
        // keep their own subfolder as directory, so getFile resolves correctly.
        if (subIterator != nullptr)
        {
            if (subIterator->next())
            {
                current = subIterator->getCurrentEntry();
                return true;
            }
            subIterator.reset();
        }

        DirectoryEntry entry;
        bool descend = false;
        if (! readNextListingEntry (entry, descend))
            return false;

        // Done before the filter, so folders that do not match are still searched: looking for
        // files named *.wav finds Takes/a.wav although Takes itself is not reported. It also has
        // to precede the move of entry below, because it needs the file name.
        if (recursive && descend)
            subIterator = std::make_unique<FastDirectoryIterator> (directory->getChildFile (entry.fileName), true,
                                                                   wildcardText, whatToLookFor);

        if (matches (entry))
        {
            current = std::move (entry);
            return true;
        }
    }
}
} // namespace Tandrel
