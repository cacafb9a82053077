/*
 * Exercises the caption alignment of a slice container: how a change reaches the slice and how the
 * value is written to and read from XML. The notification tests attach a recorder to a slice and
 * compare the brackets and alerts that SetAlignment causes with the region the container was built
 * for. The XML tests build containers with a null slice, so setting, saving and loading have to
 * work without an owner.
 */
#include "slice_engine/slice/fcxSliceContainer.h"

#include <gtest/gtest.h>

#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxPageContainer.h"
#include "tests/slice_engine/support/fcxRegionTestKit.h"

namespace {

using rtl::taCenter;
using rtl::taLeftJustify;
using rtl::taRightJustify;

TEST(fcxSliceContainerTest, AlignmentReportsTheCaptionWidthChangeOfItsRegion) {
  struct Case {
    TfcxRegionOfField Region;
    TfcxChangesInSlice Expected;
  };
  // The measures report the region they stand in: the page, after creation.
  const Case LCases[] = {{rf_Page, {chs_CapPageWidth}},
                         {rf_CapXAx, {chs_CapXWidth}},
                         {rf_CapYAx, {chs_CapYWidth}},
                         {rf_CapFacts, {chs_CapPageWidth}},
                         {rf_None, {}}};
  for (const Case& C : LCases) {
    SCOPED_TRACE(TfcxEnumNames<TfcxRegionOfField>::Name(C.Region));
    TfcxSlice LSlice;
    TfcxSliceContainer LContainer(&LSlice, C.Region);
    TfcxSliceRecorder LRecorder(LSlice);
    EXPECT_EQ(LContainer.Alignment(), taLeftJustify);
    LContainer.SetAlignment(taCenter);
    EXPECT_EQ(LContainer.Alignment(), taCenter);
    // The bracket opens even for rf_None, which maps to no change flag, so that case has to end
    // with one bracket and no alert.
    EXPECT_EQ(LRecorder.Brackets, 1);
    EXPECT_EQ(ChangeNames(LRecorder.Changes()), ChangeNames(C.Expected));
    EXPECT_EQ(LRecorder.Alerts.size(), C.Expected.Empty() ? 0u : 1u);
    LRecorder.Reset();
    // Setting the value already stored has to leave before a bracket opens; otherwise the slice
    // would be told of a change that did not happen.
    LContainer.SetAlignment(taCenter);
    EXPECT_EQ(LRecorder.Brackets, 0);
    EXPECT_TRUE(LRecorder.Alerts.empty());
  }
}

TEST(fcxSliceContainerTest, MeasuresAlignmentFollowsTheContainerOfTheMeasures) {
  TfcxSlice LSlice;
  TfcxSliceRecorder LRecorder(LSlice);
  LSlice.MeasuresContainer()->SetAlignment(taRightJustify);
  EXPECT_EQ(ChangeNames(LRecorder.Changes()), ChangeNames({chs_CapPageWidth}));
}

TEST(fcxSliceContainerTest, WritesTheElementOfItsRegion) {
  struct Case {
    TfcxRegionOfField Region;
    const char* Element;
  };
  const Case LCases[] = {{rf_Page, "page_fields"},
                         {rf_CapXAx, "xaxis_fields"},
                         {rf_CapYAx, "yaxis_fields"},
                         {rf_CapFacts, "measure_fields"}};
  for (const Case& C : LCases) {
    TfcxSliceContainer LContainer(nullptr, C.Region);
    LContainer.SetAlignment(taRightJustify);
    TrpXMLItem LItem;
    LContainer.SaveToXML(LItem);
    EXPECT_EQ(LItem.Name(), C.Element);
    // Counting the attributes and children pins the element to alignment alone, so an extra
    // attribute fails here too.
    ASSERT_EQ(LItem.Props().size(), 1u);
    EXPECT_EQ(LItem.GetProp("alignment"), "taRightJustify");
    EXPECT_EQ(LItem.Count(), 0);
  }
}

TEST(fcxSliceContainerTest, ReadsTheAlignment) {
  struct Case {
    const char* Attribute;  // nullptr: missing
    rtl::TAlignment Expected;
  };
  // The container starts at taCenter: a name that is no alignment keeps it.
  const Case LCases[] = {{"taRightJustify", taRightJustify},
                         {"TACENTER", taCenter},
                         {"taLeftJustify", taLeftJustify},
                         {"", taLeftJustify},
                         {nullptr, taLeftJustify},
                         {"taJustify", taCenter},
                         {"2", taCenter}};
  for (const Case& C : LCases) {
    SCOPED_TRACE(C.Attribute != nullptr ? C.Attribute : "(missing)");
    TfcxSliceContainer LContainer(nullptr, rf_CapXAx);
    // A missing or empty attribute resets to left instead of keeping the old value; starting from
    // center makes that reset visible, as left is what a new container holds anyway.
    LContainer.SetAlignment(taCenter);
    TrpXMLItem LItem("xaxis_fields");
    if (C.Attribute != nullptr) LItem.SetProp("alignment", C.Attribute);
    LContainer.LoadFromXML(LItem);
    EXPECT_EQ(LContainer.Alignment(), C.Expected);
  }
}

TEST(fcxSliceContainerTest, RoundTripsThroughXML) {
  TfcxSliceContainer LSource(nullptr, rf_CapYAx);
  LSource.SetAlignment(taRightJustify);
  TrpXMLItem LItem;
  LSource.SaveToXML(LItem);
  TfcxSliceContainer LTarget(nullptr, rf_CapYAx);
  // The target still holds its left default here, so right alignment can come only from the item.
  LTarget.LoadFromXML(LItem);
  EXPECT_EQ(LTarget.Alignment(), taRightJustify);
}

}  // namespace
