/*
 * Fills the record list during construction: a failed reply, a body that is not an object or one
 * without "libraries" is logged and leaves the list empty.
 */
#include <kwcore/library/GetLibrariesResponse.h>

#include <kwcore/library/LibraryJson.h>

#include <spdlog/spdlog.h>

#include <exception>

namespace kwcore::Api
{
GetLibrariesResponse::GetLibrariesResponse (const Response& reply) : Response (reply)
{
    if (! isSuccess() || ! body().is_object() || ! body().contains ("libraries"))
    {
        spdlog::error ("Error: {}", errorMessage());
        return;
    }

    for (const auto* element : webjson::listElements (body().at ("libraries")))
    {
        try
        {
            // A new record for each element: fields filled before an exception are dropped with
            // it, since push_back runs after the whole decode.
            OwnedLibrary record;
            parseOwnedLibrary (*element, record);
            records.push_back (record);
        }
        catch (const std::exception& e)
        {
            spdlog::error ("Error: {}", e.what());
        }
    }
}
} // namespace kwcore::Api
