#pragma once

#include <cstdint>
#include <string>

namespace kwcore
{
/** Where downloads come from: object storage or the content-delivery network. */
enum class Cdn : int32_t
{
    s3 = 1,
    cloudfront = 2,
};

/** "s3" or "cloudfront"; a value with no name is "cloudfront". */
std::string cdnName (int32_t cdn);
/** The value of a name, or the given default for an unknown name. */
int32_t cdnFromName (const std::string& name, int32_t defaultValue);
} // namespace kwcore
