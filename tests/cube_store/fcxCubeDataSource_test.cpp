/*
 * Runs fcxVariantToRaw over pairs of variant and target type and checks which field of the raw
 * value is filled, and that null and empty variants leave it unassigned.
 */
#include "cube_store/fcxCubeDataSource.h"

#include <gtest/gtest.h>

namespace {

TEST(fcxCubeDataSource, VariantToRaw) {
  const struct {
    rtl::Variant Value;
    TfcxDataType Type;
    // Expected both as the function's result and as the flag in the raw value.
    bool Assigned;
    int64_t Int;
    double Float;
    const char* Text;
  } LCases[] = {
      {rtl::Variant(int32_t(7)), fcdt_Integer, true, 7, 0, ""},
      {rtl::Variant(int64_t(1) << 40), fcdt_LargeInteger, true, int64_t(1) << 40, 0, ""},
      {rtl::Variant(int32_t(7)), fcdt_LargeInteger, true, 7, 0, ""},  // through the processor
      {rtl::Variant(uint8_t(200)), fcdt_Byte, true, 200, 0, ""},
      {rtl::Variant(2.5), fcdt_Double, true, 0, 2.5, ""},
      {rtl::Variant("abc"), fcdt_String, true, 0, 0, "abc"},
      {rtl::Variant(int32_t(12)), fcdt_String, true, 0, 0, "12"},
      {rtl::Variant::Null(), fcdt_Integer, false, 0, 0, ""},
      {rtl::Variant(), fcdt_Date, false, 0, 0, ""},
  };
  for (const auto& LCase : LCases) {
    // A fresh raw value for each case, so nothing carries over: after 2.5 as a double, Int must
    // still be 0 and Text empty.
    TfcxRawValue LRaw;
    EXPECT_EQ(fcxVariantToRaw(LCase.Value, LCase.Type, LRaw), LCase.Assigned);
    EXPECT_EQ(LRaw.Assigned, LCase.Assigned);
    if (!LCase.Assigned) continue;
    EXPECT_EQ(LRaw.Int, LCase.Int);
    EXPECT_EQ(LRaw.Float, LCase.Float);
    EXPECT_EQ(LRaw.Text, LCase.Text);
  }
}

}  // namespace
