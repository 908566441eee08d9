#pragma once

#include <kwcore/api/Response.h>

namespace kwcore::Api
{
/** The reply of "getPrivileges". */
class GetPrivResponse : public Response
{
public:
    /** Copies the reply. A successful reply gives "is_admin" (false when missing or null; another type than
        boolean raises type_error 302); an unsuccessful one raises std::logic_error
        "GetPrivResponse: " + its error message. */
    explicit GetPrivResponse (const Response& reply);

    bool isAdmin() const { return admin; }

private:
    bool admin = false;
};
} // namespace kwcore::Api
