// The links a later start of the program hands to the running one over the instance socket.
#include <platform/LinuxSingleInstance.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const std::string message (reinterpret_cast<const char*> (data), size);
    if (const auto links = plat::LinuxSingleInstance::parseLinks (message))
        for (const auto& link : *links)
            (void) nlohmann::json (link).dump(); // every accepted link is valid UTF-8: dump throws otherwise
    return 0;
}
