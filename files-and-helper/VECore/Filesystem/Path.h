/*
 * Forwards file operations to one stored juce::File and keeps no results, so state queries such as
 * exists() ask the disk anew at each call. Implicit conversions in both directions turn files
 * returned by the wrapped object into paths again and let a path go where a const juce::File& is
 * wanted. Operations that change the disk are const because the stored location stays as it is.
 * Comparison and hashing use the path text alone, so two links to one file count as different
 * keys.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace VECore::Filesystem
{
/** The location value passed around by the core, the helper and the archive code.

    It holds exactly one juce::File (the absolute full path) and nothing else. juce::File is final, so Path
    wraps it: it converts to and from juce::File implicitly and without loss, offers the usual juce::File
    operations under the same names (those that give a file give a Path), and reaches every other one
    through -> or file(). */
class Path
{
public:
    Path() = default;
    Path (const juce::File& f) : location (f) {}
    Path (juce::File&& f) noexcept : location (std::move (f)) {}
    /** An absolute path text, as juce::File takes it. */
    Path (const juce::String& absolutePath) : location (absolutePath) {}
    // Without this overload a literal would need two user-defined conversions, to juce::String and
    // then to Path, which C++ does not chain implicitly. fromUTF8 keeps characters beyond ASCII
    // intact.
    Path (const char* absolutePath) : location (juce::String::fromUTF8 (absolutePath)) {}

    Path& operator= (const juce::File& f)
    {
        location = f;
        return *this;
    }

    // The file this path is.
    const juce::File& file() const noexcept { return location; }
    // The reference points into this object. Binding it from a temporary, as in const juce::File&
    // f = path.getParentDirectory(), leaves it dangling after the statement, so copy into a
    // juce::File or Path there.
    operator const juce::File&() const noexcept { return location; }
    const juce::File* operator->() const noexcept { return &location; }

    // Names and relations
    const juce::String& getFullPathName() const noexcept { return location.getFullPathName(); }
    juce::String getFileName() const { return location.getFileName(); }
    juce::String getFileNameWithoutExtension() const { return location.getFileNameWithoutExtension(); }
    juce::String getFileExtension() const { return location.getFileExtension(); }
    bool hasFileExtension (juce::StringRef extensions) const { return location.hasFileExtension (extensions); }
    Path withFileExtension (juce::StringRef extension) const { return location.withFileExtension (extension); }
    juce::String getRelativePathFrom (const juce::File& folder) const { return location.getRelativePathFrom (folder); }
    Path getParentDirectory() const { return location.getParentDirectory(); }
    // An absolute argument replaces the path, and ".." steps are resolved in the text: on /a/b,
    // "../c" gives /a/c.
    Path getChildFile (juce::StringRef relativeOrAbsolutePath) const { return location.getChildFile (relativeOrAbsolutePath); }
    Path getSiblingFile (juce::StringRef name) const { return location.getSiblingFile (name); }
    // Only picks a name and creates nothing, so the name is free just at the moment of the check.
    Path getNonexistentChildFile (const juce::String& prefix, const juce::String& suffix, bool putNumbersInBrackets = true) const
    {
        return location.getNonexistentChildFile (prefix, suffix, putNumbersInBrackets);
    }
    bool isAChildOf (const juce::File& folder) const { return location.isAChildOf (folder); }
    bool isRoot() const { return location.isRoot(); }

    // State
    bool exists() const { return location.exists(); }
    bool existsAsFile() const { return location.existsAsFile(); }
    bool isDirectory() const { return location.isDirectory(); }
    bool isSymbolicLink() const { return location.isSymbolicLink(); }
    bool isHidden() const { return location.isHidden(); }
    bool hasWriteAccess() const { return location.hasWriteAccess(); }
    juce::int64 getSize() const { return location.getSize(); }
    juce::Time getLastModificationTime() const { return location.getLastModificationTime(); }
    juce::int64 getBytesFreeOnVolume() const { return location.getBytesFreeOnVolume(); }
    juce::int64 getVolumeTotalSize() const { return location.getVolumeTotalSize(); }
    int getNumberOfChildFiles (int whatToLookFor, const juce::String& wildcard = "*") const
    {
        return location.getNumberOfChildFiles (whatToLookFor, wildcard);
    }
    juce::Array<juce::File> findChildFiles (int whatToLookFor, bool searchRecursively, const juce::String& wildcard = "*") const
    {
        return location.findChildFiles (whatToLookFor, searchRecursively, wildcard);
    }

    // Changes
    juce::Result create() const { return location.create(); }
    juce::Result createDirectory() const { return location.createDirectory(); }
    bool deleteFile() const { return location.deleteFile(); }
    // With the default, a symbolic link is removed itself and the folder it points to is not
    // entered.
    bool deleteRecursively (bool followSymlinks = false) const { return location.deleteRecursively (followSymlinks); }
    // After a successful move this object still names the old place; carry on with target.
    bool moveFileTo (const juce::File& target) const { return location.moveFileTo (target); }
    bool copyFileTo (const juce::File& target) const { return location.copyFileTo (target); }
    bool copyDirectoryTo (const juce::File& target) const { return location.copyDirectoryTo (target); }
    bool setReadOnly (bool readOnly, bool applyRecursively = false) const { return location.setReadOnly (readOnly, applyRecursively); }

    // Content
    juce::String loadFileAsString() const { return location.loadFileAsString(); }
    // The defaults write UTF-8 without a byte-order mark and turn line ends into CR LF, so "a\nb"
    // becomes four bytes.
    bool replaceWithText (const juce::String& text, bool asUnicode = false, bool writeUnicodeHeaderBytes = false,
                          const char* lineEndings = "\r\n") const
    {
        return location.replaceWithText (text, asUnicode, writeUnicodeHeaderBytes, lineEndings);
    }
    // Needs the same encoding and line-end arguments as the text already in the file, or the file
    // ends up mixed.
    bool appendText (const juce::String& text, bool asUnicode = false, bool writeUnicodeHeaderBytes = false,
                     const char* lineEndings = "\r\n") const
    {
        return location.appendText (text, asUnicode, writeUnicodeHeaderBytes, lineEndings);
    }

    // Comparison, as juce::File compares
    friend bool operator== (const Path& a, const Path& b) { return a.location == b.location; }
    friend bool operator!= (const Path& a, const Path& b) { return a.location != b.location; }
    friend bool operator< (const Path& a, const Path& b) { return a.location < b.location; }
    // Takes the file as it is, so that no temporary Path has to be copied from it.
    friend bool operator== (const Path& a, const juce::File& b) { return a.location == b; }
    friend bool operator!= (const Path& a, const juce::File& b) { return a.location != b; }

private:
    juce::File location;
};

// Breaks the build when a second data member or a virtual function is added.
static_assert (sizeof (Path) == sizeof (juce::File), "Path carries no state besides its juce::File");
} // namespace VECore::Filesystem

template <>
struct std::hash<VECore::Filesystem::Path>
{
    size_t operator() (const VECore::Filesystem::Path& path) const noexcept
    {
        // Equal paths must give equal hashes. This holds on Linux, where juce::File compares names
        // with regard to case, as the text hash does; a change to operator== has to be matched
        // here.
        return static_cast<size_t> (path.getFullPathName().hash());
    }
};
