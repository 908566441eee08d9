// The shared properties file "Vestrane.properties", which other programs write too.

#include <kwcore/properties/SharedProperties.h>

#include <spdlog/spdlog.h>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const bool quiet = [] { spdlog::set_level (spdlog::level::off); return true; }();
    (void) quiet;

    kwcore::SharedProperties table;
    try
    {
        kwcore::parseSharedProperties (table, std::string (reinterpret_cast<const char*> (data), size));
    }
    catch (const std::exception&)
    {
        return 0; // a file that does not parse is kept aside by the caller
    }

    // What was read is written back, and reads again as the same table.
    kwcore::addSharedPropertiesPath (table, "fuzz", "samples", "/fuzz");
    const auto text = kwcore::writeSharedProperties (table);
    kwcore::SharedProperties again;
    kwcore::parseSharedProperties (again, text.toStdString());
    if (! (again == table))
        std::abort();
    return 0;
}
