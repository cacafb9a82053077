#include "cube_store/cube/fcxSourceHolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/base/rtlExceptions.h"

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

}  // namespace
