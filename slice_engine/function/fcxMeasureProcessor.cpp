/*
 * Folds values into measure cells and picks the processor for an aggregate function.
 * fcxMeasureProcessorClass looks the function and the distinct flag up in a table of shared
 * instances. With the processor it returns, a caller creates a cell, feeds it through AddValue or
 * AddWeightedValue, reads it with GetValue and ends it with FreeCell or Restructure. The same
 * processor must serve a cell throughout, since it alone knows the layout of the block.
 * TfcxCellUniqueSet stands beside this and remembers which unique indexes a cell has already
 * taken.
 */
#include "slice_engine/function/fcxMeasureProcessor.h"

#include <array>
#include <stdexcept>

#include "slice_engine/function/fcxMeasureProcessorCells.h"

using namespace fcx_cells;

// ---- TfcxCellUniqueSet ----

namespace {

// The cell id fills the high half and the index the low half: cell 3 with index 5 gives
// 0x0000000300000005. The index is made unsigned first, otherwise a negative one would be
// sign-extended over the id.
uint64_t PairKey(uint32_t ACellId, int32_t AUniqueIndex) {
  return (static_cast<uint64_t>(ACellId) << 32) | static_cast<uint32_t>(AUniqueIndex);
}

// A 64-bit mix (splitmix64 finaliser) so that neighbouring ids and indexes spread over the table.
size_t PairHash(uint64_t AKey) {
  // The table mask uses only low bits while the cell id sits in the high ones. Without the shifts
  // that bring high bits down, the same index in different cells would start at the same slot.
  AKey ^= AKey >> 30;
  AKey *= 0xbf58476d1ce4e5b9ull;
  AKey ^= AKey >> 27;
  AKey *= 0x94d049bb133111ebull;
  AKey ^= AKey >> 31;
  return static_cast<size_t>(AKey);
}

}  // namespace

bool TfcxCellUniqueSet::Insert(uint32_t ACellId, int32_t AUniqueIndex) {
  // Keeps the table at most half full, so the probe below, which has no other end, always meets a
  // free slot or the key. With 16 slots the eighth key still fits (8 * 2 = 16) and a ninth doubles
  // the table. It must come before the mask is taken, as an empty table has no valid mask.
  if ((FCount + 1) * 2 > FSlots.size()) Grow();
  const uint64_t LKey = PairKey(ACellId, AUniqueIndex);
  // The size starts at 16 and only doubles, so it is a power of two and size - 1 works as a mask.
  const size_t LMask = FSlots.size() - 1;
  for (size_t I = PairHash(LKey) & LMask;; I = (I + 1) & LMask) {
    if (FSlots[I] == LKey) return false;
    // Single keys are never removed, so a free slot proves that the key is not further along the
    // chain.
    if (FSlots[I] == 0) {
      FSlots[I] = LKey;
      ++FCount;
      return true;
    }
  }
}

void TfcxCellUniqueSet::Grow() {
  std::vector<uint64_t> LOld(FSlots.empty() ? 16 : FSlots.size() * 2, 0);
  // After the swap FSlots is the new zeroed table and LOld holds the former keys.
  LOld.swap(FSlots);
  const size_t LMask = FSlots.size() - 1;
  for (uint64_t LKey : LOld) {
    if (LKey == 0) continue;
    // Every key needs a new place because the mask has changed. The old keys are all different, so
    // only a free slot is searched for, and FCount stays as it is.
    size_t I = PairHash(LKey) & LMask;
    while (FSlots[I] != 0) I = (I + 1) & LMask;
    FSlots[I] = LKey;
  }
}

// Ids restart at 1, so cells made before this call must not use the set again: their ids would be
// mixed up with those of new cells. The next Insert starts again from 16 slots.
void TfcxCellUniqueSet::Clear() {
  FSlots = {};
  FCount = 0;
  FNextId = 1;
}

// ---- base ----

const TfcxMeasureProcessor& TfcxMeasureProcessor::Instance() {
  // Built on the first call, and the language makes that initialisation thread-safe. The other
  // Instance functions here work the same way.
  static const TfcxMeasureProcessor LInstance;
  return LInstance;
}

const char* TfcxMeasureProcessor::ClassName() const { return "TfcxMeasureProcessor"; }

int TfcxMeasureProcessor::GetCellSize() const { return sizeof(TfcxCell); }

void TfcxMeasureProcessor::GetValue(const TfcxCell* ACell, rtl::Variant& AResult) const {
  AResult = ACell->Value;
}

TfcxCell* TfcxMeasureProcessor::CreateCell(TfcxCellArena& AArena, TfcxMeasureField*) const {
  return Make<TfcxCell>(AArena);
}

// Destroys the leading value only. A processor whose block holds further variants has to override
// this.
void TfcxMeasureProcessor::FreeCell(TfcxCell* ACell) const { std::destroy_at(&ACell->Value); }

void TfcxMeasureProcessor::AddValue(TfcxCell*, const rtl::Variant&, TfcxMeasureField*, int,
                                    int) const {}

void TfcxMeasureProcessor::AddWeightedValue(TfcxCell*, const rtl::Variant&, TfcxMeasureField*,
                                            int, int, const rtl::Variant&) const {}

// Does nothing here, so a caller may run it on a cell of any class between passes.
void TfcxMeasureProcessor::FinishFirstPass(TfcxCell*) const {}

// GetValue and FreeCell are virtual, so the cell is read and destroyed by its own class: an
// average with sum 10 and count 4 becomes a plain cell holding 2.5. The value must be read before
// the old cell is freed. From then on the new cell belongs to the base processor.
TfcxCell* TfcxMeasureProcessor::Restructure(TfcxCellArena& AArena, TfcxCell* ACell) const {
  TfcxCell* LPlain = Make<TfcxCell>(AArena);
  GetValue(ACell, LPlain->Value);
  FreeCell(ACell);
  return LPlain;
}

// ---- sum, product, count ----

namespace {

// Sum and product: the first value is taken as it is (even an empty one), later non-empty ones
// are folded in with AOperation; a time stamp turns the cell into an empty text.
template <typename TOperation>
void FoldArithmetic(rtl::Variant& A, const rtl::Variant& AValue, TOperation AOperation) {
  // Empty, 2, Null, 3 sums to 5: Empty leaves the cell empty, 2 is copied, Null is skipped and 3
  // is added. The time stamp test applies only once the cell holds a value.
  if (A.IsEmptyOrNull()) {
    A = AValue;
  } else if (!AValue.IsEmptyOrNull()) {
    if (IsTimeStamp(AValue))
      A = rtl::Variant("");
    else
      AOperation(A, AValue);
  }
}

}  // namespace

const TfcxSumMeasureProcessor& TfcxSumMeasureProcessor::Instance() {
  static const TfcxSumMeasureProcessor LInstance;
  return LInstance;
}

const char* TfcxSumMeasureProcessor::ClassName() const { return "TfcxSumMeasureProcessor"; }

void TfcxSumMeasureProcessor::AddValue(TfcxCell* ACell, const rtl::Variant& AValue,
                                       TfcxMeasureField*, int, int) const {
  FoldArithmetic(ACell->Value, AValue, AddSwallowed);
}

const TfcxMulMeasureProcessor& TfcxMulMeasureProcessor::Instance() {
  static const TfcxMulMeasureProcessor LInstance;
  return LInstance;
}

const char* TfcxMulMeasureProcessor::ClassName() const { return "TfcxMulMeasureProcessor"; }

void TfcxMulMeasureProcessor::AddValue(TfcxCell* ACell, const rtl::Variant& AValue,
                                       TfcxMeasureField*, int, int) const {
  // No starting 1 is needed because the first value is copied: 2, 3, 4 gives 2, 6, 24.
  FoldArithmetic(ACell->Value, AValue, MulSwallowed);
}

const TfcxCountMeasureProcessor& TfcxCountMeasureProcessor::Instance() {
  static const TfcxCountMeasureProcessor LInstance;
  return LInstance;
}

const char* TfcxCountMeasureProcessor::ClassName() const { return "TfcxCountMeasureProcessor"; }

void TfcxCountMeasureProcessor::AddValue(TfcxCell* ACell, const rtl::Variant& AValue,
                                         TfcxMeasureField*, int, int) const {
  rtl::Variant& A = ACell->Value;
  // Set before AValue is looked at, so a cell that met only empty values shows 0, while one that
  // was never fed stays empty. Null, 7, Null, 9 counts 2.
  if (A.IsEmptyOrNull()) A = rtl::Variant(int32_t(0));
  if (!AValue.IsEmptyOrNull()) IncrementSwallowed(A);
}

// ---- min, max, first, last ----

namespace {

// -1, 0, 1 for A < B, A = B, A > B; 2 when the two cannot be compared.
int CompareSwallowed(const rtl::Variant& A, const rtl::Variant& B) {
  // Two values of the same plain type are compared directly, without the Variant operators. A NaN
  // on either side gives 0, so the minimum and maximum keep what the cell holds.
  if (A.VarType() == rtl::varDouble && B.VarType() == rtl::varDouble)
    return A.RawDouble() < B.RawDouble() ? -1 : (B.RawDouble() < A.RawDouble() ? 1 : 0);
  if (A.VarType() == rtl::varInteger && B.VarType() == rtl::varInteger)
    return A.RawInt64() < B.RawInt64() ? -1 : (B.RawInt64() < A.RawInt64() ? 1 : 0);
  try {
    if (A > B) return 1;
    if (A < B) return -1;
    return 0;
  } catch (const rtl::Exception&) {
    // 2 matches neither the 1 tested by the minimum nor the -1 tested by the maximum, so a value
    // that cannot be compared leaves the cell alone.
    return 2;
  }
}

}  // namespace

const TfcxMinMeasureProcessor& TfcxMinMeasureProcessor::Instance() {
  static const TfcxMinMeasureProcessor LInstance;
  return LInstance;
}

const char* TfcxMinMeasureProcessor::ClassName() const { return "TfcxMinMeasureProcessor"; }

void TfcxMinMeasureProcessor::AddValue(TfcxCell* ACell, const rtl::Variant& AValue,
                                       TfcxMeasureField*, int, int) const {
  rtl::Variant& A = ACell->Value;
  if (AValue.IsEmptyOrNull()) return;
  // 5, Null, 3, 8 leaves 3. On a tie the earlier value stays.
  if (A.IsEmptyOrNull() || CompareSwallowed(A, AValue) == 1) A = AValue;
}

const TfcxMaxMeasureProcessor& TfcxMaxMeasureProcessor::Instance() {
  static const TfcxMaxMeasureProcessor LInstance;
  return LInstance;
}

const char* TfcxMaxMeasureProcessor::ClassName() const { return "TfcxMaxMeasureProcessor"; }

void TfcxMaxMeasureProcessor::AddValue(TfcxCell* ACell, const rtl::Variant& AValue,
                                       TfcxMeasureField*, int, int) const {
  rtl::Variant& A = ACell->Value;
  if (AValue.IsEmptyOrNull()) return;
  // The mirror of the minimum: -1 means that the cell is smaller, so 5, 3, 8 leaves 8.
  if (A.IsEmptyOrNull() || CompareSwallowed(A, AValue) == -1) A = AValue;
}

const TfcxFirstValueMeasureProcessor& TfcxFirstValueMeasureProcessor::Instance() {
  static const TfcxFirstValueMeasureProcessor LInstance;
  return LInstance;
}

const char* TfcxFirstValueMeasureProcessor::ClassName() const {
  return "TfcxFirstValueMeasureProcessor";
}

void TfcxFirstValueMeasureProcessor::AddValue(TfcxCell* ACell, const rtl::Variant& AValue,
                                              TfcxMeasureField*, int, int) const {
  // The result depends on the order in which values are fed, and so does that of the last value.
  if (ACell->Value.IsEmptyOrNull() && !AValue.IsEmptyOrNull()) ACell->Value = AValue;
}

const TfcxLastValueMeasureProcessor& TfcxLastValueMeasureProcessor::Instance() {
  static const TfcxLastValueMeasureProcessor LInstance;
  return LInstance;
}

const char* TfcxLastValueMeasureProcessor::ClassName() const {
  return "TfcxLastValueMeasureProcessor";
}

void TfcxLastValueMeasureProcessor::AddValue(TfcxCell* ACell, const rtl::Variant& AValue,
                                             TfcxMeasureField*, int, int) const {
  if (!AValue.IsEmptyOrNull()) ACell->Value = AValue;
}

// ---- formulas ----

const TfcxFormulaMeasureProcessor& TfcxFormulaMeasureProcessor::Instance() {
  static const TfcxFormulaMeasureProcessor LInstance;
  return LInstance;
}

const char* TfcxFormulaMeasureProcessor::ClassName() const {
  return "TfcxFormulaMeasureProcessor";
}

void TfcxFormulaMeasureProcessor::AddValue(TfcxCell* ACell, const rtl::Variant& AValue,
                                           TfcxMeasureField*, int, int) const {
  // There is no test for empty here, unlike the last value: an empty formula result clears the
  // cell.
  ACell->Value = AValue;
}

const TfcxFormulaDetailMeasureProcessor& TfcxFormulaDetailMeasureProcessor::Instance() {
  static const TfcxFormulaDetailMeasureProcessor LInstance;
  return LInstance;
}

const char* TfcxFormulaDetailMeasureProcessor::ClassName() const {
  return "TfcxFormulaDetailMeasureProcessor";
}

// Must name the same block type that CreateCell makes.
int TfcxFormulaDetailMeasureProcessor::GetCellSize() const { return sizeof(TFormulaDetailCell); }

TfcxCell* TfcxFormulaDetailMeasureProcessor::CreateCell(TfcxCellArena& AArena,
                                                        TfcxMeasureField*) const {
  return Make<TFormulaDetailCell>(AArena);
}

void TfcxFormulaDetailMeasureProcessor::AddValue(TfcxCell* ACell, const rtl::Variant& AValue,
                                                 TfcxMeasureField*, int, int) const {
  ACell->Value = AValue;
}

// Returns a reference, so the caller can both read and replace the pointer in the cell. FreeCell
// does not touch what it points to, which stays with whoever stored it.
void*& TfcxFormulaDetailMeasureProcessor::StateSlot(TfcxCell* ACell) {
  return As<TFormulaDetailCell>(ACell)->State;
}

// ---- the class table ----

namespace {

constexpr int kAgrFuncCount = TfcxEnumNames<TfcxAgrFunc>::Count;

std::array<std::array<TfcxMeasureProcessorClass, kAgrFuncCount>, 2> BuildClassTable() {
  // The lookup uses the enumeration value as the index, so the entries must stand in the order of
  // TfcxAgrFunc. A missing entry at the end would compile and leave a null pointer.
  std::array<TfcxMeasureProcessorClass, kAgrFuncCount> LRow = {
      &TfcxMeasureProcessor::Instance(),              // af_None
      &TfcxSumMeasureProcessor::Instance(),           // af_Sum
      &TfcxCountMeasureProcessor::Instance(),         // af_Count
      &TfcxMinMeasureProcessor::Instance(),           // af_Min
      &TfcxMaxMeasureProcessor::Instance(),           // af_Max
      &TfcxAvgMeasureProcessor::Instance(),           // af_Avg
      &TfcxMulMeasureProcessor::Instance(),           // af_Mul
      &TfcxVarianceMeasureProcessor::Instance(),      // af_Variance
      &TfcxStdDevMeasureProcessor::Instance(),        // af_StdDev
      &TfcxVarianceSMeasureProcessor::Instance(),     // af_VarianceS
      &TfcxStdDevSMeasureProcessor::Instance(),       // af_StdDevS
      &TfcxFormulaMeasureProcessor::Instance(),       // af_Formula
      &TfcxCntUniMeasureProcessor::Instance(),        // af_CountOfUnique
      &TfcxFirstValueMeasureProcessor::Instance(),    // af_FirstValue
      &TfcxListOfUniqueProcessor::Instance(),         // af_ListOfUnique
      &TfcxLastValueMeasureProcessor::Instance(),     // af_LastValue
      &TfcxFormulaDetailMeasureProcessor::Instance(), // af_FormulaDetail
      &TfcxMedianMeasureProcessor::Instance(),        // af_Median
      &TfcxWeightedMeanMeasureProcessor::Instance(),  // af_WeightedMean
  };
  // The distinct row starts as a copy and differs only in the two entries below. A distinct count
  // uses the same instance as af_CountOfUnique.
  std::array<std::array<TfcxMeasureProcessorClass, kAgrFuncCount>, 2> LTable = {LRow, LRow};
  LTable[1][af_Sum] = &TfcxDistinctSumMeasureProcessor::Instance();
  LTable[1][af_Count] = &TfcxCntUniMeasureProcessor::Instance();
  return LTable;
}

}  // namespace

TfcxMeasureProcessorClass fcxMeasureProcessorClass(TfcxAgrFunc AAgrFunc, bool ADistinct) {
  static const auto LTable = BuildClassTable();
  const int LIndex = static_cast<int>(AAgrFunc);
  // Keeps a value cast from some other integer from reading outside the row.
  if (LIndex < 0 || LIndex >= kAgrFuncCount)
    throw std::invalid_argument("Unknown aggregate function");
  return LTable[ADistinct ? 1 : 0][LIndex];
}

// Covers more than the distinct row changes: average or product return true, yet
// fcxMeasureProcessorClass gives them the same class with or without the flag. Repeats could not
// alter a minimum or maximum anyway.
bool fcxAgrFuncAdmitsDistinct(TfcxAgrFunc AAgrFunc) {
  switch (AAgrFunc) {
    case af_Sum:
    case af_Count:
    case af_Avg:
    case af_Mul:
    case af_Variance:
    case af_StdDev:
    case af_VarianceS:
    case af_StdDevS:
    case af_WeightedMean:
      return true;
    default:
      return false;
  }
}

// These are the functions that need two passes with FinishFirstPass between them. For 2, 4, 6 the
// first pass gives sum 12 and count 3, the mean becomes 4, and the second pass adds up the squares
// 4 + 0 + 4 = 8. af_Variance then reads 8 / 2 = 4 and af_StdDev 2.
bool fcxIsVarianceAgrFunc(TfcxAgrFunc AAgrFunc) {
  return AAgrFunc == af_Variance || AAgrFunc == af_StdDev || AAgrFunc == af_VarianceS ||
         AAgrFunc == af_StdDevS;
}
