#pragma once

#include <CoreLib/crash/CrashReporter.h>

namespace kwcore
{
class AppData;

/** The core's crash-report settings: consent required, the default database folder, no attachments, no
    proxy. */
::Tandrel::CrashReporter::Settings defaultCrashReportSettings();

/** Restarts the process-wide crash reporter with the user's settings: the database in "App/CrashReports"
    beside the log file, the log attached (the reporter sends a sanitised copy), the user's proxy (a port of
    0 or less means the host alone), the stored consent (given only when it is 1) and report id. Then removes
    the default database folder when no report is pending there, and its parent when that is left empty. */
void configureCrashReporting (AppData& appData);
} // namespace kwcore
