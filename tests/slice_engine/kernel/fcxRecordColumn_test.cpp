#include "slice_engine/kernel/fcxRecordColumn.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>

#include "cube_store/base/fcxWorkerTeam.h"
#include "cube_store/cube/fcxSourceHolder.h"
#include "platform/data/rtlMemDataSet.h"
#include "slice_engine/slice/fcxSlice.h"
#include "slice_engine/slice/fcxSliceField.h"
#include "tests/cube_store/support/fcxMemTestCube.h"

namespace {

using rtl::Variant;

// u: nearly unique doubles with nulls; n: nearly unique integers; f: few doubles; t: texts; g:
// few integers with nulls; s: few texts.
TfcxMemTestCube MakeCube(int ARows) {
  return TfcxMemTestCube([&](rtl::TMemDataSet& AData) {
    AData.AddFieldDef("u", rtl::ftFloat);
    AData.AddFieldDef("n", rtl::ftInteger);
    AData.AddFieldDef("f", rtl::ftFloat);
    AData.AddFieldDef("t", rtl::ftString, 10);
    AData.AddFieldDef("g", rtl::ftInteger);
    AData.AddFieldDef("s", rtl::ftString, 10);
    AData.CreateDataSet();
    std::mt19937 LRandom(5);
    for (int R = 0; R < ARows; ++R) {
      AData.Append();
      if (R % 11 == 0)
        AData.SetNull(0);
      else
        AData.SetValue(0, Variant(static_cast<double>(LRandom() % 10000000) / 8.0));
      AData.SetValue(1, Variant(static_cast<int32_t>(LRandom() % 10000000) - 5000000));
      AData.SetValue(2, Variant(static_cast<double>(LRandom() % 10)));
      AData.SetValue(3, Variant(std::to_string(R)));
      if (R % 7 == 3)
        AData.SetNull(4);
      else
        AData.SetValue(4, Variant(static_cast<int32_t>(LRandom() % 300) - 100));
      AData.SetValue(5, Variant("s" + std::to_string(LRandom() % 5)));
      AData.Post();
    }
  });
}

// Nearly unique numbers are kept in record order, each record's value (or null by its index);
// fields of few values and fields without a typed view are read through the dictionary. The
// doubles come without the view per unique index until it is asked for, and then it agrees. They
// are the cube's own record-order values for all records (no copy), gathered from them for a
// subset, and read from the dictionary alike when the cube keeps none.
TEST(fcxRecordColumn, NearlyUniqueNumbersAreKeptInRecordOrder) {
  // Enough records for two ranges side by side.
  constexpr int kRows = 270000;
  TfcxMemTestCube LCube = MakeCube(kRows);
  TfcxSlice LSlice;
  LSlice.SetCube(&LCube.Cube());
  TfcxSourceHolder& LHolder = LCube.Cube().SourceHolder();
  const int LBefore = TfcxWorkerTeam::WorkerCount();
  for (const auto& [LWorkers, LKept] : {std::pair{1, true}, {4, true}, {1, false}, {4, false}}) {
    SCOPED_TRACE(std::to_string(LWorkers) + (LKept ? " workers, cube values" : " workers"));
    TfcxWorkerTeam::SetWorkerCount(LWorkers);
    if (LKept)
      LHolder.BuildValueColumns();
    else
      LHolder.DropValueColumns();
    ASSERT_EQ(LHolder.RecordDoubles(0) != nullptr, LKept);
    for (const char* LName : {"u", "n"}) {
      const TfcxSliceField& LField = *LSlice.GetSliceFieldByName(LName);
      TfcxRecordColumn LColumn(LField, kRows, {});
      const bool LDouble = LName[0] == 'u';
      ASSERT_EQ(LColumn.Indexed(), !LDouble) << LName;
      ASSERT_EQ(LColumn.Numeric(), LDouble ? TfcxRecordColumn::nkDouble : TfcxRecordColumn::nkOrdinal);
      ASSERT_EQ(LColumn.RecordDoubles() != nullptr, LDouble) << LName;
      ASSERT_EQ(LColumn.RecordInts() != nullptr, !LDouble) << LName;
      if (LDouble) {
        ASSERT_EQ(LColumn.RecordDoubles() == LHolder.RecordDoubles(0), LKept);
      }
      for (int R = 0; R < kRows; ++R) {
        const Variant LValue = LField.GetUVValueFromRec(R);
        const bool LNull = LColumn.RecordNull(R);
        ASSERT_EQ(LNull, LValue.IsEmptyOrNull()) << LName << " record " << R;
        if (LNull) continue;
        if (LDouble)
          ASSERT_EQ(LColumn.RecordDoubles()[R], LValue.AsDouble()) << "record " << R;
        else
          ASSERT_EQ(LColumn.RecordInts()[R], LValue.AsInt64()) << "record " << R;
      }
      LColumn.EnsureIndexed();
      ASSERT_TRUE(LColumn.Indexed());
      EXPECT_TRUE(LColumn.Ascending()) << LName;
      for (int R = 0; R < kRows; ++R) {
        const int32_t LIndex = LColumn.UniqueIndex(R);
        const bool LNull = LColumn.RecordNull(R);
        ASSERT_EQ(LColumn.IsNullIndex(LIndex), LNull) << LName << " record " << R;
        ASSERT_EQ(LIndex, LField.GetUVIndexFromRec(R)) << LName << " record " << R;
        if (LNull) continue;
        if (LDouble)
          ASSERT_EQ(LColumn.DoubleOf(LIndex), LColumn.RecordDoubles()[R]) << "record " << R;
        else
          ASSERT_EQ(LColumn.IntOf(LIndex), LColumn.RecordInts()[R]) << "record " << R;
      }
    }
    // Every third record (a filtered slice): the doubles read straight, the indexes later.
    {
      const TfcxSliceField& LField = *LSlice.GetSliceFieldByName("u");
      std::vector<int32_t> LAbsolute;
      for (int R = 0; R < kRows; R += 3) LAbsolute.push_back(R);
      // A record beyond the cube's reads as null.
      LAbsolute.push_back(kRows);
      TfcxRecordColumn LColumn(LField, static_cast<int>(LAbsolute.size()), LAbsolute);
      ASSERT_FALSE(LColumn.Indexed());
      LColumn.EnsureIndexed();
      ASSERT_NE(LColumn.RecordDoubles(), LHolder.RecordDoubles(0));
      EXPECT_TRUE(LColumn.RecordNull(LAbsolute.size() - 1));
      LAbsolute.pop_back();
      for (size_t P = 0; P < LAbsolute.size(); ++P) {
        const Variant LValue = LField.GetUVValueFromRec(LAbsolute[P]);
        ASSERT_EQ(LColumn.RecordNull(P), LValue.IsEmptyOrNull()) << "record " << LAbsolute[P];
        ASSERT_EQ(LColumn.UniqueIndex(P), LField.GetUVIndexFromRec(LAbsolute[P]));
        if (!LColumn.RecordNull(P)) {
          ASSERT_EQ(LColumn.RecordDoubles()[P], LValue.AsDouble());
        }
      }
    }
    for (const char* LName : {"f", "t"}) {
      const TfcxRecordColumn LColumn(*LSlice.GetSliceFieldByName(LName), kRows, {});
      EXPECT_EQ(LColumn.RecordDoubles(), nullptr) << LName;
      EXPECT_EQ(LColumn.RecordInts(), nullptr) << LName;
    }
  }
  TfcxWorkerTeam::SetWorkerCount(LBefore);
}

// Fields that are not nearly unique keep no index per record: each record's index comes from its
// slot in the store, one at a time or run by run, as the field itself gives it, for all records
// and for a subset (a record beyond the cube has none); their values per index agree.
TEST(fcxRecordColumn, FieldsOfFewValuesReadTheirIndexesFromTheSlots) {
  constexpr int kRows = 70001;
  TfcxMemTestCube LCube = MakeCube(kRows);
  TfcxSlice LSlice;
  LSlice.SetCube(&LCube.Cube());
  std::vector<int32_t> LEveryThird;
  for (int R = 1; R < kRows; R += 3) LEveryThird.push_back(R);
  LEveryThird.push_back(kRows);
  const int LBefore = TfcxWorkerTeam::WorkerCount();
  for (const int LWorkers : {1, 4})
    for (const char* LName : {"f", "g", "s"})
      for (const bool LSubset : {false, true}) {
        SCOPED_TRACE(std::string(LName) + ", " + std::to_string(LWorkers) + " workers" +
                     (LSubset ? ", every third record" : ""));
        TfcxWorkerTeam::SetWorkerCount(LWorkers);
        const TfcxSliceField& LField = *LSlice.GetSliceFieldByName(LName);
        const std::span<const int32_t> LAbsolute =
            LSubset ? std::span<const int32_t>(LEveryThird) : std::span<const int32_t>();
        const int LCount = LSubset ? static_cast<int>(LEveryThird.size()) : kRows;
        TfcxRecordColumn LColumn(LField, LCount, LAbsolute);
        ASSERT_TRUE(LColumn.Indexed());
        ASSERT_EQ(LColumn.Count(), static_cast<size_t>(LCount));
        LColumn.EnsureValues();
        const auto RecordOf = [&](int P) { return LSubset ? LEveryThird[P] : P; };
        std::vector<int32_t> LBuffer(LCount);
        // Runs of odd lengths, the last one cut short.
        for (int LFirst = 0, LRun = 1; LFirst < LCount; LFirst += LRun, LRun = LRun * 3 + 2) {
          const int LLength = std::min(LRun, LCount - LFirst);
          const int32_t* LIndexes = LColumn.Indexes(LFirst, LLength, LBuffer.data());
          for (int K = 0; K < LLength; ++K) {
            const int P = LFirst + K;
            const int LRecord = RecordOf(P);
            const int32_t LExpected = LRecord < kRows ? LField.GetUVIndexFromRec(LRecord) : -1;
            ASSERT_EQ(LIndexes[K], LExpected) << "position " << P;
            ASSERT_EQ(LColumn.UniqueIndex(P), LExpected) << "position " << P;
            if (LRecord == kRows) continue;
            const Variant LValue = LField.GetUVValueFromRec(LRecord);
            ASSERT_EQ(LColumn.IsNullIndex(LExpected), LValue.IsEmptyOrNull()) << "position " << P;
            ASSERT_TRUE(LColumn.Value(P) == LValue) << "position " << P;
          }
        }
        EXPECT_EQ(LColumn.RecordInts(), nullptr);
        EXPECT_EQ(LColumn.RecordDoubles(), nullptr);
      }
  TfcxWorkerTeam::SetWorkerCount(LBefore);
}

// Over every record the entries count as seen without a pass over the slots; the typed view is the
// one that marking the records' slots gives (all records named one by one).
TEST(fcxRecordColumn, EveryRecordGivesTheTypedViewOfTheRecordsMarked) {
  constexpr int kRows = 5003;
  TfcxMemTestCube LCube = MakeCube(kRows);
  TfcxSlice LSlice;
  LSlice.SetCube(&LCube.Cube());
  std::vector<int32_t> LEvery(kRows);
  for (int R = 0; R < kRows; ++R) LEvery[R] = R;
  for (const char* LName : {"f", "g", "s"}) {
    SCOPED_TRACE(LName);
    const TfcxSliceField& LField = *LSlice.GetSliceFieldByName(LName);
    TfcxRecordColumn LAll(LField, kRows, {});
    TfcxRecordColumn LMarked(LField, kRows, LEvery);
    LAll.EnsureValues();
    LMarked.EnsureValues();
    EXPECT_EQ(LAll.Numeric(), LMarked.Numeric());
    EXPECT_EQ(LAll.OrdinalType(), LMarked.OrdinalType());
    EXPECT_EQ(LAll.Ascending(), LMarked.Ascending());
    EXPECT_EQ(LAll.OneSigned(), LMarked.OneSigned());
    ASSERT_EQ(LAll.IndexCount(), LMarked.IndexCount());
    for (int32_t I = 0; I < static_cast<int32_t>(LAll.IndexCount()); ++I) {
      ASSERT_EQ(LAll.IsNullIndex(I), LMarked.IsNullIndex(I)) << "index " << I;
      ASSERT_TRUE(LAll.ValueOfIndex(I) == LMarked.ValueOfIndex(I)) << "index " << I;
    }
  }
}

}  // namespace
