#pragma once

namespace kwcore
{
/** The operating-system name that the vendor's services expect in requests and settings. They know no
    other system, so this program reports the one they serve, whatever it runs on. */
inline constexpr char serviceOperatingSystem[] = "win";
} // namespace kwcore
