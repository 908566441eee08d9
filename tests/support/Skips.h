#pragma once

#include <gtest/gtest.h>

#include <string>

namespace kwtest
{
/** Records that the running test is skipped because the run lacks something a whole group of tests needs
    (the trusted test CA, root, a mount), so that tools/run-tests names the group once at the end of the
    run instead of letting it pass unseen. Returns the reason, for GTEST_SKIP's message. */
std::string noteSkipped (const std::string& group, const std::string& reason);

/** True when this process can switch to another user (real root, not root mapped in a user namespace). */
bool isRealRoot();
} // namespace kwtest

/** Skips the running test as one of a group; see kwtest::noteSkipped. */
#define KW_SKIP_GROUP(group, reason) GTEST_SKIP() << kwtest::noteSkipped (group, reason)

/** Skips the running test unless it runs as real root. */
#define KW_SKIP_UNLESS_ROOT(why)  \
    if (! kwtest::isRealRoot()) \
    KW_SKIP_GROUP ("root", why)
