/*
 * Checks a highlight rule that grades numeric cells by colour scale, bar or icon, from its
 * settings down to the calls it makes on a canvas. For grading, a rule is added to a TFixedGroups,
 * whose overridden requests answer with a known range; one test uses a real measure instead, where
 * the range comes from the neighbouring cells. TfcxRecordingCanvas turns the drawing into texts
 * that are compared in order. The XML tests go through Saved and Load, and the last test finds the
 * class in the registry.
 */
#include "slice_engine/highlight/fcxContinuousHighlight.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/base/rtlExceptions.h"
#include "platform/xml/rpXML.h"
#include "slice_engine/highlight/fcxRegisteredHighlights.h"
#include "slice_engine/slice/fcxSlice.h"
#include "tests/slice_engine/support/fcxRecordingCanvas.h"
#include "tests/slice_engine/support/fcxValueTestSlice.h"

namespace {

// A collection whose groups all span Min .. Max: percents of that range, and a percentile p
// reads as the value p.
class TFixedGroups : public TfcxCustomHighlights {
 public:
  TFixedGroups() : TfcxCustomHighlights(nullptr) {}
  double Min = 0;
  double Max = 100;

  // Min and Max are read at each call, so a test can change them between two gradings of the same
  // rule. Other aggregates answer 0.
  double RequestAggregate(const TfcxMeasureCell&, TfcxHighlightAggregate AAggregate,
                          TfcxHighlightScanDirection) override {
    return AAggregate == haMin ? Min : AAggregate == haMax ? Max : 0;
  }
  double RequestPercent(const TfcxMeasureCell&, TfcxHighlightScanDirection,
                        double APercent) override {
    return Min + (Max - Min) * APercent / 100;
  }
  double RequestPercentile(const TfcxMeasureCell&, TfcxHighlightScanDirection,
                           double APercentile) override {
    return APercentile;
  }
};

// Fills in the value alone. That is enough for TFixedGroups, which ignores the cell; a real
// measure also needs the indexes.
TfcxMeasureCell CellOf(const rtl::Variant& AValue) {
  TfcxMeasureCell LCell;
  LCell.Value = AValue;
  return LCell;
}

std::vector<int> Images(const TfcxContinuousHighlight& ARule) {
  std::vector<int> LImages;
  for (int I = 0; I < ARule.ImageCount(); ++I) LImages.push_back(ARule.GetImageIndex(I));
  return LImages;
}

TEST(fcxContinuousHighlight, SelectingASetGivesItsIconsAndEvenThresholds) {
  TfcxContinuousHighlight LRule(nullptr);
  EXPECT_EQ(LRule.IconSet(), 0);
  EXPECT_EQ(Images(LRule), (std::vector<int>{1, 2, 0}));
  // The step between thresholds is 100 divided by the number of icons and cut to a whole number:
  // three icons give 33 and 66, not 33.3 and 66.7.
  const struct {
    int Set;
    std::vector<int> Images;
    std::vector<double> Thresholds;
  } kCases[] = {{0, {1, 2, 0}, {0, 33, 66}},
                {10, {1, 4, 3, 0}, {0, 25, 50, 75}},
                {15, {1, 4, 2, 3, 0}, {0, 20, 40, 60, 80}}};
  for (const auto& C : kCases) {
    LRule.SetIconSet(C.Set);
    EXPECT_EQ(Images(LRule), C.Images) << C.Set;
    for (int I = 0; I < LRule.ImageCount(); ++I) {
      EXPECT_EQ(LRule.GetImageValue(I), C.Thresholds[I]);
      EXPECT_EQ(LRule.GetImageValueType(I), chvPercent);
      EXPECT_TRUE(LRule.GetImageValueGE(I));
    }
  }
  // Set 20 lies outside the list. The failed call must leave the rule with set 15 from the last
  // case.
  EXPECT_THROW(LRule.SetIconSet(20), rtl::EListError);
  EXPECT_EQ(LRule.IconSet(), 15);
}

TEST(fcxContinuousHighlight, ReversingSwapsTheImagesOnly) {
  TfcxContinuousHighlight LRule(nullptr);
  LRule.SetIconSet(10);
  LRule.SetImageValueGE(1, false);
  int LChanges = 0;
  LRule.OnChange = [&](TfcxCustomHighlight*) { ++LChanges; };
  LRule.ImageReverseOrder();
  // The images turn round, while slot 1 keeps its value 25 and its strict comparison. All the
  // swaps together count as one change.
  EXPECT_EQ(Images(LRule), (std::vector<int>{0, 3, 4, 1}));
  EXPECT_EQ(LRule.GetImageValue(1), 25);
  EXPECT_FALSE(LRule.GetImageValueGE(1));
  EXPECT_EQ(LChanges, 1);
}

TEST(fcxContinuousHighlight, IconIndexesOutsideRaise) {
  TfcxContinuousHighlight LRule(nullptr);
  try {
    LRule.GetImageIndex(3);
    FAIL();
  } catch (const rtl::EListError& E) {
    EXPECT_STREQ(E.what(), "List index out of bounds (3)");
  }
  EXPECT_THROW(LRule.SetImageValue(-1, 5), rtl::EListError);
  EXPECT_THROW(LRule.GetImageInfo(3), rtl::EListError);
}

TEST(fcxContinuousHighlight, ImageInfoNamesTheNextThreshold) {
  TfcxContinuousHighlight LRule(nullptr);
  // The text of an icon gives its upper limit, which is the threshold of the next icon: icon 0
  // reads 33 from slot 1. The last icon has no next one and shows no number.
  EXPECT_EQ(LRule.GetImageInfo(0), "if < 33");
  EXPECT_EQ(LRule.GetImageInfo(1), "if < 66 and");
  EXPECT_EQ(LRule.GetImageInfo(2), "if value");
  // The sign is the opposite of the next slot's test. While slot 1 takes values >= 33, icon 0 is
  // left with < 33; once slot 1 demands > 12.5, icon 0 keeps <= 12.5.
  LRule.SetImageValueGE(1, false);
  LRule.SetImageValue(1, 12.5);
  EXPECT_EQ(LRule.GetImageInfo(0), "if <= 12.5");
}

TEST(fcxContinuousHighlight, InterpolationRoundsHalfToEven) {
  // It is the scaled difference of each component that is rounded, not the sum. From 255 to 0 at
  // 0.5 the difference -127.5 becomes -128 and gives 127, whereas rounding 127.5 itself would give
  // 128. In the second case 0.5, 1.5 and 2.5 become 0, 2 and 2.
  const struct {
    TColor From, To;
    double T;
    TColor Expected;
  } kCases[] = {
      // Red to green: 255 - 127.5 rounds to 127, 0 + 64.
      {0x0000FF, 0x008000, 0.5, fcxRGB(127, 64, 0)},
      {fcxRGB(0, 0, 0), fcxRGB(1, 3, 5), 0.5, fcxRGB(0, 2, 2)},
      {fcxRGB(10, 10, 10), fcxRGB(20, 20, 20), 0, fcxRGB(10, 10, 10)},
      {fcxRGB(10, 10, 10), fcxRGB(20, 20, 20), 1, fcxRGB(20, 20, 20)},
      // System colours are resolved first; a NaN position counts as 0.
      {clWindow, clBlack, 0.5, fcxRGB(127, 127, 127)},
      {fcxRGB(10, 10, 10), fcxRGB(20, 20, 20), NAN, fcxRGB(10, 10, 10)},
  };
  for (const auto& C : kCases)
    EXPECT_EQ(fcxInterpolateColor(C.From, C.To, C.T), C.Expected) << C.T;
}

TEST(fcxContinuousHighlight, ColourScalesGradeTheCellWithinItsGroup) {
  TFixedGroups LGroups;
  auto& LRule = LGroups.Add<TfcxContinuousHighlight>();
  // Values outside the range are held at its ends, so 120 gets the colour of 100 and -3 that of 0.
  // At 25 on the two-colour scale red is 255 - 64 = 191 and green a quarter of 128, which is 32.
  // On the three-colour scale each half is graded by itself: 25 is halfway from red to yellow, 75
  // halfway from yellow to green.
  const struct {
    TfcxContinuousHighlightKind Kind;
    double Value;
    TColor Expected;
  } kCases[] = {
      {chkTwoColorScale, 50, fcxRGB(127, 64, 0)},
      {chkTwoColorScale, 100, 0x008000},
      {chkTwoColorScale, 120, 0x008000},
      {chkTwoColorScale, 0, 0x0000FF},
      {chkTwoColorScale, -3, 0x0000FF},
      {chkTwoColorScale, 25, fcxRGB(191, 32, 0)},
      // The middle is the 50th percentile (here 50), in yellow.
      {chkThreeColorScale, 50, 0x00FFFF},
      {chkThreeColorScale, 25, fcxRGB(255, 128, 0)},
      {chkThreeColorScale, 75, fcxRGB(127, 191, 0)},
  };
  for (const auto& C : kCases) {
    LRule.SetKind(C.Kind);
    EXPECT_EQ(LRule.GetStyleFor(CellOf(C.Value)).FillColor(), C.Expected) << C.Value;
  }
  // One value for the whole group: no interpolation, the maximum colour.
  LGroups.Min = LGroups.Max = 7;
  LRule.SetKind(chkTwoColorScale);
  EXPECT_EQ(LRule.GetStyleFor(CellOf(7)).FillColor(), 0x008000);
  // Bars and icons leave the style alone.
  LRule.SetKind(chkBarChart);
  LRule.Style().SetFillColor(clSilver);
  EXPECT_EQ(LRule.GetStyleFor(CellOf(1)).FillColor(), clSilver);
}

TEST(fcxContinuousHighlight, TheStyleOfAScaleChangesSilently) {
  TFixedGroups LGroups;
  auto& LRule = LGroups.Add<TfcxContinuousHighlight>();
  int LChanges = 0;
  // The kind stays at its default, a colour scale. If grading a cell reported a change, each
  // reading of a colour would look like an edit of the rule.
  LRule.OnChange = [&](TfcxCustomHighlight*) { ++LChanges; };
  LRule.GetStyleFor(CellOf(30));
  LRule.Style().SetTextColor(clBlue);
  EXPECT_EQ(LChanges, 0);
}

TEST(fcxContinuousHighlight, IconThresholdsPickTheIcon) {
  TFixedGroups LGroups;
  auto& LRule = LGroups.Add<TfcxContinuousHighlight>();
  TfcxTestIconList LIcons;
  LRule.SetImageList(&LIcons);
  LRule.SetKind(chkIconSet);
  // The thresholds are those of set 0: 0, 33 and 66 percent for images 1, 2 and 0. So 66 gets
  // image 0, 65 and 33 get image 2, and -1, below them all, still gets image 1. An icon is 16
  // pixels at scale 100 and centred in the height of 20: top 2, at scale 200 (20 - 32) / 2 = -6,
  // at scale 50 (20 - 8) / 2 = 6. The left edge moves on by the scaled width.
  const struct {
    double Value;
    int Scale;
    const char* Call;
    int Left;
  } kCases[] = {
      {66, 100, "DrawIcon(0,0,2,100)", 16},   {65, 100, "DrawIcon(2,0,2,100)", 16},
      {33, 100, "DrawIcon(2,0,2,100)", 16},   {-1, 100, "DrawIcon(1,0,2,100)", 16},
      {100, 200, "DrawIcon(0,0,-6,200)", 32}, {10, 50, "DrawIcon(1,0,6,50)", 8},
  };
  for (const auto& C : kCases) {
    TfcxRecordingCanvas LCanvas;
    TfcxRect LRect{0, 0, 100, 20};
    bool LText = true, LImage = true;
    LRule.DrawValue(LCanvas, C.Scale, LText, LImage, CellOf(C.Value), LRect);
    EXPECT_EQ(LCanvas.Calls, std::vector<std::string>{C.Call}) << C.Value;
    EXPECT_EQ(LRect.Left, C.Left);
    EXPECT_TRUE(LText && LImage);
  }
  // A threshold that must be exceeded, a fixed number, the group maximum.
  LRule.SetImageValueGE(2, false);
  TfcxRecordingCanvas LCanvas;
  // The three calls below share LRect, so each icon starts where the one before ended: at 0, 16
  // and 32.
  TfcxRect LRect{0, 0, 100, 20};
  bool LText = true, LImage = true;
  LRule.DrawValue(LCanvas, 100, LText, LImage, CellOf(66), LRect);
  LRule.SetImageValueType(1, chvNumber);
  LRule.SetImageValue(1, 70);
  LRule.DrawValue(LCanvas, 100, LText, LImage, CellOf(66), LRect);
  // For this slot the bound is the group maximum, 100. With the inclusive test back on, a cell of
  // 100 reaches it.
  LRule.SetImageValueType(2, chvBound);
  LRule.SetImageValueGE(2, true);
  LRule.DrawValue(LCanvas, 100, LText, LImage, CellOf(100), LRect);
  EXPECT_EQ(LCanvas.Calls, (std::vector<std::string>{"DrawIcon(2,0,2,100)", "DrawIcon(1,16,2,100)",
                                                     "DrawIcon(0,32,2,100)"}));
  // Without an image list nothing is drawn.
  LRule.SetImageList(nullptr);
  TfcxRecordingCanvas LNone;
  LRule.DrawValue(LNone, 100, LText, LImage, CellOf(1), LRect);
  EXPECT_TRUE(LNone.Calls.empty());
}

// One bar to draw, with the canvas calls expected in this order. Name becomes the suffix of the
// test name, so it has to be unique and made of letters and digits.
struct TBarCase {
  const char* Name;
  double Min, Max, Value;
  TfcxContinuousHighlightBarAxisPosition Axis;
  std::vector<std::string> Calls;
};

class fcxContinuousHighlightBars : public testing::TestWithParam<TBarCase> {};

// A cell of 100 x 20 pixels: a tenth of the width is the shortest bar; with an axis half that,
// and the axis sits in the padded width (90 pixels from 5).
TEST_P(fcxContinuousHighlightBars, Geometry) {
  const TBarCase& C = GetParam();
  TFixedGroups LGroups;
  LGroups.Min = C.Min;
  LGroups.Max = C.Max;
  auto& LRule = LGroups.Add<TfcxContinuousHighlight>();
  LRule.SetKind(chkBarChart);
  // chbAuto shows an axis for -10 .. 10 but none for 0 .. 100, where chbMiddle still puts one at
  // the centre.
  LRule.SetBarAxisPosition(C.Axis);
  TfcxRecordingCanvas LCanvas;
  TfcxRect LRect{0, 0, 100, 20};
  bool LText = true, LImage = true;
  LRule.DrawValue(LCanvas, 100, LText, LImage, CellOf(C.Value), LRect);
  EXPECT_EQ(LCanvas.Calls, C.Calls);
  EXPECT_EQ(LRect, (TfcxRect{0, 0, 100, 20}));
}

// With no axis, 50 in 0 .. 100 gives 10 + 90 / 2 = 55 pixels. In -10 .. 10 the axis is at 5 + 90 /
// 2 = 50; its line takes that pixel, so a positive bar starts at 51. A value halfway along its
// side is 27 pixels wide in both directions, 23 to 50 and 51 to 78. The gradient keeps one pixel
// inside the frame and has its full colour next to the axis, so negative bars swap the two
// colours.
INSTANTIATE_TEST_SUITE_P(
    Cases, fcxContinuousHighlightBars,
    testing::Values(
        TBarCase{"Half", 0, 100, 50, chbAuto,
                 {"FrameRect(0,0,55,20,$0000FF)", "GradientFill(1,1,54,19,$0000FF,$FFFFFF,tgdHorizontal)"}},
        TBarCase{"AtMinimum", 0, 100, 0, chbAuto,
                 {"FrameRect(0,0,10,20,$0000FF)", "GradientFill(1,1,9,19,$0000FF,$FFFFFF,tgdHorizontal)"}},
        TBarCase{"AtMaximum", 0, 100, 100, chbNone,
                 {"FrameRect(0,0,100,20,$0000FF)", "GradientFill(1,1,99,19,$0000FF,$FFFFFF,tgdHorizontal)"}},
        TBarCase{"PositiveRightOfTheAxis", -10, 10, 10, chbAuto,
                 {"Line(50,0,50,20,$000000,psDash)", "FrameRect(51,0,100,20,$0000FF)",
                  "GradientFill(52,1,99,19,$0000FF,$FFFFFF,tgdHorizontal)"}},
        TBarCase{"NegativeLeftOfTheAxis", -10, 10, -10, chbAuto,
                 {"Line(50,0,50,20,$000000,psDash)", "FrameRect(0,0,50,20,$0000FF)",
                  "GradientFill(1,1,49,19,$FFFFFF,$0000FF,tgdHorizontal)"}},
        TBarCase{"SmallNegative", -10, 10, -5, chbAuto,
                 {"Line(50,0,50,20,$000000,psDash)", "FrameRect(23,0,50,20,$0000FF)",
                  "GradientFill(24,1,49,19,$FFFFFF,$0000FF,tgdHorizontal)"}},
        TBarCase{"MiddleAxis", 0, 100, 50, chbMiddle,
                 {"Line(50,0,50,20,$000000,psDash)", "FrameRect(51,0,78,20,$0000FF)",
                  "GradientFill(52,1,77,19,$0000FF,$FFFFFF,tgdHorizontal)"}},
        // A value below a minimum of 0 has no axis and the shortest bar, not a full one.
        TBarCase{"BelowAPositiveMinimum", 0, 100, -5, chbAuto,
                 {"FrameRect(0,0,10,20,$0000FF)", "GradientFill(1,1,9,19,$0000FF,$FFFFFF,tgdHorizontal)"}}),
    [](const testing::TestParamInfo<TBarCase>& AInfo) { return std::string(AInfo.param.Name); });

TEST(fcxContinuousHighlight, BarColoursFramesAndTheAxisColour) {
  TFixedGroups LGroups;
  LGroups.Min = -10;
  LGroups.Max = 10;
  auto& LRule = LGroups.Add<TfcxContinuousHighlight>();
  LRule.SetKind(chkBarChart);
  LRule.SetBarColor(clGreen);
  // With clNone as the negative colour the positive one is used: the bar colour reads as clGreen,
  // while the IsEmpty flag remembers that none was set. The negative frame reads as clNone because
  // FrameColor is clNone too.
  LRule.SetNegativeBarColor(clNone);
  LRule.SetNegativeFrameColor(clNone);
  LRule.SetFrameColor(clNone);
  LRule.SetBarAxisColor(clNone);
  LRule.SetGradientDraw(false);
  LRule.SetShowCellValue(false);
  EXPECT_EQ(LRule.NegativeBarColor(), clGreen);
  EXPECT_TRUE(LRule.NegativeBarColorIsEmpty());
  EXPECT_EQ(LRule.NegativeFrameColor(), clNone);
  TfcxRecordingCanvas LCanvas;
  TfcxRect LRect{0, 0, 100, 20};
  bool LText = true, LImage = true;
  // No axis line: the positive bar starts at the axis itself.
  LRule.DrawValue(LCanvas, 100, LText, LImage, CellOf(10), LRect);
  LRule.SetNegativeBarColor(clMaroon);
  LRule.SetFrameColor(clBlue);
  LRule.DrawValue(LCanvas, 100, LText, LImage, CellOf(-10), LRect);
  // The first bar has neither line nor frame and fills the full height from pixel 50. The second
  // is framed in the blue of FrameColor, as no negative frame colour is set.
  EXPECT_EQ(LCanvas.Calls,
            (std::vector<std::string>{"FillRect(50,0,100,20,$008000)", "FrameRect(0,0,50,20,$FF0000)",
                                      "FillRect(1,1,49,19,$000080)"}));
  EXPECT_FALSE(LText);
  EXPECT_FALSE(LImage);
}

TEST(fcxContinuousHighlight, SampleDrawings) {
  TfcxContinuousHighlight LRule(nullptr);
  TfcxTestIconList LIcons;
  LRule.SetImageList(&LIcons);
  const TfcxRect LRect{0, 0, 60, 20};
  // A sample needs no cell or group, so the rule has no collection. The three-colour sample splits
  // the width at 30, where both gradients meet in the middle colour. Icons are 16 wide with gaps
  // of 3, which puts them at 0, 19 and 38.
  const struct {
    TfcxContinuousHighlightKind Kind;
    std::vector<std::string> Calls;
  } kCases[] = {
      {chkTwoColorScale, {"GradientFill(0,0,60,20,$0000FF,$008000,tgdHorizontal)"}},
      {chkThreeColorScale,
       {"GradientFill(0,0,30,20,$0000FF,$00FFFF,tgdHorizontal)",
        "GradientFill(30,0,60,20,$00FFFF,$008000,tgdHorizontal)"}},
      {chkBarChart,
       {"FrameRect(0,0,60,20,$808080)", "FrameRect(2,2,58,18,$0000FF)",
        "GradientFill(3,3,57,17,$0000FF,$FFFFFF,tgdHorizontal)"}},
      {chkIconSet, {"DrawIcon(1,0,2,100)", "DrawIcon(2,19,2,100)", "DrawIcon(0,38,2,100)"}},
  };
  for (const auto& C : kCases) {
    LRule.SetKind(C.Kind);
    TfcxRecordingCanvas LCanvas;
    LRule.DrawExample(LCanvas, LRect);
    EXPECT_EQ(LCanvas.Calls, C.Calls) << int(C.Kind);
  }
  TfcxRecordingCanvas LCanvas;
  // The icons start 5 pixels in, and the last one ends at 78, past the rectangle's 60: nothing is
  // shrunk or left out to fit. Number 20 is outside the list and draws nothing, where SetIconSet
  // would raise.
  LRule.DrawIconSet(LCanvas, LRect, 13);
  LRule.DrawIconSet(LCanvas, LRect, 20);
  EXPECT_EQ(LCanvas.Calls,
            (std::vector<std::string>{"DrawIcon(21,5,2,100)", "DrawIcon(20,24,2,100)",
                                      "DrawIcon(19,43,2,100)", "DrawIcon(18,62,2,100)"}));
}

TEST(fcxContinuousHighlight, TextsAndFlagsFollowTheKind) {
  TfcxContinuousHighlight LRule(nullptr);
  const struct {
    TfcxContinuousHighlightKind Kind;
    const char* Text;
    bool CustomDrawn;
  } kCases[] = {{chkTwoColorScale, "Two color scale", false},
                {chkThreeColorScale, "Three color scale", false},
                {chkBarChart, "Bar", true},
                {chkIconSet, "Icon set", true}};
  for (const auto& C : kCases) {
    LRule.SetKind(C.Kind);
    EXPECT_EQ(LRule.AsString(), C.Text);
    EXPECT_EQ(LRule.CustomDrawn(), C.CustomDrawn);
  }
  EXPECT_EQ(LRule.GetCaptionForEditor(), "Highlight all cells dependent on value");
  EXPECT_FALSE(LRule.HideValue());
  LRule.SetShowCellValue(false);
  EXPECT_TRUE(LRule.HideValue());
  // Numbers only.
  EXPECT_TRUE(LRule.AcceptCell(CellOf(int32_t(3))));
  EXPECT_TRUE(LRule.AcceptCell(CellOf(2.5)));
  EXPECT_FALSE(LRule.AcceptCell(CellOf(rtl::Variant())));
  EXPECT_FALSE(LRule.AcceptCell(CellOf(rtl::Variant::Null())));
  EXPECT_FALSE(LRule.AcceptCell(CellOf("12")));
}

// The rule writes itself onto the root and gives it the class name. As text, all saved settings
// compare at once.
std::string Saved(const TfcxCustomHighlight& ARule) {
  TrpXMLDocument LDoc;
  ARule.SaveToXML(LDoc.Root());
  return LDoc.SaveToString();
}

void Load(TfcxCustomHighlight& ARule, const std::string& AText) {
  TrpXMLDocument LDoc;
  LDoc.LoadFromString(AText);
  ARule.LoadFromXML(LDoc.Root());
}

TEST(fcxContinuousHighlight, XmlRoundTripsEverySetting) {
  TfcxContinuousHighlight LRule(nullptr);
  LRule.SetKind(chkIconSet);
  LRule.SetMinValue(-2.5);
  LRule.SetMaxValue(1e300);
  LRule.SetMidValue(0.1);
  LRule.SetMinValueType(chvNumber);
  LRule.SetMaxValueType(chvPercent);
  LRule.SetMidValueType(chvBound);
  LRule.SetMinValueColor(clNavy);
  LRule.SetMaxValueColor(clSystemColor | 5);
  LRule.SetMidValueColor(clNone);
  LRule.SetGradientDraw(false);
  LRule.SetNegativeBarColor(clNone);
  LRule.SetNegativeFrameColor(clMaroon);
  LRule.SetFrameColor(clNone);
  LRule.SetBarAxisPosition(chbMiddle);
  LRule.SetBarAxisColor(clGray);
  LRule.SetShowCellValue(false);
  // The set comes before the changes to its icons, since selecting a set brings its own images and
  // thresholds. Slot 4 is used below, so it needs five icons.
  LRule.SetIconSet(16);
  LRule.SetImageIndex(2, 51);
  LRule.SetImageValue(3, 61.25);
  LRule.SetImageValueType(4, chvPercentile);
  LRule.SetImageValueGE(1, false);
  LRule.SetApplyTo(TfcxHighlightApplyTo{hatCells, hatGrandTotal});
  LRule.Style().SetTextColor(clBlue);
  const std::string LText = Saved(LRule);
  EXPECT_NE(LText.find("<TfcxContinuousHighlight "), std::string::npos) << LText;
  EXPECT_NE(LText.find("Kind=\"chkIconSet\""), std::string::npos) << LText;
  EXPECT_NE(LText.find("BarAxisPosition=\"Middle\""), std::string::npos) << LText;
  EXPECT_NE(LText.find("<ICONSET Value=\"16\""), std::string::npos) << LText;
  TfcxContinuousHighlight LCopy(nullptr);
  Load(LCopy, LText);
  EXPECT_EQ(Saved(LCopy), LText);
  // Equal texts would hide a setting that is written by neither rule, so two values are also read
  // back directly.
  EXPECT_EQ(LCopy.GetImageIndex(2), 51);
  EXPECT_EQ(LCopy.Style().TextColor(), clBlue);
  // Assign copies the same settings.
  TfcxContinuousHighlight LAssigned(nullptr);
  LAssigned.Assign(LRule);
  EXPECT_EQ(Saved(LAssigned), LText);
}

TEST(fcxContinuousHighlight, XmlReadingRules) {
  // Value types by their older names; an unknown one is a number; no axis position, negative
  // colours or axis colour: none, none, none and black.
  TfcxContinuousHighlight LRule(nullptr);
  Load(LRule,
       "<TfcxContinuousHighlight Kind=\"chkBarChart\" MinValueType=\"chvPercentByRow\" "
       "MaxValueType=\"chvBoundByCol\" MidValueType=\"whatever\" FrameColor=\"255\"/>");
  EXPECT_EQ(LRule.Kind(), chkBarChart);
  EXPECT_EQ(LRule.MinValueType(), chvPercent);
  EXPECT_EQ(LRule.MaxValueType(), chvBound);
  EXPECT_EQ(LRule.MidValueType(), chvNumber);
  EXPECT_EQ(LRule.BarAxisPosition(), chbNone);
  EXPECT_TRUE(LRule.NegativeBarColorIsEmpty());
  EXPECT_TRUE(LRule.NegativeFrameColorIsEmpty());
  EXPECT_EQ(LRule.BarAxisColor(), 0);
  EXPECT_EQ(LRule.MidValue(), 50);
  const struct {
    const char* Name;
    const char* Value;
    TfcxContinuousHighlightValue Expected;
  } kTypes[] = {{"MinValueType", "chvPercentileByCol", chvPercentile},
                {"MinValueType", "chvPercentile", chvPercentile},
                {"MinValueType", "chvBoundByRow", chvBound},
                {"MinValueType", "chvPercentByCol", chvPercent},
                {"MinValueType", "chvNumber", chvNumber},
                {"MinValueType", "CHVBOUND", chvNumber}};
  for (const auto& C : kTypes) {
    Load(LRule, std::string("<TfcxContinuousHighlight ") + C.Name + "=\"" + C.Value + "\"/>");
    EXPECT_EQ(LRule.MinValueType(), C.Expected) << C.Value;
  }
}

TEST(fcxContinuousHighlight, XmlIconsAreReadByPositionAndChecked) {
  TfcxContinuousHighlight LRule(nullptr);
  // Set 10 (1, 4, 3, 0); the second child is no ICON, the third has an image outside the list,
  // the fourth is missing.
  Load(LRule,
       "<TfcxContinuousHighlight><ICONSET Value=\"10\">"
       "<ICON ImageIndex=\"7\" ImageValue=\"5\" ImageValueType=\"chvNumberByRow\" ImageValueGE=\"0\"/>"
       "<OTHER ImageIndex=\"9\"/>"
       "<ICON ImageIndex=\"52\" ImageValue=\"55\"/>"
       "</ICONSET></TfcxContinuousHighlight>");
  EXPECT_EQ(LRule.IconSet(), 10);
  // Each child takes the slot of its own position. OTHER uses up slot 1, which keeps the defaults
  // of the set, so the next ICON goes to slot 2. There image 52 is refused and 3 stays, but the
  // value 55 is taken.
  EXPECT_EQ(Images(LRule), (std::vector<int>{7, 4, 3, 0}));
  EXPECT_EQ(LRule.GetImageValue(0), 5);
  EXPECT_EQ(LRule.GetImageValueType(0), chvNumber);
  EXPECT_FALSE(LRule.GetImageValueGE(0));
  EXPECT_EQ(LRule.GetImageValue(1), 25);
  EXPECT_EQ(LRule.GetImageValue(2), 55);
  EXPECT_EQ(LRule.GetImageValue(3), 75);
  // A set outside the list, or no ICONSET at all, reads as set 0 with its defaults.
  for (const char* LText : {"<TfcxContinuousHighlight><ICONSET Value=\"20\"/></TfcxContinuousHighlight>",
                            "<TfcxContinuousHighlight><ICONSET Value=\"-1\"/></TfcxContinuousHighlight>",
                            "<TfcxContinuousHighlight/>"}) {
    // Set 15 is selected first so that a load which left the old set in place would be noticed.
    LRule.SetIconSet(15);
    Load(LRule, LText);
    EXPECT_EQ(LRule.IconSet(), 0) << LText;
    EXPECT_EQ(Images(LRule), (std::vector<int>{1, 2, 0})) << LText;
  }
}

// The sums a/k1 1234.5, b/k1 0.5, b/k2 -1234.5 (a/k2 has no cell) graded by a rule of the measure:
// along the kinds of one region (hsdRows) or along the regions of one kind (hsdColumns).
TEST(fcxContinuousHighlight, GradesTheCellsOfAMeasure) {
  TfcxValueTestSlice LFixture;
  const int LMeasure = LFixture.AddMeasure("amount", af_Sum);
  TfcxMeasuresContainer& M = LFixture.M();
  auto& LRule = M.GetMeasure(LMeasure)->Highlights().Add<TfcxContinuousHighlight>();
  // Here node n of an axis is at cell index n + 1. Region and kind are swapped according to the
  // base axis, so the cases hold whichever axis is the base.
  const auto LCell = [&](int ARegion, int AKind, double AValue) {
    TfcxMeasureCell LResult = CellOf(AValue);
    LResult.MeasureIndex = static_cast<int16_t>(LMeasure);
    LResult.BaseIndex = M.BaseAxisIsX() ? ARegion + 1 : AKind + 1;
    LResult.SecondIndex = M.BaseAxisIsX() ? AKind + 1 : ARegion + 1;
    return LResult;
  };
  // Region a and kind k2 have one cell each, so their range is a single value and the cell gets
  // the maximum colour, even -1234.5. The cell b/k1 with 0.5 is the maximum beside -1234.5 along
  // the kinds but the minimum beside 1234.5 along the regions.
  const struct {
    TfcxHighlightScanDirection Direction;
    int Region, Kind;
    double Value;
    TColor Expected;
  } kCases[] = {
      {hsdRows, 0, 0, 1234.5, 0x008000},    {hsdRows, 1, 0, 0.5, 0x008000},
      {hsdRows, 1, 1, -1234.5, 0x0000FF},   {hsdColumns, 0, 0, 1234.5, 0x008000},
      {hsdColumns, 1, 0, 0.5, 0x0000FF},    {hsdColumns, 1, 1, -1234.5, 0x008000},
  };
  for (const auto& C : kCases) {
    LRule.SetScanDirection(C.Direction);
    EXPECT_EQ(LRule.GetStyleFor(LCell(C.Region, C.Kind, C.Value)).FillColor(), C.Expected)
        << int(C.Direction) << " " << C.Region << "/" << C.Kind;
  }
  // Three icons over the range of region b's kinds: 0.5 reaches the top, -1234.5 the bottom.
  LRule.SetScanDirection(hsdRows);
  LRule.SetKind(chkIconSet);
  TfcxTestIconList LIcons;
  LRule.SetImageList(&LIcons);
  TfcxRecordingCanvas LCanvas;
  for (const double LValue : {0.5, -1234.5}) {
    TfcxRect LRect{0, 0, 40, 16};
    bool LText = true, LImage = true;
    // The negative value belongs to kind k2, the other to k1, so each is judged at its own cell.
    LRule.DrawValue(LCanvas, 100, LText, LImage, LCell(1, LValue < 0 ? 1 : 0, LValue), LRect);
  }
  EXPECT_EQ(LCanvas.Calls, (std::vector<std::string>{"DrawIcon(0,0,0,100)", "DrawIcon(1,0,0,100)"}));
}

TEST(fcxContinuousHighlight, RegisteredFirstUnderItsClassName) {
  const TfcxRegisteredHighlights& LRegistry = fcxRegisteredHighlights();
  ASSERT_GT(LRegistry.Count(), 0);
  EXPECT_EQ(LRegistry.Items(0).ClassType, fcxHighlightClass<TfcxContinuousHighlight>());
  EXPECT_EQ(LRegistry.FindHighlightClass("TfcxContinuousHighlight"),
            fcxHighlightClass<TfcxContinuousHighlight>());
  TfcxCustomHighlights LRules(nullptr);
  TfcxCustomHighlight& LRule = LRules.AddByName("TfcxContinuousHighlight");
  EXPECT_EQ(LRule.ClassName(), "TfcxContinuousHighlight");
}

}  // namespace
