#pragma once

/** The application's version, set once by the build (the project version in the top CMakeLists.txt). The
    About menu, the views' version label and the core's version text all take it from here. */
inline constexpr const char* appVersion = KW_APP_VERSION;
