/*
 * Checks a load report that gathers nulled values per field, keeping a count plus the first
 * example and its record, and renders them as one text.
 */
#include "cube_store/cube/fcxLoadReport.h"

#include <gtest/gtest.h>

namespace {

TEST(fcxLoadReport, CountsPerFieldAndKeepsTheFirstExample) {
  TfcxLoadReport LReport;
  EXPECT_TRUE(LReport.Empty());
  EXPECT_EQ(LReport.Text(), "");
  LReport.AddNulled("d", "abc", 7);
  LReport.AddNulled("t", "25:00:00", 8);
  LReport.AddNulled("d", "xyz", 9);
  ASSERT_EQ(LReport.Fields().size(), 2u);
  const TfcxNulledValues* LField = LReport.Find("d");
  ASSERT_NE(LField, nullptr);
  // Record 9 raises the count to 2, while the example stays at record 7.
  EXPECT_EQ(LField->Count, 2);
  EXPECT_EQ(LField->Example, "abc");
  EXPECT_EQ(LField->ExampleRecord, 7);
  EXPECT_EQ(LReport.Find("none"), nullptr);
  EXPECT_EQ(LReport.NulledCount(), 3);
  EXPECT_EQ(LReport.Text(), "d:2:'abc'@7,t:1:'25:00:00'@8");
  LReport.Clear();
  EXPECT_TRUE(LReport.Empty());
  EXPECT_EQ(LReport.NulledCount(), 0);
}

}  // namespace
