/*
 * Checks a field placed on an axis or page: its starting values, the changes it reports to the
 * slice, what it passes on to its slice field, and its XML form. The fixture keeps one slice with
 * two slice fields and a container per region, and fields are put into those containers so that
 * their setters reach the slice. A recorder on the slice then shows how many update brackets a
 * setter opened and which changes it announced. Width and format live in the shared slice field,
 * so tests reset or inspect that object as well as the axis field.
 */
#include "slice_engine/axis/fcxAxisField.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cube_store/format/fcxFormats.h"
#include "slice_engine/slice/fcxPageContainer.h"
#include "tests/slice_engine/support/fcxRegionTestKit.h"

namespace {

// A slice with the dimensions "region" and "year", and a stand-alone container of each region
// whose changes reach the slice.
class fcxAxisFieldTest : public ::testing::Test {
 protected:
  // The initialisers use FSlice, which works because it is declared before the two field pointers.
  // The containers come later still, so they are destroyed before the slice they point to.
  fcxAxisFieldTest()
      : FRegionField(AddTestSliceField(FSlice, "region")),
        FYearField(AddTestSliceField(FSlice, "year")) {}

  TfcxPageContainer& ContainerOf(TfcxRegionOfField ARegion) {
    switch (ARegion) {
      case rf_CapXAx: return FX;
      case rf_CapYAx: return FY;
      default: return FPage;
    }
  }
  // Appends a field to the region's list, which takes ownership, and returns the last entry. The
  // reference is valid only until that list is cleared. A null ASliceField gives an unbound field.
  TfcxAxisField& Place(TfcxRegionOfField ARegion, TfcxSliceField* ASliceField,
                       const TfcxString& AName = "Region", const TfcxString& ACaption = "") {
    TfcxAxisFields& LFields = ContainerOf(ARegion).Fields();
    LFields.Add(std::make_unique<TfcxAxisField>(&LFields, ASliceField, AName, ACaption));
    return *LFields[LFields.Count() - 1];
  }

  TfcxSlice FSlice;
  TfcxTestSliceField* FRegionField;
  TfcxTestSliceField* FYearField;
  TfcxPageContainer FPage{&FSlice, rf_Page};
  TfcxPageContainer FX{&FSlice, rf_CapXAx};
  TfcxPageContainer FY{&FSlice, rf_CapYAx};
};

TEST_F(fcxAxisFieldTest, StartsFromTheSliceSettings) {
  TfcxSliceDefaultSettings LSettings;
  LSettings.AxisFieldSettings().SetSortDirection(fcsd_Desc);
  LSettings.AxisFieldSettings().SetTotalPosition(fctp_After);
  // The settings must be in force before the field is created, because it takes its sort direction
  // and total position from them at that point.
  FSlice.SetSettings(LSettings);
  TfcxAxisField& LField = Place(rf_CapXAx, FRegionField, "Region", "Sales region");
  EXPECT_EQ(LField.SliceField(), FRegionField);
  EXPECT_EQ(LField.Name(), "Region");
  EXPECT_EQ(LField.Caption(), "Sales region");
  EXPECT_EQ(LField.SortDirection(), fcsd_Desc);
  EXPECT_EQ(LField.TotalPosition(), fctp_After);
  EXPECT_FALSE(LField.UseTotalPositionFromMeasure());
  EXPECT_FALSE(LField.GroupMemberField());
  EXPECT_TRUE(LField.AdditionalTotalFunctions().Empty());
  EXPECT_EQ(LField.CountAdditionalTotalFunctions(), 0);
  EXPECT_TRUE(LField.AdditionalTotalScriptFunction().empty());
  EXPECT_TRUE(LField.AdditionalTotalExpression().Text.empty());
  ASSERT_NE(LField.TopNProcessor(), nullptr);
  EXPECT_EQ(LField.TopNProcessor()->AxisField(), &LField);
  EXPECT_FALSE(LField.TopNProcessor()->Active());
  // Activation does not take hold here, so the flag still reads false after the call.
  LField.TopNProcessor()->SetActive(true);
  EXPECT_FALSE(LField.TopNProcessor()->Active()) << "no rule without a measure";

  TfcxAxisFields LList(&FX);
  // Without a slice field the slice settings are not taken over: the field starts ascending with
  // totals before, although the settings now say descending and after.
  TfcxAxisField LUnbound(&LList);
  EXPECT_EQ(LUnbound.SliceField(), nullptr);
  EXPECT_EQ(LUnbound.SortDirection(), fcsd_Asc);
  EXPECT_EQ(LUnbound.TotalPosition(), fctp_Before);
}

TEST_F(fcxAxisFieldTest, OnASynchronisedRowAxisTheCaptionWidthFollowsTheWidth) {
  FSlice.SetSyncronizeYFieldsWidth(true);
  // The width is set before placing, so the row field picks up 140 as its caption width when it is
  // created.
  FRegionField->SetWidth(140);
  EXPECT_EQ(Place(rf_CapYAx, FRegionField).StoredCaptionWidth(), 140);
  EXPECT_EQ(Place(rf_CapXAx, FYearField).StoredCaptionWidth(), 0);

  TfcxAxisField& LRow = *FY.Fields()[0];
  TfcxSliceRecorder LRecorder(FSlice);
  // With synchronisation on, the caption width is also written to the slice field, so both the
  // caption and the column width change are announced, together in a single alert.
  LRow.SetCaptionWidth(170);
  EXPECT_EQ(FRegionField->Width(), 170);
  EXPECT_EQ(ChangeNames(LRecorder.Changes()), ChangeNames({chs_CapYWidth, chs_YWidth}));
  EXPECT_EQ(LRecorder.Alerts.size(), 1u) << "one bracket for both";

  TfcxAxisField& LColumn = *FX.Fields()[0];
  LColumn.SetCaptionWidth(170);
  EXPECT_EQ(FYearField->Width(), 0) << "only the row axis synchronises";

  FSlice.SetSyncronizeYFieldsWidth(false);
  // Once synchronisation is off, 180 stays with the caption and the slice field keeps the earlier
  // 170.
  LRow.SetCaptionWidth(180);
  EXPECT_EQ(FRegionField->Width(), 170);
}

TEST_F(fcxAxisFieldTest, SettersReportTheChangeOfTheirAxisOnlyWhenTheValueDiffers) {
  using Setter = std::function<void(TfcxAxisField&)>;
  // One setter call with the changes expected from it on each of the three regions. An empty set
  // means the bracket is still opened but carries no change.
  struct Case {
    const char* Name;
    Setter Change;
    TfcxChangesInSlice OnX, OnY, OnPage;
  };
  // Settings of an axis level report nothing on the page.
  const Case LCases[] = {
      {"sort direction", [](TfcxAxisField& F) { F.SetSortDirection(fcsd_Desc); },
       {chs_XSortDirection}, {chs_YSortDirection}, {}},
      {"total position", [](TfcxAxisField& F) { F.SetTotalPosition(fctp_Hide); },
       {chs_XTotalPosition}, {chs_YTotalPosition}, {}},
      {"total position from measure",
       [](TfcxAxisField& F) { F.SetUseTotalPositionFromMeasure(true); }, {chs_XTotalPosition},
       {chs_YTotalPosition}, {}},
      {"additional totals",
       [](TfcxAxisField& F) { F.SetAdditionalTotalFunctions({af_Sum, af_Max}); },
       {chs_CapMeasures, chs_CapXAxis}, {chs_CapMeasures, chs_CapYAxis}, {}},
      {"additional total function",
       [](TfcxAxisField& F) { F.SetAdditionalTotalScriptFunction("TotalOfRegion"); },
       {chs_CapMeasures, chs_CapXAxis}, {chs_CapMeasures, chs_CapYAxis}, {}},
      {"additional total expression",
       [](TfcxAxisField& F) { F.SetAdditionalTotalExpression("[Sales] * 2"); },
       {chs_CapXAxis, chs_Script}, {chs_CapYAxis, chs_Script}, {}},
      {"caption", [](TfcxAxisField& F) { F.SetCaption("Area"); }, {chs_XAxis}, {chs_YAxis},
       {chs_Page}},
      {"display format",
       [](TfcxAxisField& F) {
         TfcxFormat LFormat;
         LFormat.TypeFormat().SetFormatStr("0.00");
         F.SetDisplayFormat(LFormat);
       },
       {chs_XAxis}, {chs_YAxis}, {chs_Page}},
  };
  // Pairs a region with a pointer to the member of Case that holds its expected changes, so one
  // loop body can serve all three: for rf_CapYAx, C.*R.Expected reads OnY.
  struct Region {
    TfcxRegionOfField Value;
    TfcxChangesInSlice Case::*Expected;
  };
  const Region LRegions[] = {
      {rf_CapXAx, &Case::OnX}, {rf_CapYAx, &Case::OnY}, {rf_Page, &Case::OnPage}};
  for (const Region& R : LRegions)
    for (const Case& C : LCases) {
      SCOPED_TRACE(std::string(C.Name) + " in " +
                   std::string(TfcxEnumNames<TfcxRegionOfField>::Name(R.Value)));
      // Each round starts with a new field, since values left by the previous setter could make
      // the next one a no-op. Clearing destroys the old field, so no reference to it may be kept.
      ContainerOf(R.Value).Fields().Clear();
      // The format belongs to the slice field and survives the clearing. Without this reset the
      // "0.00" set in the X round would already be there in the Y round, and the setter would see
      // no difference.
      FRegionField->Format.Assign(TfcxFormat());
      TfcxAxisField& LField = Place(R.Value, FRegionField);
      // Created after the field is placed, so that only the setter's own bracket and changes are
      // counted.
      TfcxSliceRecorder LRecorder(FSlice);
      C.Change(LField);
      EXPECT_EQ(LRecorder.Brackets, 1);
      EXPECT_EQ(ChangeNames(LRecorder.Changes()), ChangeNames(C.*R.Expected));
      LRecorder.Reset();
      // Repeats the same call on the same field; the recorder was reset, so anything it now holds
      // would come from a setter that ignored the equal value.
      C.Change(LField);
      EXPECT_EQ(LRecorder.Brackets, 0) << "an unchanged value opens no bracket";
      EXPECT_TRUE(LRecorder.Alerts.empty());
    }
}

TEST_F(fcxAxisFieldTest, AdditionalTotalsAreCountedAndListedInEnumerationOrder) {
  TfcxAxisField& LField = Place(rf_CapXAx, FRegionField);
  struct Case {
    TfcxSetAgrFunc Functions;
    std::vector<TfcxAgrFunc> Listed;
  };
  // Functions are given out of order on purpose: Max, Sum, Avg must come back as Sum, Max, Avg,
  // because listing follows the enumeration and not the order of insertion.
  const Case LCases[] = {
      {{}, {}},
      {{af_Max, af_Sum, af_Avg}, {af_Sum, af_Max, af_Avg}},
      {{af_WeightedMean, af_Count}, {af_Count, af_WeightedMean}},
      {{af_Formula}, {af_Formula}},
  };
  for (const Case& C : LCases) {
    // The same field is used for all cases, so each call has to replace the previous set, not add
    // to it.
    LField.SetAdditionalTotalFunctions(C.Functions);
    EXPECT_EQ(LField.AdditionalTotalFunctions(), C.Functions);
    const int LCount = static_cast<int>(C.Listed.size());
    ASSERT_EQ(LField.CountAdditionalTotalFunctions(), LCount);
    for (int I = 0; I < LCount; ++I) EXPECT_EQ(LField.GetAdditionalTotalFunction(I), C.Listed[I]);
    // Valid indexes run from 0 to the count minus one; one past the end and -1 both give af_None
    // instead of failing.
    EXPECT_EQ(LField.GetAdditionalTotalFunction(LCount), af_None);
    EXPECT_EQ(LField.GetAdditionalTotalFunction(-1), af_None);
  }
}

TEST_F(fcxAxisFieldTest, ContributesItsAdditionalTotalExpression) {
  TfcxAxisField& LField = Place(rf_CapYAx, FRegionField);
  // The list starts with an old entry to show that GetExpressions replaces the contents: the entry
  // goes even when the field has no expression to contribute.
  TfcxExpressions LList{{"stale", true}};
  LField.GetExpressions(LList);
  EXPECT_TRUE(LList.empty());
  LField.SetAdditionalTotalExpression("[Sales] / 2");
  LField.GetExpressions(LList);
  ASSERT_EQ(LList.size(), 1u);
  EXPECT_EQ(LList[0].Text, "[Sales] / 2");
  EXPECT_FALSE(LList[0].UseFields);
}

TEST_F(fcxAxisFieldTest, ForwardsGroupsSizesAndFormatToTheSliceField) {
  FRegionField->GroupCaptions = {"North", "South"};
  TfcxAxisField& LField = Place(rf_CapXAx, FRegionField);
  EXPECT_TRUE(LField.CanGroup());
  EXPECT_TRUE(LField.HasGroups());
  EXPECT_EQ(LField.GroupCount(), 2);
  EXPECT_EQ(LField.GetGroupCaption(1), "South");
  // Four different numbers are used so that a setter or getter wired to the wrong size would be
  // noticed.
  LField.SetWidth(130);
  LField.SetWidthSubGroup(131);
  LField.SetHeight(30);
  LField.SetHeightSubGroup(31);
  EXPECT_EQ(FRegionField->Width(), 130);
  EXPECT_EQ(FRegionField->WidthSubGroup(), 131);
  EXPECT_EQ(FRegionField->Height(), 30);
  EXPECT_EQ(FRegionField->HeightSubGroup(), 31);
  EXPECT_EQ(LField.Width(), 130);
  EXPECT_EQ(LField.WidthSubGroup(), 131);
  EXPECT_EQ(LField.Height(), 30);
  EXPECT_EQ(LField.HeightSubGroup(), 31);
  // Compares addresses: the axis field hands out the slice field's own format object, not a copy.
  EXPECT_EQ(LField.DisplayFormat(), &FRegionField->Format);
  EXPECT_FALSE(LField.HasOwnDisplayFormat());
  FRegionField->OwnFormat = true;
  EXPECT_TRUE(LField.HasOwnDisplayFormat());

  // With no slice field behind it, size setters have no effect and the getters answer with zero,
  // false, an empty caption or null.
  TfcxAxisField& LUnbound = Place(rf_CapXAx, nullptr, "Loose");
  LUnbound.SetWidth(130);
  EXPECT_EQ(LUnbound.Width(), 0);
  EXPECT_FALSE(LUnbound.CanGroup());
  EXPECT_FALSE(LUnbound.HasGroups());
  EXPECT_EQ(LUnbound.GroupCount(), 0);
  EXPECT_EQ(LUnbound.GetGroupCaption(0), "");
  EXPECT_EQ(LUnbound.DisplayFormat(), nullptr);
  EXPECT_FALSE(LUnbound.HasOwnDisplayFormat());
  // There is no result to check; the call only has to return without a slice field to store the
  // format in.
  LUnbound.SetDisplayFormat(TfcxFormat());
}

TEST_F(fcxAxisFieldTest, WritesItsElement) {
  TfcxAxisField& LField = Place(rf_CapXAx, FRegionField, "Region", "Sales region");
  LField.SetSortDirection(fcsd_Desc);
  LField.SetTotalPosition(fctp_After);
  LField.SetUseTotalPositionFromMeasure(true);
  LField.SetAdditionalTotalExpression("[Sales] * 2");
  LField.SetAdditionalTotalScriptFunction("TotalOfRegion");
  LField.SetAdditionalTotalFunctions({af_Max, af_Sum});
  TrpXMLItem LItem;
  LField.SaveToXML(LItem);
  EXPECT_EQ(LItem.Name(), "field");
  // The order of the attributes is part of what is checked, not just their presence, and the size
  // check rules out extra ones.
  const char* LOrder[] = {"name",          "caption",
                          "alignment",     "captionwidth",
                          "field_name",    "SortDirection",
                          "TotalPosition", "UseTotalPositionFromMeasure",
                          "AdditionalExpressionTotal"};
  ASSERT_EQ(LItem.Props().size(), std::size(LOrder));
  for (size_t I = 0; I < std::size(LOrder); ++I) EXPECT_EQ(LItem.Props()[I].Name, LOrder[I]);
  EXPECT_EQ(LItem.GetProp("field_name"), "region");
  EXPECT_EQ(LItem.GetProp("SortDirection"), "fcsd_Desc");
  EXPECT_EQ(LItem.GetProp("TotalPosition"), "fctp_After");
  EXPECT_TRUE(LItem.GetPropAsBoolean("UseTotalPositionFromMeasure"));
  EXPECT_EQ(LItem.GetProp("AdditionalExpressionTotal"), "[Sales] * 2");
  ASSERT_EQ(LItem.Count(), 1);
  const TrpXMLItem& LTotals = LItem.Items(0);
  EXPECT_EQ(LTotals.Name(), "AdditionalTotals");
  EXPECT_EQ(LTotals.GetProp("AdditionalTotalScriptFunction"), "TotalOfRegion");
  // The functions were set as Max, Sum but are written in enumeration order, so the Sum element
  // comes first.
  ASSERT_EQ(LTotals.Count(), 2);
  EXPECT_EQ(LTotals.Items(0).Name(), "Total");
  EXPECT_EQ(LTotals.Items(0).GetProp("AgrFunc"), "af_Sum");
  EXPECT_EQ(LTotals.Items(1).GetProp("AgrFunc"), "af_Max");

  LField.SetAdditionalTotalFunctions({});
  TrpXMLItem LEmpty;
  LField.SaveToXML(LEmpty);
  const TrpXMLItem* LNoTotals = LEmpty.FindChild("AdditionalTotals");
  ASSERT_NE(LNoTotals, nullptr) << "written also without additional totals";
  EXPECT_EQ(LNoTotals->Count(), 0);
}

TEST_F(fcxAxisFieldTest, RoundTripsThroughXML) {
  FRegionField->OwnFormat = true;
  FRegionField->Format.TypeFormat().SetFormatStr("0.0");
  TfcxAxisField& LSource = Place(rf_CapXAx, FRegionField, "Region", "Sales region");
  LSource.SetAlignment(rtl::taCenter);
  // Offset from the default column width, so the value read back cannot be confused with that
  // default.
  LSource.SetCaptionWidth(FSlice.DefaultColWidth() + 11);
  LSource.SetSortDirection(fcsd_Desc);
  LSource.SetTotalPosition(fctp_Hide);
  LSource.SetUseTotalPositionFromMeasure(true);
  LSource.SetAdditionalTotalExpression("[Sales] * 2");
  LSource.SetAdditionalTotalScriptFunction("TotalOfRegion");
  LSource.SetAdditionalTotalFunctions({af_Min, af_Formula, af_Median});
  TrpXMLItem LItem;
  LSource.SaveToXML(LItem);
  // The source and the target share this slice field. Wiping the format after saving means the
  // "0.0" found later can only have come from the element.
  FRegionField->Format.TypeFormat().SetFormatStr("");

  TfcxAxisFields& LFields = FY.Fields();
  // Built on the row axis list without being added to it, so the element saved on the column axis
  // is read by a field of another region.
  TfcxAxisField LTarget(&LFields);
  TfcxSliceRecorder LRecorder(FSlice);
  ASSERT_TRUE(LTarget.LoadFromXML(LItem));
  EXPECT_EQ(LTarget.SliceField(), FRegionField);
  EXPECT_EQ(LTarget.Name(), "Region");
  EXPECT_EQ(LTarget.Caption(), "Sales region");
  EXPECT_EQ(LTarget.Alignment(), rtl::taCenter);
  EXPECT_EQ(LTarget.StoredCaptionWidth(), FSlice.DefaultColWidth() + 11);
  EXPECT_EQ(LTarget.SortDirection(), fcsd_Desc);
  EXPECT_EQ(LTarget.TotalPosition(), fctp_Hide);
  EXPECT_TRUE(LTarget.UseTotalPositionFromMeasure());
  EXPECT_EQ(LTarget.AdditionalTotalExpression().Text, "[Sales] * 2");
  EXPECT_EQ(LTarget.AdditionalTotalScriptFunction(), "TotalOfRegion");
  EXPECT_EQ(LTarget.AdditionalTotalFunctions(), TfcxSetAgrFunc({af_Min, af_Formula, af_Median}));
  EXPECT_EQ(LTarget.CountAdditionalTotalFunctions(), 3);
  EXPECT_EQ(FRegionField->Format.TypeFormat().FormatStr(), "0.0") << "the format goes to the field";
  EXPECT_FALSE(LRecorder.Changes().Contains(chs_YSortDirection)) << "stored without notification";
  EXPECT_FALSE(LRecorder.Changes().Contains(chs_YTotalPosition));
}

TEST_F(fcxAxisFieldTest, AnUnknownSliceFieldLeavesTheElementUnread) {
  TrpXMLItem LItem;
  Place(rf_CapXAx, FRegionField).SaveToXML(LItem);
  // The slice field is looked up before anything is stored, so a failed lookup returns false and
  // leaves even the name empty.
  LItem.SetProp("field_name", "nowhere");
  TfcxAxisField LTarget(&FX.Fields());
  EXPECT_FALSE(LTarget.LoadFromXML(LItem));
  EXPECT_EQ(LTarget.SliceField(), nullptr);
  EXPECT_EQ(LTarget.Name(), "");

  LItem.SetProp("field_name", "REGION");
  EXPECT_TRUE(LTarget.LoadFromXML(LItem)) << "slice field names match ignoring case";
  // The slice field name is still valid here; the element is refused because it is no longer
  // called "field".
  LItem.SetName("measure");
  TfcxAxisField LOther(&FX.Fields());
  EXPECT_FALSE(LOther.LoadFromXML(LItem));
}

TEST_F(fcxAxisFieldTest, UnknownNamesKeepTheCurrentValues) {
  TrpXMLItem LItem("field");
  LItem.SetProp("field_name", "year");
  LItem.SetProp("name", "Year");
  // Neither value is a known enumeration name, and a plain number such as "1" is not accepted as a
  // position either. Such values are skipped and do not make loading fail.
  LItem.SetProp("SortDirection", "fcsd_Sideways");
  LItem.SetProp("TotalPosition", "1");
  TrpXMLItem& LTotals = LItem.Add("AdditionalTotals");
  // Of the three totals only the second counts: the first names no known function, the third has
  // no AgrFunc, and AF_COUNT matches because case is ignored. The result is a set with af_Count
  // alone.
  LTotals.Add("Total").SetProp("AgrFunc", "af_Bogus");
  LTotals.Add("Total").SetProp("AgrFunc", "AF_COUNT");
  LTotals.Add("Total");
  TfcxAxisField LTarget(&FX.Fields());
  // These values are set first so that they can be seen to survive. The last two have no attribute
  // in the element at all, and a missing attribute keeps the current value just as an unknown name
  // does.
  LTarget.SetSortDirection(fcsd_Desc);
  LTarget.SetTotalPosition(fctp_After);
  LTarget.SetUseTotalPositionFromMeasure(true);
  LTarget.SetAdditionalTotalExpression("kept");
  ASSERT_TRUE(LTarget.LoadFromXML(LItem));
  EXPECT_EQ(LTarget.SortDirection(), fcsd_Desc);
  EXPECT_EQ(LTarget.TotalPosition(), fctp_After);
  EXPECT_TRUE(LTarget.UseTotalPositionFromMeasure());
  EXPECT_EQ(LTarget.AdditionalTotalExpression().Text, "kept");
  EXPECT_EQ(LTarget.AdditionalTotalFunctions(), TfcxSetAgrFunc({af_Count}));
}

}  // namespace
