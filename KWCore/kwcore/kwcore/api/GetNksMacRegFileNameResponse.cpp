#include <kwcore/api/GetNksMacRegFileNameResponse.h>

#include <kwcore/api/ResponseDecoding.h>

#include <algorithm>

namespace kwcore::Api
{
namespace
{
int readTarget (const nlohmann::json& value)
{
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    if (value.is_number_float())
        return static_cast<int> (value.get<double>());
    if (value.is_number())
        return value.get<int>();
    throw nlohmann::json::type_error::create (302, "type must be number, but is " + std::string (value.type_name()), &value);
}
} // namespace

GetNksMacRegFileNameResponse::GetNksMacRegFileNameResponse (const Response& reply) : Response (reply)
{
    if (! body().is_object() || ! body().contains ("filename") || body().at ("filename").is_null())
        return;
    for (const auto& element : body().at ("filename"))
    {
        NksMacRegFile file;
        file.partId = numberOr (element, "part_id", 0);
        file.installationTarget = readTarget (element.at ("installation_target"));
        file.filename = element.at ("filename").get<std::string>();
        const bool repeated = std::any_of (entries.begin(), entries.end(), [&] (const NksMacRegFile& taken)
                                           { return taken.partId == file.partId || taken.installationTarget == file.installationTarget; });
        if (! repeated)
            entries.push_back (std::move (file));
    }
}
} // namespace kwcore::Api
