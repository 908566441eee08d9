#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace plat
{
/** The desktop's file manager and web browser. */
class Shell
{
public:
    virtual ~Shell() = default;

    /** Opens a web link in the user's browser. Only http and https links are opened; anything else is
        refused with an error. */
    virtual std::error_code openLink (const std::string& url) = 0;

    /** Shows a file or folder to the user by opening the folder that holds it. */
    virtual std::error_code revealFile (const std::filesystem::path& file) = 0;
};
} // namespace plat
