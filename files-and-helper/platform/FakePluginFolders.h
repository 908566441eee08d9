#pragma once

#include <platform/PluginFolders.h>

#include <map>
#include <utility>

namespace plat
{
/** Fixed candidate lists per (type, 32-bit flag), for tests; unlisted kinds have none. */
class FakePluginFolders final : public PluginFolders
{
public:
    void set (int32_t pluginType, bool is32Bit, std::vector<std::filesystem::path> folders)
    {
        lists[{ pluginType, is32Bit }] = std::move (folders);
    }

    std::vector<std::filesystem::path> candidates (int32_t pluginType, bool is32Bit) const override
    {
        const auto found = lists.find ({ pluginType, is32Bit });
        return found != lists.end() ? found->second : std::vector<std::filesystem::path> {};
    }

private:
    std::map<std::pair<int32_t, bool>, std::vector<std::filesystem::path>> lists;
};
} // namespace plat
