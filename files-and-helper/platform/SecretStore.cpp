/*
 * Tells protected texts from plain ones by their prefix alone, so reveal returns a plain value
 * without ever calling unprotect.
 */
#include <platform/SecretStore.h>

#include <cstring>

namespace plat
{
bool SecretStore::isProtected (const std::string& storedText)
{
    return storedText.rfind (protectedPrefix, 0) == 0;
}

std::optional<std::string> SecretStore::reveal (const std::string& storedText)
{
    if (! isProtected (storedText))
        return storedText;
    return unprotect (storedText);
}
} // namespace plat
