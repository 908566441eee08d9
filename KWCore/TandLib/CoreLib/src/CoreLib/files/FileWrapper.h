/*
 * Puts an abstract layer between callers and juce::File. Callers work with shared pointers to the
 * interface, while the concrete class holds one juce::File by value and passes the calls on to it.
 * Moving through the folder tree leaves a wrapper as it is: children and parents come back as new
 * wrappers, so code can walk the tree without ever naming the concrete type.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

namespace juce_wrappers
{
/** File operations as an interface, so that code can run against a fake file system. */
class FileWrapperBase
{
public:
    // Needed so that an implementation can be destroyed through a pointer to this interface.
    virtual ~FileWrapperBase() = default;

    virtual bool existsAsFile() const = 0;
    virtual bool exists() const = 0;
    virtual bool isDirectory() const = 0;
    virtual bool isHidden() const = 0;
    virtual bool hasWriteAccess() const = 0;
    virtual bool hasReadAccess() const = 0;
    // Operations that change the disk are const as well: they alter the file, not the path that
    // the wrapper holds.
    virtual juce::Result createDirectory() const = 0;
    virtual juce::Result create() const = 0;
    virtual bool deleteFile() const = 0;
    virtual bool moveToTrash() const = 0;
    virtual std::int64_t getSize() const = 0;
    virtual bool startAsProcess (const juce::String& parameters) const = 0;
    /** A size of 0 deletes the file and reports the deletion's result. */
    virtual bool replaceWithData (const void* data, size_t size) const = 0;
    // There are no default arguments here, unlike in juce::File, so callers must choose the
    // encoding, byte order mark and line ending themselves.
    virtual bool replaceWithText (const juce::String& text, bool asUnicode, bool writeByteOrderMark, const char* lineEndings) const = 0;
    virtual juce::String getFullPathName() const = 0;
    virtual juce::String getFileName() const = 0;
    virtual juce::String getFileNameWithoutExtension() const = 0;
    virtual std::int64_t hashCode64() const = 0;
    virtual int hashCode() const = 0;
    virtual juce::Time getLastModificationTime() const = 0;
    virtual juce::String loadFileAsString() const = 0;
    virtual bool loadFileAsData (juce::MemoryBlock& destination) const = 0;
    /** Null when the file cannot be opened. */
    virtual std::unique_ptr<juce::FileInputStream> createInputStream() const = 0;
    /** Null when the file cannot be opened for writing. */
    virtual std::unique_ptr<juce::FileOutputStream> createOutputStream (size_t bufferSize = 0x8000) const = 0;
    /** A wrapper of a special location (the framework's numbering); the held file plays no part. */
    virtual std::shared_ptr<FileWrapperBase> getSpecialLocation (int locationType) const = 0;
    virtual std::shared_ptr<FileWrapperBase> getChildFile (const juce::String& relativePath) const = 0;
    virtual std::shared_ptr<FileWrapperBase> getNonexistentChildFile (const juce::String& prefix, const juce::String& suffix, bool putNumbersInBrackets = true) const = 0;
    virtual juce::String getFileExtension() const = 0;
    virtual std::shared_ptr<FileWrapperBase> getParentDirectory() const = 0;
};

/** The real file system: every operation forwards to the juce::File operation of the same name. */
class FileWrapper : public FileWrapperBase
{
public:
    // Holds an empty path, for which the existence tests are false.
    FileWrapper() = default;
    // Explicit, so that a juce::File does not silently turn into a wrapper.
    explicit FileWrapper (juce::File f) : file (std::move (f)) {}

    // Each call makes a new wrapper, so two wrappers of one path differ as pointers; compare
    // getFullPathName() to learn whether they name the same file.
    static std::shared_ptr<FileWrapperBase> wrap (const juce::File& f) { return std::make_shared<FileWrapper> (f); }

    // Not part of the interface, so only code that knows the concrete type can reach the raw file.
    // The reference is valid as long as this wrapper lives.
    const juce::File& getFile() const noexcept { return file; }

    bool existsAsFile() const override { return file.existsAsFile(); }
    bool exists() const override { return file.exists(); }
    bool isDirectory() const override { return file.isDirectory(); }
    bool isHidden() const override { return file.isHidden(); }
    bool hasWriteAccess() const override { return file.hasWriteAccess(); }
    bool hasReadAccess() const override { return file.hasReadAccess(); }
    juce::Result createDirectory() const override { return file.createDirectory(); }
    juce::Result create() const override { return file.create(); }
    // juce::File also reports true when there was nothing to delete, so true means that the file
    // is gone, not that it was there.
    bool deleteFile() const override { return file.deleteFile(); }
    bool moveToTrash() const override { return file.moveToTrash(); }
    // A missing file also gives 0, so the size alone does not tell it from an empty one.
    std::int64_t getSize() const override { return file.getSize(); }
    bool startAsProcess (const juce::String& parameters) const override { return file.startAsProcess (parameters); }
    bool replaceWithData (const void* data, size_t size) const override;
    bool replaceWithText (const juce::String& text, bool asUnicode, bool writeByteOrderMark, const char* lineEndings) const override
    {
        return file.replaceWithText (text, asUnicode, writeByteOrderMark, lineEndings);
    }
    juce::String getFullPathName() const override { return file.getFullPathName(); }
    juce::String getFileName() const override { return file.getFileName(); }
    juce::String getFileNameWithoutExtension() const override { return file.getFileNameWithoutExtension(); }
    // The hash is taken from the path text, not from the content, so editing the file leaves it
    // unchanged.
    std::int64_t hashCode64() const override { return file.hashCode64(); }
    int hashCode() const override { return file.hashCode(); }
    juce::Time getLastModificationTime() const override { return file.getLastModificationTime(); }
    // A file that cannot be read gives the same empty string as an empty file; loadFileAsData()
    // reports the failure.
    juce::String loadFileAsString() const override { return file.loadFileAsString(); }
    bool loadFileAsData (juce::MemoryBlock& destination) const override { return file.loadFileAsData (destination); }
    std::unique_ptr<juce::FileInputStream> createInputStream() const override { return file.createInputStream(); }
    // A juce::FileOutputStream starts at the end of an existing file, so writing appends unless
    // the caller moves back and truncates. The default buffer size belongs to the interface: a
    // call on the concrete type must pass one.
    std::unique_ptr<juce::FileOutputStream> createOutputStream (size_t bufferSize) const override { return file.createOutputStream (bufferSize); }
    std::shared_ptr<FileWrapperBase> getSpecialLocation (int locationType) const override;
    // juce::File resolves ".." and accepts absolute paths, so the result need not lie below the
    // held folder.
    std::shared_ptr<FileWrapperBase> getChildFile (const juce::String& relativePath) const override { return wrap (file.getChildFile (relativePath)); }
    std::shared_ptr<FileWrapperBase> getNonexistentChildFile (const juce::String& prefix, const juce::String& suffix, bool putNumbersInBrackets) const override
    {
        // Only picks a free name and creates nothing, so the name can be taken before the caller
        // writes to it.
        return wrap (file.getNonexistentChildFile (prefix, suffix, putNumbersInBrackets));
    }
    juce::String getFileExtension() const override { return file.getFileExtension(); }
    // The parent of the root is the root again, never null, so a loop that climbs has to compare
    // paths to know when to stop.
    std::shared_ptr<FileWrapperBase> getParentDirectory() const override { return wrap (file.getParentDirectory()); }

private:
    // No method here reassigns it: after deleteFile() or moveToTrash() the wrapper still names the
    // old path.
    juce::File file;
};
} // namespace juce_wrappers
