#include "cube_store/cube/fcxSourceHolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cube_store/base/fcxWorkerTeam.h"
#include "cube_store/cube/fcxCube.h"
#include "platform/base/rtlExceptions.h"
#include "platform/base/rtlStreams.h"
#include "tests/cube_store/support/fcxMemTestCube.h"

namespace {

struct TCapacityCase {
  const char* Name;
  std::function<void(TfcxSourceHolder&)> Steps;
  int RecordsCount;
  int Capacity;
};

TEST(fcxSourceHolder, CapacitySteps) {
  const auto LAddRecords = [](int N) {
    return [N](TfcxSourceHolder& AHolder) {
      for (int I = 0; I < N; ++I) AHolder.AddRecord();
    };
  };
  const TCapacityCase LCases[] = {
      {"one record", LAddRecords(1), 1, 10000},
      {"a full step", LAddRecords(10000), 10000, 10000},
      {"the 10,001st record", LAddRecords(10001), 10001, 20000},
      {"AddRecords beyond a step", [](TfcxSourceHolder& H) { H.AddRecords(25000); }, 25000, 25000},
      {"AddRecords within a step", [](TfcxSourceHolder& H) { H.AddRecords(5); }, 5, 10000},
      {"AddRecords(0)", [](TfcxSourceHolder& H) { H.AddRecords(0); }, 0, 0},
      {"AddRecords into the free part",
       [](TfcxSourceHolder& H) {
         H.AddRecords(5);
         H.AddRecords(9995);
       },
       10000, 10000},
      {"trimmed, then one more",
       [](TfcxSourceHolder& H) {
         H.AddRecords(12);
         H.Recapacity();
         H.AddRecord();
       },
       13, 10012},
  };
  for (const TCapacityCase& LCase : LCases) {
    TfcxSourceHolder LHolder(nullptr);
    LHolder.AddFields(2);
    LCase.Steps(LHolder);
    EXPECT_EQ(LHolder.RecordsCount(), LCase.RecordsCount) << LCase.Name;
    EXPECT_EQ(LHolder.Capacity(), LCase.Capacity) << LCase.Name;
  }
}

TEST(fcxSourceHolder, NewSlotsAreEmpty) {
  TfcxSourceHolder LHolder(nullptr);
  LHolder.AddFields(3);
  // Beyond one chunk, so that slots of a second chunk and of a reused one are seen too.
  const int LCount = fcxRecordChunkSize + 10;
  LHolder.AddRecords(LCount);
  for (int LRow : {0, fcxRecordChunkSize - 1, fcxRecordChunkSize, LCount - 1})
    for (int LField = 0; LField < 3; ++LField)
      EXPECT_EQ(LHolder.GetEntry(LRow, LField), fcxNoUV) << LRow << " " << LField;
  LHolder.SetEntry(LCount - 1, 2, 0);
  LHolder.SetEntry(5, 1, 77);
  EXPECT_EQ(LHolder.GetEntry(LCount - 1, 2), 0u);
  EXPECT_EQ(LHolder.GetRecord(5).Get(1), 77u);
  // Taking records back empties their slots for the records that come next.
  LHolder.Truncate(fcxRecordChunkSize + 1, fcxRecordChunkSize + 1);
  LHolder.AddRecords(9);
  EXPECT_EQ(LHolder.GetEntry(LCount - 1, 2), fcxNoUV);
  EXPECT_EQ(LHolder.GetEntry(5, 1), 77u);
  EXPECT_THROW(LHolder.Truncate(LCount + 1, LCount + 1), rtl::EListError);
}

// Slots reserved ahead add no records; a run of entries set at once may cross into the next chunk.
TEST(fcxSourceHolder, ReservedSlotsAndRunsOfEntries) {
  TfcxSourceHolder LHolder(nullptr);
  LHolder.AddFields(2);
  LHolder.ReserveRecords(fcxRecordChunkSize + 10);
  EXPECT_EQ(LHolder.RecordsCount(), 0);
  EXPECT_EQ(LHolder.Capacity(), 0);
  // Slots start one byte wide.
  EXPECT_EQ(LHolder.AllocatedBytes(), size_t{2} * (fcxRecordChunkSize + 10));
  LHolder.AddRecords(fcxRecordChunkSize + 10);
  const TfcxCommonUV LEntries[] = {11, 12, 13, 14, 15, 16};
  LHolder.SetEntries(fcxRecordChunkSize - 3, 1, LEntries);
  for (int I = 0; I < 6; ++I) {
    EXPECT_EQ(LHolder.GetEntry(fcxRecordChunkSize - 3 + I, 1), LEntries[I]) << I;
    EXPECT_EQ(LHolder.GetEntry(fcxRecordChunkSize - 3 + I, 0), fcxNoUV) << I;
  }
  EXPECT_EQ(LHolder.GetEntry(fcxRecordChunkSize + 3, 1), fcxNoUV);
  // Emptying a run across the chunks leaves the slots around it and the other field as they are.
  LHolder.SetEntry(fcxRecordChunkSize - 3, 0, 21);
  LHolder.ClearEntries(fcxRecordChunkSize - 2, 1, 4);
  EXPECT_EQ(LHolder.GetEntry(fcxRecordChunkSize - 3, 1), LEntries[0]);
  for (int I = 1; I < 5; ++I)
    EXPECT_EQ(LHolder.GetEntry(fcxRecordChunkSize - 3 + I, 1), fcxNoUV) << I;
  EXPECT_EQ(LHolder.GetEntry(fcxRecordChunkSize + 2, 1), LEntries[5]);
  EXPECT_EQ(LHolder.GetEntry(fcxRecordChunkSize - 3, 0), 21u);
}

TEST(fcxSourceHolder, FieldSlots) {
  TfcxSourceHolder LHolder(nullptr);
  LHolder.AddFields(2);
  LHolder.AddRecords(3);
  for (int LRow = 0; LRow < 3; ++LRow) {
    LHolder.SetEntry(LRow, 0, 10 + LRow);
    LHolder.SetEntry(LRow, 1, 20 + LRow);
  }
  LHolder.AddFields(0);
  EXPECT_EQ(LHolder.BaseFieldsCount(), 2);
  LHolder.DeleteField(2);
  LHolder.DeleteField(-1);
  EXPECT_EQ(LHolder.BaseFieldsCount(), 2);

  LHolder.AddField(1);  // between the two
  ASSERT_EQ(LHolder.BaseFieldsCount(), 3);
  EXPECT_EQ(LHolder.GetEntry(2, 0), 12u);
  EXPECT_EQ(LHolder.GetEntry(2, 1), fcxNoUV);
  EXPECT_EQ(LHolder.GetEntry(2, 2), 22u);
  EXPECT_EQ(LHolder.GetRecord(1).Count(), 3);
  EXPECT_THROW(LHolder.AddField(4), rtl::EListError);

  LHolder.DeleteField(0);
  EXPECT_EQ(LHolder.GetEntry(0, 1), 20u);
  // A field added later has slots for the records there are, and for those to come.
  LHolder.AddFields(1);
  LHolder.AddRecord();
  EXPECT_EQ(LHolder.GetEntry(3, 2), fcxNoUV);
  EXPECT_EQ(LHolder.GetEntry(1, 2), fcxNoUV);
}

// A small cube holds little; after Recapacity every cube holds one slot per record and field, as
// wide as the largest entry its column has held needs, within the first chunk and across chunks,
// and records added afterwards start empty.
TEST(fcxSourceHolder, SlotsAreAsNarrowAsTheirEntriesAllow) {
  struct TWidthCase {
    TfcxCommonUV Entry;
    int Bytes;
  };
  const TWidthCase LWidths[] = {{5, 1},         {254, 1},      {255, 2},
                                {65534, 2},     {65535, 3},    {70000, 3},
                                {0xFFFFFE, 3},  {0xFFFFFF, 4}, {0x7FFFFFFF, 4}};
  for (const int LRecords : {100, fcxRecordChunkSize + 12345}) {
    for (const TWidthCase& W : LWidths) {
      SCOPED_TRACE(std::to_string(LRecords) + " records, entry " + std::to_string(W.Entry));
      TfcxSourceHolder LHolder(nullptr);
      LHolder.AddFields(2);
      LHolder.AddRecords(LRecords);
      LHolder.SetEntry(0, 1, 3);
      LHolder.SetEntry(LRecords - 1, 1, W.Entry);
      EXPECT_EQ(LHolder.SlotBytes(0), 1);
      EXPECT_EQ(LHolder.SlotBytes(1), W.Bytes);
      if (LRecords == 100) {
        EXPECT_LE(LHolder.AllocatedBytes(), size_t{5} * 65536);
      }
      LHolder.Recapacity();
      EXPECT_EQ(LHolder.AllocatedBytes(), size_t(1 + W.Bytes) * LRecords);
      LHolder.AddRecord();
      // Widening kept what the narrower slots held.
      EXPECT_EQ(LHolder.GetEntry(0, 1), 3u);
      EXPECT_EQ(LHolder.GetEntry(LRecords - 1, 1), W.Entry);
      EXPECT_EQ(LHolder.GetEntry(LRecords - 2, 1), fcxNoUV);
      EXPECT_EQ(LHolder.GetEntry(LRecords, 1), fcxNoUV);
      EXPECT_EQ(LHolder.GetEntry(LRecords, 0), fcxNoUV);
    }
  }
}

// A run of entries widens its column once, to the width its largest entry needs; WidenFor makes
// room ahead without changing a slot; bulk reads give the raw slots at every width.
TEST(fcxSourceHolder, RunsWidenAndBulkReadsSeeEveryWidth) {
  TfcxSourceHolder LHolder(nullptr);
  LHolder.AddFields(3);
  const int LCount = fcxRecordChunkSize + 100;
  LHolder.AddRecords(LCount);
  const TfcxCommonUV LRun[] = {1, 300, 2, fcxNoUV};
  LHolder.SetEntries(fcxRecordChunkSize - 2, 0, LRun);
  EXPECT_EQ(LHolder.SlotBytes(0), 2);
  LHolder.SetEntry(7, 1, 9);
  LHolder.WidenFor(1, 100000);
  EXPECT_EQ(LHolder.SlotBytes(1), 3);
  EXPECT_EQ(LHolder.GetEntry(7, 1), 9u);
  LHolder.WidenFor(1, 10);
  EXPECT_EQ(LHolder.SlotBytes(1), 3);
  LHolder.SetEntry(fcxRecordChunkSize + 1, 2, 200);
  for (int LField = 0; LField < 3; ++LField) {
    std::vector<uint32_t> LRaw(8);
    LHolder.ReadSlots(fcxRecordChunkSize - 3, LField, LRaw.size(), LRaw.data());
    for (int I = 0; I < 8; ++I)
      EXPECT_EQ(LRaw[I], LHolder.GetEntry(fcxRecordChunkSize - 3 + I, LField) + 1)
          << LField << " " << I;
  }
  EXPECT_EQ(LHolder.GetEntry(fcxRecordChunkSize - 1, 0), 300u);
  EXPECT_EQ(LHolder.GetEntry(fcxRecordChunkSize + 1, 0), fcxNoUV);
  // A field inserted later starts narrow whatever its neighbours hold.
  LHolder.AddField(0);
  EXPECT_EQ(LHolder.SlotBytes(0), 1);
  EXPECT_EQ(LHolder.SlotBytes(1), 2);
  EXPECT_EQ(LHolder.GetEntry(fcxRecordChunkSize - 1, 1), 300u);
}

// One column widened step by step to every width keeps every entry it held, within a chunk and
// across the chunk border; single reads, bulk reads and VisitSlots see the slots at their width.
TEST(fcxSourceHolder, WideningKeepsEveryEntryAtEveryWidth) {
  struct TStep {
    TfcxCommonUV Entry;
    int Bytes;
  };
  const TStep LSteps[] = {{200, 1},       {0xFFFE, 2},   {0xFFFF, 3},
                          {0xFFFFFE, 3},  {0xFFFFFF, 4}, {0xFFFFFFFE, 4}};
  TfcxSourceHolder LHolder(nullptr);
  LHolder.AddFields(1);
  const int LCount = fcxRecordChunkSize + 8;
  LHolder.AddRecords(LCount);
  LHolder.Recapacity();
  const int LFrom = fcxRecordChunkSize - 3;
  std::vector<TfcxCommonUV> LExpected(16, fcxNoUV);  // records LFrom - 5 .. LFrom + 10
  for (size_t S = 0; S < std::size(LSteps); ++S) {
    SCOPED_TRACE("entry " + std::to_string(LSteps[S].Entry));
    LHolder.SetEntry(LFrom + static_cast<int>(S), 0, LSteps[S].Entry);
    LExpected[5 + S] = LSteps[S].Entry;
    LHolder.SetEntry(static_cast<int>(S), 0, LSteps[S].Entry - 1);
    ASSERT_EQ(LHolder.SlotBytes(0), LSteps[S].Bytes);
    EXPECT_EQ(LHolder.AllocatedBytes(), static_cast<size_t>(LCount) * LSteps[S].Bytes);
    for (size_t K = 0; K <= S; ++K)
      EXPECT_EQ(LHolder.GetEntry(static_cast<int>(K), 0), LSteps[K].Entry - 1) << K;
    std::vector<uint32_t> LRaw(LExpected.size());
    LHolder.ReadSlots(LFrom - 5, 0, LRaw.size(), LRaw.data());
    size_t LVisited = 0;
    LHolder.VisitSlots(LFrom - 5, 0, LExpected.size(),
                       [&](const auto* ASlots, size_t AFirst, size_t ARun) {
                         EXPECT_EQ(static_cast<int>(sizeof(*ASlots)), LSteps[S].Bytes);
                         for (size_t I = 0; I < ARun; ++I) {
                           const size_t P = AFirst + I - (LFrom - 5);
                           EXPECT_EQ(uint32_t{ASlots[I]}, LExpected[P] + 1) << P;
                         }
                         LVisited += ARun;
                       });
    EXPECT_EQ(LVisited, LExpected.size());
    for (size_t P = 0; P < LExpected.size(); ++P) {
      EXPECT_EQ(LHolder.GetEntry(LFrom - 5 + static_cast<int>(P), 0), LExpected[P]) << P;
      EXPECT_EQ(LRaw[P], LExpected[P] + 1) << P;
    }
  }
  // A run of entries writes 3-byte slots across the border too, widening nothing.
  TfcxSourceHolder LRuns(nullptr);
  LRuns.AddFields(1);
  LRuns.AddRecords(LCount);
  const TfcxCommonUV LRun[] = {70000, 1, fcxNoUV, 0xFFFFFE, 3};
  LRuns.SetEntries(fcxRecordChunkSize - 2, 0, LRun);
  EXPECT_EQ(LRuns.SlotBytes(0), 3);
  for (int I = 0; I < 5; ++I) EXPECT_EQ(LRuns.GetEntry(fcxRecordChunkSize - 2 + I, 0), LRun[I]);
  EXPECT_EQ(LRuns.GetEntry(fcxRecordChunkSize + 3, 0), fcxNoUV);
}

// v: a double of nearly one value per record, with nulls; k: a few integers. ARows records whose
// v values start at AFirstValue.
void FillValues(rtl::TMemDataSet& AData, int ARows, int AFirstValue) {
  AData.AddFieldDef("v", rtl::ftFloat);
  AData.AddFieldDef("k", rtl::ftInteger);
  AData.CreateDataSet();
  for (int R = 0; R < ARows; ++R) {
    // Not in value order, so that records meet the value-sorted dictionary at random.
    const int LValue = AFirstValue + static_cast<int>(int64_t{R} * 7919 % ARows);
    AData.AppendRecord({R % 9 == 4 ? rtl::Variant::Null() : rtl::Variant(LValue * 0.5),
                        int32_t(R % 5)});
  }
}

// The record-order values of field AField are there, and every record's value or null mark is
// what its slot and the dictionary give.
void ExpectRecordOrderValues(const TfcxCube& ACube, int AField) {
  const TfcxSourceHolder& LHolder = ACube.SourceHolder();
  const double* LDoubles = LHolder.RecordDoubles(AField);
  const uint64_t* LNulls = LHolder.RecordNulls(AField);
  ASSERT_NE(LDoubles, nullptr);
  ASSERT_NE(LNulls, nullptr);
  const TfcxCommonField& LField = *ACube.Fields().GetItem(AField);
  for (int R = 0; R < LHolder.RecordsCount(); ++R) {
    const rtl::Variant LValue = LHolder.GetUniqueValueAsVariant(R, LField);
    const bool LNull = (LNulls[R >> 6] >> (R & 63)) & 1;
    ASSERT_EQ(LNull, LValue.IsEmptyOrNull()) << "record " << R;
    if (!LNull) {
      ASSERT_EQ(LDoubles[R], LValue.AsDouble()) << "record " << R;
    }
  }
}

class fcxSourceHolderValues : public ::testing::Test {
 protected:
  // Enough records for the values to be read in two parts side by side.
  static constexpr int kRows = 140000;
  static constexpr int kMoreRows = 3000;

  void SetUp() override {
    FWorkers = TfcxWorkerTeam::WorkerCount();
    TfcxWorkerTeam::SetWorkerCount(4);
  }
  void TearDown() override { TfcxWorkerTeam::SetWorkerCount(FWorkers); }

  int FWorkers = 1;
  TfcxMemTestCube FCube{[](rtl::TMemDataSet& AData) { FillValues(AData, kRows, 0); }};
};

// After a load, an append (from a source or a stream), a failed append and a stream read, the
// nearly unique field keeps its values in record order, and the field of few values none.
TEST_F(fcxSourceHolderValues, RecordOrderValuesFollowLoadsAndAppends) {
  TfcxCube& LCube = FCube.Cube();
  rtl::TMemDataSet LMore;
  FillValues(LMore, kMoreRows, kRows - 1000);
  TfcxTestDataSource LMoreSource;
  LMoreSource.SetSourceDataSet(&LMore);
  LCube.SetDataSource(&LMoreSource);
  rtl::TMemoryStream LStream;
  struct TStep {
    const char* Name;
    std::function<void()> Run;
    int Records;
  };
  const TStep LSteps[] = {
      {"load", [] {}, kRows},
      {"append", [&] { LCube.AppendData(); }, kRows + kMoreRows},
      {"failed append",
       [&] {
         LCube.OnProgress = [](TfcxCube*, TfcxProgressType, int AProgress) {
           if (AProgress == 2) throw std::runtime_error("the connection broke");
         };
         EXPECT_THROW(LCube.AppendData(), std::runtime_error);
         LCube.OnProgress = nullptr;
       },
       kRows + kMoreRows},
      {"stream append",
       [&] {
         LCube.SaveToStream(LStream, rtl::TCompressionLevel::clNone);
         LStream.SetPosition(0);
         ASSERT_TRUE(LCube.AppendFromStream(LStream));
       },
       2 * (kRows + kMoreRows)},
  };
  for (const TStep& LStep : LSteps) {
    SCOPED_TRACE(LStep.Name);
    LStep.Run();
    ASSERT_TRUE(LCube.Active());
    ASSERT_EQ(LCube.RecordsCount(), LStep.Records);
    ExpectRecordOrderValues(LCube, 0);
    EXPECT_EQ(LCube.SourceHolder().RecordDoubles(1), nullptr);
  }
  LStream.SetPosition(0);
  TfcxCube LRead;
  ASSERT_TRUE(LRead.LoadFromStream(LStream));
  ASSERT_EQ(LRead.RecordsCount(), kRows + kMoreRows);
  ExpectRecordOrderValues(LRead, 0);
}

// A slot of the field written after the load, or a change of the record count, drops the values
// (the readers fall back to the dictionary); other fields' slots keep them, and a field added or
// deleted before them moves them along. They count in the bytes the store holds.
TEST_F(fcxSourceHolderValues, ChangesDropTheValues) {
  TfcxSourceHolder& LHolder = FCube.Cube().SourceHolder();
  ASSERT_NE(LHolder.RecordDoubles(0), nullptr);
  const size_t LWith = LHolder.AllocatedBytes();
  LHolder.SetEntry(3, 1, LHolder.GetEntry(3, 1));
  EXPECT_NE(LHolder.RecordDoubles(0), nullptr);
  LHolder.SetEntry(3, 0, LHolder.GetEntry(5, 0));
  EXPECT_EQ(LHolder.RecordDoubles(0), nullptr);
  EXPECT_EQ(LHolder.RecordNulls(0), nullptr);
  EXPECT_EQ(LWith - LHolder.AllocatedBytes(),
            size_t{kRows} * sizeof(double) + (kRows + 63) / 64 * sizeof(uint64_t));
  LHolder.BuildValueColumns();
  ExpectRecordOrderValues(FCube.Cube(), 0);
  EXPECT_EQ(LHolder.RecordDoubles(0)[3], LHolder.RecordDoubles(0)[5]);
  const double* LValues = LHolder.RecordDoubles(0);
  LHolder.AddField(0);
  EXPECT_EQ(LHolder.RecordDoubles(0), nullptr);
  EXPECT_EQ(LHolder.RecordDoubles(1), LValues);
  LHolder.DeleteField(0);
  EXPECT_EQ(LHolder.RecordDoubles(0), LValues);
  const std::function<void()> LDrops[] = {
      [&] { LHolder.AddRecord(); },
      [&] { LHolder.Truncate(kRows - 1, kRows - 1); },
      [&] { LHolder.ClearEntries(0, 0, 1); },
      [&] { LHolder.DropValueColumns(); },
  };
  for (const auto& LDrop : LDrops) {
    LHolder.BuildValueColumns();
    ASSERT_NE(LHolder.RecordDoubles(0), nullptr);
    LDrop();
    EXPECT_EQ(LHolder.RecordDoubles(0), nullptr);
  }
}

}  // namespace
