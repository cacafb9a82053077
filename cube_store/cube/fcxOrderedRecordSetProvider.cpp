/*
 * Maps the rows of a raw-data view to record numbers, sorted or not. Update turns the visible
 * sorting columns into sort keys and then builds or drops the record index; CreateIndex does the
 * building through the virtual methods for record count, filling and sorting. The derived classes
 * supply a cube or a filter manager and share the comparison and text code of the base, which
 * reaches the cube through KeyCube. Records are ordered by the entry indexes of their values, not
 * by the values themselves.
 */
#include "cube_store/cube/fcxOrderedRecordSetProvider.h"

#include <algorithm>
#include <numeric>
#include <span>

#include "cube_store/base/fcxSort.h"
#include "cube_store/cube/fcxCube.h"
#include "cube_store/filter/fcxFilterManager.h"

namespace {

// -1 when ALeft comes first by the direction, 1 otherwise.
int CompareEntries(int ALeft, int ARight, TfcxSortDirection ADirection) {
  // Callers pass unequal indexes only, as equal ones would not give 0. For 2 and 5 the result is
  // -1 ascending and 1 descending.
  const int LResult = ARight < ALeft ? 1 : -1;
  return ADirection == fcsd_Asc ? LResult : -LResult;
}

}  // namespace

// ---- TfcxOrderedRecordSetProvider ----

int TfcxOrderedRecordSetProvider::MapRow(int ARow) const { return ARow; }

int TfcxOrderedRecordSetProvider::IndexedRow(int ARow) const {
  if (ARow < 0 || static_cast<size_t>(ARow) >= FRecordIndex.size()) return -1;
  return FRecordIndex[ARow];
}

int TfcxOrderedRecordSetProvider::SourceRecordCount() const { return 0; }
bool TfcxOrderedRecordSetProvider::ValidProperties() const { return true; }
int TfcxOrderedRecordSetProvider::CompareRows(int, int) const { return 0; }
TfcxString TfcxOrderedRecordSetProvider::GetText(int, int) const { return {}; }
// Without a cube SortRecordIndex falls back to CompareRows, and the two OfCube helpers give 0 and
// empty text.
const TfcxCube* TfcxOrderedRecordSetProvider::KeyCube() const { return nullptr; }

void TfcxOrderedRecordSetProvider::Update() {
  FSortKeys.Clear();
  for (int I = 0; I < FColumns.Count(); ++I) {
    const TfcxCubeDataColumn& LColumn = *FColumns.GetAbsItem(I);
    if (!LColumn.Visible || LColumn.SortIndex < 0) continue;
    // Columns with SortIndex 0 and 2 make a list of three keys, and the comparisons skip the
    // middle one, which has no field. Of two columns with the same SortIndex the later one wins.
    if (FSortKeys.Count() <= LColumn.SortIndex) FSortKeys.SetCount(LColumn.SortIndex + 1);
    *FSortKeys.GetItem(LColumn.SortIndex) = {LColumn.Field, LColumn.SortDirection};
  }
  if (FSortKeys.Count() > 0)
    CreateIndex();
  else
    ClearIndex();
}

// Drops the sort keys as well, so a direct CreateIndex after this gives an index in unsorted
// order.
void TfcxOrderedRecordSetProvider::ClearIndex() {
  FIndexed = false;
  FSortKeys.Clear();
  FRecordIndex.clear();
  FRecordIndex.shrink_to_fit();
  FRecordCount = SourceRecordCount();
}

void TfcxOrderedRecordSetProvider::CreateIndex() {
  // Stays false until the finished index has been moved in, so if a step below throws, rows map
  // directly and not through an old index.
  FIndexed = false;
  std::vector<int32_t> LIndex(static_cast<size_t>(std::max(SourceRecordCount(), 0)));
  FRecordCount = static_cast<int>(LIndex.size());
  FillIndex(LIndex);
  SortRecordIndex(LIndex);
  FRecordIndex = std::move(LIndex);
  FIndexed = true;
}

void TfcxOrderedRecordSetProvider::FillIndex(std::vector<int32_t>& AIndex) const {
  for (size_t I = 0; I < AIndex.size(); ++I) AIndex[I] = MapRow(static_cast<int>(I));
}

void TfcxOrderedRecordSetProvider::SortRecordIndex(std::vector<int32_t>& AIndex) const {
  // An index that is not sorted here keeps the order FillIndex gave it.
  if (!ValidProperties() || AIndex.size() < 2) return;
  const int LHi = static_cast<int>(AIndex.size()) - 1;
  const TfcxCube* LCube = KeyCube();
  if (LCube == nullptr) {
    fcxSortIndexes(std::span<int>(AIndex.data(), AIndex.size()), 0, LHi,
                   [this](int A, int B) { return CompareRows(A, B); });
    return;
  }
  // The same order as CompareRows, with each record's entry index read once per key instead of
  // once per comparison.
  struct TKey {
    std::vector<int32_t> Entries;
    TfcxSortDirection Direction;
  };
  std::vector<TKey> LKeys;
  const TfcxSourceHolder& LHolder = LCube->SourceHolder();
  for (int K = 0; K < FSortKeys.Count(); ++K) {
    const TfcxCubeFieldInIndex& LKey = *FSortKeys.GetItem(K);
    if (LKey.CubeField == nullptr) continue;
    TKey& LColumn = LKeys.emplace_back(TKey{std::vector<int32_t>(AIndex.size()), LKey.SortDirection});
    // Entries is addressed by position in AIndex, not by record number. A row without a record
    // gets -1 and the holder is not asked for it.
    for (size_t P = 0; P < AIndex.size(); ++P)
      LColumn.Entries[P] = AIndex[P] < 0 ? -1
                                         : LHolder.GetUniqueValueIndex(AIndex[P], *LKey.CubeField);
  }
  if (LKeys.empty()) return;
  // Sorts positions, because the keys are stored by position. With records 4, 7, 9 and entry
  // indexes 2, 0, 1 ascending, LOrder becomes 1, 2, 0 and the sorted index 7, 9, 4.
  std::vector<int> LOrder(AIndex.size());
  std::iota(LOrder.begin(), LOrder.end(), 0);
  fcxSortIndexes(std::span<int>(LOrder), 0, LHi, [&](int P, int Q) {
    for (const TKey& LKey : LKeys)
      if (LKey.Entries[P] != LKey.Entries[Q])
        return CompareEntries(LKey.Entries[P], LKey.Entries[Q], LKey.Direction);
    return 0;
  });
  std::vector<int32_t> LSorted(AIndex.size());
  for (size_t P = 0; P < LOrder.size(); ++P) LSorted[P] = AIndex[LOrder[P]];
  AIndex = std::move(LSorted);
}

int TfcxOrderedRecordSetProvider::CompareRowsOfCube(int ARow1, int ARow2) const {
  const TfcxCube* LCube = KeyCube();
  // A record number outside the cube compares as equal to any other, so the holder is asked only
  // about existing records.
  if (LCube == nullptr || ARow1 < 0 || ARow2 < 0 || ARow1 >= LCube->RecordsCount() ||
      ARow2 >= LCube->RecordsCount())
    return 0;
  const TfcxSourceHolder& LHolder = LCube->SourceHolder();
  for (int K = 0; K < FSortKeys.Count(); ++K) {
    const TfcxCubeFieldInIndex& LKey = *FSortKeys.GetItem(K);
    if (LKey.CubeField == nullptr) continue;
    const int L1 = LHolder.GetUniqueValueIndex(ARow1, *LKey.CubeField);
    const int L2 = LHolder.GetUniqueValueIndex(ARow2, *LKey.CubeField);
    // If two records have entry indexes 3 and 3 for the first key and 1 and 4 for a descending
    // second key, the second key decides and gives 1.
    if (L1 != L2) return CompareEntries(L1, L2, LKey.SortDirection);
  }
  return 0;
}

TfcxString TfcxOrderedRecordSetProvider::GetTextOfCube(int ACol, int ARowIndex) const {
  const TfcxCube* LCube = KeyCube();
  // In the filtered provider ValidProperties also requires an active cube, which KeyCube does not
  // check.
  if (LCube == nullptr || !ValidProperties() || ARowIndex < 0 ||
      ARowIndex >= LCube->RecordsCount())
    return {};
  const TfcxCubeDataColumn* LColumn = FColumns.GetVisItem(ACol);
  if (LColumn == nullptr || LColumn->Field == nullptr) return {};
  return LCube->SourceHolder().GetUniqueValueCaption(ARowIndex, *LColumn->Field);
}

// ---- TfcxCubeOrderedRecordSetProvider ----

void TfcxCubeOrderedRecordSetProvider::SetCube(TfcxCube* ACube) {
  // The keys point to fields of the cube set before, so they go before the switch. FCube must be
  // set ahead of Update, which reads it through the virtual methods. The constructor calls this
  // too, and at that point the overrides of this class are the ones that run.
  if (ACube != FCube) MutableSortKeys().Clear();
  FCube = ACube;
  Columns().Update(FCube);
  Update();
}

int TfcxCubeOrderedRecordSetProvider::MapRow(int ARow) const {
  return ARow >= 0 && ARow < SourceRecordCount() ? ARow : -1;
}

int TfcxCubeOrderedRecordSetProvider::SourceRecordCount() const {
  return ValidProperties() ? FCube->RecordsCount() : 0;
}

bool TfcxCubeOrderedRecordSetProvider::ValidProperties() const { return FCube != nullptr; }

int TfcxCubeOrderedRecordSetProvider::CompareRows(int ARow1, int ARow2) const {
  return CompareRowsOfCube(ARow1, ARow2);
}

TfcxString TfcxCubeOrderedRecordSetProvider::GetText(int ACol, int ARowIndex) const {
  return GetTextOfCube(ACol, ARowIndex);
}

const TfcxCube* TfcxCubeOrderedRecordSetProvider::KeyCube() const { return FCube; }

// ---- TfcxFilteredOrderedRecordSetProvider ----

void TfcxFilteredOrderedRecordSetProvider::SetFilterManager(TfcxFilterManager* AFilterManager) {
  // Follows the order of SetCube: old keys go first, then the manager is stored, since Update
  // counts its records.
  if (AFilterManager != FFilterManager) MutableSortKeys().Clear();
  FFilterManager = AFilterManager;
  Columns().Update(FFilterManager != nullptr ? FFilterManager->Cube() : nullptr);
  Update();
}

int TfcxFilteredOrderedRecordSetProvider::MapRow(int ARow) const {
  // Tests against the manager's present count, while RecordCount keeps the one from the last
  // update. If a filter change cuts 10 good records to 6, row 8 gives -1 although RecordCount is
  // still 10.
  if (ARow < 0 || ARow >= SourceRecordCount()) return -1;
  return FFilterManager->GetAbsIndex(ARow);
}

int TfcxFilteredOrderedRecordSetProvider::SourceRecordCount() const {
  return ValidProperties() ? FFilterManager->GoodRecCount() : 0;
}

bool TfcxFilteredOrderedRecordSetProvider::ValidProperties() const {
  return FFilterManager != nullptr && FFilterManager->Cube() != nullptr &&
         FFilterManager->Cube()->Active();
}

int TfcxFilteredOrderedRecordSetProvider::CompareRows(int ARow1, int ARow2) const {
  return CompareRowsOfCube(ARow1, ARow2);
}

TfcxString TfcxFilteredOrderedRecordSetProvider::GetText(int ACol, int ARowIndex) const {
  return GetTextOfCube(ACol, ARowIndex);
}

// Needs no range test per row, because CreateIndex sized AIndex by SourceRecordCount. When the
// provider is not valid that size is 0 and the manager is not touched.
void TfcxFilteredOrderedRecordSetProvider::FillIndex(std::vector<int32_t>& AIndex) const {
  for (size_t G = 0; G < AIndex.size(); ++G)
    AIndex[G] = FFilterManager->GetAbsIndex(static_cast<int>(G));
}

// Returns an inactive cube too; SortRecordIndex and GetTextOfCube test ValidProperties themselves.
const TfcxCube* TfcxFilteredOrderedRecordSetProvider::KeyCube() const {
  return FFilterManager != nullptr ? FFilterManager->Cube() : nullptr;
}
