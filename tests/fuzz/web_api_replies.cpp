// Every decoder of the web API's replies on one reply text: the common envelope and each typed reply.
#include "FuzzSupport.h"

#include <kwcore/api/AdminGetLibraryResponse.h>
#include <kwcore/api/AdminStageManifestResponse.h>
#include <kwcore/api/GetLibraryFilePartUrlResponse.h>
#include <kwcore/api/GetLibraryResponse.h>
#include <kwcore/api/GetNksMacRegFileNameResponse.h>
#include <kwcore/api/GetPrivResponse.h>
#include <kwcore/api/GetTandrelSettingsResponse.h>
#include <kwcore/api/HelloReply.h>
#include <kwcore/api/LoginResponse.h>
#include <kwcore/api/RequestTovikLibraryResponse.h>
#include <kwcore/api/ResponseDecoding.h>
#include <kwcore/library/GetLibrariesResponse.h>

#include <stdexcept>
#include <string>

namespace
{
// Swallows std::logic_error and what derives from it, such as std::invalid_argument. Another
// exception, for example a std::runtime_error, leaves the fuzz target and ends the process as a
// finding.
template <typename Reply>
void decode (const kwcore::Api::Response& reply)
{
    try
    {
        kwcore::Api::decodeReply<Reply> (reply, "fuzz");
    }
    catch (const std::logic_error&)
    {
        // a failed getPrivileges or adminGetLibrary reply is passed to the caller by design
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace kwcore::Api;
    // The length is passed along, so zero bytes inside the input are kept and no terminator is
    // needed.
    const std::string text (reinterpret_cast<const char*> (data), size);
    // The outcome is fixed at a completed request with status 200, so the text alone varies. This
    // call stands outside a try block: an exception from it is a finding too.
    const auto reply = makeResponse (kwcore::Http::Outcome::completed (200), text);
    // The decoders share one const reply, and a refusal ends inside its own decode call, so the
    // next decoder still runs.
    decode<HelloReply> (reply);
    decode<LoginResponse> (reply);
    decode<GetPrivResponse> (reply);
    decode<GetLibrariesResponse> (reply);
    decode<GetLibraryResponse> (reply);
    decode<GetLibraryFilePartUrlResponse> (reply);
    decode<AdminGetLibraryFilePartUrlResponse> (reply);
    decode<kwcore::AdminGetLibraryResponse> (reply);
    decode<kwcore::AdminStageManifestResponse> (reply);
    decode<GetTandrelSettingsResponse> (reply);
    decode<GetNksMacRegFileNameResponse> (reply);
    decode<RequestTovikLibraryResponse> (reply);
    return 0;
}
