/*
 * Collects the file entries of a reply body, without asking for its status. Each target is
 * converted to int with a range check, and an entry whose part or target is already taken is left
 * out. A missing target or file name raises the JSON library's error and ends the construction.
 */
#include <kwcore/api/GetNksMacRegFileNameResponse.h>

#include <kwcore/api/ResponseDecoding.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace kwcore::Api
{
namespace
{
int readTarget (const nlohmann::json& value)
{
    using Limits = std::numeric_limits<int>;
    const auto outOfRange = [&] { return std::out_of_range ("key 'installation_target' holds a number out of range: " + value.dump()); };
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    if (value.is_number_float())
    {
        const auto number = std::trunc (value.get<double>());
        // Written as a negation so that NaN, which fails both comparisons, is refused too; 1.9 was
        // cut to 1 and passes.
        if (! (number >= Limits::min() && number <= Limits::max()))
            throw outOfRange();
        return static_cast<int> (number);
    }
    if (value.is_number_unsigned())
    {
        // Compared as uint64_t, because 18446744073709551615 read as int64_t would become -1 and
        // pass.
        if (value.get<uint64_t>() > static_cast<uint64_t> (Limits::max()))
            throw outOfRange();
        return static_cast<int> (value.get<uint64_t>());
    }
    if (value.is_number())
    {
        const auto number = value.get<int64_t>();
        if (number < Limits::min() || number > Limits::max())
            throw outOfRange();
        return static_cast<int> (number);
    }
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
        // The first entry wins, and a dropped one takes nothing: of the part and target pairs 7/1,
        // 7/2, 8/1 and 8/2, the first and the last are kept.
        const bool repeated = std::any_of (entries.begin(), entries.end(), [&] (const NksMacRegFile& taken)
                                           { return taken.partId == file.partId || taken.installationTarget == file.installationTarget; });
        if (! repeated)
            entries.push_back (std::move (file));
    }
}
} // namespace kwcore::Api
