#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxSlice.h"
#include "tests/cube_store/support/fcxMemTestCube.h"

namespace {

// Rows r1/r2 by columns c1/c2, the sum of v: A/x under P/p 1, A/y under P/q 2, B/x under Q/p 4.
class fcxSlicePlainTextTest : public ::testing::Test {
 protected:
  fcxSlicePlainTextTest()
      : FCube([](rtl::TMemDataSet& AData) {
          for (const char* LName : {"r1", "r2", "c1", "c2"}) AData.AddFieldDef(LName, rtl::ftString, 5);
          AData.AddFieldDef("v", rtl::ftInteger);
          AData.CreateDataSet();
          AData.AppendRecord({"A", "x", "P", "p", int32_t(1)});
          AData.AppendRecord({"A", "y", "P", "q", int32_t(2)});
          AData.AppendRecord({"B", "x", "Q", "p", int32_t(4)});
        }) {
    FSlice.SetCube(&FCube.Cube());
    FSlice.BeginUpdate();
    for (const char* LName : {"c1", "c2"})
      FSlice.XAxisContainer()->AddDimension(FSlice.GetSliceFieldByName(LName));
    for (const char* LName : {"r1", "r2"})
      FSlice.YAxisContainer()->AddDimension(FSlice.GetSliceFieldByName(LName));
    FSlice.MeasuresContainer()->AddMeasure(FSlice.GetSliceFieldByName("v"), "v", "Sum", af_Sum);
    FSlice.XAxisContainer()->InsertMeasuresField(2);
    FSlice.EndUpdate();
  }

  TfcxMemTestCube FCube;
  TfcxSlice FSlice;
};

// Q and B have one value each: their totals are hidden.
TEST_F(fcxSlicePlainTextTest, TwoLevelsByTwoLevels) {
  ASSERT_EQ(FSlice.ColCount(), 5);
  ASSERT_EQ(FSlice.RowCount(), 5);
  const std::string LGolden =
      "\t\tGrand total\tP\t\t\tQ\r\n"
      "\t\t\tTotal\tp\tq\tp\r\n"
      "\t\tSum\tSum\tSum\tSum\tSum\r\n"
      "Grand total\t\t7\t3\t1\t2\t4\r\n"
      "A\tTotal\t3\t3\t1\t2\t\r\n"
      "\tx\t1\t1\t1\t\t\r\n"
      "\ty\t2\t2\t\t2\t\r\n"
      "B\tx\t4\t\t\t\t4";
  EXPECT_EQ(FSlice.GetAsPlainText(0, 0, FSlice.ColCount() - 1, FSlice.RowCount() - 1), LGolden);
}

TEST_F(fcxSlicePlainTextTest, APartOfTheGrid) {
  // P spans columns 1..3, of which 2..3 are taken; the grand-total row header spans two levels
  // and keeps its extra tab on a single row.
  EXPECT_EQ(FSlice.GetAsPlainText(2, 0, 3, 0),
            "\t\tP\t\r\n\t\tp\tq\r\n\t\tSum\tSum\r\nGrand total\t\t1\t2");
  // Rows 2..3 sit under A (rows 1..3), whose caption is written once, on the first row taken.
  EXPECT_EQ(FSlice.GetAsPlainText(4, 2, 4, 3), "\t\tQ\r\n\t\tp\r\n\t\tSum\r\nA\tx\t\r\n\ty\t");
}

}  // namespace
