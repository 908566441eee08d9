#pragma once

#include <optional>
#include <string>

namespace plat
{
/** The machine-wide text values under which NKS content folders are found (in place of the registry
    values below "SOFTWARE\Native Instruments\"). Values live in one of two views (32 and 64, as the
    32-bit and 64-bit registry views); keys are written with "\" separators. Only keys one level below
    the NKS content prefix are accepted. */
class ContentDirRegistry
{
public:
    enum class View
    {
        bits32 = 32,
        bits64 = 64
    };

    /** "SOFTWARE\Native Instruments\" */
    static const std::string nksContentPrefix;

    virtual ~ContentDirRegistry() = default;

    /** Writes a text value; false when the key is refused or the value could not be stored. */
    virtual bool setValue (View view, const std::string& key, const std::string& valueName, const std::string& value) = 0;

    /** The value, or nothing when it is not set (or the key is refused). */
    virtual std::optional<std::string> getValue (View view, const std::string& key, const std::string& valueName) const = 0;

    /** Whether a key is the NKS content prefix followed by one plain name (not empty, not "." or "..",
        without "\" or "/"), and the value name is not empty. */
    static bool isAccepted (const std::string& key, const std::string& valueName);
};
} // namespace plat
