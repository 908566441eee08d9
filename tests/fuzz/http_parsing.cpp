// What the HTTP transports read from a server or a settings value: the status line and header block of a
// reply (with Content-Length and Content-Range), and a URL split into its parts.
#include "FuzzSupport.h"

#include <kwcore/http/Endpoint.h>
#include <kwcore/http/ResponseParsing.h>
#include <kwcore/http/TextHelpers.h>
#include <kwcore/http/UrlParts.h>

#include <asio/buffer.hpp>

#include <istream>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace kwcore::Http;
    const std::string text (reinterpret_cast<const char*> (data), size);

    asio::streambuf buffer;
    buffer.commit (asio::buffer_copy (buffer.prepare (text.size()), asio::buffer (text)));
    StatusLine line;
    parseStatusLine (line, buffer);
    std::istream rest (&buffer);
    ResponseHeaders headers;
    headers.parse (rest);
    try
    {
        headers.contentLength();
    }
    catch (const std::invalid_argument&)
    {
        // not decimal digits: refused by design
    }
    catch (const std::out_of_range&)
    {
        // beyond 64 bits: refused by design
    }
    Text::contentRangeStart (headers.get ("Content-Range"));
    Text::contentRangeStart (text);

    try
    {
        const auto parts = UrlParts::parse (text);
        Endpoint::fromUrl (parts);
    }
    catch (const std::logic_error&)
    {
        // "Malformed url": refused by design
    }
    return 0;
}
