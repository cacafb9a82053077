// The window tests' QApplication, set up as the workbench sets up its own.
#include "tests/controls/support/QtTestEnvironment.h"
#include "workbench/windows/tsrApplication.h"

namespace {

[[maybe_unused]] ::testing::Environment* const Environment =
    ::testing::AddGlobalTestEnvironment(new TQtTestEnvironment(&InitializeApplication));

}  // namespace
