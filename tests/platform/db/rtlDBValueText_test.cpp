/*
 * Checks SQL date, time and byte texts against the values they stand for. A text is parsed into
 * TSqlDateTimeParts, the parts become a TDateTime or a TSQLTimeStamp, and the formatting functions
 * turn these back into text, so a value can be followed both ways. Hex byte texts have a decoder
 * and a test of their own.
 */
#include "platform/db/rtlDBValueText.h"

#include <gtest/gtest.h>

namespace rtl {
namespace {

TEST(rtlDBValueText, ParsesIsoForms) {
  struct TCase {
    const char* Text;
    bool Ok;
    TSqlDateTimeParts Parts;
  };
  // The fraction is cut to milliseconds, not rounded: .678912 gives 678, and .5 gives 500. A zone
  // offset is accepted but does not shift the time, so 03:04:05+02 keeps hour 3.
  const TCase cases[] = {
      {"2024-01-02", true, {true, 2024, 1, 2, 0, 0, 0, 0}},
      {"2024-01-02 03:04:05", true, {true, 2024, 1, 2, 3, 4, 5, 0}},
      {"2024-01-02T03:04", true, {true, 2024, 1, 2, 3, 4, 0, 0}},
      {"2024-01-02 03:04:05.678912", true, {true, 2024, 1, 2, 3, 4, 5, 678}},
      {"2024-01-02 03:04:05.5", true, {true, 2024, 1, 2, 3, 4, 5, 500}},
      {"2024-01-02 03:04:05+02", true, {true, 2024, 1, 2, 3, 4, 5, 0}},
      {"2024-01-02 03:04:05.1-05:30", true, {true, 2024, 1, 2, 3, 4, 5, 100}},
      {"2024-01-02 03:04:05Z", true, {true, 2024, 1, 2, 3, 4, 5, 0}},
      {"12:34:56.5", true, {false, 0, 0, 0, 12, 34, 56, 500}},
      {"12:34+01", true, {false, 0, 0, 0, 12, 34, 0, 0}},
      {"2024-02-30", false, {}},
      {"2024-13-01", false, {}},
      {"24:00:00", false, {}},
      {"2024-01-02 03:04:05.", false, {}},
      {"2024-01-02 03:04:05 BC", false, {}},
      {"infinity", false, {}},
      {"2024-1-2", false, {}},
      {"", false, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TSqlDateTimeParts parts;
    ASSERT_EQ(TryParseSqlDateTime(c.Text, parts), c.Ok);
    // After a refused text the parts are not compared, so this table sets no rule for what they
    // then hold.
    if (!c.Ok) continue;
    EXPECT_EQ(parts.HasDate, c.Parts.HasDate);
    EXPECT_EQ(parts.Year, c.Parts.Year);
    EXPECT_EQ(parts.Month, c.Parts.Month);
    EXPECT_EQ(parts.Day, c.Parts.Day);
    EXPECT_EQ(parts.Hour, c.Parts.Hour);
    EXPECT_EQ(parts.Minute, c.Parts.Minute);
    EXPECT_EQ(parts.Second, c.Parts.Second);
    EXPECT_EQ(parts.MSec, c.Parts.MSec);
  }
}

TEST(rtlDBValueText, ConvertsAndFormats) {
  TSqlDateTimeParts parts;
  ASSERT_TRUE(TryParseSqlDateTime("2024-02-29 13:14:15.250", parts));
  const TDateTime value = SqlPartsToDateTime(parts);
  EXPECT_EQ(value, EncodeDateTime(2024, 2, 29, 13, 14, 15, 250));
  EXPECT_EQ(SqlDateTimeText(value), "2024-02-29 13:14:15.250");
  EXPECT_EQ(SqlDateText(value), "2024-02-29");
  EXPECT_EQ(SqlTimeText(value), "13:14:15.250");
  // Without milliseconds the fraction is left out, but midnight is still written.
  EXPECT_EQ(SqlDateTimeText(EncodeDate(1999, 12, 31)), "1999-12-31 00:00:00");
  const TSQLTimeStamp stamp = SqlPartsToTimeStamp(parts);
  EXPECT_EQ(SqlTimeStampText(stamp), "2024-02-29 13:14:15.250");
  // A time alone falls on day zero of TDateTime, 1899-12-30, so the value equals that of
  // EncodeTime.
  ASSERT_TRUE(TryParseSqlDateTime("08:30", parts));
  EXPECT_EQ(SqlPartsToDateTime(parts), EncodeTime(8, 30, 0, 0));
  EXPECT_EQ(SqlTimeStampText(SqlPartsToTimeStamp(parts)), "1899-12-30 08:30:00");
}

TEST(rtlDBValueText, HexBytes) {
  std::string bytes;
  ASSERT_TRUE(TryDecodeHexBytes("\\x00ff10Ab", bytes));
  // The length is given because the first byte is zero; without it the expected string would end
  // up empty.
  EXPECT_EQ(bytes, std::string("\x00\xff\x10\xab", 4));
  // The string still holds four bytes here, so a prefix without digits has to succeed and also
  // empty it.
  ASSERT_TRUE(TryDecodeHexBytes("\\x", bytes));
  EXPECT_TRUE(bytes.empty());
  EXPECT_FALSE(TryDecodeHexBytes("\\x0", bytes));
  EXPECT_FALSE(TryDecodeHexBytes("\\xzz", bytes));
  EXPECT_FALSE(TryDecodeHexBytes("0102", bytes));
}

}  // namespace
}  // namespace rtl
