#pragma once

#include <kwcore/http/Request.h>

#include <asio/streambuf.hpp>

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <unordered_map>

namespace kwcore::Http
{
/** A parsed status line; version is major * 10 + minor (11 for "HTTP/1.1"). */
struct StatusLine
{
    uint32_t status = 0;
    std::string reason;
    std::string error;
    int32_t version = 0;
};

/** Reads the status line from the front of the buffer; on failure fills the record's error text
    ("Invalid version " + token, or "Invalid response") and returns false. */
bool parseStatusLine (StatusLine& line, asio::streambuf& buffer);

/** The header block of a response. Names are matched without regard to case; the first occurrence
    of a name is kept. */
class ResponseHeaders
{
public:
    /** Reads header lines until an empty line ("\r") or the end of the stream. */
    void parse (std::istream& in);

    /** The value of a header, or an empty text when it is absent. */
    const std::string& get (const std::string& name) const;
    bool has (const std::string& name) const;

    /** Content-Length as a decimal number; 0 when absent or empty. Throws std::invalid_argument
        ("invalid stoull argument") for anything but decimal digits and std::out_of_range
        ("stoull argument out of range") for a value beyond 64 bits. */
    uint64_t contentLength() const;

private:
    std::unordered_map<std::string, std::string> values;
    std::string empty;
};

/** Writes the HTTP/1.0 request text: the request line (absolute form for a plain endpoint reached
    through a proxy), Host (with the port when it is not the scheme's default), Accept, Range for a
    resumed GET, Connection: close, the form headers of a POST, the request's own headers in order,
    the empty line and the body of a POST. */
void writeRequest (std::ostream& out, const Request& request);

/** The "host" or "host:port" text for a Host header or an absolute URL. */
std::string hostWithPort (const Endpoint& endpoint);
} // namespace kwcore::Http
