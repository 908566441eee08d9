#pragma once

#include <platform/Shell.h>

#include <vector>

namespace plat::fakes
{
/** Records the links opened and the files revealed; answers with result. */
class FakeShell : public Shell
{
public:
    std::vector<std::string> openedLinks;
    std::vector<std::filesystem::path> revealedFiles;
    std::error_code result;

    std::error_code openLink (const std::string& url) override
    {
        openedLinks.push_back (url);
        return result;
    }

    std::error_code revealFile (const std::filesystem::path& file) override
    {
        revealedFiles.push_back (file);
        return result;
    }
};
} // namespace plat::fakes
