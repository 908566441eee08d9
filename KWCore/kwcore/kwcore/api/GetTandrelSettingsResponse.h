#pragma once

#include <kwcore/api/Response.h>

#include <string>
#include <vector>

namespace kwcore::Api
{
/** The reply of "getTandrelSettings": the library's content categories, each with its folder relative to
    the library's install folder. */
class GetTandrelSettingsResponse : public Response
{
public:
    struct Entry
    {
        std::string key;  ///< the content category
        std::string path; ///< its folder, relative to the library's install folder
    };

    GetTandrelSettingsResponse() = default;
    /** Copies the reply; a successful one fills the list from its optional "settings" member (each entry
        needs "key" and "path", else the JSON library's out_of_range 403 is raised). */
    explicit GetTandrelSettingsResponse (const Response& reply);

    const std::vector<Entry>& settings() const { return entries; }

    /** For replies made in code. */
    void addSetting (std::string key, std::string path) { entries.push_back ({ std::move (key), std::move (path) }); }

private:
    std::vector<Entry> entries;
};
} // namespace kwcore::Api
