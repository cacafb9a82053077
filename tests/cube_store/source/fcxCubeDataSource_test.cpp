/*
 * Checks two routes from a dataset value into a TfcxRawValue: fcxVariantToRaw starts from a
 * variant, fcxCellToRaw from a typed cell. The first is held against literal values; the second is
 * then compared with the first, so an error in the variant route can surface in both tests.
 * Numbers, floats and text sit in separate members, and Assigned is false for a null or empty
 * value.
 */
#include "cube_store/source/fcxCubeDataSource.h"

#include <gtest/gtest.h>

namespace {

TEST(fcxCubeDataSource, VariantToRaw) {
  const struct {
    rtl::Variant Value;
    TfcxDataType Type;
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
    TfcxRawValue LRaw;
    EXPECT_EQ(fcxVariantToRaw(LCase.Value, LCase.Type, LRaw), LCase.Assigned);
    EXPECT_EQ(LRaw.Assigned, LCase.Assigned);
    // For a null or empty variant the flag is the whole result, so the members are not compared.
    if (!LCase.Assigned) continue;
    // The members the type does not use are compared too and must keep their defaults: the integer
    // 12 read as fcdt_String gives the text "12" and leaves Int at 0.
    EXPECT_EQ(LRaw.Int, LCase.Int);
    EXPECT_EQ(LRaw.Float, LCase.Float);
    EXPECT_EQ(LRaw.Text, LCase.Text);
  }
}

// A cell converts as the variant it stands for would, where that takes the direct path; the
// other pairs of field and data type are left to the variant.
TEST(fcxCubeDataSource, CellToRaw) {
  using rtl::TFieldCell;
  const auto LCell = [](TFieldCell::TKind AKind, int64_t AInt, double AFloat, const char* AText) {
    TFieldCell LResult;
    LResult.Kind = AKind;
    LResult.Int = AInt;
    LResult.Float = AFloat;
    LResult.Text = AText;
    return LResult;
  };
  // Direct is false when field and data type differ, even for a widening such as ftInteger into
  // fcdt_LargeInteger or a narrowing such as ftFloat into fcdt_Single. The null cell of an integer
  // field counts as direct.
  const struct {
    TFieldCell Cell;
    rtl::TFieldType FieldType;
    TfcxDataType Type;
    bool Direct;
    rtl::Variant Value;  // what the field's GetValue gives
  } LCases[] = {
      {LCell(TFieldCell::fcInt, 7, 0, ""), rtl::ftInteger, fcdt_Integer, true,
       rtl::Variant(int32_t(7))},
      {LCell(TFieldCell::fcInt, int64_t(1) << 40, 0, ""), rtl::ftLargeint, fcdt_LargeInteger, true,
       rtl::Variant(int64_t(1) << 40)},
      {LCell(TFieldCell::fcInt, 7, 0, ""), rtl::ftInteger, fcdt_LargeInteger, false,
       rtl::Variant(int32_t(7))},
      {LCell(TFieldCell::fcFloat, 0, 2.5, ""), rtl::ftFloat, fcdt_Double, true, rtl::Variant(2.5)},
      {LCell(TFieldCell::fcFloat, 0, 2.5, ""), rtl::ftFloat, fcdt_Single, false, rtl::Variant(2.5)},
      {LCell(TFieldCell::fcText, 0, 0, "abc"), rtl::ftString, fcdt_String, true,
       rtl::Variant("abc")},
      {LCell(TFieldCell::fcText, 0, 0, "12"), rtl::ftString, fcdt_Integer, false,
       rtl::Variant("12")},
      {LCell(TFieldCell::fcNull, 0, 0, ""), rtl::ftInteger, fcdt_Integer, true,
       rtl::Variant::Null()},
  };
  for (const auto& LCase : LCases) {
    TfcxRawValue LRaw, LExpected;
    // Both values are marks: a null cell has to turn Assigned off, and a refused pair has to leave
    // the -1 in place.
    LRaw.Assigned = true;
    LRaw.Int = -1;
    ASSERT_EQ(fcxCellToRaw(LCase.Cell, LCase.FieldType, LCase.Type, LRaw), LCase.Direct);
    if (!LCase.Direct) {
      EXPECT_EQ(LRaw.Int, -1);  // untouched
      continue;
    }
    fcxVariantToRaw(LCase.Value, LCase.Type, LExpected);
    EXPECT_EQ(LRaw.Assigned, LExpected.Assigned);
    if (!LExpected.Assigned) continue;
    // The member the data type reads; the others are ignored.
    switch (LCase.Cell.Kind) {
      case TFieldCell::fcInt: EXPECT_EQ(LRaw.Int, LExpected.Int); break;
      case TFieldCell::fcFloat: EXPECT_EQ(LRaw.Float, LExpected.Float); break;
      default: EXPECT_EQ(LRaw.Text, LExpected.Text); break;
    }
  }
}

}  // namespace
