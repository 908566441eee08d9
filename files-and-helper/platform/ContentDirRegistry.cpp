/*
 * Accepts a key by comparing plain, case-sensitive text.
 */
#include <platform/ContentDirRegistry.h>

namespace plat
{
const std::string ContentDirRegistry::nksContentPrefix = "SOFTWARE\\Native Instruments\\";

bool ContentDirRegistry::isAccepted (const std::string& key, const std::string& valueName)
{
    // The size test also refuses the bare prefix, which has no name after it.
    if (valueName.empty() || key.size() <= nksContentPrefix.size() || key.compare (0, nksContentPrefix.size(), nksContentPrefix) != 0)
        return false;
    const auto name = key.substr (nksContentPrefix.size());
    // "Abc" passes, "Abc\Def" does not.
    return name != "." && name != ".." && name.find_first_of ("\\/") == std::string::npos
        && name.find ('\0') == std::string::npos;
}
} // namespace plat
