#pragma once

#include <juce_core/juce_core.h>

/** What a chosen folder is good for. */
enum class FolderState
{
    missing,     ///< empty text, a path that does not start with "/", nothing there, or not a folder (a file)
    notWritable, ///< a folder the user cannot write into or search
    usable       ///< a folder the user can write into and search
};

/** Whether the path names a folder in which the user can create files: it must be a folder, and
    access (W_OK | X_OK) must allow it, which also fails on a read-only mount whoever asks. Any thread. */
FolderState checkFolder (const juce::String& path);
