/*
 * Checks a theme style through its public calls: saving to and loading from XML items, setters,
 * merging, assigning, font changes, silent updates, scaling and drawing. Changes are watched at
 * two ends, the style's own OnChange callback and the owner given to its constructor, and the
 * counts show which calls report and how often. The font held by a style reports into that style,
 * so a font setter counts as a style change too. Drawing is compared as text, through a canvas
 * that records its calls.
 */
#include "slice_engine/highlight/fcxCustomThemeStyle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cube_store/base/fcxEnum.h"
#include "platform/xml/rpXML.h"
#include "tests/slice_engine/support/fcxRecordingCanvas.h"

namespace {

// Counts what a style tells its owner and answers its questions from plain fields, which a test
// changes between calls. Control is only borrowed: the font it points to belongs to the test, and
// null stands for an owner without a control font.
class TTestOwner : public TfcxThemeStyleOwner {
 public:
  int Changes = 0;
  int ParentFontStops = 0;
  bool Loading = false;
  const TfcxFont* Control = nullptr;
  void StyleChanged(TfcxCustomThemeStyle*) override { ++Changes; }
  void StopUsingParentFont() override { ++ParentFontStops; }
  bool OwnerLoading() const override { return Loading; }
  const TfcxFont* ControlFont() const override { return Control; }
};

// The lambda holds the counter by reference, so the live count is read from the caller's variable,
// which must exist whenever the style reports. The returned int is just a copy taken at hook-up
// time. Any earlier OnChange handler is replaced.
int CountChanges(TfcxCustomThemeStyle& AStyle, int& ACounter) {
  AStyle.OnChange = [&ACounter](TfcxCustomThemeStyle*) { ++ACounter; };
  return ACounter;
}

}  // namespace

TEST(fcxCustomThemeStyle, ANewStyleSavesItsDefaults) {
  TfcxCustomThemeStyle LStyle;
  EXPECT_EQ(LStyle.Index(), -1);
  TrpXMLItem LItem;
  LStyle.SaveToXML(LItem);
  EXPECT_EQ(LItem.Name(), "STYLE");
  for (const char* LName : {"TextColor", "FillColor", "GradientColor"})
    EXPECT_EQ(LItem.GetProp(LName), "536870911") << LName;
  EXPECT_EQ(LItem.GetProp("GradientDirection"), "0");
  const TrpXMLItem* LFont = LItem.FindChild("FONT");
  // A fatal check, because the lines below dereference the pointer.
  ASSERT_NE(LFont, nullptr);
  EXPECT_EQ(LFont->GetProp("Name"), "Tahoma");
  EXPECT_EQ(LFont->GetPropAsInteger("Size"), 8);
  // Size 8 and height -11 describe the same font: 8 * 96 / 72 = 10.67, rounded to 11 and negated.
  EXPECT_EQ(LFont->GetPropAsInteger("Height"), -11);
  EXPECT_EQ(LFont->GetPropAsInteger("Charset"), 1);
  EXPECT_EQ(LFont->GetPropAsInteger("Style"), 0);
}

TEST(fcxCustomThemeStyle, RoundTripThroughXML) {
  TfcxCustomThemeStyle LStyle;
  LStyle.SetTextColor(clWindowText);
  LStyle.SetFillColor(fcxRGB(1, 2, 3));
  LStyle.SetGradientColor(clWhite);
  LStyle.SetGradientDirection(tgdCenter);
  LStyle.Font().SetName("Arial & Co");
  LStyle.Font().SetSize(11);
  LStyle.Font().SetStyle({fsItalic, fsStrikeOut});
  LStyle.Font().SetPitch(fpFixed);
  LStyle.Font().SetCharset(204);
  LStyle.Font().SetColor(clBlue);
  TrpXMLItem LItem;
  LStyle.SaveToXML(LItem);
  // The font style is saved as a bit mask: italic is 2 and strike-out 8, together 10.
  EXPECT_EQ(LItem.FindChild("FONT")->GetPropAsInteger("Style"), 10);

  TfcxCustomThemeStyle LRead;
  LRead.LoadFromXML(LItem);
  EXPECT_TRUE(LRead.IsEqual(LStyle));
  // IsEqual leaves the font colour out, so the round trip of the colour needs its own check.
  EXPECT_EQ(LRead.Font().Color(), clBlue);
  // The height follows from size 11: 11 * 96 / 72 = 14.67, which rounds to 15.
  EXPECT_EQ(LRead.Font().Height(), -15);
}

TEST(fcxCustomThemeStyle, MissingPartsKeepTheDefaults) {
  TfcxCustomThemeStyle LDefaults;
  const struct {
    const char* Name;
    const char* Element;
    const char* FontElement;
  } CCases[] = {
      {"no attributes, no font", "STYLE", nullptr},
      {"a font child without attributes", "STYLE", "FONT"},
      {"a font child not exactly so named", "STYLE", "font"},
      {"another element", "STYLES", nullptr},
  };
  for (const auto& LCase : CCases) {
    SCOPED_TRACE(LCase.Name);
    TrpXMLItem LItem(LCase.Element);
    // The unrelated attribute gives the child some content without any value the style knows. A
    // null FontElement means that no child is added at all.
    if (LCase.FontElement != nullptr) LItem.Add(LCase.FontElement).SetProp("Unrelated", "1");
    TfcxCustomThemeStyle LStyle;
    LStyle.LoadFromXML(LItem);
    EXPECT_TRUE(LStyle.IsEqual(LDefaults));
    // Checked apart from IsEqual, which would not notice a different font colour.
    EXPECT_EQ(LStyle.Font().Color(), LDefaults.Font().Color());
  }
  // A lower-case "font" child is not read, even when it has values.
  TrpXMLItem LItem("STYLE");
  LItem.Add("font").SetProp("Name", "Courier");
  TfcxCustomThemeStyle LStyle;
  LStyle.LoadFromXML(LItem);
  EXPECT_EQ(LStyle.Font().Name(), "Tahoma");
}

TEST(fcxCustomThemeStyle, ValuesOutsideTheirRangeAreNotTaken) {
  TrpXMLItem LItem("STYLE");
  // An unknown direction is dropped as a whole, so the default tgdNone stays; the pitch below
  // behaves the same way.
  LItem.SetPropAsInteger("GradientDirection", 14);
  TrpXMLItem& LFont = LItem.Add("FONT");
  LFont.SetPropAsInteger("Pitch", 9);
  // 0x31 has bits 0, 4 and 5 set. Unlike the pitch, the mask is filtered bit by bit: bit 0 is kept
  // as fsBold and the two bits without a font style are ignored.
  LFont.SetPropAsInteger("Style", 0x31);
  TfcxCustomThemeStyle LStyle;
  LStyle.LoadFromXML(LItem);
  EXPECT_EQ(LStyle.GradientDirection(), tgdNone);
  EXPECT_EQ(LStyle.Font().Pitch(), fpDefault);
  EXPECT_EQ(LStyle.Font().Style(), TFontStyles{fsBold});
}

TEST(fcxCustomThemeStyle, SettersReportOnlyRealChanges) {
  TfcxCustomThemeStyle LStyle;
  int LChanges = 0;
  CountChanges(LStyle, LChanges);
  // Both values are what a new style already has, so neither setter reports.
  LStyle.SetFillColor(clNone);
  LStyle.SetGradientDirection(tgdNone);
  EXPECT_EQ(LChanges, 0);
  // Five setter calls give four reports, since the second clRed for the fill changes nothing.
  LStyle.SetFillColor(clRed);
  LStyle.SetFillColor(clRed);
  LStyle.SetTextColor(clRed);
  LStyle.SetGradientColor(clRed);
  LStyle.SetGradientDirection(tgdVertical);
  EXPECT_EQ(LChanges, 4);
  // 8 is the default size, so the font stays as it is and the style hears nothing; size 9 below
  // does reach the style's OnChange.
  LStyle.Font().SetSize(8);
  EXPECT_EQ(LChanges, 4);
  LStyle.Font().SetSize(9);
  EXPECT_EQ(LChanges, 5);
}

TEST(fcxCustomThemeStyle, MergingTakesWhatTheOtherStyleSets) {
  TfcxCustomThemeStyle LRed;
  LRed.SetFillColor(clRed);
  TfcxCustomThemeStyle LBold;
  LBold.Font().SetStyle({fsBold});
  int LChanges = 0;
  CountChanges(LRed, LChanges);
  // LBold has no fill colour of its own, so the red fill survives, and the one thing taken over,
  // the bold style, is reported once.
  LRed.MergeWith(LBold);
  EXPECT_EQ(LRed.FillColor(), clRed);
  EXPECT_EQ(LRed.Font().Style(), TFontStyles{fsBold});
  EXPECT_EQ(LChanges, 1);
  // Nothing new to take: no change.
  LRed.MergeWith(LBold);
  EXPECT_EQ(LChanges, 1);

  TfcxCustomThemeStyle LOverlay;
  LOverlay.SetTextColor(clWhite);
  LOverlay.SetGradientDirection(tgdDiagonal1);
  LOverlay.Font().SetStyle({fsUnderline});
  // Set values of the overlay replace those of the target, but font styles are united: bold from
  // the earlier merge plus underline. The overlay's unset fill leaves red in place.
  LRed.MergeWith(LOverlay);
  EXPECT_EQ(LRed.TextColor(), clWhite);
  EXPECT_EQ(LRed.GradientDirection(), tgdDiagonal1);
  EXPECT_EQ(LRed.FillColor(), clRed);
  EXPECT_EQ(LRed.Font().Style(), (TFontStyles{fsBold, fsUnderline}));
}

TEST(fcxCustomThemeStyle, AssignAndEquality) {
  TfcxCustomThemeStyle LSource;
  LSource.SetFillColor(clYellow);
  LSource.SetGradientDirection(tgdCorner4);
  LSource.Font().SetName("Verdana");
  TTestOwner LOwner;
  TfcxCustomThemeStyle LTarget(&LOwner);
  int LChanges = 0;
  CountChanges(LTarget, LChanges);
  EXPECT_FALSE(LTarget.IsEqual(LSource));
  // Three properties differ here, the fill, the direction and the font name, yet the owner and
  // OnChange each hear of one change.
  LTarget.Assign(LSource);
  EXPECT_TRUE(LTarget.IsEqual(LSource));
  EXPECT_EQ(LOwner.Changes, 1);
  EXPECT_EQ(LChanges, 1);
  // The font is taken over silently: the owner keeps its parent font.
  EXPECT_EQ(LOwner.ParentFontStops, 0);
  // The font colour does not count for equality.
  LTarget.Font().SetColor(clRed);
  EXPECT_TRUE(LTarget.IsEqual(LSource));
}

TEST(fcxCustomThemeStyle, FontChangesAndTheOwner) {
  TTestOwner LOwner;
  TfcxCustomThemeStyle LStyle(&LOwner);
  TfcxFont LFont;
  // A font equal to the current one is no change, so the owner is told nothing.
  LStyle.SetFont(LFont);
  EXPECT_EQ(LOwner.Changes, 0);
  LFont.SetName("Arial");
  LStyle.SetFont(LFont);
  EXPECT_EQ(LStyle.Font().Name(), "Arial");
  EXPECT_EQ(LOwner.Changes, 1);
  EXPECT_EQ(LOwner.ParentFontStops, 1);
  // Changing the font in place takes the same route as SetFont: one change report and one request
  // to stop using the parent font.
  LStyle.Font().SetHeight(-20);
  EXPECT_EQ(LOwner.Changes, 2);
  EXPECT_EQ(LOwner.ParentFontStops, 2);
  // While the owner loads it keeps its parent font.
  LOwner.Loading = true;
  // Loading holds back only the parent font request; the change itself is still reported.
  LStyle.Font().SetHeight(-21);
  EXPECT_EQ(LOwner.Changes, 3);
  EXPECT_EQ(LOwner.ParentFontStops, 2);
}

TEST(fcxCustomThemeStyle, UpdateIsSilentAndCanTakeTheControlFont) {
  TTestOwner LOwner;
  TfcxFont LControlFont;
  LControlFont.SetName("Segoe UI");
  LOwner.Control = &LControlFont;
  TfcxCustomThemeStyle LStyle(&LOwner);
  int LChanges = 0;
  CountChanges(LStyle, LChanges);
  // The true flag asks for the owner's control font. Neither OnChange nor the owner is told,
  // although all the values differ from the defaults.
  LStyle.Update(clRed, clBlue, true, tgdHorizontal, clWhite);
  EXPECT_EQ(LChanges, 0);
  EXPECT_EQ(LOwner.Changes, 0);
  EXPECT_EQ(LStyle.FillColor(), clRed);
  EXPECT_EQ(LStyle.GradientColor(), clBlue);
  EXPECT_EQ(LStyle.GradientDirection(), tgdHorizontal);
  EXPECT_EQ(LStyle.TextColor(), clWhite);
  EXPECT_EQ(LStyle.Font().Name(), "Segoe UI");

  TfcxCustomThemeStyle LFree;
  // Without an owner there is no control font to take, so the flag has no effect and the default
  // font name stays.
  LFree.Update(clRed, clBlue, true, tgdNone, clWhite);
  EXPECT_EQ(LFree.Font().Name(), "Tahoma");
}

TEST(fcxCustomThemeStyle, ScaleFontRoundsTheHeight) {
  TfcxCustomThemeStyle LStyle;
  int LChanges = 0;
  CountChanges(LStyle, LChanges);
  // The default height -11 times 3 / 2 is -16.5; cutting off the fraction would give -16 instead
  // of -17.
  LStyle.ScaleFont(3, 2);
  EXPECT_EQ(LStyle.Font().Height(), -17);  // -16.5 away from zero
  EXPECT_EQ(LChanges, 1);
  // A zero divisor leaves the height alone.
  LStyle.ScaleFont(1, 0);
  EXPECT_EQ(LStyle.Font().Height(), -17);
}

TEST(fcxCustomThemeStyle, EveryGradientKindReachesTheCanvas) {
  // Running over the enum's own count brings a newly added direction into the test without an edit
  // here.
  for (int D = 0; D < TfcxEnumNames<TfcxThemeGradientDirection>::Count; ++D) {
    const auto LDirection = static_cast<TfcxThemeGradientDirection>(D);
    TfcxCustomThemeStyle LStyle;
    LStyle.SetFillColor(clRed);
    LStyle.SetGradientColor(clBlue);
    LStyle.SetGradientDirection(LDirection);
    TfcxRecordingCanvas LCanvas;
    LStyle.DrawBackground(LCanvas, {1, 2, 30, 40});
    // Without a gradient only the fill colour is used; otherwise both colours and the direction's
    // name are passed on. The colour text has red in its lowest byte, so clRed reads $0000FF and
    // clBlue $FF0000.
    const std::string LExpected =
        LDirection == tgdNone
            ? "FillRect(1,2,30,40,$0000FF)"
            : "GradientFill(1,2,30,40,$0000FF,$FF0000," +
                  std::string(TfcxEnumNames<TfcxThemeGradientDirection>::Name(LDirection)) + ")";
    // Comparing the whole list also proves that nothing else was drawn.
    EXPECT_EQ(LCanvas.Calls, std::vector<std::string>{LExpected});
  }
}
