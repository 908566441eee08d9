#pragma once

#include <kwcore/library/OwnedLibrary.h>
#include <kwcore/properties/SharedProperties.h>

#include <juce_core/juce_core.h>

namespace kwcore
{
/** The sample containers of one library, found through the "samples" folders registered for it in the
    shared properties. Used on one thread; the table must not change while it runs. */
class LibraryContainerScan
{
public:
    LibraryContainerScan (OwnedLibrary record, const SharedProperties& properties);

    /** True for an installed sampler-20 library when the first, the last or a random one of its containers
        is not in packed layout. */
    bool needsOptimising() const;

    /** Every "*.vestrane" file below the library's "samples" folders. Leftovers of an interrupted rewrite
        (a name starting with "." that contains "_temp") are deleted on the way and not returned, except while
        an optimiser run is working in their folder or on this library. */
    juce::Array<juce::File> findContainerFiles() const;

private:
    OwnedLibrary library;
    const SharedProperties& properties;
};
} // namespace kwcore
