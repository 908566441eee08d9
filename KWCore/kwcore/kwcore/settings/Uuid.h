#pragma once

#include <string>

namespace kwcore
{
/** A new random version-4 UUID in its text form ("xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx", lower case), drawn
    from one process-wide Mersenne-Twister generator. Thread-safe. */
std::string makeRandomUuid();
} // namespace kwcore
