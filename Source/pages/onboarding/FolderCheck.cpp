/*
 * Judges a path by its first character, then by stat, which follows symbolic links, then by
 * access, and returns at the first test that fails.
 */
#include <pages/onboarding/FolderCheck.h>

#include <sys/stat.h>
#include <unistd.h>

FolderState checkFolder (const juce::String& path)
{
    if (! path.startsWithChar ('/'))
        return FolderState::missing;
    const auto native = path.toStdString();
    struct stat info {};
    if (::stat (native.c_str(), &info) != 0 || ! S_ISDIR (info.st_mode))
        return FolderState::missing;
    return ::access (native.c_str(), W_OK | X_OK) == 0 ? FolderState::usable : FolderState::notWritable;
}
