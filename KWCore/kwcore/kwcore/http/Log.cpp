/*
 * Looks the logger up on each call, so later registration takes effect.
 */
#include <kwcore/http/Log.h>

namespace kwcore::Http
{
std::shared_ptr<spdlog::logger> httpLog()
{
    if (auto logger = spdlog::get ("default logger"))
        return logger;
    return spdlog::default_logger();
}
} // namespace kwcore::Http
