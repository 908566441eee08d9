/*
 * Converts the download source between its number and its case-sensitive name. An unknown number
 * such as 7 becomes "cloudfront" and reads back as 2.
 */
#include <kwcore/settings/Cdn.h>

namespace kwcore
{
std::string cdnName (int32_t cdn)
{
    return cdn == static_cast<int32_t> (Cdn::s3) ? "s3" : "cloudfront";
}

int32_t cdnFromName (const std::string& name, int32_t defaultValue)
{
    if (name == "s3")
        return static_cast<int32_t> (Cdn::s3);
    if (name == "cloudfront")
        return static_cast<int32_t> (Cdn::cloudfront);
    return defaultValue;
}
} // namespace kwcore
