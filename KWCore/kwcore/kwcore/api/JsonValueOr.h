#pragma once

#include <nlohmann/json.hpp>

namespace kwcore
{
/** The member's value when `object` is an object that has the key and the member is not null; otherwise the
    default. For std::string and bool; a member of another type raises the JSON library's type_error 302
    ("type must be string, but is ...", "type must be boolean, but is ..."). */
template <typename T>
T jsonValueOr (const nlohmann::json& object, const char* key, const T& defaultValue)
{
    if (object.is_object())
    {
        const auto found = object.find (key);
        if (found != object.end() && ! found->is_null())
            return found->template get<T>();
    }
    return defaultValue;
}
} // namespace kwcore
