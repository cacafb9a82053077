/*
 * Checks the measure objects that formulas use: lookup, values at the current cell, and values
 * reached by offset, by dimension value or by totalling. Init places the whole set on a cell, and
 * measure objects fetched earlier then read from the new position. The same moves are tried with
 * the base on X and on Y, because rows must follow Y and columns X whichever axis is the base.
 */
#include "slice_engine/script/fcxScriptMeasures.h"

#include "tests/slice_engine/script/fcxScriptObjectsFixture.h"

namespace {

using rtl::Variant;

std::string Shown(const Variant& v) { return v.IsEmpty() ? "Empty" : v.IsNull() ? "Null" : v.AsString(); }

TEST_F(fcxScriptObjectsTest, MeasuresAreFoundByNameAndCached) {
  Layout(false);
  auto LMeasures = fcxCreateMeasures(&FSlice);
  EXPECT_EQ(LMeasures->Count(), 1);
  TMeasure* a = LMeasures->ItemByName("sales");
  ASSERT_NE(a, nullptr);
  // The second lookup must return the same object, as scripts may hold on to a measure between
  // calls.
  EXPECT_EQ(LMeasures->ItemByName("sales"), a);
  EXPECT_EQ(LMeasures->Items(0), LMeasures->ItemByName("Sales"));
  EXPECT_EQ(LMeasures->ItemByCaption("SALES SUM"), LMeasures->Items(0));
  EXPECT_EQ(a->FieldName(), "Sales");
  EXPECT_EQ(a->Caption(), "Sales sum");
  EXPECT_EQ(LMeasures->Items(1), nullptr);
  EXPECT_EQ(LMeasures->Items(-1), nullptr);
  EXPECT_EQ(LMeasures->ItemByName("Nope"), nullptr);
}

// Base X: year on X (2023, 2024), region on Y (east, north, south).
TEST_F(fcxScriptObjectsTest, ValuesAtAndAroundTheCellWithTheBaseOnX) {
  Layout(false);
  auto LMeasures = fcxCreateMeasures(&FSlice);
  TMeasure& s = *LMeasures->ItemByName("Sales");
  // (2024, east): base level 0 index 1, second level 0 index 0.
  LMeasures->Init(*FSlice.MeasuresContainer(), 0, 0, 1, 0);
  EXPECT_EQ(LMeasures->XLevel, 0);
  EXPECT_EQ(LMeasures->IndexInXLevel, 1);
  EXPECT_EQ(LMeasures->IndexInYLevel, 0);
  EXPECT_FALSE(LMeasures->TotalOnX);
  EXPECT_EQ(Shown(s.CurrentValue()), "7");
  EXPECT_EQ(Shown(s.Value()), "7");
  EXPECT_EQ(Shown(s.RowOffsetValue(2)), "3");     // 2024, south
  EXPECT_EQ(Shown(s.ColOffsetValue(-1)), "Empty");  // 2023, east has no records
  EXPECT_EQ(Shown(s.ColOffsetValue(5)), "Empty");
  EXPECT_EQ(Shown(s.RowOffsetValueWithDimValue(Variant("south"))), "3");
  EXPECT_EQ(Shown(s.TotalValueForDims("")), "16");
  // Names listed are kept and the others totalled, with blanks around a name ignored: 2024 over
  // all regions is 3 + 7 = 10.
  EXPECT_EQ(Shown(s.TotalValueForDims(" year ")), "10");
  EXPECT_EQ(Shown(s.TotalValueForDims("region, year")), "7");
  // north over all years; a column offset where the years are totalled moves nowhere.
  EXPECT_EQ(Shown(s.RowOffsetTotalValueForDims(1, "region")), "6");
  // Keeping only the region totals the years, so there is no column position to step from and the
  // result is Empty.
  EXPECT_EQ(Shown(s.ColOffsetTotalValueForDims(1, "region")), "Empty");
  // The row's region is replaced while the column's year stays, giving south in 2024.
  EXPECT_EQ(Shown(s.GetValueWithRowDimValues(Variant::ArrayOf({Variant("south")}))), "3");
  EXPECT_EQ(Shown(s.GetValueWithColDimValues(Variant::ArrayOf({Variant(int32_t(2023))}))), "Empty");
  EXPECT_EQ(LMeasures->RecordCount(), 1);
  EXPECT_EQ(Shown(LMeasures->GetDetailValue(0, "product")), "pear");
  // Valid record indexes end at RecordCount - 1, so the count itself is the first index that must
  // give Empty.
  EXPECT_EQ(Shown(LMeasures->GetDetailValue(LMeasures->RecordCount(), "product")), "Empty");
  EXPECT_EQ(Shown(LMeasures->GetDetailValue(0, "nosuch")), "Empty");
  // The grand total reads level -1, not an unsigned wrap.
  LMeasures->Init(*FSlice.MeasuresContainer(), -1, 0, 0, -1);
  EXPECT_EQ(LMeasures->XLevel, -1);
  EXPECT_EQ(LMeasures->YLevel, -1);
  EXPECT_TRUE(LMeasures->TotalOnX);
  EXPECT_TRUE(LMeasures->TotalOnY);
  EXPECT_EQ(Shown(s.CurrentValue()), "16");
  // The record count follows the cell as well: one record at (2024, east), all four at the grand
  // total.
  EXPECT_EQ(LMeasures->RecordCount(), 4);
  LMeasures->CurrentMeasureIndex = 0;
  EXPECT_EQ(LMeasures->CurrentMeasureName(), "Sales");
}

// Base Y: region on X, year on Y; columns still move along X.
TEST_F(fcxScriptObjectsTest, ColumnsMoveAlongXWithTheBaseOnY) {
  Layout(true);
  auto LMeasures = fcxCreateMeasures(&FSlice);
  TMeasure& s = *LMeasures->ItemByName("Sales");
  // (east, 2024): base (Y) level 0 index 1, second (X) level 0 index 0.
  LMeasures->Init(*FSlice.MeasuresContainer(), 0, 0, 1, 0);
  // Init was given base index 1 and second index 0; with the base on Y these land the other way
  // round from the previous test.
  EXPECT_EQ(LMeasures->IndexInXLevel, 0);
  EXPECT_EQ(LMeasures->IndexInYLevel, 1);
  EXPECT_EQ(Shown(s.CurrentValue()), "7");
  EXPECT_EQ(Shown(s.ColOffsetValue(2)), "3");  // south, 2024
  // One column right of east is north and one row up from 2024 is 2023, where the two north
  // records add up to 5 + 1 = 6.
  EXPECT_EQ(Shown(s.ColRowOffsetValue(1, -1)), "6");  // north, 2023
  EXPECT_EQ(Shown(s.ColOffsetValueWithDimValue(Variant("south"))), "3");
  EXPECT_EQ(Shown(s.TotalValueForDims("year")), "10");
}

TEST_F(fcxScriptObjectsTest, AMeasureThatLeftTheSliceReadsEmpty) {
  Layout(false);
  auto LMeasures = fcxCreateMeasures(&FSlice);
  // The reference is taken before the deletion and used after it: the measure object belongs to
  // LMeasures and outlives the slice's measure.
  TMeasure& s = *LMeasures->ItemByName("Sales");
  LMeasures->Init(*FSlice.MeasuresContainer(), -1, 0, 0, -1);
  FSlice.MeasuresContainer()->DeleteMeasure(0);
  EXPECT_EQ(Shown(s.CurrentValue()), "Empty");
  EXPECT_EQ(s.Caption(), "");
}

}  // namespace
