/*
 * Checks sample values of the two built-in format settings, whose short dates differ in zero
 * padding: MM/dd/yyyy against M/d/yyyy.
 */
#include "platform/base/rtlFormatSettings.h"

#include <gtest/gtest.h>

TEST(FormatSettings, InvariantAndEnglishDiffer) {
  const auto& inv = rtl::TFormatSettings::Invariant();
  const auto& us = rtl::TFormatSettings::EnglishUS();
  EXPECT_EQ(inv.DecimalSeparator, ".");
  EXPECT_EQ(inv.ShortDateFormat, "MM/dd/yyyy");
  EXPECT_EQ(us.ShortDateFormat, "M/d/yyyy");
  EXPECT_EQ(us.CurrencyString, "$");
  EXPECT_EQ(us.LongDayNames[0], "Sunday");
}
