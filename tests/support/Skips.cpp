#include "Skips.h"

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

namespace kwtest
{
std::string noteSkipped (const std::string& group, const std::string& reason)
{
    const char* log = std::getenv ("KW_SKIP_LOG");
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (log != nullptr && *log != 0 && test != nullptr)
    {
        std::string line = group + "\t" + reason + "\t" + test->test_suite_name() + "." + test->name();
        for (auto& c : line)
            if (c == '\n')
                c = ' ';
        line += '\n';
        // One write of a short line to a file opened for appending: lines of parallel tests do not mix.
        const int fd = ::open (log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0)
        {
            [[maybe_unused]] const auto written = ::write (fd, line.data(), line.size());
            ::close (fd);
        }
    }
    return group + ": " + reason;
}

bool isRealRoot()
{
    if (::geteuid() != 0)
        return false;
    // Root mapped into a user namespace has one user only and cannot switch to another.
    const char* mapped = std::getenv ("KW_TEST_MAPPED_ROOT");
    if (mapped != nullptr && *mapped != 0)
        return false;
    std::ifstream map ("/proc/self/uid_map");
    unsigned inside = 0, outside = 0, count = 0;
    if (map >> inside >> outside >> count)
        return outside == 0 && count > 65534;
    return true;
}
} // namespace kwtest
