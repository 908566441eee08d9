#pragma once

#include <kwcore/api/Response.h>
#include <kwcore/tasks/AppUpdate.h>

#include <optional>

namespace kwcore::Api
{
/** The reply of "hello": the offer of a newer version when the service requires an update. An offer that
    does not decode is no offer, with an error line in the log. */
class HelloReply : public Response
{
public:
    explicit HelloReply (const Response& reply);

    const std::optional<AppUpdate>& requiredUpdate() const { return update; }

private:
    std::optional<AppUpdate> update;
};
} // namespace kwcore::Api
