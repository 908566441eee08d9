#pragma once

#include <exception>

namespace kwcore
{
/** The core's report of an exception that ended one of its jobs: logs it at error level with the source
    place, flushes the log and crash reporting, and returns; the application goes on. `exception` is null
    for an exception that is not a std::exception. */
void reportUnhandledException (const std::exception* exception, const char* sourceFile, int lineNumber);

/** Runs the report for the exception being handled; call it only inside a catch block. */
void reportCurrentException (const char* sourceFile, int lineNumber);
} // namespace kwcore
