/*
 * Checks the parameters of an SQL statement: TParam holds a value with its data type, and TParams
 * is the list that finds them by name or index. A parameter created without a type takes it from
 * its value, while a given type is kept.
 */
#include "platform/db/rtlParams.h"

#include <gtest/gtest.h>

#include "platform/base/rtlCollation.h"
#include "platform/data/rtlDataSet.h"

namespace rtl {
namespace {

TEST(rtlParams, ValueGivesTheTypeOfAnUntypedParameter) {
  // The C++ type of the value decides: 1.5 is a double and gives ftFloat, 1.5f gives ftSingle.
  // Null and empty values carry no type, so the parameter stays ftUnknown.
  const std::pair<Variant, TFieldType> cases[] = {
      {Variant(int32_t(1)), ftInteger},
      {Variant(int16_t(1)), ftSmallint},
      {Variant(int64_t(1)), ftLargeint},
      {Variant(1.5), ftFloat},
      {Variant(1.5f), ftSingle},
      {Variant("x"), ftString},
      {Variant(u"x"), ftWideString},
      {Variant(true), ftBoolean},
      {Variant::FromDate(1.0), ftDateTime},
      {Variant::FromCurrency(10000), ftCurrency},
      {Variant(TSQLTimeStamp{}), ftTimeStamp},
      {Variant::Null(), ftUnknown},
      {Variant(), ftUnknown},
  };
  for (const auto& [value, type] : cases) {
    TParam param("p");
    param.SetValue(value);
    EXPECT_EQ(param.DataType(), type) << VarTypeName(value.VarType());
    EXPECT_EQ(param.IsNull(), value.IsEmptyOrNull());
  }
  TParam typed("p", ftString);
  typed.SetValue(Variant(int32_t(5)));
  EXPECT_EQ(typed.DataType(), ftString);  // a type once set stays
  EXPECT_EQ(typed.ParamType(), ptInput);
  // Clearing drops the value to null but keeps the type.
  typed.Clear();
  EXPECT_TRUE(typed.Value().IsNull());
  EXPECT_EQ(typed.DataType(), ftString);
}

TEST(rtlParams, Lookup) {
  SetCollationLocale("en_US");
  TParams params;
  params.Add("Customer");
  params.Add("Day", ftDate);
  EXPECT_EQ(params.Count(), 2);
  // Comparing addresses shows that the lookup ignores case and returns the stored parameter, not a
  // copy.
  EXPECT_EQ(&params.ParamByName("CUSTOMER"), &params.Items(0));
  EXPECT_EQ(params.FindParam("day")->DataType(), ftDate);
  // FindParam reports a missing name with a null pointer, whereas ParamByName throws.
  EXPECT_EQ(params.FindParam("days"), nullptr);
  try {
    params.ParamByName("x");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Parameter 'x' not found");
  }
  // With two parameters the valid indexes are 0 and 1.
  EXPECT_THROW(params.Items(2), EListError);
  params.Clear();
  EXPECT_EQ(params.Count(), 0);
}

}  // namespace
}  // namespace rtl
