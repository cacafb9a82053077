// The controls tests' QApplication.
#include "tests/controls/support/QtTestEnvironment.h"

namespace {

[[maybe_unused]] ::testing::Environment* const Environment =
    ::testing::AddGlobalTestEnvironment(new TQtTestEnvironment);

}  // namespace
