/*
 * Pins down how a collection of grid styles behaves: its defaults, change notices, copying, XML
 * form and link to the control's font. Edits go through the single styles, which report to the
 * collection, and its OnChange fires once per real change or per outermost update that changed
 * something. Assign, ResetToDefaults and LoadFromXML touch many styles but count as one change
 * each. ParentFont is state shared by all the styles: while it is on they follow the control's
 * font, and editing a style's font by hand turns it off.
 */
#include "controls/paint/fcxSliceGridStyles.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/xml/rpXML.h"

namespace {

TEST(SliceGridStylesTest, EveryKindHasItsNameAndADefaultOfItsOwn) {
  TfcxSliceGridStyles LStyles;
  // Gathers the default fills; two kinds with the same colour would leave the set smaller than the
  // number of kinds.
  std::set<TColor> LFills;
  for (int I = 0; I < fcxSliceGridStyleCount; ++I) {
    const auto LKind = static_cast<TfcxSliceGridStyleKind>(I);
    // The name has to lead back to its own kind, so two kinds cannot share a name.
    EXPECT_EQ(TfcxSliceGridStyles::FindKind(TfcxSliceGridStyles::Name(LKind)), LKind);
    EXPECT_EQ(LStyles.Items(LKind).Index(), I);
    EXPECT_EQ(LStyles.Items(LKind).Owner(), &LStyles);
    EXPECT_NE(LStyles.Items(LKind).FillColor(), clNone);
    EXPECT_NE(LStyles.Items(LKind).TextColor(), clNone);
    LFills.insert(LStyles.Items(LKind).FillColor());
  }
  EXPECT_EQ(LFills.size(), static_cast<size_t>(fcxSliceGridStyleCount));
  EXPECT_EQ(TfcxSliceGridStyles::Name(gsHeaderArea), "HeaderArea");
  EXPECT_EQ(TfcxSliceGridStyles::Name(gsGrandTotalCells), "GrandTotalCells");
  // The lookup is case sensitive.
  EXPECT_FALSE(TfcxSliceGridStyles::FindKind("headerarea"));
  EXPECT_EQ(LStyles.HeaderCells().GradientDirection(), tgdVertical);
  EXPECT_TRUE(LStyles.GrandTotalCells().Font().Style().Contains(fsBold));
  EXPECT_FALSE(LStyles.DataCells().Font().Style().Contains(fsBold));
  EXPECT_TRUE(LStyles.ParentFont());
}

TEST(SliceGridStylesTest, AStyleChangeIsAChangeOfTheCollectionAndUpdatesFoldChanges) {
  TfcxSliceGridStyles LStyles;
  int LChanges = 0;
  LStyles.OnChange = [&](TfcxSliceGridStyles* S) {
    EXPECT_EQ(S, &LStyles);
    ++LChanges;
  };
  LStyles.DataCells().SetFillColor(clYellow);
  EXPECT_EQ(LChanges, 1);
  // Setting the colour a style already has is no change, so the count stays at 1.
  LStyles.DataCells().SetFillColor(clYellow);
  EXPECT_EQ(LChanges, 1);
  LStyles.BeginUpdate();
  // Two edits inside one update raise a single notice at EndUpdate, taking the count from 1 to 2.
  LStyles.HeaderArea().SetFillColor(clRed);
  LStyles.HeaderArea().SetTextColor(clWhite);
  LStyles.EndUpdate();
  EXPECT_EQ(LChanges, 2);
  // An update without edits raises no notice.
  LStyles.BeginUpdate();
  LStyles.EndUpdate();
  EXPECT_EQ(LChanges, 2);
  LStyles.ResetToDefaults();
  EXPECT_EQ(LChanges, 3);
  // Equality looks at the styles and not at OnChange, which is set on one side only.
  EXPECT_TRUE(LStyles.IsEqual(TfcxSliceGridStyles()));
}

TEST(SliceGridStylesTest, AssignCopiesEveryStyleInOneChange) {
  TfcxSliceGridStyles LSource, LTarget;
  LSource.ActiveCell().SetFillColor(clLime);
  LSource.TotalCells().SetGradientDirection(tgdCorner3);
  LSource.TotalCells().SetGradientColor(clBlue);
  // The font is edited in place, which also ends ParentFont in the source; Assign has to carry
  // that flag over.
  LSource.CaptionArea().Font().SetHeight(-20);
  EXPECT_FALSE(LTarget.IsEqual(LSource));
  int LChanges = 0;
  LTarget.OnChange = [&](TfcxSliceGridStyles*) { ++LChanges; };
  LTarget.Assign(LSource);
  EXPECT_EQ(LChanges, 1);
  EXPECT_TRUE(LTarget.IsEqual(LSource));
  EXPECT_FALSE(LTarget.ParentFont()) << "a font set by hand ended ParentFont in the source";
  // The target equals the source by now, so a second Assign is silent.
  LTarget.Assign(LSource);
  EXPECT_EQ(LChanges, 1);
}

TEST(SliceGridStylesTest, StylesRoundTripThroughXml) {
  TfcxSliceGridStyles LSource;
  LSource.FieldButtons().SetFillColor(fcxRGB(1, 2, 3));
  LSource.FieldButtons().SetGradientDirection(tgdDiagonal2Center);
  LSource.SelectedCells().SetTextColor(clMaroon);
  LSource.DataCells().Font().SetName("DejaVu Serif");
  LSource.DataCells().Font().SetStyle(TFontStyles{fsItalic});
  TrpXMLDocument LDocument;
  LSource.SaveToXML(LDocument.Root());
  EXPECT_EQ(LDocument.Root().Name(), "STYLES");
  ASSERT_EQ(LDocument.Root().Count(), fcxSliceGridStyleCount);
  EXPECT_EQ(LDocument.Root().Items(0).Name(), "STYLE");
  EXPECT_EQ(LDocument.Root().Items(0).GetProp("Name"), "HeaderArea");

  TrpXMLDocument LRead;
  // Going through a string tests the writing and parsing of the values too, not just the element
  // tree.
  LRead.LoadFromString(LDocument.SaveToString());
  TfcxSliceGridStyles LTarget;
  int LChanges = 0;
  LTarget.OnChange = [&](TfcxSliceGridStyles*) { ++LChanges; };
  LTarget.LoadFromXML(LRead.Root());
  EXPECT_EQ(LChanges, 1);
  EXPECT_TRUE(LTarget.IsEqual(LSource));
  EXPECT_EQ(LTarget.DataCells().Font().Name(), "DejaVu Serif");
}

TEST(SliceGridStylesTest, LoadingSkipsWhatItDoesNotKnowAndKeepsWhatIsMissing) {
  TrpXMLDocument LDocument;
  // The root is written in lower case and its TotalCells entry still loads, so the tag is matched
  // without regard to case.
  LDocument.LoadFromString(
      R"(<styles><STYLE Name="Unknown" FillColor="255"/><STYLE Name="TotalCells" FillColor="65280"/>)"
      R"(<OTHER Name="DataCells" FillColor="255"/></styles>)");
  TfcxSliceGridStyles LStyles;
  const TfcxSliceGridStyles LDefaults;
  LStyles.LoadFromXML(LDocument.Root());
  // 65280 is 0x00FF00, full green and nothing else, which is clLime.
  EXPECT_EQ(LStyles.TotalCells().FillColor(), clLime);
  EXPECT_TRUE(LStyles.TotalCells().Font().Style().Contains(fsBold)) << "no FONT keeps the font";
  // The DataCells entry sits in an element that is not a STYLE, so the default fill stays.
  EXPECT_EQ(LStyles.DataCells().FillColor(), LDefaults.Items(gsDataCells).FillColor());
  EXPECT_TRUE(LStyles.ParentFont());

  // Here the root is a single STYLE; the whole document is ignored and the fill from the first
  // load stays.
  LDocument.LoadFromString(R"(<STYLE Name="TotalCells" FillColor="255"/>)");
  LStyles.LoadFromXML(LDocument.Root());
  EXPECT_EQ(LStyles.TotalCells().FillColor(), clLime) << "not a STYLES element";
}

TEST(SliceGridStylesTest, ParentFontGivesTheControlsFontAndKeepsEachStylesEmphasis) {
  TfcxSliceGridStyles LStyles;
  TfcxFont LControl;
  LControl.SetName("DejaVu Sans Mono");
  LControl.SetHeight(-15);
  // Name and height come from the control's font, while bold remains with the style that had it.
  LStyles.SetControlFont(&LControl);
  EXPECT_EQ(LStyles.DataCells().Font().Name(), "DejaVu Sans Mono");
  EXPECT_EQ(LStyles.GrandTotalCells().Font().Height(), -15);
  EXPECT_TRUE(LStyles.GrandTotalCells().Font().Style().Contains(fsBold));
  EXPECT_TRUE(LStyles.ParentFont());

  // Loading fonts is no change by hand; after the load the control's font applies again.
  TrpXMLDocument LDocument;
  LDocument.LoadFromString(
      R"(<STYLES ParentFont="1"><STYLE Name="DataCells"><FONT Name="Serif" Height="-30"/></STYLE></STYLES>)");
  LStyles.LoadFromXML(LDocument.Root());
  EXPECT_TRUE(LStyles.ParentFont());
  EXPECT_EQ(LStyles.DataCells().Font().Name(), "DejaVu Sans Mono");

  // This edit by hand switches ParentFont off for the whole collection, not just for HeaderCells.
  LStyles.HeaderCells().Font().SetHeight(-20);
  EXPECT_FALSE(LStyles.ParentFont());
  LControl.SetHeight(-9);
  // With ParentFont off the new height of -9 reaches no style: HeaderCells keep their own -20 and
  // DataCells the -15 received earlier.
  LStyles.SetControlFont(&LControl);
  EXPECT_EQ(LStyles.HeaderCells().Font().Height(), -20);
  EXPECT_EQ(LStyles.DataCells().Font().Height(), -15);
  // The font handed over while ParentFont was off was remembered, so switching it on replaces -20
  // with -9.
  LStyles.SetParentFont(true);
  EXPECT_EQ(LStyles.HeaderCells().Font().Height(), -9);
}

}  // namespace
