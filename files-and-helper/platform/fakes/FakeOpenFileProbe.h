#pragma once

#include <platform/OpenFileProbe.h>

#include <map>

namespace plat::fakes
{
/** Holders set by the test, per path. */
class FakeOpenFileProbe : public OpenFileProbe
{
public:
    std::map<std::filesystem::path, std::vector<int>> holders;

    std::vector<int> processesHolding (const std::filesystem::path& file) const override
    {
        const auto found = holders.find (file);
        return found == holders.end() ? std::vector<int> {} : found->second;
    }
};
} // namespace plat::fakes
