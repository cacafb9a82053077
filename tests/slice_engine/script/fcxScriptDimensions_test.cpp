/*
 * Exercises the dimension objects that formulas read: their order and lookup across page, Y and X,
 * and the value each reports once Init has placed the set on a cell. Init has to come before
 * current values are read, and calling it again moves the same objects to another cell. Expected
 * values come from the fixture's four records.
 */
#include "slice_engine/script/fcxScriptDimensions.h"

#include "tests/slice_engine/script/fcxScriptObjectsFixture.h"

namespace {

using rtl::Variant;

// Keeps Empty and Null apart in the comparisons, since the tests below expect different ones for a
// total and for a page field.
std::string Shown(const Variant& v) { return v.IsEmpty() ? "Empty" : v.IsNull() ? "Null" : v.AsString(); }

TEST_F(fcxScriptObjectsTest, DimensionsRunOverPageThenYThenX) {
  Layout(false);
  auto d = fcxCreateDimensions(&FSlice);
  ASSERT_EQ(d->Count(), 3);
  EXPECT_EQ(d->XAxisLevelsCount(), 1);
  EXPECT_EQ(d->YAxisLevelsCount(), 1);
  ASSERT_NE(d->Items(0), nullptr);
  EXPECT_EQ(d->Items(0)->FieldName(), "product");
  EXPECT_EQ(d->Items(1)->FieldName(), "region");
  EXPECT_EQ(d->Items(2)->FieldName(), "year");
  // With one field in each region the valid indexes are 0 to 2; an index past the end gives null
  // and does not throw.
  EXPECT_EQ(d->Items(3), nullptr);
  EXPECT_EQ(d->ItemByName("REGION"), d->Items(1));
  // The per-axis lists hand out the same objects as the combined list, so the pointers are
  // compared and not just the names.
  EXPECT_EQ(d->XAxisItems(0), d->Items(2));
  EXPECT_EQ(d->YAxisItems(0), d->Items(1));
  EXPECT_EQ(d->XAxisItems(1), nullptr);
  EXPECT_EQ(d->ItemByName("nosuch"), nullptr);
  EXPECT_EQ(d->Items(1)->SubGroup(), nullptr);
}

TEST_F(fcxScriptObjectsTest, DimensionValuesAtTheCurrentCell) {
  Layout(false);
  auto d = fcxCreateDimensions(&FSlice);
  // (2024, east)
  d->Init(*FSlice.MeasuresContainer(), 0, 0, 1, 0);
  EXPECT_EQ(Shown(d->ItemByName("region")->CurrentValue()), "east");
  EXPECT_EQ(d->ItemByName("region")->CurrentCaption(), "east");
  EXPECT_EQ(Shown(d->ItemByName("year")->CurrentValue()), "2024");
  EXPECT_FALSE(d->IsTotalByCol());
  TDimension& LPage = *d->ItemByName("product");
  EXPECT_EQ(LPage.Region(), rf_Page);
  // A page field has no node at a cell, which reads as Null, unlike the Empty of a dimension that
  // is totalled.
  EXPECT_EQ(Shown(LPage.CurrentValue()), "Null");
  EXPECT_EQ(LPage.CurrentCaption(), "");
  // On the grand total the dimensions above their level have no value.
  d->Init(*FSlice.MeasuresContainer(), -1, 0, 0, -1);
  EXPECT_TRUE(d->IsTotalByRow());
  EXPECT_EQ(Shown(d->ItemByName("region")->CurrentValue()), "Empty");
  EXPECT_EQ(d->ItemByName("region")->CurrentCaption(), "");
}

TEST_F(fcxScriptObjectsTest, WithoutPageFieldsTheFirstItemIsTheFirstYLevel) {
  FSlice.BeginUpdate();
  ASSERT_GE(FSlice.YAxisContainer()->AddDimension(Field("region")), 0);
  FSlice.EndUpdate();
  auto d = fcxCreateDimensions(&FSlice);
  // With the page empty, index 0 must fall through to the Y axis instead of returning null.
  ASSERT_NE(d->Items(0), nullptr);
  EXPECT_EQ(d->Items(0)->FieldName(), "region");
  EXPECT_EQ(d->Items(0)->Region(), rf_CapYAx);
}

TEST(fcxScriptObjects, TheCustomObjectIsAnOpaqueValue) {
  auto c = fcxCreateCustomObject();
  EXPECT_TRUE(c->ValueIsNil());
  c->Value = 42;
  EXPECT_FALSE(c->ValueIsNil());
}

}  // namespace
