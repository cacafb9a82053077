// The unique-value filter (declared with the other filters in fcxFilters.h): its field filters
// and the pass over the records.
#include <algorithm>
#include <functional>
#include <vector>

#include "cube_store/base/fcxWorkerTeam.h"
#include "cube_store/cube/fcxCube.h"
#include "cube_store/cube/fcxCubeField.h"
#include "cube_store/cube/fcxFields.h"
#include "cube_store/cube/fcxSourceHolder.h"
#include "cube_store/dictionary/fcxBaseUniqueValues.h"
#include "cube_store/filter/fcxCubeFieldFilter.h"
#include "cube_store/filter/fcxFilterManager.h"
#include "cube_store/filter/fcxFilters.h"
#include "platform/xml/rpXML.h"

namespace {

// The value index of AField for every raw slot of its top-level column (entry + 1; 0 is a slot
// never filled, which reads as the null entry); -1 where the field has no value. Empty when the
// field has no top-level dictionary.
std::vector<int32_t> ValueIndexOfSlots(const TfcxCommonField& AField, int& AColumn) {
  // Raw slots are read from the top-level field's column; a sub-field is reached from there
  // through the index maps, which MasterFieldsMap lists from the top level down.
  const TfcxCommonField& LTop = AField.Level() == 0 ? AField : *AField.MasterFieldsMap()[0];
  AColumn = LTop.Index();
  const auto* LTopField = dynamic_cast<const TfcxCommonUVField*>(&LTop);
  const TfcxBaseUniqueValues* LValues = LTopField != nullptr ? LTopField->UniqueValues() : nullptr;
  if (LValues == nullptr) return {};
  const TfcxDataTypeProcessor& LProcessor = LValues->DataTypeProcessor();
  const int LEntries = LProcessor.EntryCount();
  // Entry E sits at slot E + 1, so three entries need slots 0 to 3. Starting from -1 leaves slot 0
  // without a value when the dictionary has no null entry.
  std::vector<int32_t> LIndex(static_cast<size_t>(LEntries) + 1, -1);
  const TfcxCommonUV LNull = LValues->NullValue();
  if (LNull != fcxNoUV) LIndex[0] = LProcessor.GetIndex(LNull);
  for (int E = 0; E < LEntries; ++E) LIndex[E + 1] = LProcessor.GetIndex(static_cast<TfcxCommonUV>(E));
  const int LLevel = AField.Level();
  if (LLevel == 0) return LIndex;
  // A sub-field's index is mapped once per index of its top-level field.
  const auto& LMap = AField.MasterFieldsMap();
  // Here -2 means not worked out yet and -1 worked out without a value, so a miss is remembered
  // too and not looked up again.
  std::vector<int32_t> LMapped(static_cast<size_t>(LValues->Count()), -2);
  for (int32_t& LValue : LIndex) {
    // Such an index has nothing to map and would read outside LMapped.
    if (LValue < 0 || LValue >= static_cast<int32_t>(LMapped.size())) {
      LValue = -1;
      continue;
    }
    int32_t& LTarget = LMapped[LValue];
    if (LTarget == -2) {
      int V = LValue;
      // Goes down one level at a time: for a field at level 3 the index passes LMap[1], LMap[2]
      // and then the field's own map. A negative result on the way ends the walk.
      for (int K = 1; K < LLevel && V >= 0; ++K) V = LMap[K]->MapFromMasterIndex(V);
      LTarget = V >= 0 ? AField.MapFromMasterIndex(V) : -1;
    }
    LValue = LTarget;
  }
  return LIndex;
}

// One array the pass reads: the column of its field and, per raw slot, whether the array rejects
// the value, the value's index and the availability marks of the pass.
struct TTest {
  // Borrowed from the field filter, which has to outlive the pass.
  TfcxNewFilterArray* Array = nullptr;
  int Column = 0;
  // ValueOf and Reject have one element per raw slot, so a slot read from a record indexes them
  // directly.
  std::vector<int32_t> ValueOf;
  std::vector<uint8_t> Reject;
  // Sized only for a counting pass and empty otherwise.
  std::vector<uint8_t> Seen;
};

// An array with nothing filtered cannot reject a record and adds no test; its availability is left
// to ResolveAvailability. A filtered sub-field becomes a test of its own, which reads the
// top-level column with its own tables.
void CollectTests(TfcxCubeFieldFilters& AFilters, std::vector<TTest>& ATests) {
  for (TfcxCubeFieldFilter* LFilter : AFilters) {
    TfcxNewFilterArray& LArray = LFilter->FilterArray();
    if (LArray.FilteredCount() > 0) {
      TTest LTest;
      LTest.Array = &LArray;
      LTest.ValueOf = ValueIndexOfSlots(*LFilter->Field(), LTest.Column);
      LTest.Reject.resize(LTest.ValueOf.size());
      // GetFilter is asked once per slot here, so that the pass needs just a table read per record
      // and test.
      for (size_t S = 0; S < LTest.ValueOf.size(); ++S)
        LTest.Reject[S] = LArray.GetFilter(LTest.ValueOf[S]) ? 0 : 1;
      if (!LTest.ValueOf.empty()) ATests.push_back(std::move(LTest));
    }
    if (LFilter->HasFilteredValues()) CollectTests(LFilter->CubeFieldFilters(), ATests);
  }
}

// Up to four filtered fields: every column is read for every record, without branches, which
// costs less than stopping at the second rejection; the result is the same. A value is marked
// where every other field lets the record through and no other filter rejected it.
template <bool ACounting>
int TestFew(const std::vector<const TfcxCommonUV*>& ASlots,
            const std::vector<const uint8_t*>& AReject, const std::vector<uint8_t*>& ASeen,
            int ARow0, int AEnd, int32_t* AState) {
  // TestBlock sends at most four tests; the loops below would leave out a fifth.
  constexpr size_t M = 4;
  const size_t K = ASlots.size();
  // Missing tests read a table that rejects nothing.
  static const TfcxCommonUV LNoSlot[1] = {0};
  static const uint8_t LNoReject[1] = {0};
  // Not static like the two tables above: it is written to, and record ranges tested side by side
  // would share it.
  uint8_t LNoSeen[1] = {0};
  const TfcxCommonUV* LSlots[M];
  const uint8_t* LReject[M];
  uint8_t* LSeen[M];
  size_t LStep[M];
  for (size_t T = 0; T < M; ++T) {
    const bool LReal = T < K;
    LSlots[T] = LReal ? ASlots[T] : LNoSlot;
    LReject[T] = LReal ? AReject[T] : LNoReject;
    LSeen[T] = LReal ? ASeen[T] : LNoSeen;
    // A step of 0 keeps a missing test on the single element of LNoSlot for every record.
    LStep[T] = LReal ? 1 : 0;
  }
  int LRejected = 0;
  // Positions in the slot arrays count from record ARow0, whereas AState is indexed by the record
  // number itself.
  size_t LAt[M] = {0, 0, 0, 0};
  for (int R = ARow0; R < AEnd; ++R) {
    TfcxCommonUV LSlot[M];
    uint32_t LOut[M];
    uint32_t LCount = 0;
    for (size_t T = 0; T < M; ++T) {
      LSlot[T] = LSlots[T][LAt[T]];
      LOut[T] = LReject[T][LSlot[T]];
      LCount += LOut[T];
      LAt[T] += LStep[T];
    }
    if constexpr (ACounting) {
      // The state bit of value 2 marks a record that another filter rejected; it makes no value
      // available.
      const uint8_t LFree = (AState[R] & 2) == 0 ? 1 : 0;
      // LCount - LOut[T] is the number of rejections by the other tests. With LOut 1, 0, 0, 0 the
      // count is 1: test 0 gets 0 and marks its value, the others get 1 and mark nothing. With two
      // rejections no test marks. Missing tests write into LNoSeen.
      for (size_t T = 0; T < M; ++T)
        LSeen[T][LSlot[T]] |= static_cast<uint8_t>(LFree & (LCount - LOut[T] == 0 ? 1 : 0));
    }
    const int32_t LAny = LCount > 0 ? 1 : 0;
    AState[R] |= LAny;
    // Records that carry the other filter's bit are counted as well, so the sum is what these
    // tests reject on their own.
    LRejected += LAny;
  }
  return LRejected;
}

// The raw slots of records ARow0 .. AEnd-1, one array per test.
template <bool ACounting>
int TestBlock(const std::vector<const TfcxCommonUV*>& LSlots,
              const std::vector<const uint8_t*>& LReject, std::vector<uint8_t*>& LSeen, int ARow0,
              int AEnd, int32_t* AState) {
  const size_t K = LSlots.size();
  int LRejected = 0;
  if (K == 1) {
    // The common case of one filtered field: a table look-up per record; a record no other
    // filter rejected shows its value whether this field rejects it or not.
    const TfcxCommonUV* LColumn = LSlots[0];
    const uint8_t* LTable = LReject[0];
    uint8_t* LMarks = LSeen[0];
    for (int R = ARow0; R < AEnd; ++R) {
      const TfcxCommonUV LSlot = LColumn[R - ARow0];
      const uint8_t LOut = LTable[LSlot];
      if constexpr (ACounting) {
        if ((AState[R] & 2) == 0) LMarks[LSlot] = 1;
      }
      // LOut is 0 or 1, so it serves both as the state bit and as the amount to add.
      AState[R] |= LOut;
      LRejected += LOut;
    }
    return LRejected;
  }
  if (K <= 4) return TestFew<ACounting>(LSlots, LReject, LSeen, ARow0, AEnd, AState);
  for (int R = ARow0; R < AEnd; ++R) {
    const size_t O = static_cast<size_t>(R - ARow0);
    int LCount = 0;
    size_t LWho = 0;
    for (size_t T = 0; T < K; ++T) {
      if (LReject[T][LSlots[T][O]] == 0) continue;
      ++LCount;
      LWho = T;
      // Without counting, one rejection settles the record. With counting the search goes on to a
      // second one, because a single rejection still makes the rejecting field's value available.
      if (!ACounting || LCount > 1) break;
    }
    if constexpr (ACounting) {
      if ((AState[R] & 2) == 0) {
        // With no rejection the values of all fields are available. With exactly one, only the
        // rejecting field shows its value, since that field blocks the record for the others; LWho
        // is meaningful in this case alone.
        if (LCount == 0)
          for (size_t T = 0; T < K; ++T) LSeen[T][LSlots[T][O]] = 1;
        else if (LCount == 1)
          LSeen[LWho][LSlots[LWho][O]] = 1;
      }
    }
    if (LCount > 0) {
      AState[R] |= 1;
      ++LRejected;
    }
  }
  return LRejected;
}

// Records ARow0 .. AEnd-1, read a block at a time into slot arrays of one width.
// ASeen: the marks of each test that the records set (ACounting).
template <bool ACounting>
int TestChunk(const TfcxSourceHolder& AHolder, const std::vector<TTest>& ATests,
              std::vector<uint8_t*> ASeen, int ARow0, int AEnd, int32_t* AState) {
  constexpr int CBlock = 4096;
  const size_t K = ATests.size();
  // The buffers belong to this call, so ranges tested side by side do not share them. They are not
  // resized later, which keeps the pointers in LSlots valid for every block.
  std::vector<std::vector<TfcxCommonUV>> LBuffers(K, std::vector<TfcxCommonUV>(CBlock));
  std::vector<const TfcxCommonUV*> LSlots(K);
  std::vector<const uint8_t*> LReject(K);
  std::vector<uint8_t*>& LSeen = ASeen;
  for (size_t T = 0; T < K; ++T) {
    LSlots[T] = LBuffers[T].data();
    LReject[T] = ATests[T].Reject.data();
  }
  int LRejected = 0;
  // Records 0 to 9999 are read as 0..4095, 4096..8191 and 8192..9999; the last block fills just
  // the front of the buffers.
  for (int B0 = ARow0; B0 < AEnd; B0 += CBlock) {
    const int B1 = std::min(AEnd, B0 + CBlock);
    for (size_t T = 0; T < K; ++T)
      AHolder.ReadSlots(B0, ATests[T].Column, static_cast<size_t>(B1 - B0), LBuffers[T].data());
    LRejected += TestBlock<ACounting>(LSlots, LReject, LSeen, B0, B1, AState);
  }
  return LRejected;
}

// Visits a filter before its sub-filters and descends everywhere, unlike CollectTests, which skips
// branches without filtered values.
void ForEachFilter(TfcxCubeFieldFilters& AFilters,
                   const std::function<void(TfcxCubeFieldFilter&)>& AWork) {
  for (TfcxCubeFieldFilter* LFilter : AFilters) {
    AWork(*LFilter);
    ForEachFilter(LFilter->CubeFieldFilters(), AWork);
  }
}

}  // namespace

TfcxUVFilter::TfcxUVFilter(TfcxFilterManager* AFilterManager)
    : TfcxFilter(AFilterManager, ft_ByUniqueValue, "Unique values filter", "#UVFilter"),
      FCubeFieldFilters(std::make_unique<TfcxCubeFieldFilters>()) {}

TfcxUVFilter::~TfcxUVFilter() = default;

// Field filters of an earlier opening are dropped along with what they had filtered, so the count
// goes back to 0 before new ones are built.
void TfcxUVFilter::OpenFilter() {
  FCubeFieldFilters = std::make_unique<TfcxCubeFieldFilters>();
  FFilteredFieldCount = 0;
  AddFieldFilters();
}

void TfcxUVFilter::CloseFilter() {
  FCubeFieldFilters = std::make_unique<TfcxCubeFieldFilters>();
  FFilteredFieldCount = 0;
}

TfcxCubeFieldFilter* TfcxUVFilter::GetCubeFieldFilter(const TfcxCommonField* AField) const {
  if (AField == nullptr) return nullptr;
  for (TfcxCubeFieldFilter* LFilter : *FCubeFieldFilters)
    if (TfcxCubeFieldFilter* LFound = LFilter->Find(AField)) return LFound;
  return nullptr;
}

// Tests a single record without the slot tables. Every field filter has to agree, the first
// refusal ends the search, and those without filtered values are not asked.
bool TfcxUVFilter::RecordPasses(int ARecIndex) {
  for (TfcxCubeFieldFilter* LFilter : *FCubeFieldFilters)
    if (LFilter->HasFilteredValues() && !LFilter->RecordPasses(ARecIndex)) return false;
  return true;
}

void TfcxUVFilter::SaveState() {
  for (TfcxCubeFieldFilter* LFilter : *FCubeFieldFilters) LFilter->SaveState();
}

// Stops at the first field filter that fails to commit: the ones before it have committed by then,
// the ones after it are not asked.
bool TfcxUVFilter::CommitState() {
  for (TfcxCubeFieldFilter* LFilter : *FCubeFieldFilters)
    if (!LFilter->CommitState()) return false;
  return true;
}

void TfcxUVFilter::RestoreState() {
  for (TfcxCubeFieldFilter* LFilter : *FCubeFieldFilters) LFilter->RestoreState();
}

TfcxString TfcxUVFilter::Description() const { return "No filter"; }
bool TfcxUVFilter::HasFilteredValues() const { return FFilteredFieldCount > 0; }

void TfcxUVFilter::ResetFilter() {
  for (TfcxCubeFieldFilter* LFilter : *FCubeFieldFilters) LFilter->ResetFilter();
}

// ---- the pass ----

void TfcxUVFilter::PrepareCalc(bool ANothingToFilter) {
  // Has to run before TestRecords, which clears the pending flag of the tracked arrays it has
  // counted. Arrays still pending after the pass are the ones ResolveAvailability works out.
  ForEachFilter(*FCubeFieldFilters, [ANothingToFilter](TfcxCubeFieldFilter& AFilter) {
    TfcxNewFilterArray& LArray = AFilter.FilterArray();
    LArray.ResetAvailability(ANothingToFilter);
    LArray.FAvailablePending = LArray.FTracking && !ANothingToFilter;
  });
}

int TfcxUVFilter::TestRecords(int ACount, int32_t* AState, bool ACounting) {
  std::vector<TTest> LTests;
  CollectTests(*FCubeFieldFilters, LTests);
  // Leaving here keeps the pending flags of PrepareCalc as they are.
  if (LTests.empty() || ACount <= 0) return 0;
  if (ACounting)
    for (TTest& LTest : LTests) LTest.Seen.assign(LTest.ValueOf.size(), 0);
  const TfcxSourceHolder& LHolder = FilterManager()->Cube()->SourceHolder();
  // Record ranges side by side: each writes the states of its own records; the first marks the
  // tests' seen values, each later one marks copies of its own, merged afterwards.
  const int LParts = fcxRangeParts(static_cast<size_t>(ACount));
  // Indexed by part; element 0 stays empty because the first part writes straight into the tests.
  // The outer size is fixed beforehand, so each part can fill its own element without a lock.
  std::vector<std::vector<std::vector<uint8_t>>> LOwnSeen(ACounting ? LParts : 0);
  std::vector<int> LRejectedIn(LParts, 0);
  fcxForRanges(static_cast<size_t>(ACount), LParts, 1, [&](int APart, size_t AFrom, size_t ATo) {
    const int LFrom = static_cast<int>(AFrom), LTo = static_cast<int>(ATo);
    std::vector<uint8_t*> LSeen(LTests.size(), nullptr);
    if (ACounting)
      for (size_t T = 0; T < LTests.size(); ++T) {
        if (APart == 0) {
          LSeen[T] = LTests[T].Seen.data();
          continue;
        }
        LOwnSeen[APart].emplace_back(LTests[T].Seen.size(), 0);
        // The pointer stays valid when later additions make the outer vector grow, because moving
        // a vector keeps its buffer.
        LSeen[T] = LOwnSeen[APart].back().data();
      }
    LRejectedIn[APart] = ACounting ? TestChunk<true>(LHolder, LTests, LSeen, LFrom, LTo, AState)
                                   : TestChunk<false>(LHolder, LTests, LSeen, LFrom, LTo, AState);
  });
  int LRejected = 0;
  for (const int LCount : LRejectedIn) LRejected += LCount;
  if (!ACounting) return LRejected;
  // Relies on all parts having finished and on each later part having added one mark array per
  // test, in the order of LTests.
  for (int P = 1; P < LParts; ++P)
    for (size_t T = 0; T < LTests.size(); ++T) {
      const std::vector<uint8_t>& LMarks = LOwnSeen[P][T];
      for (size_t S = 0; S < LMarks.size(); ++S) LTests[T].Seen[S] |= LMarks[S];
    }
  for (TTest& LTest : LTests) {
    TfcxNewFilterArray& LArray = *LTest.Array;
    // An untracked array rejects records like the others but takes no availability marks.
    if (!LArray.FTracking) continue;
    LArray.FAvailablePending = false;
    // Slots are turned into value indexes only now, once per slot instead of once per record.
    for (size_t S = 0; S < LTest.Seen.size(); ++S)
      if (LTest.Seen[S]) LArray.MarkAvailable(LTest.ValueOf[S]);
  }
  return LRejected;
}

// A field filter the pass did not read filters nothing itself: its values are available exactly
// where records pass.
void TfcxUVFilter::ResolveAvailability(const TfcxCubeFieldFilter& AFilter) const {
  TfcxNewFilterArray& LArray = *AFilter.FArray;
  // Cleared ahead of the early returns, so a closed manager or a field without a dictionary does
  // not leave the array pending.
  LArray.FAvailablePending = false;
  const TfcxFilterManager& LManager = *FilterManager();
  if (LManager.Cube() == nullptr || !LManager.Opened()) return;
  int LColumn = 0;
  const std::vector<int32_t> LValueOf = ValueIndexOfSlots(*AFilter.Field(), LColumn);
  if (LValueOf.empty()) return;
  std::vector<uint8_t> LSeen(LValueOf.size(), 0);
  const TfcxSourceHolder& LHolder = LManager.Cube()->SourceHolder();
  const int LCount = std::min(LManager.RecordCount(), LHolder.RecordsCount());
  for (int R0 = 0; R0 < LCount;) {
    // Each span ends at the next chunk boundary or at LCount. If the chunk size were 1000 and
    // there were 2500 records, the spans would start at 0, 1000 and 2000. The product is formed in
    // 64 bits because the boundary may lie beyond the int range before the minimum is taken.
    const int LEnd = std::min<int64_t>(LCount, (static_cast<int64_t>(R0) / fcxRecordChunkSize + 1) *
                                                   fcxRecordChunkSize);
    // The visitor is generic over the slot type. AFirst is used as a record number, and a record
    // marks its slot only when GetRecFilter reports no rejection for it.
    LHolder.VisitSlots(R0, LColumn, static_cast<size_t>(LEnd - R0),
                       [&](const auto* ASlots, size_t AFirst, size_t ACount) {
                         for (size_t I = 0; I < ACount; ++I)
                           if (!LManager.GetRecFilter(static_cast<int>(AFirst + I)))
                             LSeen[ASlots[I]] = 1;
                       });
    R0 = LEnd;
  }
  for (size_t S = 0; S < LSeen.size(); ++S)
    if (LSeen[S]) LArray.MarkAvailable(LValueOf[S]);
}

// ---- structure ----

void TfcxUVFilter::AddFieldFilters() {
  const TfcxFilterManager& LManager = *FilterManager();
  if (LManager.Cube() == nullptr) return;
  const TfcxMasterFields& LFields = LManager.Cube()->Fields();
  const int LCount = std::min(LManager.FieldCount(), LFields.Count());
  // Starts behind the existing filters, so a call after fields were added leaves the earlier ones
  // untouched. A filter's position equals its field's index, and DeleteFieldFilter and
  // RebuildFieldFilter address it that way.
  for (int I = FCubeFieldFilters->Count(); I < LCount; ++I)
    FCubeFieldFilters->Add(std::make_unique<TfcxCubeFieldFilter>(this, LFields.GetItem(I), nullptr));
}

void TfcxUVFilter::DeleteFieldFilter(int AFieldIndex) {
  if (AFieldIndex < 0 || AFieldIndex >= FCubeFieldFilters->Count()) return;
  // Taken off before the deletion, while the filter can still be asked; otherwise
  // HasFilteredValues would go on counting fields that are gone.
  FFilteredFieldCount -= FCubeFieldFilters->GetItem(AFieldIndex)->FilteredFieldCount();
  FCubeFieldFilters->Delete(AFieldIndex);
}

void TfcxUVFilter::RebuildFieldFilter(int AFieldIndex) {
  if (AFieldIndex < 0 || AFieldIndex >= FCubeFieldFilters->Count()) return;
  FCubeFieldFilters->GetItem(AFieldIndex)->RebuildSubFilters();
}

void TfcxUVFilter::AddSplitFilter(TfcxCubeField* AMasterField, int ASplitIndex) {
  // A master field without a filter here yields null, and the call does nothing.
  if (TfcxCubeFieldFilter* LFilter = GetCubeFieldFilter(fcxAlertField(AMasterField)))
    LFilter->InsertSubFilter(ASplitIndex);
}

void TfcxUVFilter::DeleteSplitFilter(TfcxCubeField* AMasterField, int ASplitIndex) {
  if (TfcxCubeFieldFilter* LFilter = GetCubeFieldFilter(fcxAlertField(AMasterField)))
    LFilter->DeleteSubFilter(ASplitIndex);
}

void TfcxUVFilter::SetAvailabilityTracking(bool AValue) {
  for (TfcxCubeFieldFilter* LFilter : *FCubeFieldFilters) LFilter->SetTracking(AValue);
}

// ---- XML ----

void TfcxUVFilter::SaveToXML(TrpXMLItem& AItem) {
  // Without filtered values no element is added at all, not even an empty one.
  if (!HasFilteredValues()) return;
  TrpXMLItem& LFilter = AItem.Add("filter");
  LFilter.SetProp("name", Name());
  for (TfcxCubeFieldFilter* LField : *FCubeFieldFilters) LField->SaveToXML(LFilter);
}

void TfcxUVFilter::LoadFromXML(const TrpXMLItem& AItem) {
  for (int I = 0; I < AItem.Count(); ++I) {
    const TrpXMLItem& LField = AItem.Items(I);
    if (!rpXMLSameName(LField.Name(), "field")) continue;
    const std::string LName = LField.GetProp("name");
    const std::string LType = LField.GetProp("type");
    // Both name and type must agree, so a field that kept its name but changed its type does not
    // receive the saved values. A saved field without a partner is skipped, and a field filter the
    // XML does not mention keeps its current state.
    for (TfcxCubeFieldFilter* LFilter : *FCubeFieldFilters)
      if (LFilter->Field()->CubeFieldName() == LName &&
          LType == TfcxCubeFieldFilter::XMLTypeOf(*LFilter->Field())) {
        LFilter->LoadFromXML(LField);
        break;
      }
  }
}
