/*
 * Makes a uniquely named folder when the object is built, writes test files below it, and deletes
 * the tree when the object goes. The constructor either sets dir or throws, so the other methods
 * take a made folder for granted. readFile uses no TempDir and reads any path.
 */
#include "TempDir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <vector>

namespace kwtest
{
TempDir::TempDir (const std::string& prefix, const std::filesystem::path& parent)
{
    auto base = parent.empty() ? std::filesystem::temp_directory_path() : parent;
    auto pattern = (base / (prefix + "-XXXXXX")).string();
    // mkdtemp replaces the X's in place and needs a terminated, writable string; pattern stays
    // unchanged for the error text.
    std::vector<char> buffer (pattern.begin(), pattern.end());
    buffer.push_back (0);
    if (::mkdtemp (buffer.data()) == nullptr)
        throw std::runtime_error ("mkdtemp failed for " + pattern);
    dir = buffer.data();
}

TempDir::~TempDir()
{
    std::error_code ec;
    // Make everything writable again first, so a test that removed write bits leaves nothing behind.
    for (auto it = std::filesystem::recursive_directory_iterator (dir, std::filesystem::directory_options::skip_permission_denied, ec);
         ! ec && it != std::filesystem::recursive_directory_iterator(); it.increment (ec))
    {
        // Deleting an entry needs write access to its folder, not to the entry. Links are left out
        // because chmod would follow them to a target outside the tree.
        if (it->is_directory (ec) && ! it->is_symlink (ec))
            ::chmod (it->path().c_str(), 0700);
    }
    ::chmod (dir.c_str(), 0700);
    std::filesystem::remove_all (dir, ec);
}

std::filesystem::path TempDir::write (const std::string& relative, const std::string& content) const
{
    auto file = dir / relative;
    std::filesystem::create_directories (file.parent_path());
    std::ofstream out (file, std::ios::binary | std::ios::trunc);
    out << content;
    if (! out)
        throw std::runtime_error ("cannot write " + file.string());
    return file;
}

std::string readFile (const std::filesystem::path& file)
{
    std::ifstream in (file, std::ios::binary);
    if (! in)
        throw std::runtime_error ("cannot open " + file.string());
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
} // namespace kwtest
