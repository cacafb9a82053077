/*
 * Checks dictionaries that hold one part of a date or time, such as the month or the hour, against
 * a master dictionary of full values. Each test fills a TMaster, creates a part over its Values
 * and hands the part one value per master position. The part then answers in two ways: by index
 * into its sorted distinct values, or by master position. The later tests insert into a master
 * that is already built and pass a part through a stream.
 */
#include "cube_store/dictionary/fcxStdPathDTP.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "cube_store/base/fcxError.h"
#include "cube_store/dictionary/fcxBaseUniqueValues.h"
#include "cube_store/dictionary/fcxDateParts.h"
#include "platform/base/rtlDateTime.h"
#include "tests/cube_store/support/fcxTestUVField.h"

namespace {

// The cast comes first, so DateDelta is added to a whole number of days as an integer.
int64_t DayNumber(int AYear, int AMonth, int ADay) {
  return static_cast<int64_t>(rtl::EncodeDate(AYear, AMonth, ADay)) + rtl::DateDelta;
}

// A master dictionary of day numbers (or milliseconds), -1 standing for the null value.
struct TMaster {
  // Values may come in any order, but the steps may not: entries are appended while loading, then
  // sorted, then indexed. Positions are final after the sort, which is why Build runs later.
  explicit TMaster(TfcxDataType AType, const std::vector<int64_t>& AValues)
      : Field(AType), Values(Field, nullptr, false) {
    Values.SetLoading(true);
    for (const int64_t LValue : AValues) {
      TfcxCommonUV LEntry;
      // Any negative number becomes an unassigned raw value, so a master made here cannot hold a
      // negative day or time.
      Values.AddNewValue(LValue < 0 ? TfcxRawValue() : TfcxRawValue::OfInt(LValue), LEntry);
    }
    Values.Sort(true);
    Values.SetIndex();
    Values.SetLoading(false);
  }
  // The part of every master value, built as after a load.
  void Build(TfcxCommonStdPathDTP& APart, const std::function<int(int64_t)>& APartOf) {
    // P is the master position that the part value belongs to. A null entry has no number to
    // decode, so it gets the part's own null value instead of going through APartOf.
    for (int P = 0; P < Values.Count(); ++P)
      APart.AddPathValue(Values.IsNull(P) ? APart.NullPathValue() : APartOf(RawInt(P)), P);
    // Runs after the last AddPathValue, because the distinct values can be gathered only when
    // every position has its part.
    APart.CreatePathUVsArray();
  }
  int64_t RawInt(int APosition) const {
    TfcxRawValue LRaw;
    Values.DataTypeProcessor().GetRawValue(Values.UValue(APosition), LRaw);
    return LRaw.Int;
  }
  // Declared before Values: members are built in this order, and Values is constructed from Field.
  TfcxTestUVField Field;
  TfcxBaseUniqueValues Values;
};

int MonthOf(int64_t ADay) { return fcxDecodeDateParts(ADay, true, true, false).Get(odt_Month); }
int HourOf(int64_t AMs) { return fcxDecodeTimeParts(AMs).Get(ott_Hour); }

TEST(fcxStdPathDTPTest, NullFirstAmongTheDistinctParts) {
  // Four master values give two distinct months: 0 for the null and 3 for the three days in March.
  TMaster LMaster(fcdt_Date, {DayNumber(2023, 3, 9), -1, DayNumber(2023, 3, 1), DayNumber(2023, 3, 31)});
  auto LMonth = fcxCreateDatePathDTP(LMaster.Values, odt_Month, [] { return true; });
  LMaster.Build(*LMonth, MonthOf);
  ASSERT_EQ(LMonth->CountUV(), 2);
  EXPECT_EQ(LMonth->GetValueAtIndex(0), 0);
  EXPECT_EQ(LMonth->GetValueAtIndex(1), 3);
  EXPECT_TRUE(LMonth->GetIsNullAtIndex(0));
  EXPECT_FALSE(LMonth->GetIsNullAtIndex(1));
  EXPECT_EQ(LMonth->GetCaptionAtIndex(0), "Null");
  // The null master value is position 0; every other value shows March.
  for (int P = 0; P < LMaster.Values.Count(); ++P)
    EXPECT_EQ(LMonth->GetIndexAtBaseUVIndex(P), P == 0 ? 0 : 1) << P;
  EXPECT_EQ(LMonth->GetUVIndex(rtl::Variant()), 0);
  EXPECT_EQ(LMonth->GetUVIndex(rtl::Variant(3)), 1);
  // April is a valid month but no master value has it, so it is not found.
  EXPECT_EQ(LMonth->GetUVIndex(rtl::Variant(4)), -1);
  EXPECT_TRUE(LMonth->AsVariant(0).IsEmpty());
  EXPECT_EQ(LMonth->AsVariant(3).AsInteger(), 3);
  EXPECT_THROW(LMonth->GetValueAtIndex(2), rtl::EListError);
}

TEST(fcxStdPathDTPTest, TimePartsWithoutNull) {
  // The first value is 47,107,250 ms, or 13:05:07.250, and the second 7,200,000 ms, or 02:00.
  // Sorting puts hour 2 before hour 13.
  TMaster LMaster(fcdt_Time, {13 * 3600000 + 5 * 60000 + 7250, 2 * 3600000});
  auto LHour = fcxCreateTimePathDTP(LMaster.Values, ott_Hour);
  LMaster.Build(*LHour, HourOf);
  ASSERT_EQ(LHour->CountUV(), 2);
  EXPECT_EQ(LHour->GetValueAtIndex(0), 2);
  EXPECT_EQ(LHour->GetValueAtIndex(1), 13);
  EXPECT_FALSE(LHour->HasNull());
  // With no null in the master the empty variant has no entry; in the month test above it was
  // found at 0.
  EXPECT_EQ(LHour->GetUVIndex(rtl::Variant()), -1);
  EXPECT_EQ(LHour->GetCaptionAtIndex(1), "13");
}

TEST(fcxStdPathDTPTest, ValuesFollowTheMasterAndInsertedParts) {
  TMaster LMaster(fcdt_Date, {DayNumber(2020, 5, 1), DayNumber(2022, 5, 1)});
  auto LYear = fcxCreateDatePathDTP(LMaster.Values, odt_Year, [] { return true; });
  LMaster.Build(*LYear, [](int64_t D) { return fcxDecodeDateParts(D, true, true, false).Get(odt_Year); });
  std::vector<int> LInserted;
  LYear->OnInsertedValue = [&](int APosition) { LInserted.push_back(APosition); };
  // A master value inserted between the two moves the second one's part up with it.
  const TfcxRawValue LNew = TfcxRawValue::OfInt(DayNumber(2021, 5, 1));
  TfcxCommonUV LEntry;
  int LPosition;
  // The search must miss, and it leaves in LPosition the place that keeps the master sorted: 1,
  // between 2020 and 2022.
  ASSERT_FALSE(LMaster.Values.FindUValue(LNew, LEntry, LPosition));
  LMaster.Values.InsertUValue(LNew, LPosition);
  // Checked before the part learns about 2021: the master insert alone has moved 2022 from
  // position 1 to 2.
  EXPECT_EQ(LYear->GetValueAtBaseUVIndex(2), 2022);
  // The result is the index of a newly added distinct value, here 1 between 2020 and 2022. The
  // repeated call finds 2021 present, returns -1 and does not fire OnInsertedValue again.
  EXPECT_EQ(LYear->InsertPathValue(2021, LPosition), 1);
  EXPECT_EQ(LYear->InsertPathValue(2021, LPosition), -1);
  EXPECT_EQ(LInserted, std::vector<int>{1});
  for (int P = 0; P < 3; ++P) EXPECT_EQ(LYear->GetValueAtIndex(LYear->GetIndexAtBaseUVIndex(P)), 2020 + P);
  // A year the part cannot hold is taken as the null value.
  LYear->InsertPathValue(9999, 0);
  // Position 0 held 2020 until now, so the call also replaces a value that was already set.
  EXPECT_EQ(LYear->GetValueAtBaseUVIndex(0), 0);
}

TEST(fcxStdPathDTPTest, StreamRoundTripAndBadBlocks) {
  TMaster LMaster(fcdt_Date, {-1, DayNumber(2023, 3, 1), DayNumber(2023, 7, 1)});
  auto LMonth = fcxCreateDatePathDTP(LMaster.Values, odt_Month, [] { return true; });
  LMaster.Build(*LMonth, MonthOf);
  rtl::TMemoryStream LStream;
  LMonth->SaveToStream(LStream);
  LStream.SetPosition(0);
  auto LRead = fcxCreateDatePathDTP(LMaster.Values, odt_Month, [] { return true; });
  // ReadBlock parses and checks the bytes against the master's count, and LoadBlock then takes
  // over the result. A block that is refused therefore leaves the loaded part as it was, which the
  // last line of the test checks.
  LRead->LoadBlock(LRead->ReadBlock(LStream, LMaster.Values.Count()));
  ASSERT_EQ(LRead->CountUV(), 3);
  for (int P = 0; P < 3; ++P) EXPECT_EQ(LRead->GetValueAtBaseUVIndex(P), LMonth->GetValueAtBaseUVIndex(P));

  // count, distinct values, one value per master position
  struct {
    const char* Name;
    std::vector<uint8_t> Bytes;
  } const CBad[] = {
      {"count beyond the part", {200, 0, 0, 0, 1, 2}},
      {"value beyond the part", {1, 0, 0, 0, 16, 0, 0, 0}},
      {"values not ascending", {2, 0, 0, 0, 7, 3, 3, 3, 7}},
      {"master value outside the values", {2, 0, 0, 0, 0, 3, 0, 3, 5}},
      {"truncated", {2, 0, 0, 0, 0, 3, 0}},
  };
  // The count takes four bytes, low byte first, and each month one byte. {2, 0, 0, 0, 0, 3, 0, 3,
  // 5} has the distinct values 0 and 3, then 0, 3 and 5 for the three positions, and 5 is not
  // among the distinct values. The truncated block stops after one position of three.
  for (const auto& C : CBad) {
    rtl::TMemoryStream LBad;
    LBad.Write(C.Bytes.data(), C.Bytes.size());
    LBad.SetPosition(0);
    EXPECT_ANY_THROW(LRead->ReadBlock(LBad, LMaster.Values.Count())) << C.Name;
  }
  EXPECT_EQ(LRead->CountUV(), 3);
}

}  // namespace
