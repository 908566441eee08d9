#pragma once

#include <kwcore/api/Response.h>

#include <string>

namespace kwcore
{
/** The reply of "adminGetLibrary": the library's title and the internal version number its next published
    version will carry.

    Only a successful, complete record is ever made: an unsuccessful reply raises std::logic_error
    "AdminGetLibraryResponse: " + its error message, and a successful one needs "library" with
    "next_internal_version_number", "title" and "sampler" (a missing key or a value of the wrong type raises
    the JSON library's error). */
class AdminGetLibraryResponse : public Api::Response
{
public:
    explicit AdminGetLibraryResponse (const Api::Response& reply);

    int getNextInternalVersionNumber() const { return nextInternalVersionNumber; }
    int getSampler() const { return sampler; }
    const std::string& getTitle() const { return title; }

private:
    int nextInternalVersionNumber = 0;
    int sampler = 10; // until decoded
    std::string title;
};
} // namespace kwcore
