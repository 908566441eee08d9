/*
 * Logs an exception that nothing else handled and flushes the log and the crash reporter, so the
 * entry gets out even if the application ends soon after. reportCurrentException recovers the
 * active exception and passes it on.
 */
#include <kwcore/app/UnhandledExceptionReport.h>

#include <CoreLib/crash/CrashReporter.h>
#include <VECore/Logging/Logging.h>

#include <spdlog/spdlog.h>

namespace kwcore
{
namespace
{
constexpr int crashReportFlushMs = 2000;
}

void reportUnhandledException (const std::exception* exception, const char* sourceFile, int lineNumber)
{
    // Only the file name is logged, not the build path; a null source file becomes empty text.
    const auto file = juce::File::createFileWithoutCheckingPath (juce::String::fromUTF8 (sourceFile != nullptr ? sourceFile : "")).getFileName();
    spdlog::error ("Unhandled exception: {} ({}:{})", exception != nullptr ? exception->what() : "unknown exception",
                   file.toStdString(), lineNumber);
    VECore::Logging::flush();
    ::Tandrel::CrashReporter::instance().flush (crashReportFlushMs);
}

void reportCurrentException (const char* sourceFile, int lineNumber)
{
    try
    {
        throw;
    }
    catch (const std::exception& e)
    {
        reportUnhandledException (&e, sourceFile, lineNumber);
    }
    catch (...)
    {
        reportUnhandledException (nullptr, sourceFile, lineNumber);
    }
}
} // namespace kwcore
