#pragma once

#include <string>

namespace kwcore
{
/** A new random version-4 UUID in its text form ("xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx", lower case), made of
    four 32-bit draws from one process-wide Mersenne-Twister generator, which is made on first use and seeded
    once from the system's random device. Thread-safe. */
std::string makeRandomUuid();
} // namespace kwcore
