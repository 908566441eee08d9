#include <UiTestEnvironment.h>

namespace
{
::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment (new kwtest::UiTestEnvironment());
}
