#pragma once

#include <juce_core/juce_core.h>

namespace kwcore::Tandrel
{
/** Which container rewrites are running in this process, so that the clean-up of leftover temporary
    containers never deletes the temporary file of a rewrite in progress. */
class OptimiserActivity
{
public:
    /** Marks a rewrite in the container's folder while it exists. */
    class ContainerScope
    {
    public:
        explicit ContainerScope (const juce::File& container);
        ~ContainerScope();
        ContainerScope (const ContainerScope&) = delete;
        ContainerScope& operator= (const ContainerScope&) = delete;

    private:
        juce::String folder;
    };

    /** Marks an optimiser run over a whole library (by its settings key) while it exists. */
    class LibraryScope
    {
    public:
        explicit LibraryScope (const juce::String& settingsKey);
        ~LibraryScope();
        LibraryScope (const LibraryScope&) = delete;
        LibraryScope& operator= (const LibraryScope&) = delete;

    private:
        juce::String key;
    };

    static bool isRewritingIn (const juce::File& folder);
    static bool isRunningFor (const juce::String& settingsKey);
};
} // namespace kwcore::Tandrel
