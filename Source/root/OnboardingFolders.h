#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

class KestrowInterface;

/** Which folders the first-run wizard asks for, the default folder each page proposes, and what a choice on a
    page does with the stored setting and with a default folder the wizard made.

    Pages, in order, each only when its condition holds:
    - content: no stored content folder, or the stored one no longer exists;
    - VST2 32-bit: no stored 32-bit VST2 folder (a stored one that was deleted brings no page back);
    - VST2 64-bit: a 64-bit system with no stored 64-bit VST2 folder or one that no longer exists.
    A page whose default folder is empty (this system has no 32-bit VST2 folder) is not offered.

    A page's default folder is made when it does not exist (the record says so); when the user then chooses
    another folder, a default folder made here is removed again, but only while it is empty (never
    recursively).

    Threading: message thread (it calls the core's settings operations). */
class OnboardingFolders
{
public:
    enum class Kind
    {
        content,
        vst2Bit32,
        vst2Bit64
    };

    /** A page's default folder and whether the wizard created it. Shared by the page's two handlers. */
    struct DefaultFolder
    {
        juce::File folder;
        bool createdHere = false;
    };

    struct Page
    {
        Kind kind;
        juce::String titleKey, subtitleKey;
        std::shared_ptr<DefaultFolder> defaultFolder;
        /** Where the page's chooser opens: the nearest existing folder of the default folder. */
        juce::File initialFolder;
    };

    /** The pages needed now; their default folders exist afterwards unless they could not be made (one error
        line "Unable to create default content directory: {}" each). */
    static std::vector<Page> pagesNeeded (KestrowInterface& core);

    /** Stores the chosen folder for the page's kind, then removes the default folder when the wizard made it
        and another folder was chosen; one that stays (not empty, or not removable) is logged as "Unable to
        remove directory: {}". */
    static void folderChosen (KestrowInterface& core, const Page& page, const juce::File& chosen);
    /** The page's default button: stores the default (for content, the core's current default asked
        again) and makes it exist. Returns the folder the page then shows. */
    static juce::File defaultChosen (KestrowInterface& core, const Page& page);

    /** Makes the folder when it does not exist, and records that it did; false (and the error line) when it
        could not be made. */
    static bool ensureFolderExists (DefaultFolder& record);

    /** The home folder for an empty path; else the path when it exists, else its nearest existing ancestor,
        except that the root of a volume ("/" or a mount point) gives the home folder. */
    static juce::File nearestExistingFolder (const juce::File& path);
};
