#pragma once

// The settings tests' helpers live in tests/support, shared with the other test programs.
#include <EmptyHome.h>
#include <LogCapture.h>
#include <ScopedEnvironment.h>
