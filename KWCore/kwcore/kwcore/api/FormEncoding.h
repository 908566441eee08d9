#pragma once

#include <string>

namespace kwcore::Api
{
/** Percent-encodes every byte except ASCII letters, digits and "-", ".", "_", "~", with lower-case hex
    (a space becomes "%20", never "+"). */
std::string urlEncode (const std::string& text);

/** The form body of a web-API request: "request=" + urlEncode(name) + "&data=" + urlEncode(data). */
std::string makeFormBody (const std::string& name, const std::string& data);

/** The part of a reply from its first "{" up to and including its last "}": empty without a "{", to the
    end of the text without a "}" after it. Drops notices and stray text around the JSON object. */
std::string trimToJsonObject (const std::string& text);
} // namespace kwcore::Api
