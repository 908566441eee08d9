#pragma once

#include <CoreLib/files/FileWrapper.h>

#include <iterator>
#include <memory>

namespace Tandrel
{
/** One entry of a directory listing. The file wrapper is made only when asked for. */
struct DirectoryEntry
{
    /** The folder that holds the entry (the producing iterator's directory); null when there is none. */
    std::shared_ptr<juce_wrappers::FileWrapperBase> directory;
    juce::String fileName;
    bool isFolder = false;
    bool isHidden = false;

    /** The entry as a file of the producing iterator's directory, or null when there is no directory. */
    std::shared_ptr<juce_wrappers::FileWrapperBase> getFile() const
    {
        return directory != nullptr ? directory->getChildFile (fileName) : nullptr;
    }
};

class FastDirectoryIteratorBase
{
public:
    virtual ~FastDirectoryIteratorBase() = default;
    virtual bool next() = 0;
    virtual const DirectoryEntry& getCurrentEntry() const = 0;
    virtual const juce::StringArray& getWildcards() const = 0;
    virtual juce::String getDirectoryPath() const = 0;
    virtual int getWhatToLookFor() const = 0;
    virtual std::shared_ptr<juce_wrappers::FileWrapperBase> getDirectory() const = 0;
};

/** Walks a folder by reading its listing directly (one readdir per entry, no per-file attribute queries).

    What to look for is a bit set: findFolders, findFiles, and skipHidden (hidden entries are left out, but
    hidden folders are still descended into). Wildcards are split at ";" and ","; an empty wildcard text
    means "*". Names are matched without regard to case. Entries come in the system's listing order, and a
    folder's content is walked right after the folder itself. Links to folders are listed but not followed,
    so a link cycle cannot make a walk endless. Entries whose names are not valid UTF-8 are passed over: no
    juce::File can name them. */
class FastDirectoryIterator : public FastDirectoryIteratorBase
{
public:
    enum WhatToLookFor
    {
        findFolders = 1,
        findFiles = 2,
        skipHidden = 4
    };

    /** A null directory means a wrapper of the empty file (which lists nothing). */
    FastDirectoryIterator (std::shared_ptr<juce_wrappers::FileWrapperBase> directory, bool recursive,
                           const juce::String& wildcard, int whatToLookFor);
    ~FastDirectoryIterator() override;

    FastDirectoryIterator (const FastDirectoryIterator&) = delete;
    FastDirectoryIterator& operator= (const FastDirectoryIterator&) = delete;

    bool next() override;
    const DirectoryEntry& getCurrentEntry() const override { return current; }
    const juce::StringArray& getWildcards() const override { return wildcards; }
    juce::String getDirectoryPath() const override { return directoryPath; }
    int getWhatToLookFor() const override { return whatToLookFor; }
    std::shared_ptr<juce_wrappers::FileWrapperBase> getDirectory() const override { return directory; }

    /** The patterns of a wildcard text: split at ";" and ",", quotes respected, trimmed, empty ones dropped;
        "*" when nothing is left. */
    static juce::StringArray parseWildcards (const juce::String& wildcard);

private:
    bool readNextListingEntry (DirectoryEntry& entry, bool& descend);
    bool matches (const DirectoryEntry& entry) const;

    std::shared_ptr<juce_wrappers::FileWrapperBase> directory;
    juce::StringArray wildcards;
    juce::String wildcardText;
    juce::String directoryPath;
    int whatToLookFor;
    bool recursive;
    std::unique_ptr<FastDirectoryIterator> subIterator;

    struct Listing;
    std::unique_ptr<Listing> listing;
    DirectoryEntry current;
};

/** Range-for over an iterator: for (auto& entry : RangedFastDirectoryIterator (it)). */
class RangedFastDirectoryIterator
{
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = DirectoryEntry;
    using difference_type = std::ptrdiff_t;
    using pointer = const DirectoryEntry*;
    using reference = const DirectoryEntry&;

    RangedFastDirectoryIterator() = default;

    /** Advances once, so the first entry (if any) is ready. */
    explicit RangedFastDirectoryIterator (std::shared_ptr<FastDirectoryIteratorBase> it)
        : iterator (std::move (it))
    {
        increment();
    }

    const DirectoryEntry& operator*() const noexcept { return entry; }
    const DirectoryEntry* operator->() const noexcept { return &entry; }

    RangedFastDirectoryIterator& operator++()
    {
        increment();
        return *this;
    }

    bool operator== (const RangedFastDirectoryIterator& other) const noexcept { return iterator == other.iterator; }
    bool operator!= (const RangedFastDirectoryIterator& other) const noexcept { return ! (*this == other); }

private:
    void increment()
    {
        if (iterator != nullptr && iterator->next())
            entry = iterator->getCurrentEntry();
        else
            iterator = nullptr;
    }

    std::shared_ptr<FastDirectoryIteratorBase> iterator;
    DirectoryEntry entry;
};

inline RangedFastDirectoryIterator begin (const RangedFastDirectoryIterator& it) { return it; }
inline RangedFastDirectoryIterator end (const RangedFastDirectoryIterator&) { return {}; }
} // namespace Tandrel
