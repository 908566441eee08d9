#pragma once

#include <juce_core/juce_core.h>

namespace kwcore
{
/** Why a settings file of the elevated account is brought to the desktop session's user. */
enum class SettingsCopyReason
{
    noCopy = 0,
    userFileMissing = 1,
    userFileOlder = 2,
    sizeDiffers = 3
};

/** The first rule that applies: the user file is not a regular file (1), the elevated file is newer (2), the
    sizes differ (3), otherwise 0. A missing elevated file counts as time 0 and size 0. */
SettingsCopyReason compareSettingsFiles (const juce::File& elevatedFile, const juce::File& userFile);

juce::String describeCopyReason (SettingsCopyReason reason);

/** Brings one settings file of the elevated account to the session user's place. The shared properties file
    is merged (the user's file gains the keys it lacks); any other file is copied, but only over a missing or
    older file, never over a newer one. */
void migrateSettingsFile (const juce::File& elevatedFile);

/** The elevated account's shared properties file and kw.conf, in that order. */
void migrateSettingsToSessionUser();

/** migrateSettingsToSessionUser when the process runs as another user than the desktop session. */
void migrateSettingsIfRunningAsOtherUser();
} // namespace kwcore
