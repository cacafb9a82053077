/*
 * Builds small slices from a test fixture, adds one aggregated measure to each, and checks the
 * values and text read back by node and by grid cell. The two formatting tests assign the global
 * user format settings first, then set up the measure between BeginUpdate and EndUpdate, and read
 * only after the update has closed. Those settings are the one state the tests share, so the
 * fixture class puts them back after each test.
 */
#include "slice_engine/measure/fcxMeasuresContainer.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/slice_engine/support/fcxValueTestSlice.h"

namespace {

class fcxMeasuresValuesTest : public ::testing::Test {
 protected:
  // Runs even when an ASSERT leaves the test body early, so continental separators can't leak into
  // the next test.
  void TearDown() override { rtl::UserFormatSettings() = rtl::TFormatSettings::EnglishUS(); }
};

// One row is a measure, its format, the node pair to read and the text expected under each locale.
// For example, amount summed at nodes 1, 1 is -1234.5, which "%2.2m" shows as "($1,234.50)" in US
// style and "-1.234,50 EUR" in continental style.
struct TFormatCase {
  const char* Field;
  TfcxAgrFunc Func;
  TfcxFormatKind Kind;
  const char* Format;
  // Node indexes don't count the grand total: a/k1 is 0, 0 here but column 1, row 1 in the grid
  // reads of the next test.
  int XNode, YNode;
  const char* US;
  const char* Continental;
};

// Node 0 is a (X) and k1 (Y); a/k1 sums 1234.5 and 42 and keeps the days 2024-03-01 and
// 2024-02-01; b/k2 sums -1234.5.
const TFormatCase kFormatCases[] = {
    {"amount", af_Sum, fkNumeric, "%2.2n", 0, 0, "1,234.50", "1.234,50"},
    {"amount", af_Sum, fkNumeric, "%2.2m", 0, 0, "$1,234.50", "1.234,50 EUR"},
    {"amount", af_Sum, fkNumeric, "%2.2m", 1, 1, "($1,234.50)", "-1.234,50 EUR"},
    {"amount", af_Sum, fkNumeric, "#,##0.0", 0, 0, "1,234.5", "1.234,5"},
    {"amount", af_Sum, fkNumeric, "%.1f %%", 0, 0, "1234.5 %", "1234,5 %"},
    {"amount", af_Sum, fkText, "", 0, 0, "1234.5", "1234,5"},
    {"n", af_Sum, fkNumeric, "%g", 0, 0, "42", "42"},
    // An integer under %x goes as a float, which %x refuses: the plain text shows.
    {"n", af_Sum, fkNumeric, "%x", 0, 0, "42", "42"},
    {"day", af_Max, fkDateTime, "yyyy-mm-dd", 0, 0, "2024-03-01", "2024-03-01"},
    {"day", af_Max, fkDateTime, "", 0, 0, "3/1/2024", "01.03.2024"},
    {"day", af_Max, fkDateTime, "dddd d mmmm", 0, 0, "Friday 1 March", "Friday 1 March"},
    {"flag", af_FirstValue, fkBoolean, "No,Yes", 0, 0, "Yes", "Yes"},
    {"flag", af_FirstValue, fkBoolean, "No,Yes", 1, 1, "No", "No"},
    // A list of unique values shows as text, whatever the format.
    {"region", af_ListOfUnique, fkNumeric, "%2.2n", 0, 0, "a", "a"},
};

TEST_F(fcxMeasuresValuesTest, CellsShowTheirDisplayFormat) {
  for (const bool LContinental : {false, true}) {
    rtl::UserFormatSettings() =
        LContinental ? ContinentalCurrencySettings() : rtl::TFormatSettings::EnglishUS();
    for (const TFormatCase& C : kFormatCases) {
      // A new slice for each case keeps measures and formats of earlier cases out of the result.
      TfcxValueTestSlice LFixture;
      TfcxSlice& LSlice = LFixture.Slice();
      LSlice.BeginUpdate();
      const int LMeasure = LFixture.AddMeasure(C.Field, C.Func);
      TfcxFormat LFormat;
      LFormat.TypeFormat().SetKind(C.Kind);
      LFormat.TypeFormat().SetFormatStr(C.Format);
      LFixture.M().GetMeasure(LMeasure)->SetDisplayFormat(LFormat);
      LSlice.EndUpdate();
      // Converting to std::string makes EXPECT_EQ compare characters, not pointers.
      const std::string LExpected = LContinental ? C.Continental : C.US;
      EXPECT_EQ(LSlice.GetMeasureValueCaptionXY(0, 0, -1, -1, LMeasure, C.XNode, C.YNode),
                LExpected)
          << C.Field << " " << C.Format << (LContinental ? " continental" : " US");
    }
  }
}

TEST_F(fcxMeasuresValuesTest, AMissingCellIsNullOrZero) {
  for (const bool LContinental : {false, true}) {
    rtl::UserFormatSettings() =
        LContinental ? ContinentalCurrencySettings() : rtl::TFormatSettings::EnglishUS();
    for (const bool LZero : {false, true}) {
      TfcxValueTestSlice LFixture;
      TfcxSlice& LSlice = LFixture.Slice();
      LSlice.BeginUpdate();
      const int LMeasure = LFixture.AddMeasure("amount", af_Sum);
      TfcxFormat LFormat;
      LFormat.TypeFormat().SetKind(fkNumeric);
      LFormat.TypeFormat().SetFormatStr("%2.2n");
      TfcxMeasureField& LField = *LFixture.M().GetMeasure(LMeasure);
      LField.SetDisplayFormat(LFormat);
      LField.SetChangeNullToZero(LZero);
      // The cell checks below depend on this layout, so a failed insert ends the test here.
      ASSERT_GE(LFixture.X().InsertMeasuresField(1), 0);
      LSlice.EndUpdate();
      // Columns: grand total, a, b; rows: grand total, k1, k2. a/k2 has no record.
      const TfcxMeasureCell LCell = LSlice.GetMeasureCell(1, 2);
      EXPECT_EQ(LCell.MeasureIndex, 0);
      // Without the zero option this reader gives Null, while GetMeasureValue below gives a
      // default-constructed Variant.
      EXPECT_EQ(LCell.Value, LZero ? rtl::Variant(int32_t(0)) : rtl::Variant::Null());
      // A substituted zero goes through "%2.2n" like a real value, hence two decimals; a null
      // shows no text at all.
      const std::string LText = !LZero ? "" : LContinental ? "0,00" : "0.00";
      EXPECT_EQ(LCell.StrValue, LText);
      EXPECT_EQ(LSlice.GetMeasureValueCaption(1, 2), LText);
      EXPECT_EQ(LSlice.GetMeasureValue(1, 2),
                LZero ? rtl::Variant(int32_t(0)) : rtl::Variant());
      // A present cell shows the same text through both readers.
      EXPECT_EQ(LSlice.GetMeasureCell(1, 1).StrValue, LContinental ? "1.234,50" : "1,234.50");
      EXPECT_EQ(LSlice.GetMeasureValueCaption(1, 1), LSlice.GetMeasureCell(1, 1).StrValue);
    }
  }
}

TEST_F(fcxMeasuresValuesTest, BothAdditionalTotalsOrNoCellsReadNothing) {
  TfcxValueTestSlice LFixture;
  TfcxSlice& LSlice = LFixture.Slice();
  EXPECT_TRUE(LSlice.GetMeasureValueBS(0, 0, 0, 0, 0, 0, 0).IsEmpty());  // no measure yet
  LFixture.AddMeasure("n", af_Sum);
  // Proves that a/k1 holds a value, so the empty results below come from the arguments and not
  // from missing data.
  EXPECT_EQ(LSlice.GetMeasureValueXY(0, 0, -1, -1, 0, 0, 0), rtl::Variant(int32_t(42)));
  EXPECT_TRUE(LSlice.GetMeasureValueBS(0, 0, 0, 0, 0, 0, 0).IsEmpty());
  EXPECT_EQ(LSlice.GetMeasureValueCaptionBS(0, 0, 0, 0, 0, 0, 0), "");
  // This call and the next two each change one argument of the read that gave 42: a last node of
  // 7, a first argument of 3, then a measure index of 5.
  EXPECT_TRUE(LSlice.GetMeasureValueBS(0, 0, -1, -1, 0, 0, 7).IsEmpty());
  EXPECT_TRUE(LSlice.GetMeasureValueBS(3, 0, -1, -1, 0, 0, 0).IsEmpty());
  EXPECT_TRUE(LSlice.GetMeasureValueBS(0, 0, -1, -1, 5, 0, 0).IsEmpty());
  EXPECT_TRUE(LSlice.GetMeasureValue(-1, 0).IsEmpty());
}

}  // namespace
