// Vestrane.properties, the properties file that the company's applications share: as every reader of it
// loads it (an invalid file is kept as "<file>.bad" and reads as an empty table), and as text that is read,
// written back and read again to the same table.
#include "FuzzSupport.h"

#include <kwcore/properties/SharedProperties.h>
#include <kwcore/properties/SharedPropertiesFile.h>

#include <cstdlib>
#include <exception>
#include <string>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto folder = kwfuzz::scratch() / "properties";
    std::filesystem::create_directories (folder);
    kwfuzz::writeFile (folder / "Vestrane.properties", data, size);
    kwcore::loadSharedProperties (juce::File ((folder / "Vestrane.properties").string()));
    kwfuzz::empty (folder);

    kwcore::SharedProperties table;
    try
    {
        kwcore::parseSharedProperties (table, std::string (reinterpret_cast<const char*> (data), size));
    }
    catch (const std::exception&)
    {
        return 0; // a file that does not parse is kept aside by the caller
    }
    kwcore::addSharedPropertiesPath (table, "fuzz", "samples", "/fuzz");
    const auto text = kwcore::writeSharedProperties (table);
    kwcore::SharedProperties again;
    kwcore::parseSharedProperties (again, text.toStdString());
    if (! (again == table))
        std::abort();
    return 0;
}
