/*
 * Checks that system colours and clNone resolve to plain RGB values, with system colour 99 giving
 * black, and that fcxRGB keeps red in the lowest byte: 10, 20 and 30 make 0x1E140A.
 */
#include "slice_engine/highlight/fcxColor.h"

#include <gtest/gtest.h>

TEST(fcxColor, ToRGB) {
  const struct {
    TColor Color;
    TColor Rgb;
  } CCases[] = {
      {clRed, clRed},
      {0x7F123456, 0x123456},
      {clWindow, clWhite},
      {clWindowText, clBlack},
      {clBtnFace, fcxRGB(0xF0, 0xF0, 0xF0)},
      {clSystemColor | 13, fcxRGB(0x00, 0x78, 0xD7)},
      {clSystemColor | 99, clBlack},
      {clNone, clBlack},
  };
  for (const auto& LCase : CCases) EXPECT_EQ(fcxColorToRGB(LCase.Color), LCase.Rgb) << LCase.Color;
}

TEST(fcxColor, Components) {
  const TColor LColor = fcxRGB(10, 20, 30);
  EXPECT_EQ(LColor, 0x1E140A);
  EXPECT_EQ(fcxGetRValue(LColor), 10);
  EXPECT_EQ(fcxGetGValue(LColor), 20);
  EXPECT_EQ(fcxGetBValue(LColor), 30);
}
