/*
 * Checks through Qt's override cursor that a TtsrBusyCursor shows the wait cursor for its own
 * scope, also when nested or left by an exception.
 */
#include "workbench/windows/tsrBusyCursor.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <stdexcept>

namespace {

bool Busy() {
  return QGuiApplication::overrideCursor() &&
         QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
}

TEST(tsrBusyCursor, ShowsTheBusyCursorForItsScopeEvenWhenAnExceptionPasses) {
  EXPECT_FALSE(Busy());
  {
    TtsrBusyCursor outer;
    EXPECT_TRUE(Busy());
    {
      TtsrBusyCursor inner;
      EXPECT_TRUE(Busy());
    }
    EXPECT_TRUE(Busy());
  }
  EXPECT_FALSE(Busy());
  try {
    TtsrBusyCursor cursor;
    throw std::runtime_error("load failed");
  } catch (const std::runtime_error&) {
  }
  // Stricter than Busy(), which is also false for another shape: null means that no override is
  // left at all.
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

}  // namespace
