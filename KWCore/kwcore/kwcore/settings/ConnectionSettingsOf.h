#pragma once

#include <kwcore/http/ConnectionSettings.h>

namespace kwcore
{
class AppData;

/** A copy of the settings store's five connection values (proxy address, port, transport choice, proxy
    user name and password), as the core hands them to its transports. */
Http::ConnectionSettings connectionSettingsOf (const AppData& settings);
} // namespace kwcore
