// The processors that keep a count or a second sum beside the value: average, the variance
// family and the weighted mean.
#include <cmath>

#include "slice_engine/function/fcxMeasureProcessor.h"
#include "slice_engine/function/fcxMeasureProcessorCells.h"

using namespace fcx_cells;

namespace {

// Folds a value into a running sum and its count as the average does.
void AddToMean(rtl::Variant& ASum, int32_t& ACount, const rtl::Variant& AValue) {
  // An empty value changes neither the sum nor the count, so it does not pull the mean down.
  if (AValue.IsEmptyOrNull()) return;
  // The first value is taken over as it is, and the count is set to 1 rather than raised, because
  // the starting count differs by layout: -1 in TAvgCell, 0 in TVarianceCell.
  if (ASum.IsEmptyOrNull()) {
    ASum = AValue;
    ACount = 1;
    return;
  }
  if (IsTimeStamp(AValue)) {
    // A time stamp that follows other values restarts the sum at 0 but is still counted: 5, 7 and
    // a time stamp leave the sum 0 and the count 3.
    ASum = rtl::Variant(int32_t(0));
  } else if (!AddSwallowed(ASum, AValue)) {
    return;  // a failed addition leaves the count alone too
  }
  ++ACount;
}

// The leading ACount-th part of a UTF-8 text, counted in code points.
std::string LeadingPart(const std::string& AText, uint32_t ADivisor) {
  // Bytes of the form 10xxxxxx continue a UTF-8 character, so counting the others counts code
  // points. Six points and a divisor of 3 keep 2; fewer points than the divisor keep nothing. The
  // divisor must not be 0.
  size_t LPoints = 0;
  for (unsigned char C : AText)
    if ((C & 0xC0) != 0x80) ++LPoints;
  size_t LKeep = LPoints / ADivisor;
  size_t I = 0;
  // The scan runs on over the continuation bytes of the last kept point and stops at the next
  // starting byte, so the cut does not split a character.
  for (; I < AText.size(); ++I) {
    if ((static_cast<unsigned char>(AText[I]) & 0xC0) != 0x80) {
      if (LKeep == 0) break;
      --LKeep;
    }
  }
  return AText.substr(0, I);
}

}  // namespace

// ---- average ----

const TfcxAvgMeasureProcessor& TfcxAvgMeasureProcessor::Instance() {
  // The running state lives in the cells, not in the processor, so one shared const object is
  // enough.
  static const TfcxAvgMeasureProcessor LInstance;
  return LInstance;
}

const char* TfcxAvgMeasureProcessor::ClassName() const { return "TfcxAvgMeasureProcessor"; }

// Has to name the same layout that CreateCell builds.
int TfcxAvgMeasureProcessor::GetCellSize() const { return sizeof(TAvgCell); }

TfcxCell* TfcxAvgMeasureProcessor::CreateCell(TfcxCellArena& AArena, TfcxMeasureField*) const {
  return Make<TAvgCell>(AArena);
}

void TfcxAvgMeasureProcessor::AddValue(TfcxCell* ACell, const rtl::Variant& AValue,
                                       TfcxMeasureField*, int, int) const {
  // The cast is unchecked: the cell must come from a CreateCell that builds a TAvgCell.
  auto* LCell = As<TAvgCell>(ACell);
  AddToMean(LCell->Value, LCell->Count, AValue);
}

void TfcxAvgMeasureProcessor::GetValue(const TfcxCell* ACell, rtl::Variant& AResult) const {
  const auto* LCell = As<TAvgCell>(ACell);
  const rtl::Variant& A = LCell->Value;
  // Count -1 (nothing added) gives the still empty Value, and a single value comes back undivided,
  // so its type is kept. Past this point the count is at least 2, so no division by zero can
  // follow.
  if (LCell->Count <= 1) {
    AResult = A;
    return;
  }
  const auto LCount = static_cast<uint32_t>(LCell->Count);
  if (A.VarType() == rtl::varString) {
    // A text total is shortened instead of divided: "abcdef" with a count of 3 gives "ab".
    AResult = rtl::Variant(LeadingPart(A.RawString(), LCount));
    return;
  }
  if (A.VarType() == rtl::varOleStr) {
    // Here the length is taken in the string's own units, without the code point counting of
    // LeadingPart.
    AResult = rtl::Variant(A.RawOleString().substr(0, A.RawOleString().size() / LCount));
    return;
  }
  if (A.VarType() == rtl::varDouble) {
    // 1.0, 2.0 and 6.0 give the sum 9.0 and the count 3, so the mean is 3.0.
    AResult = rtl::Variant(A.RawDouble() / LCount);
    return;
  }
  try {
    AResult = A / rtl::Variant(LCount);
  } catch (const rtl::Exception&) {
    // A total that cannot be divided gives an empty result instead of an exception.
    AResult = rtl::Variant();
  }
}

// ---- variance family ----

const TfcxVarianceMeasureProcessor& TfcxVarianceMeasureProcessor::Instance() {
  static const TfcxVarianceMeasureProcessor LInstance;
  return LInstance;
}

const char* TfcxVarianceMeasureProcessor::ClassName() const {
  return "TfcxVarianceMeasureProcessor";
}

int TfcxVarianceMeasureProcessor::GetCellSize() const { return sizeof(TVarianceCell); }

TfcxCell* TfcxVarianceMeasureProcessor::CreateCell(TfcxCellArena& AArena,
                                                   TfcxMeasureField*) const {
  return Make<TVarianceCell>(AArena);
}

void TfcxVarianceMeasureProcessor::FreeCell(TfcxCell* ACell) const {
  // The cell is built by placement new in arena memory, so no delete runs its destructors. The
  // extra Variant is destroyed here, and the base call deals with the rest of the cell.
  std::destroy_at(&As<TVarianceCell>(ACell)->Sum);
  TfcxMeasureProcessor::FreeCell(ACell);
}

void TfcxVarianceMeasureProcessor::AddValue(TfcxCell* ACell, const rtl::Variant& AValue,
                                            TfcxMeasureField*, int, int APassKind) const {
  auto* LCell = As<TVarianceCell>(ACell);
  // Two passes over the same values are needed. Pass 1 gathers sum and count, FinishFirstPass
  // turns the sum into the mean, and the later pass adds up squared distances from it in Value.
  // For 2, 4, 6: sum 12, mean 4, squares 4 + 0 + 4 = 8.
  if (APassKind == 1) {
    AddToMean(LCell->Sum, LCell->Count, AValue);
    return;
  }
  if (AValue.IsEmptyOrNull()) return;
  rtl::Variant& M = LCell->Value;
  if (IsTimeStamp(AValue)) {
    M = rtl::Variant(int32_t(0));
    return;
  }
  double LDelta;
  // Two Doubles are subtracted directly; other type pairs go through the general operator, which
  // can throw.
  if (AValue.VarType() == rtl::varDouble && LCell->Sum.VarType() == rtl::varDouble) {
    LDelta = AValue.RawDouble() - LCell->Sum.RawDouble();
  } else {
    try {
      LDelta = (AValue - LCell->Sum).AsDouble();
    } catch (const rtl::Exception&) {
      // A value with no numeric distance from the mean adds nothing to the squares, while the
      // count from the first pass stays as it was.
      return;
    }
  }
  const rtl::Variant LSquare(LDelta * LDelta);
  if (M.IsEmptyOrNull())
    M = LSquare;
  else
    AddSwallowed(M, LSquare);
}

void TfcxVarianceMeasureProcessor::FinishFirstPass(TfcxCell* ACell) const {
  auto* LCell = As<TVarianceCell>(ACell);
  // A filled Sum implies a count of at least 1, so the division below has no zero divisor.
  if (LCell->Sum.IsEmptyOrNull()) return;
  try {
    // Must run once, between the passes: a second call would divide the mean again. When the
    // division fails, Sum keeps the total.
    LCell->Sum = LCell->Sum / rtl::Variant(LCell->Count);
  } catch (const rtl::Exception&) {
  }
}

void TfcxVarianceMeasureProcessor::GetValue(const TfcxCell* ACell, rtl::Variant& AResult) const {
  const auto* LCell = As<TVarianceCell>(ACell);
  if (LCell->Count == -1) {
    AResult = LCell->Value;
  } else if (LCell->Count >= 2) {
    try {
      // Finish is the step in which the variance and deviation processors differ; it is called
      // here with a count of at least 2.
      Finish(LCell->Value, LCell->Count, AResult);
    } catch (const rtl::Exception&) {
      AResult = rtl::Variant();
    }
  } else {
    // Counts 0 and 1 have no spread and give Integer 0, not an empty value. This also keeps the
    // divisor ACount - 1 in Finish from being 0.
    AResult = rtl::Variant(int32_t(0));
  }
}

void TfcxVarianceMeasureProcessor::Finish(const rtl::Variant& ASquares, int ACount,
                                          rtl::Variant& AResult) const {
  // Divides by one less than the count: squares of 8 from 3 values give 4.
  AResult = ASquares / rtl::Variant(int32_t(ACount - 1));
}

const TfcxVarianceSMeasureProcessor& TfcxVarianceSMeasureProcessor::Instance() {
  static const TfcxVarianceSMeasureProcessor LInstance;
  return LInstance;
}

const char* TfcxVarianceSMeasureProcessor::ClassName() const {
  return "TfcxVarianceSMeasureProcessor";
}

void TfcxVarianceSMeasureProcessor::Finish(const rtl::Variant& ASquares, int ACount,
                                           rtl::Variant& AResult) const {
  // Divides by the full count: squares of 8 from 3 values give about 2.67.
  AResult = ASquares / rtl::Variant(int32_t(ACount));
}

const TfcxStdDevMeasureProcessor& TfcxStdDevMeasureProcessor::Instance() {
  static const TfcxStdDevMeasureProcessor LInstance;
  return LInstance;
}

const char* TfcxStdDevMeasureProcessor::ClassName() const { return "TfcxStdDevMeasureProcessor"; }

void TfcxStdDevMeasureProcessor::Finish(const rtl::Variant& ASquares, int ACount,
                                        rtl::Variant& AResult) const {
  // The root of the quotient by ACount - 1: squares of 8 from 3 values give 2.
  AResult = rtl::Variant(std::sqrt((ASquares / rtl::Variant(int32_t(ACount - 1))).AsDouble()));
}

const TfcxStdDevSMeasureProcessor& TfcxStdDevSMeasureProcessor::Instance() {
  static const TfcxStdDevSMeasureProcessor LInstance;
  return LInstance;
}

const char* TfcxStdDevSMeasureProcessor::ClassName() const {
  return "TfcxStdDevSMeasureProcessor";
}

void TfcxStdDevSMeasureProcessor::Finish(const rtl::Variant& ASquares, int ACount,
                                         rtl::Variant& AResult) const {
  // The root of the quotient by ACount: squares of 8 from 3 values give about 1.63.
  AResult = rtl::Variant(std::sqrt((ASquares / rtl::Variant(int32_t(ACount))).AsDouble()));
}

// ---- weighted mean ----

const TfcxWeightedMeanMeasureProcessor& TfcxWeightedMeanMeasureProcessor::Instance() {
  static const TfcxWeightedMeanMeasureProcessor LInstance;
  return LInstance;
}

const char* TfcxWeightedMeanMeasureProcessor::ClassName() const {
  return "TfcxWeightedMeanMeasureProcessor";
}

int TfcxWeightedMeanMeasureProcessor::GetCellSize() const { return sizeof(TWeightedCell); }

TfcxCell* TfcxWeightedMeanMeasureProcessor::CreateCell(TfcxCellArena& AArena,
                                                       TfcxMeasureField*) const {
  return Make<TWeightedCell>(AArena);
}

void TfcxWeightedMeanMeasureProcessor::FreeCell(TfcxCell* ACell) const {
  // Weights is the Variant this layout adds to the base cell, so it needs its own destructor call
  // before the base frees the cell.
  std::destroy_at(&As<TWeightedCell>(ACell)->Weights);
  TfcxMeasureProcessor::FreeCell(ACell);
}

void TfcxWeightedMeanMeasureProcessor::AddWeightedValue(TfcxCell* ACell,
                                                        const rtl::Variant& AValue,
                                                        TfcxMeasureField*, int, int,
                                                        const rtl::Variant& AWeight) const {
  // A pair with one side empty is dropped whole, so no weight is counted without its value.
  if (AValue.IsEmptyOrNull() || AWeight.IsEmptyOrNull()) return;
  auto* LCell = As<TWeightedCell>(ACell);
  rtl::Variant& P = LCell->Value;
  rtl::Variant& W = LCell->Weights;
  // The short way needs both sums to be Doubles already. They start empty, so the first pair takes
  // the general way below.
  if (AValue.VarType() == rtl::varDouble && AWeight.VarType() == rtl::varDouble &&
      P.VarType() == rtl::varDouble && W.VarType() == rtl::varDouble) {
    P = rtl::Variant(P.RawDouble() + AValue.RawDouble() * AWeight.RawDouble());
    W = rtl::Variant(W.RawDouble() + AWeight.RawDouble());
    return;
  }
  // Both sums move together or not at all.
  try {
    // The first pair sets the sums, later ones add to them: 10 with weight 1 and 20 with weight 3
    // give the products 70 and the weights 4.
    rtl::Variant LProduct = AValue * AWeight;
    rtl::Variant LP = P.IsEmptyOrNull() ? LProduct : P + LProduct;
    rtl::Variant LW = W.IsEmptyOrNull() ? AWeight : W + AWeight;
    // Assigned after the last operation that may throw, so a failed pair leaves no trace in either
    // sum.
    P = std::move(LP);
    W = std::move(LW);
  } catch (const rtl::Exception&) {
  }
}

void TfcxWeightedMeanMeasureProcessor::GetValue(const TfcxCell* ACell,
                                                rtl::Variant& AResult) const {
  const auto* LCell = As<TWeightedCell>(ACell);
  const rtl::Variant& P = LCell->Value;
  const rtl::Variant& W = LCell->Weights;
  // Cleared first, so the early returns below give an empty result: text sums, nothing added, or a
  // zero weight sum. Otherwise 70 / 4 gives 17.5.
  AResult = rtl::Variant();
  if (P.IsStr() || W.IsStr() || P.IsEmptyOrNull() || W.IsEmptyOrNull()) return;
  try {
    // A zero weight sum has no mean.
    if (W == rtl::Variant(int32_t(0))) return;
    AResult = P / W;
  } catch (const rtl::Exception&) {
    AResult = rtl::Variant();
  }
}
