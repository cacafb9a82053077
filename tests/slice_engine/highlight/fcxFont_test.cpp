/*
 * Checks how a font converts between size and height, and which changes it reports and compares.
 */
#include "slice_engine/highlight/fcxFont.h"

#include <gtest/gtest.h>

TEST(fcxFont, SizeAndHeightAt96Dpi) {
  const struct {
    int Size;
    int Height;
  } CCases[] = {{8, -11}, {9, -12}, {10, -13}, {11, -15}, {12, -16}, {0, 0}, {-8, 11}};
  // Height is -(size * 96 / 72), rounded: 10 gives 13.33, so -13. Reading the size back reverses
  // it: 13 * 72 / 96 = 9.75, so 10. The sign flips both ways.
  for (const auto& LCase : CCases) {
    TfcxFont LFont;
    LFont.SetSize(LCase.Size);
    EXPECT_EQ(LFont.Height(), LCase.Height) << LCase.Size;
    EXPECT_EQ(LFont.Size(), LCase.Size) << LCase.Size;
  }
}

TEST(fcxFont, ChangesAndEquality) {
  TfcxFont LFont;
  int LChanges = 0;
  LFont.OnChange = [&](TfcxFont*) { ++LChanges; };
  LFont.SetName("Tahoma");
  LFont.SetSize(8);
  EXPECT_EQ(LChanges, 0);
  LFont.SetStyle({fsBold});
  LFont.SetColor(clRed);
  EXPECT_EQ(LChanges, 2);

  TfcxFont LOther;
  EXPECT_FALSE(LOther.IsEqual(LFont));
  LOther.SetStyle({fsBold});
  EXPECT_TRUE(LOther.IsEqual(LFont));  // the colour does not count
  int LAssigned = 0;
  LOther.OnChange = [&](TfcxFont*) { ++LAssigned; };
  // Only the colour differs, yet Assign copies and reports it; the second Assign finds nothing to
  // change.
  LOther.Assign(LFont);
  EXPECT_EQ(LAssigned, 1);
  EXPECT_EQ(LOther.Color(), clRed);
  LOther.Assign(LFont);
  EXPECT_EQ(LAssigned, 1);
}
