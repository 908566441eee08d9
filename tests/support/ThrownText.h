#pragma once

#include <exception>
#include <functional>
#include <string>

namespace kwtest
{
/** The text of the exception that the operation throws, or "(nothing thrown)". */
inline std::string thrownText (const std::function<void()>& operation)
{
    try
    {
        operation();
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
    return "(nothing thrown)";
}
} // namespace kwtest
