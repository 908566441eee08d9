#pragma once

#include <kwcore/api/Response.h>

#include <cstdint>
#include <string>

namespace kwcore::Api
{
/** The reply of "login": the login token and the person id, read whatever the status. */
class LoginResponse : public Response
{
public:
    explicit LoginResponse (const Response& reply);

    const std::string& loginToken() const { return token; }
    uint64_t personId() const { return person; }

private:
    std::string token;
    uint64_t person = 0;
};
} // namespace kwcore::Api
