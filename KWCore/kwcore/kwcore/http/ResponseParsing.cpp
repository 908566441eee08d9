/*
 * Reads a response's status line and headers from a stream and writes a request's text to one.
 * parseStatusLine has to run before ResponseHeaders::parse, because each consumes its part of the
 * input and leaves the rest for the next reader.
 */
#include <kwcore/http/ResponseParsing.h>
#include <kwcore/http/TextHelpers.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace kwcore::Http
{
namespace
{
std::string lowerCase (std::string text)
{
    std::transform (text.begin(), text.end(), text.begin(), [] (unsigned char c) { return static_cast<char> (std::tolower (c)); });
    return text;
}
} // namespace

bool parseStatusLine (StatusLine& line, asio::streambuf& buffer)
{
    std::istream in (&buffer);
    std::string token;
    in >> token;
    in >> line.status;
    // Takes the rest of the line, including the carriage return that trimming is there to drop. If
    // the status was not a number, the stream has already failed and this reads nothing.
    std::getline (in, line.reason);
    line.reason = Text::trimmed (line.reason);

    if (token.compare (0, 5, "HTTP/") == 0)
    {
        const auto digit = [&] (std::size_t at) { return at < token.size() && std::isdigit ((unsigned char) token[at]) ? token[at] - '0' : 0; };
        // Major and minor digits make one number: "HTTP/1.1" gives 1 * 10 + 1 = 11. A missing
        // digit counts as 0, so "HTTP/2" gives 20.
        line.version = digit (5) * 10 + digit (7);
        if (in.fail())
        {
            line.error = "Invalid response";
            return false;
        }
        return true;
    }
    line.error = "Invalid version " + token;
    return false;
}

void ResponseHeaders::parse (std::istream& in)
{
    std::string line;
    // getline strips the newline, so the blank line that ends the headers arrives as a lone "\r".
    while (std::getline (in, line) && line != "\r")
    {
        const auto colon = line.find (':');
        std::string name;
        std::string value;
        if (colon == std::string::npos)
        {
            name = line;
            value = Text::trimmed (line);
        }
        else
        {
            name = line.substr (0, colon);
            value = Text::trimmed (line.substr (colon + 1));
        }
        // Names are stored in lower case and looked up the same way, which makes get and has
        // ignore case.
        values.emplace (lowerCase (name), value);
    }
}

const std::string& ResponseHeaders::get (const std::string& name) const
{
    const auto found = values.find (lowerCase (name));
    return found != values.end() ? found->second : empty;
}

bool ResponseHeaders::has (const std::string& name) const { return values.count (lowerCase (name)) != 0; }

uint64_t ResponseHeaders::contentLength() const
{
    const auto& text = get ("Content-Length");
    // An absent header also gives 0; has() tells it apart from a stated length of 0.
    if (text.empty())
        return 0;
    // stoull alone would accept "-1" or "12abc". It still throws std::out_of_range when the digits
    // exceed its range.
    if (! std::all_of (text.begin(), text.end(), [] (unsigned char c) { return std::isdigit (c); }))
        throw std::invalid_argument ("invalid stoull argument");
    return std::stoull (text);
}

std::string hostWithPort (const Endpoint& endpoint)
{
    return endpoint.hasDefaultPort() ? endpoint.host() : endpoint.host() + ":" + endpoint.port();
}

void writeRequest (std::ostream& out, const Request& request)
{
    const auto& endpoint = request.endpoint();
    out << (request.method() == Request::get ? "GET " : "POST ");
    if (! endpoint.connection.proxyAddress.empty() && endpoint.isPlain())
        out << "http://" << hostWithPort (endpoint);
    out << request.path() << " HTTP/1.0\r\n";
    out << "Host: " << hostWithPort (endpoint) << "\r\n";
    out << "Accept: */*\r\n";
    // Offset 500 sends "Range: bytes=500-", meaning from byte 500 to the end; offset 0 asks for
    // the whole resource.
    if (request.method() == Request::get && request.resumeOffset() != 0)
        out << "Range: bytes=" << request.resumeOffset() << "-\r\n";
    out << "Connection: close\r\n";
    const auto body = request.body();
    if (request.method() == Request::post)
    {
        out << "Content-Type: application/x-www-form-urlencoded\r\n";
        out << "Content-Length: " << body.size() << "\r\n";
    }
    for (const auto& [name, value] : request.headers())
        out << name << ": " << value << "\r\n";
    out << "\r\n";
    if (request.method() == Request::post)
        out << body;
}
} // namespace kwcore::Http
