// The message of an object store's error reply (XML), which the staff tools show.
#include <kwcore/staff/S3Connection.h>

#include <string>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    (void) kwcore::S3Connection::errorMessageOf (std::string (reinterpret_cast<const char*> (data), size));
    return 0;
}
