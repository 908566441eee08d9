/*
 * Framework text goes in as a format argument, so braces stay literal.
 */
#include <VECore/Logging/TandrelToVELogger.h>
#include <VECore/Logging/Logging.h>

namespace VECore
{
void TandrelToVELogger::logMessage (const juce::String& message)
{
    spdlog::info ("[M] {}", message);
}
} // namespace VECore
