#pragma once

#include <cstdint>

namespace kwcore
{
/** What a library run does: 0 downloads and installs the whole library; 1 and 2 are the repair kinds
    (2 the full repair, which also scans the installed content for damage). Passed on unchanged to the
    web API, the file selection and the install. */
using DownloadType = std::int32_t;

constexpr DownloadType downloadTypeFull = 0;
constexpr DownloadType downloadTypeRepair = 1;
constexpr DownloadType downloadTypeFullRepair = 2;
} // namespace kwcore
