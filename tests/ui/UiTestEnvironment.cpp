#include <context/ApplicationClasses.h>

#include <UiTestEnvironment.h>

namespace
{
// The framework's look-and-feel with the application's faces, as the application sets it up.
[[maybe_unused]] auto* const environment =
    ::testing::AddGlobalTestEnvironment (new kwtest::UiTestEnvironment (&registerApplicationFaces));
} // namespace
