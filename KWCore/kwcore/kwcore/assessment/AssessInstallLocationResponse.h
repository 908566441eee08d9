#pragma once

#include <VECore/Filesystem/Path.h>

#include <cstdint>
#include <string>

namespace kwcore::Tasks
{
/** The result of an install-location assessment. */
struct AssessInstallLocationResponse
{
    enum Status : int32_t
    {
        ok = 0,
        warning = 1,        ///< the user may go on
        error = 2,          ///< the location cannot be used
        acceptableFormat = 3 ///< a drive format the user may accept
    };

    VECore::Filesystem::Path location;
    uint64_t bytesRequired = 0;
    uint64_t bytesAvailable = 0; ///< 0 when the space was not measured
    bool enoughSpace = false;
    bool isAbsolute = false;
    bool writable = false;
    bool formatOk = false;
    int32_t status = ok;
    std::string message; ///< empty when the status is ok
    std::string detail;  ///< a help link, for the drive-format problem only
};
} // namespace kwcore::Tasks
