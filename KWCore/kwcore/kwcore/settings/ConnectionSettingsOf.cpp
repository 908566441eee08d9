/*
 * Copies the connection values one by one into a fresh struct, so a later change in the settings
 * store shows only after another call.
 */
#include <kwcore/settings/ConnectionSettingsOf.h>

#include <kwcore/settings/AppData.h>

namespace kwcore
{
Http::ConnectionSettings connectionSettingsOf (const AppData& settings)
{
    Http::ConnectionSettings connection;
    connection.proxyAddress = settings.proxyAddress.get();
    connection.proxyPort = settings.proxyPort.get();
    connection.downloader = settings.downloader.get();
    connection.proxyUsername = settings.proxyUsername.get();
    connection.proxyPassword = settings.proxyPassword.get();
    return connection;
}
} // namespace kwcore
