/*
 * Checks the base field of a region and the list that owns such fields. A field reaches its slice
 * through its list and the list's container, and the container's region decides which change flags
 * a setter reports. TTestField fills in the abstract parts with plain members, and TTestFields
 * opens the protected list methods, so both can be driven directly. The tests cover change
 * reports, caption and width defaults, XML reading and writing, and the order, ownership and
 * bounds of the list.
 */
#include "slice_engine/slice/fcxFieldsOfRegion.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "cube_store/format/fcxFormats.h"
#include "platform/base/rtlExceptions.h"
#include "slice_engine/slice/fcxPageContainer.h"
#include "slice_engine/slice/fcxSliceContainer.h"
#include "tests/slice_engine/support/fcxRegionTestKit.h"

namespace {

using rtl::taCenter;
using rtl::taLeftJustify;
using rtl::taRightJustify;

// A region field with a display format of its own and plain sizes; it shows the protected
// notifications.
class TTestField : public TfcxCommonFieldOfRegion {
 public:
  using TfcxCommonFieldOfRegion::TfcxCommonFieldOfRegion;
  using TfcxCommonFieldOfRegion::NotifyRecalc;
  using TfcxCommonFieldOfRegion::NotifyScriptChanged;

  const TfcxFormat* DisplayFormat() const override { return &Format; }
  void SetDisplayFormat(const TfcxFormat& AValue) override { Format.Assign(AValue); }
  // Decides whether SaveToXML writes a display_format child; the tests switch it through
  // OwnFormat.
  bool HasOwnDisplayFormat() const override { return OwnFormat; }
  int Width() const override { return FieldWidth; }
  void SetWidth(int AValue) override { FieldWidth = AValue; }
  int Height() const override { return 0; }
  void SetHeight(int) override {}
  // Null unless a test sets Bound, which lets the list lookup be tried with both bound and unbound
  // fields.
  TfcxSliceField* SliceField() const override { return Bound; }

  TfcxFormat Format;
  bool OwnFormat = false;
  int FieldWidth = 0;
  TfcxSliceField* Bound = nullptr;
};

// A list that takes any region field.
class TTestFields : public TfcxCommonFieldsOfRegion {
 public:
  using TfcxCommonFieldsOfRegion::Add;
  using TfcxCommonFieldsOfRegion::Extract;
  using TfcxCommonFieldsOfRegion::Insert;
  using TfcxCommonFieldsOfRegion::TfcxCommonFieldsOfRegion;
};

// Runs each setter or notification once per region and compares the alert with the flags expected
// there. Value setters are then called again with the same value, which must stay silent. Facts is
// the odd region: a new caption width or alignment there opens a bracket but sends no alert.
TEST(fcxCommonFieldOfRegionTest, SettersReportTheChangeOfTheRegionOnlyWhenTheValueDiffers) {
  struct Case {
    const char* Name;
    TfcxRegionOfField Region;
    std::function<void(TTestField&)> Change;
    TfcxChangesInSlice Expected;  // empty: a bracket without alert
  };
  const auto Caption = [](TTestField& F) { F.SetCaption("Sales"); };
  // 150 has to differ from the default column width, or the setter would see no change and open no
  // bracket.
  const auto Width = [](TTestField& F) { F.SetCaptionWidth(150); };
  const auto Align = [](TTestField& F) { F.SetAlignment(taCenter); };
  const auto Recalc = [](TTestField& F) { F.NotifyRecalc(); };
  const auto Script = [](TTestField& F) { F.NotifyScriptChanged(); };
  const Case LCases[] = {
      {"caption", rf_Page, Caption, {chs_Page}},
      {"caption", rf_CapXAx, Caption, {chs_XAxis}},
      {"caption", rf_CapYAx, Caption, {chs_YAxis}},
      {"caption", rf_CapFacts, Caption, {chs_Fact}},
      {"caption width", rf_Page, Width, {chs_CapPageWidth}},
      {"caption width", rf_CapXAx, Width, {chs_CapXWidth}},
      {"caption width", rf_CapYAx, Width, {chs_CapYWidth}},
      {"caption width", rf_CapFacts, Width, {}},
      {"alignment", rf_Page, Align, {chs_CapPageWidth}},
      {"alignment", rf_CapXAx, Align, {chs_CapXWidth}},
      {"alignment", rf_CapYAx, Align, {chs_CapYWidth}},
      {"alignment", rf_CapFacts, Align, {}},
      {"recalc", rf_Page, Recalc, {chs_CapPage}},
      {"recalc", rf_CapXAx, Recalc, {chs_CapXAxis}},
      {"recalc", rf_CapYAx, Recalc, {chs_CapYAxis}},
      {"recalc", rf_CapFacts, Recalc, {chs_CapMeasures}},
      {"script", rf_Page, Script, {chs_CapPage, chs_Script}},
      {"script", rf_CapXAx, Script, {chs_CapXAxis, chs_Script}},
      {"script", rf_CapYAx, Script, {chs_CapYAxis, chs_Script}},
      {"script", rf_CapFacts, Script, {chs_CapMeasures, chs_Script}},
  };
  for (const Case& C : LCases) {
    SCOPED_TRACE(std::string(C.Name) + " in " +
                 std::string(TfcxEnumNames<TfcxRegionOfField>::Name(C.Region)));
    // A fresh slice per case keeps changes from leaking between cases. The declarations run from
    // slice to field because each object points to the one before it, and destruction goes the
    // other way.
    TfcxSlice LSlice;
    TfcxPageContainer LContainer(&LSlice, C.Region);
    TTestFields LFields(&LContainer);
    // The field names the list as its owner without being added to it; that is enough to reach the
    // container and the slice.
    TTestField LField(&LFields, "", "Name");
    TfcxSliceRecorder LRecorder(LSlice);
    C.Change(LField);
    EXPECT_EQ(LRecorder.Brackets, 1);
    EXPECT_EQ(LRecorder.Alerts.size(), C.Expected.Empty() ? 0u : 1u);
    EXPECT_EQ(ChangeNames(LRecorder.Changes()), ChangeNames(C.Expected));
    // These two set no value, so there is nothing to repeat unchanged. Comparing with std::string
    // compares the text, not the pointers.
    if (C.Name == std::string("recalc") || C.Name == std::string("script")) continue;
    LRecorder.Reset();
    C.Change(LField);
    EXPECT_EQ(LRecorder.Brackets, 0) << "an unchanged value opens no bracket";
    EXPECT_TRUE(LRecorder.Alerts.empty());
  }
}

TEST(fcxCommonFieldOfRegionTest, CaptionFallsBackToTheName) {
  // Without an owner there is no slice to notify, yet the setters still work.
  TTestField LField(nullptr, "", "Region");
  EXPECT_EQ(LField.Caption(), "Region");
  LField.SetCaption("Sales region");
  EXPECT_EQ(LField.Caption(), "Sales region");
  LField.SetCaption("");
  EXPECT_EQ(LField.Caption(), "Region");
  EXPECT_EQ(LField.Alignment(), taLeftJustify);
}

// Zero means "follow the slice's default", so setting exactly the default width is stored as 0 and
// not as a number. That is what lets such fields follow a later change of the default.
TEST(fcxCommonFieldOfRegionTest, TheDefaultCaptionWidthIsStoredAsZero) {
  TfcxSlice LSlice;
  const int LDefault = LSlice.DefaultColWidth();
  TfcxPageContainer LContainer(&LSlice, rf_CapXAx);
  TTestFields LFields(&LContainer);
  TTestField LField(&LFields, "", "Name");
  TfcxSliceRecorder LRecorder(LSlice);
  LField.SetCaptionWidth(LDefault);
  // The field already stored 0, so setting the default changes nothing.
  EXPECT_EQ(LRecorder.Brackets, 0);
  EXPECT_EQ(LField.StoredCaptionWidth(), 0);
  EXPECT_EQ(LField.CaptionWidth(), LDefault);
  LField.SetCaptionWidth(LDefault + 50);
  EXPECT_EQ(LField.StoredCaptionWidth(), LDefault + 50);
  LField.SetCaptionWidth(LDefault);
  EXPECT_EQ(LField.StoredCaptionWidth(), 0);
  // One bracket for the default plus 50 and one for the way back to the default.
  EXPECT_EQ(LRecorder.Brackets, 2);
  // A new default column width carries the fields that keep the default.
  LSlice.SetDefaultColWidth(LDefault + 7);
  EXPECT_EQ(LField.CaptionWidth(), LDefault + 7);
}

TEST(fcxCommonFieldOfRegionTest, WritesTheFieldElement) {
  TfcxSlice LSlice;
  TfcxPageContainer LContainer(&LSlice, rf_CapXAx);
  TTestFields LFields(&LContainer);
  TTestField LField(&LFields, "", "Region");
  LField.SetAlignment(taRightJustify);
  TrpXMLItem LItem;
  LField.SaveToXML(LItem);
  EXPECT_EQ(LItem.Name(), "field");
  ASSERT_EQ(LItem.Props().size(), 4u);
  // The order of the properties is part of the written format, so it is checked by index and not
  // just by name.
  const char* LOrder[] = {"name", "caption", "alignment", "captionwidth"};
  for (int I = 0; I < 4; ++I) EXPECT_EQ(LItem.Props()[I].Name, LOrder[I]);
  EXPECT_EQ(LItem.GetProp("name"), "Region");
  EXPECT_EQ(LItem.GetProp("caption"), "Region") << "an empty caption is written as the name";
  EXPECT_EQ(LItem.GetProp("alignment"), "taRightJustify");
  // The stored 0 is written out as the actual default width; reading has to turn it back into 0.
  EXPECT_EQ(LItem.GetPropAsInteger("captionwidth"), LSlice.DefaultColWidth());
  EXPECT_EQ(LItem.Count(), 0) << "no display format of its own";

  // With a format of its own the field gains a child element; the four properties alone do not
  // carry the format.
  LField.OwnFormat = true;
  LField.Format.TypeFormat().SetKind(fkNumeric);
  LField.Format.TypeFormat().SetFormatStr("%2.2n");
  TrpXMLItem LWithFormat;
  LField.SaveToXML(LWithFormat);
  const TrpXMLItem* LFormatItem = LWithFormat.FindChild("display_format");
  ASSERT_NE(LFormatItem, nullptr);
  EXPECT_EQ(LFormatItem->GetProp("format_str"), "%2.2n");
}

TEST(fcxCommonFieldOfRegionTest, RoundTripsThroughXML) {
  TfcxSlice LSlice;
  TfcxPageContainer LContainer(&LSlice, rf_CapYAx);
  TTestFields LFields(&LContainer);
  TTestField LSource(&LFields, "Sales region", "Region");
  LSource.SetAlignment(taCenter);
  // Any width other than the default is stored as a number, so this one must come back unchanged.
  LSource.SetCaptionWidth(LSlice.DefaultColWidth() + 20);
  LSource.OwnFormat = true;
  LSource.Format.TypeFormat().SetKind(fkNumeric);
  LSource.Format.TypeFormat().SetFormatStr("%.3f");
  TrpXMLItem LItem;
  LSource.SaveToXML(LItem);

  TTestField LTarget(&LFields);
  ASSERT_TRUE(LTarget.LoadFromXML(LItem));
  EXPECT_EQ(LTarget.Name(), "Region");
  EXPECT_EQ(LTarget.Caption(), "Sales region");
  EXPECT_EQ(LTarget.Alignment(), taCenter);
  EXPECT_EQ(LTarget.StoredCaptionWidth(), LSlice.DefaultColWidth() + 20);
  EXPECT_TRUE(LTarget.Format == LSource.Format);

  // The default width written out is stored as 0 again.
  TTestField LDefaultSource(&LFields, "", "Plain");
  TrpXMLItem LDefaultItem;
  LDefaultSource.SaveToXML(LDefaultItem);
  TTestField LDefaultTarget(&LFields);
  // A start value other than 0 proves that the 0 checked below comes from reading.
  LDefaultTarget.SetCaptionWidth(300);
  ASSERT_TRUE(LDefaultTarget.LoadFromXML(LDefaultItem));
  EXPECT_EQ(LDefaultTarget.StoredCaptionWidth(), 0);
}

TEST(fcxCommonFieldOfRegionTest, ReadingFollowsItsRules) {
  TTestField LField(nullptr, "Old caption", "Old");
  LField.SetAlignment(taCenter);
  LField.SetCaptionWidth(120);

  // An element with another name is refused as a whole, so its name property must not reach the
  // field.
  TrpXMLItem LOther("measure");
  LOther.SetProp("name", "New");
  EXPECT_FALSE(LField.LoadFromXML(LOther));
  EXPECT_EQ(LField.Name(), "Old") << "another element is not read";

  // No name: the name becomes the caption. A name that is no alignment and a missing caption
  // width keep the current values.
  TrpXMLItem LItem("FIELD");
  LItem.SetProp("caption", "Sales");
  LItem.SetProp("alignment", "taSideways");
  ASSERT_TRUE(LField.LoadFromXML(LItem));
  EXPECT_EQ(LField.Name(), "Sales");
  EXPECT_EQ(LField.Caption(), "Sales");
  EXPECT_EQ(LField.Alignment(), taCenter);
  EXPECT_EQ(LField.StoredCaptionWidth(), 120);
}

// Follows one list through its changes: a, b, c after the additions, then b, c once a is taken
// out, c, b after the move, and c alone after the deletion. The failing calls at the end must
// leave that single field in place.
TEST(fcxCommonFieldsOfRegionTest, KeepsOrderOwnershipAndLookups) {
  TfcxSlice LSlice;
  TfcxTestSliceField LDimension(&LSlice, "region");
  TfcxPageContainer LContainer(&LSlice, rf_CapXAx);
  TTestFields LFields(&LContainer);
  EXPECT_EQ(LFields.Container(), &LContainer);
  // The fields are made without an owner on purpose, so the checks below show that adding them
  // sets it.
  LFields.Add(std::make_unique<TTestField>(nullptr, "", "b"));
  LFields.Insert(0, std::make_unique<TTestField>(nullptr, "", "a"));
  auto LBound = std::make_unique<TTestField>(nullptr, "", "c");
  LBound->Bound = &LDimension;
  // Taken before the move, because LBound is empty afterwards; the list keeps the object alive.
  TTestField* LC = LBound.get();
  EXPECT_EQ(LC->Index(), -1);
  LFields.Add(std::move(LBound));
  ASSERT_EQ(LFields.Count(), 3);
  EXPECT_EQ(LC->Owner(), &LFields) << "the list takes the field";
  EXPECT_EQ(LC->Slice(), &LSlice);
  EXPECT_EQ(LC->Region(), rf_CapXAx);
  EXPECT_EQ(LC->Index(), 2);
  EXPECT_EQ(LFields.GetIndexOf(LC), 2);
  EXPECT_EQ(LFields.GetIndexByName("a"), 0);
  EXPECT_EQ(LFields.GetIndexByName("A"), -1) << "names match exactly";
  EXPECT_EQ(LFields.IndexOfSliceField(&LDimension), 2);
  // The fields a and b have a null slice field, yet a search for null does not find them.
  EXPECT_EQ(LFields.IndexOfSliceField(nullptr), -1);

  // Extract hands ownership to the caller, while Delete below destroys the field.
  std::unique_ptr<TfcxCommonFieldOfRegion> LTaken = LFields.Extract(0);
  EXPECT_EQ(LTaken->Name(), "a");
  EXPECT_EQ(LFields.Count(), 2);
  LFields.Move(1, 0);
  EXPECT_EQ(LFields.GetItem(0)->Name(), "c");
  LFields.Delete(1);
  EXPECT_EQ(LFields.Count(), 1);

  // One field is left, so index 1 is already out of range. Bad positions raise the list error and
  // a null field raises invalid_argument.
  EXPECT_THROW(LFields.GetItem(1), rtl::EListError);
  EXPECT_THROW(LFields.Delete(-1), rtl::EListError);
  EXPECT_THROW(LFields.Insert(5, std::make_unique<TTestField>(nullptr)), rtl::EListError);
  EXPECT_THROW(LFields.Add(nullptr), std::invalid_argument);
  EXPECT_EQ(LFields.Count(), 1);
  LFields.Clear();
  EXPECT_EQ(LFields.Count(), 0);
}

}  // namespace
