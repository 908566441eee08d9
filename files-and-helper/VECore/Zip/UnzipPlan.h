#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <filesystem>
#include <utility>
#include <vector>

namespace VECore::Zip
{
/** Where each archive of a zip task will write, worked out before any of them is unzipped, so that an
    archive may be unzipped ahead of its turn only where that cannot change what the task leaves behind.

    An archive writes only into its folder: the folder its unzip root names inside its destination, or the
    destination itself (the same rule the unzip uses). An archive may run ahead of earlier ones only when its
    folder did not exist when the plan was made and no earlier archive's folder is that folder, lies inside
    it or holds it; then, should an earlier archive fail, `undo` takes away everything it made and the
    files are as if it had never run. An archive with hard links, or whose folder cannot be told for sure
    (a dangling link on the way, a file in the way), never runs ahead and holds back every later archive.

    Threads: made and read by one zip task; `undo` may run on any thread once the archive's unzip ended. */
class UnzipPlan
{
public:
    using Item = std::pair<juce::File, juce::File>; ///< archive, destination folder

    struct Placement
    {
        juce::String root;                ///< the archive's unzip root
        std::filesystem::path folder;     ///< the folder its entries land in, links resolved; empty when unknown
        std::filesystem::path firstMade;  ///< the highest missing folder on the way to `folder`, or `folder`
        bool mayRunAhead = false;
    };

    /** Reads every archive's unzip root (one walk of its entries each). */
    explicit UnzipPlan (const std::vector<Item>& items);

    const Placement& operator[] (size_t index) const { return placements[index]; }
    size_t size() const noexcept { return placements.size(); }

    /** True when some archive after the first may run ahead. */
    bool allowsRunningAhead() const;

    /** Takes away what the unzip of an archive that may run ahead made: its folder and the folders made on
        the way to it that are empty now. False, with nothing touched, for any other archive. */
    bool undo (size_t index) const;

private:
    std::vector<Placement> placements;
};
} // namespace VECore::Zip
