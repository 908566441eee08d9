#pragma once

#include <string>

namespace Tandrel::CrashSignalHandler
{
/** Catches fatal signals (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) of the process. On a crash the handler
    writes a small report envelope into the folder (with async-signal-safe calls only), then hands the
    signal on to the handler that was there before, so the system still sees the crash.

    folder: where the report goes (ends with "/"); eventId: 32 hexadecimal digits; eventFields: JSON members
    (without braces) added to the crash event, such as the release and the report user. Installing again
    replaces the details, also while other threads run: a crash meanwhile reports the old or the new ones. */
void install (const std::string& folder, const std::string& eventId, const std::string& eventFields);

/** Whether a crash writes its report (off while the user has declined reports). */
void setEnabled (bool enabled);

/** Puts back the handlers that were there before install. */
void uninstall();
} // namespace Tandrel::CrashSignalHandler
