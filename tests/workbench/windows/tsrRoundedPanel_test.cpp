/*
 * Checks that the mask set on a 200 by 100 panel cuts opposite corners but keeps the middle and
 * the top edge.
 */
#include "workbench/windows/tsrRoundedPanel.h"

#include <gtest/gtest.h>

namespace {

TEST(tsrRoundedPanel, CornersAreCutTheMiddleKept) {
  QWidget panel;
  panel.resize(200, 100);
  SetRoundedPanel(&panel, 30);
  const QRegion mask = panel.mask();
  EXPECT_FALSE(mask.contains(QPoint(1, 1)));
  EXPECT_FALSE(mask.contains(QPoint(198, 98)));
  EXPECT_TRUE(mask.contains(QPoint(100, 50)));
  EXPECT_TRUE(mask.contains(QPoint(100, 1)));
  // A null panel must be accepted.
  SetRoundedPanel(nullptr, 30);
}

}  // namespace
