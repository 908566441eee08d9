// Vestrane.properties, the properties file that the company's applications share, as every reader of it
// loads it (an invalid file is kept as "<file>.bad" and reads as an empty table).
#include "FuzzSupport.h"

#include <kwcore/properties/SharedPropertiesFile.h>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto folder = kwfuzz::scratch() / "properties";
    std::filesystem::create_directories (folder);
    kwfuzz::writeFile (folder / "Vestrane.properties", data, size);
    kwcore::loadSharedProperties (juce::File ((folder / "Vestrane.properties").string()));
    kwfuzz::empty (folder);
    return 0;
}
