#include "slice_engine/kernel/fcxSlotBuckets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cube_store/base/fcxWorkerTeam.h"
#include "cube_store/cube/fcxSourceHolder.h"
#include "platform/data/rtlMemDataSet.h"
#include "slice_engine/kernel/fcxFastFold.h"
#include "slice_engine/kernel/fcxRecordColumn.h"
#include "slice_engine/slice/fcxSlice.h"
#include "slice_engine/slice/fcxSliceField.h"
#include "tests/cube_store/support/fcxMemTestCube.h"

namespace {

using rtl::Variant;

constexpr int kRows = 150000;
constexpr int kSlots = 70000;

// u: nearly unique doubles with nulls (and -0.0); p: few integers of one sign with nulls; n:
// nearly unique integers; q: 250 integers of one sign with nulls, large enough for sums to leave
// 32 bits.
TfcxMemTestCube MakeCube() {
  return TfcxMemTestCube([&](rtl::TMemDataSet& AData) {
    AData.AddFieldDef("u", rtl::ftFloat);
    AData.AddFieldDef("p", rtl::ftInteger);
    AData.AddFieldDef("n", rtl::ftInteger);
    AData.AddFieldDef("q", rtl::ftInteger);
    AData.CreateDataSet();
    std::mt19937 LRandom(11);
    for (int R = 0; R < kRows; ++R) {
      AData.Append();
      if (R % 11 == 0)
        AData.SetNull(0);
      else if (R % 1000 == 1)
        AData.SetValue(0, Variant(-0.0));
      else
        AData.SetValue(0, Variant(static_cast<double>(LRandom() % 10000000) / 7.0 - 500000.0));
      if (R % 7 == 3)
        AData.SetNull(1);
      else
        AData.SetValue(1, Variant(static_cast<int32_t>(LRandom() % 300)));
      AData.SetValue(2, Variant(static_cast<int32_t>(LRandom() % 10000000) - 5000000));
      if (R % 13 == 5)
        AData.SetNull(3);
      else
        AData.SetValue(3, Variant(static_cast<int32_t>(LRandom() % 250) * 40000));
      AData.Post();
    }
  });
}

// Slot of each record: spread at random, the last 100 slots left empty, and slots 69850.. taking
// only records whose u is null.
std::vector<int32_t> RecordSlots() {
  std::vector<int32_t> LSlots(kRows);
  std::mt19937 LRandom(3);
  for (int R = 0; R < kRows; ++R)
    LSlots[R] =
        R % 22 == 0 ? kSlots - 150 + R % 50 : static_cast<int32_t>(LRandom() % (kSlots - 150));
  return LSlots;
}

// The cells of a fold, made in a block of their own.
struct TFolded {
  TFolded(TfcxAgrFunc AAgrFunc, const TfcxRecordColumn* AColumn) {
    Block.resize(static_cast<size_t>(kSlots) * sizeof(TfcxCell));
    Fold = std::make_unique<TfcxFastFold>(AAgrFunc, false, AColumn, Cells(), kSlots);
  }
  ~TFolded() {
    Fold.reset();
    for (int S = 0; S < kSlots; ++S) std::destroy_at(&Cells()[S]);
  }
  TfcxCell* Cells() { return reinterpret_cast<TfcxCell*>(Block.data()); }
  void Finish() {
    Fold->FinishSlots(0, kSlots);
    Fold->EndFinish();
  }
  TfcxLargeArray<uint8_t> Block;
  std::unique_ptr<TfcxFastFold> Fold;
};

bool Same(const Variant& A, const Variant& B) {
  if (A.VarType() != B.VarType()) return false;
  if (A.VarType() == rtl::varDouble) {
    const double LA = A.RawDouble(), LB = B.RawDouble();
    return std::memcmp(&LA, &LB, sizeof LA) == 0;
  }
  return A.IsEmptyOrNull() || A.RawInt64() == B.RawInt64();
}

struct TFunction {
  TfcxAgrFunc AgrFunc;
  const char* Field;  // nullptr: counting records
};

// Sorted by slot in waves of ranges, and each range added in pieces, the records leave every
// cell exactly as folding them in record order does: sums of doubles bit for bit, the integer
// sum's type, nulls, untouched cells. Groups of one to four folds, one to three ranges (on
// workers side by side, as are the buckets), waves of one record and of many; records of 2 to 34
// bytes. The sums over q keep each record's raw slot value, a byte.
TEST(fcxSlotBuckets, RecordsSortedBySlotFoldAsInRecordOrder) {
  TfcxMemTestCube LCube = MakeCube();
  TfcxSlice LSlice;
  LSlice.SetCube(&LCube.Cube());
  LCube.Cube().SourceHolder().BuildValueColumns();
  const int LWorkers = TfcxWorkerTeam::WorkerCount();
  TfcxWorkerTeam::SetWorkerCount(4);
  std::vector<std::unique_ptr<TfcxRecordColumn>> LColumns;
  // The columns as a computation prepares them: indexed for folds other than sums.
  auto Column = [&](const TFunction& AFunction) -> const TfcxRecordColumn* {
    if (AFunction.Field == nullptr) return nullptr;
    LColumns.push_back(std::make_unique<TfcxRecordColumn>(
        *LSlice.GetSliceFieldByName(AFunction.Field), kRows, std::span<const int32_t>()));
    if (AFunction.AgrFunc != af_Sum && AFunction.AgrFunc != af_Avg)
      LColumns.back()->EnsureIndexed();
    return LColumns.back().get();
  };
  const std::vector<int32_t> LSlots = RecordSlots();
  const std::vector<std::vector<TFunction>> LGroups = {
      {{af_Sum, "u"}},
      {{af_Avg, "u"}, {af_Sum, "p"}},
      {{af_Sum, "q"}, {af_Avg, "q"}},
      {{af_Count, nullptr}, {af_Count, "u"}, {af_Max, "n"}},
      {{af_Sum, "u"}, {af_Avg, "p"}, {af_Min, "n"}, {af_Min, "u"}},
      {{af_Sum, "u"}, {af_Avg, "u"}},
      {{af_Sum, "u"}, {af_Avg, "u"}, {af_Avg, "u"}, {af_Sum, "u"}},
  };
  for (const std::vector<TFunction>& LGroup : LGroups) {
    for (const int LRanges : {1, 3}) {
      SCOPED_TRACE(std::to_string(LGroup.size()) + " folds, " + std::to_string(LRanges) +
                   " ranges");
      std::vector<std::unique_ptr<TFolded>> LExpected, LSorted;
      std::vector<TfcxFastFold*> LFolds;
      for (const TFunction& LFunction : LGroup) {
        const TfcxRecordColumn* LColumn = Column(LFunction);
        ASSERT_TRUE(TfcxFastFold::Supports(LFunction.AgrFunc, false, LColumn));
        LExpected.push_back(std::make_unique<TFolded>(LFunction.AgrFunc, LColumn));
        LSorted.push_back(std::make_unique<TFolded>(LFunction.AgrFunc, LColumn));
        ASSERT_TRUE(LSorted.back()->Fold->LanesPartials());
        if (LFunction.Field != nullptr && std::string(LFunction.Field) == "q") {
          ASSERT_EQ(LSorted.back()->Fold->InputBytes(), 1u);
        }
        LFolds.push_back(LSorted.back()->Fold.get());
        LExpected.back()->Fold->AddRecords(LSlots, 0, nullptr);
      }
      const std::vector<int> LWaves = {70001, 1, kRows - 70002};
      const size_t LRangeRecords = (70001 + LRanges - 1) / LRanges;
      TfcxSlotBuckets LBuckets(LFolds, kSlots, LRanges, LRangeRecords);
      ASSERT_GT(LBuckets.BucketCount(), 1);
      int LFirst = 0;
      for (const int LWave : LWaves) {
        const int LPerRange = (LWave + LRanges - 1) / LRanges;
        // Ranges and buckets side by side, as a computation runs them.
        TfcxWorkerTeam::RunShared(LRanges, [&](int R) {
          const int LFrom = LFirst + std::min(LWave, R * LPerRange);
          const int LTo = LFirst + std::min(LWave, (R + 1) * LPerRange);
          for (int LAt = LFrom; LAt < LTo; LAt += 1000) {
            const int LCount = std::min(1000, LTo - LAt);
            LBuckets.Add(R, std::span(LSlots).subspan(LAt, LCount), LAt);
          }
        });
        TfcxWorkerTeam::RunShared(LBuckets.BucketCount(), [&](int B) {
          LBuckets.FoldBucket(LBuckets.BucketCount() - 1 - B);
        });
        LBuckets.Clear();
        LFirst += LWave;
      }
      for (size_t F = 0; F < LGroup.size(); ++F) {
        LExpected[F]->Finish();
        LSorted[F]->Finish();
        int LDiffer = 0;
        for (int S = 0; S < kSlots; ++S)
          if (!Same(LExpected[F]->Cells()[S].Value, LSorted[F]->Cells()[S].Value) && ++LDiffer <= 3)
            ADD_FAILURE() << "fold " << F << " slot " << S << ": "
                          << LExpected[F]->Cells()[S].Value.AsString() << " against "
                          << LSorted[F]->Cells()[S].Value.AsString();
        EXPECT_EQ(LDiffer, 0) << "fold " << F;
      }
    }
  }
  TfcxWorkerTeam::SetWorkerCount(LWorkers);
}

// Sorting pays where the states lie beyond the caches, in buckets few enough to write at once,
// for folds that would take every record on one worker, and for several folds taking records
// several a slot; the states count once per range.
TEST(fcxSlotBuckets, PaysForStatesBeyondTheCachesTakenAloneOrByManyRecords) {
  TfcxMemTestCube LCube = MakeCube();
  TfcxSlice LSlice;
  LSlice.SetCube(&LCube.Cube());
  TfcxRecordColumn LColumn(*LSlice.GetSliceFieldByName("u"), kRows, {});
  const int LMany = 4 << 20;
  TfcxLargeArray<uint8_t> LBlock;
  LBlock.resize(static_cast<size_t>(LMany) * sizeof(TfcxCell));
  TfcxFastFold LSum(af_Sum, false, &LColumn, reinterpret_cast<TfcxCell*>(LBlock.data()), LMany);
  const TfcxFastFold* LOne[] = {&LSum};
  const TfcxFastFold* LTwo[] = {&LSum, &LSum};
  const TfcxFastFold* LFive[] = {&LSum, &LSum, &LSum, &LSum, &LSum};
  const size_t LRecords = size_t{100} << 20;
  struct TCase {
    std::span<const TfcxFastFold* const> Folds;
    int Slots;
    size_t Records;
    int Ranges;
    bool Alone;
    bool Pays;
  };
  const TCase LCases[] = {
      {LTwo, LMany, LRecords, 1, false, true},   {LOne, LMany, LRecords, 1, false, false},
      {LOne, LMany, LMany, 1, true, true},       {LTwo, LMany, LMany, 1, false, false},
      {LOne, 1 << 16, LRecords, 1, true, false}, {LOne, 1 << 30, size_t{1} << 40, 1, true, false},
      {LFive, LMany, LRecords, 1, true, false},
      // Alone, states beyond one core's cache; states that one range's cache would hold, but not
      // those of many ranges side by side.
      {LOne, 1 << 17, LRecords, 1, true, true},
      {LTwo, 1 << 16, LRecords, 1, false, false}, {LTwo, 1 << 16, LRecords, 16, false, true},
  };
  for (size_t C = 0; C < std::size(LCases); ++C) {
    const TCase& L = LCases[C];
    EXPECT_EQ(TfcxSlotBuckets::Pays(L.Folds, L.Slots, L.Records, L.Ranges, L.Alone), L.Pays)
        << "case " << C;
  }
}

}  // namespace
