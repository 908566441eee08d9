#pragma once

#include <spdlog/spdlog.h>

#include <memory>

namespace kwcore::Http
{
/** The process log ("default logger") when it has been set up, else spdlog's default logger. */
std::shared_ptr<spdlog::logger> httpLog();
} // namespace kwcore::Http
