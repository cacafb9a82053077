// The processors that look at the unique index of a value: the bit-mask family (count of unique,
// list of unique, distinct sum) and the values list with the median.
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "slice_engine/function/fcxMeasureProcessor.h"
#include "slice_engine/function/fcxMeasureProcessorCells.h"
#include "slice_engine/measure/fcxMeasureField.h"
#include "slice_engine/slice/fcxSliceField.h"

using namespace fcx_cells;

// ---- bit-mask family ----

const TfcxBitMaskMeasureProcessor& TfcxBitMaskMeasureProcessor::Instance() {
  static const TfcxBitMaskMeasureProcessor LInstance;
  return LInstance;
}

const char* TfcxBitMaskMeasureProcessor::ClassName() const {
  return "TfcxBitMaskMeasureProcessor";
}

// Must match the layout made in CreateCell; TakeIn casts to it without a check.
int TfcxBitMaskMeasureProcessor::GetCellSize() const { return sizeof(TBitMaskCell); }

TfcxCell* TfcxBitMaskMeasureProcessor::CreateCell(TfcxCellArena& AArena,
                                                  TfcxMeasureField* AMeasure) const {
  TfcxCell* LCell = Make<TBitMaskCell>(AArena);
  // Without a measure CellId stays 0, and TakeIn then cannot recognise repeats.
  if (AMeasure != nullptr)
    As<TBitMaskCell>(LCell)->CellId = AMeasure->Computation().UniqueCells.NewCellId();
  return LCell;
}

bool TfcxBitMaskMeasureProcessor::TakeIn(TfcxCell* ACell, const rtl::Variant& AValue,
                                         TfcxMeasureField* AMeasure, int AUniqueIndex) {
  // False tells the caller to ignore the value. An empty one is refused before its index could be
  // marked.
  if (AValue.IsEmptyOrNull()) return false;
  const uint32_t LId = As<TBitMaskCell>(ACell)->CellId;
  // With no index, no set or no measure there is nothing to compare with, so the value passes as
  // new: three values with index -1 are counted three times.
  if (AUniqueIndex < 0 || LId == 0 || AMeasure == nullptr) return true;
  // Marks the index in the cell's set; the answer of Insert decides whether the caller uses the
  // value.
  return AMeasure->Computation().UniqueCells.Insert(LId, AUniqueIndex);
}

void TfcxBitMaskMeasureProcessor::AddValue(TfcxCell* ACell, const rtl::Variant& AValue,
                                           TfcxMeasureField* AMeasure, int AUniqueIndex,
                                           int) const {
  // The answer is dropped: the index is marked, but Value is not touched here.
  TakeIn(ACell, AValue, AMeasure, AUniqueIndex);
}

const TfcxCntUniMeasureProcessor& TfcxCntUniMeasureProcessor::Instance() {
  static const TfcxCntUniMeasureProcessor LInstance;
  return LInstance;
}

const char* TfcxCntUniMeasureProcessor::ClassName() const { return "TfcxCntUniMeasureProcessor"; }

void TfcxCntUniMeasureProcessor::AddValue(TfcxCell* ACell, const rtl::Variant& AValue,
                                          TfcxMeasureField* AMeasure, int AUniqueIndex,
                                          int) const {
  if (!TakeIn(ACell, AValue, AMeasure, AUniqueIndex)) return;
  // The count lives in Value itself. It begins at Integer 1 with the first accepted value, so a
  // cell that accepted none stays empty instead of showing 0.
  if (ACell->Value.IsEmptyOrNull())
    ACell->Value = rtl::Variant(int32_t(1));
  else
    IncrementSwallowed(ACell->Value);
}

const TfcxDistinctSumMeasureProcessor& TfcxDistinctSumMeasureProcessor::Instance() {
  static const TfcxDistinctSumMeasureProcessor LInstance;
  return LInstance;
}

const char* TfcxDistinctSumMeasureProcessor::ClassName() const {
  return "TfcxDistinctSumMeasureProcessor";
}

void TfcxDistinctSumMeasureProcessor::AddValue(TfcxCell* ACell, const rtl::Variant& AValue,
                                               TfcxMeasureField* AMeasure, int AUniqueIndex,
                                               int) const {
  rtl::Variant& A = ACell->Value;
  if (AValue.IsEmptyOrNull()) {
    // As the sum: an empty cell takes an empty value, but its unique index is not marked.
    if (A.IsEmptyOrNull()) A = AValue;
    return;
  }
  // The index is marked before the addition, so it stays marked even when AddSwallowed fails and
  // leaves the sum as it was.
  if (!TakeIn(ACell, AValue, AMeasure, AUniqueIndex)) return;
  if (A.IsEmptyOrNull())
    A = AValue;
  else
    AddSwallowed(A, AValue);
}

// ---- list of unique ----

namespace {

void AppendText(TListCell* ACell, std::string_view AText) {
  // Added up in size_t, because the sum of two lengths may not fit the 32-bit fields of the cell.
  const size_t LNeed = size_t(ACell->Length) + AText.size();
  if (LNeed > ACell->Capacity) {
    // Growing to twice the old size plus 16 keeps reallocations rare: 5 bytes in an empty cell
    // reserve 16, and needing 17 then reserves 48. A text larger than that gets exactly what it
    // needs.
    const size_t LCapacity = std::max<size_t>(LNeed, size_t(ACell->Capacity) * 2 + 16);
    // Thrown before a field is changed, so the cell keeps the list it had.
    if (LCapacity > UINT32_MAX) throw std::length_error("The list of unique values is too long");
    auto* LText = static_cast<char*>(ACell->Arena->Allocate(LCapacity, 1));
    // Text is still null while nothing has been stored, hence the test before copying. The old
    // block is not handed back to the arena here.
    if (ACell->Length > 0) std::memcpy(LText, ACell->Text, ACell->Length);
    ACell->Text = LText;
    ACell->Capacity = static_cast<uint32_t>(LCapacity);
  }
  if (!AText.empty()) std::memcpy(ACell->Text + ACell->Length, AText.data(), AText.size());
  ACell->Length = static_cast<uint32_t>(LNeed);
}

}  // namespace

const TfcxListOfUniqueProcessor& TfcxListOfUniqueProcessor::Instance() {
  static const TfcxListOfUniqueProcessor LInstance;
  return LInstance;
}

const char* TfcxListOfUniqueProcessor::ClassName() const { return "TfcxListOfUniqueProcessor"; }

int TfcxListOfUniqueProcessor::GetCellSize() const { return sizeof(TListCell); }

TfcxCell* TfcxListOfUniqueProcessor::CreateCell(TfcxCellArena& AArena,
                                                TfcxMeasureField* AMeasure) const {
  TfcxCell* LCell = Make<TListCell>(AArena);
  // AppendText allocates from this arena later on, so the arena must outlive the cell.
  As<TListCell>(LCell)->Arena = &AArena;
  if (AMeasure != nullptr)
    As<TListCell>(LCell)->CellId = AMeasure->Computation().UniqueCells.NewCellId();
  return LCell;
}

void TfcxListOfUniqueProcessor::AddValue(TfcxCell* ACell, const rtl::Variant& AValue,
                                         TfcxMeasureField* AMeasure, int AUniqueIndex,
                                         int) const {
  if (AValue.IsEmptyOrNull()) return;
  // The text is made before TakeIn is asked, so a value that cannot be converted leaves its index
  // unmarked.
  std::string LText;
  try {
    LText = AValue.AsString();
  } catch (const rtl::Exception&) {
    return;
  }
  if (!TakeIn(ACell, AValue, AMeasure, AUniqueIndex)) return;
  auto* LCell = As<TListCell>(ACell);
  // HasText is tested rather than Length, because an empty text is an entry too: "" followed by
  // "a" gives ", a".
  if (LCell->HasText) AppendText(LCell, ", ");
  AppendText(LCell, LText);
  LCell->HasText = true;
}

void TfcxListOfUniqueProcessor::GetValue(const TfcxCell* ACell, rtl::Variant& AResult) const {
  const auto* LCell = As<TListCell>(ACell);
  // A list whose one entry is an empty text still counts as text here; without an entry the cell's
  // plain Value is returned.
  if (LCell->HasText)
    AResult = rtl::Variant(std::string_view(LCell->Text, LCell->Length));
  else
    AResult = ACell->Value;
}

// ---- values list and median ----

const TfcxValuesListMeasureProcessor& TfcxValuesListMeasureProcessor::Instance() {
  static const TfcxValuesListMeasureProcessor LInstance;
  return LInstance;
}

const char* TfcxValuesListMeasureProcessor::ClassName() const {
  return "TfcxValuesListMeasureProcessor";
}

int TfcxValuesListMeasureProcessor::GetCellSize() const { return sizeof(TValuesCell); }

TfcxCell* TfcxValuesListMeasureProcessor::CreateCell(TfcxCellArena& AArena,
                                                     TfcxMeasureField* AMeasure) const {
  TfcxCell* LCell = Make<TValuesCell>(AArena);
  As<TValuesCell>(LCell)->Arena = &AArena;
  // The kept indexes mean something only together with this field's dictionary. If Field stays
  // null, the median falls back to Value.
  if (AMeasure != nullptr) As<TValuesCell>(LCell)->Field = AMeasure->SliceFieldDistinct();
  return LCell;
}

bool TfcxValuesListMeasureProcessor::Keep(TfcxCell* ACell, const rtl::Variant& AValue,
                                          int AUniqueIndex) {
  // The result says whether the value was non-empty, not whether an index was stored.
  if (AValue.IsEmptyOrNull()) return false;
  // A value without an index cannot be kept, but true lets the median remember it in Value.
  if (AUniqueIndex < 0) return true;
  auto* LCell = As<TValuesCell>(ACell);
  // The array starts at 4 entries and doubles to 8, 16 and so on. The limit is tested first, so
  // that doubling cannot overflow the 32-bit capacity.
  if (LCell->Count == LCell->Capacity) {
    if (LCell->Capacity > INT32_MAX / 2) throw std::length_error("Too many values in a cell");
    const int32_t LCapacity = LCell->Capacity == 0 ? 4 : LCell->Capacity * 2;
    auto* LIndexes = static_cast<int32_t*>(
        LCell->Arena->Allocate(sizeof(int32_t) * size_t(LCapacity), alignof(int32_t)));
    if (LCell->Count > 0)
      std::memcpy(LIndexes, LCell->Indexes, sizeof(int32_t) * size_t(LCell->Count));
    LCell->Indexes = LIndexes;
    LCell->Capacity = LCapacity;
  }
  // Repeats are kept as well, because a value that occurs twice weighs twice in a median.
  LCell->Indexes[LCell->Count++] = AUniqueIndex;
  // Stored separately because reading a median reorders Indexes, after which the last slot no
  // longer tells which value came last.
  LCell->Last = AUniqueIndex;
  return true;
}

void TfcxValuesListMeasureProcessor::AddValue(TfcxCell* ACell, const rtl::Variant& AValue,
                                              TfcxMeasureField*, int AUniqueIndex, int) const {
  Keep(ACell, AValue, AUniqueIndex);
}

const TfcxMedianMeasureProcessor& TfcxMedianMeasureProcessor::Instance() {
  static const TfcxMedianMeasureProcessor LInstance;
  return LInstance;
}

const char* TfcxMedianMeasureProcessor::ClassName() const { return "TfcxMedianMeasureProcessor"; }

void TfcxMedianMeasureProcessor::AddValue(TfcxCell* ACell, const rtl::Variant& AValue,
                                          TfcxMeasureField*, int AUniqueIndex, int) const {
  // Keep stands first so that it runs for each value. Value takes the first non-empty one, which
  // GetValue returns when there are no indexes or no field.
  if (Keep(ACell, AValue, AUniqueIndex) && ACell->Value.IsEmptyOrNull()) ACell->Value = AValue;
}

namespace {

// The median of the values at AIndexes (a dictionary ordered by value, so the index order is the
// value order); AIndexes is reordered. False when the mean of the two middle values fails.
bool MedianOf(const TfcxSliceField& AField, int32_t* AIndexes, size_t ACount,
              rtl::Variant& AResult) {
  // Afterwards LMiddle holds what a full sort would put there, and nothing before it is larger.
  // ACount must be at least 1, since LMiddle is read.
  int32_t* LMiddle = AIndexes + ACount / 2;
  std::nth_element(AIndexes, LMiddle, AIndexes + ACount);
  if (ACount % 2 == 1) {
    AResult = AField.GetUVValue(*LMiddle);
    return true;
  }
  // The lower middle is the largest entry of the left half, so no second partition is needed.
  // Indexes 7, 2, 9, 4 give 7 at LMiddle and 4 here; the result is the mean of those two values.
  const int32_t LLower = *std::max_element(AIndexes, LMiddle);
  try {
    AResult = (AField.GetUVValue(LLower) + AField.GetUVValue(*LMiddle)) / rtl::Variant(int32_t(2));
    return true;
  } catch (const rtl::Exception&) {
    return false;
  }
}

}  // namespace

void TfcxMedianMeasureProcessor::GetValue(const TfcxCell* ACell, rtl::Variant& AResult) const {
  const auto* LCell = As<TValuesCell>(ACell);
  // Nothing was kept or no dictionary is known, so the first value seen, or an empty one, stands
  // in.
  if (LCell->Count == 0 || LCell->Field == nullptr) {
    AResult = ACell->Value;
    return;
  }
  // Reordering the kept indexes changes nothing the cell shows: only their multiset counts, and
  // the one added last, which the fallback below needs, is kept apart.
  const size_t LCount = static_cast<size_t>(LCell->Count);
  const int32_t LLast = LCell->Last;
  // The cell is const, but the array behind its pointer is reordered here, so two reads of one
  // cell must not run at the same time.
  if (MedianOf(*LCell->Field, LCell->Indexes, LCount, AResult)) return;
  // A mean of the two middle values that fails leaves the median of the values before the last
  // one (an odd count, so a plain lookup).
  std::vector<int32_t> LBefore(LCell->Indexes, LCell->Indexes + LCount);
  // Works on a copy, so the cell keeps its full set. One occurrence of the last index goes, and it
  // is sure to be found: with 3, 8, 5, 8 the rest is 3, 8, 5, whose median is the value at 5.
  LBefore.erase(std::find(LBefore.begin(), LBefore.end(), LLast));
  MedianOf(*LCell->Field, LBefore.data(), LBefore.size(), AResult);
}
