#pragma once

#include <filesystem>
#include <vector>

namespace plat
{
/** Finds the processes that hold a file open ("open in another program"). */
class OpenFileProbe
{
public:
    virtual ~OpenFileProbe() = default;

    /** The ids of the processes (this one included) with an open descriptor on the file, ascending and
        without repeats. Processes whose descriptors may not be read are not seen. A missing file gives
        none. */
    virtual std::vector<int> processesHolding (const std::filesystem::path& file) const = 0;

    bool isOpen (const std::filesystem::path& file) const { return ! processesHolding (file).empty(); }
};
} // namespace plat
