#pragma once

#include <cstdint>
#include <string>

namespace kwcore
{
/** The one text form of byte sizes in logs and status texts: "1023 bytes", "2 KB", "1.0 MB", "1.00 GB",
    "1.000 TB". */
std::string formatByteSize (std::uint64_t bytes);
} // namespace kwcore
