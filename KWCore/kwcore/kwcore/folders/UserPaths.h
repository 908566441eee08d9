#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace plat
{
class UserAccounts;
class AppFolders;
} // namespace plat

namespace kwcore
{
/** The process-wide account lookup (the Linux one unless replaced); made once on first use. */
std::shared_ptr<const plat::UserAccounts> userAccounts();
/** Replaces the process-wide account lookup (tests, or a caller that knows better); null restores the default. */
void setUserAccounts (std::shared_ptr<const plat::UserAccounts> accounts);

/** The process-wide folder lookup (the Linux one unless replaced). */
std::shared_ptr<const plat::AppFolders> appFolders();
/** Replaces the process-wide folder lookup; null restores the default. */
void setAppFolders (std::shared_ptr<const plat::AppFolders> folders);

/** The user name of the desktop session (never empty). */
juce::String getSessionUserName();
/** The user name of the account the process runs under. */
juce::String getProcessUserName();
/** True when the two names differ. */
bool isRunningAsOtherUser();
/** The same file as seen from the session user's home folder (mapped by home folder, never by name). */
juce::File toSessionUserPath (const juce::File& file);
/** True when the path exists and is a regular file; any error gives false. */
bool isRegularFile (const juce::File& path);

/** The settings folder: "Vestrane Audio/Settings" under the user's roaming settings folder; empty when
    there is none. */
juce::File getSettingsFolderPath();

namespace Tandrel
{
/** The file "Vestrane Audio/SettingsFallback.txt" under the user's roaming settings folder. */
juce::File getSettingsFallbackFile();
} // namespace Tandrel
} // namespace kwcore
