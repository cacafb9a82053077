/*
 * Groups the cells of each level pair under their parent cells and stores statistics or a
 * percentile for each group. Walk reads a pair's cells once, and the two scans cut them into runs
 * with the same parent and hand each run to the virtual FinishGroup. The results go into
 * TfcxHighlightTables, where Entry turns a cell into an index shared by the records, the repeat
 * bits and the percentile rows. Those arrays grow on demand, so a reader treats an index past
 * their end as no result.
 */
#include "slice_engine/highlight/fcxHighlightCalculators.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "slice_engine/measure/fcxDisplayAs.h"

namespace {

// Record returns a reference, so a missing group needs an object that outlives the call.
const TfcxGroupStatistics kNoGroup{};

// The base node fills the upper 32 bits and the second node the lower ones: (2, 5) gives 2 x 2^32
// + 5. The unsigned cast keeps a sign extension out of the upper half.
int64_t CellKey(int ABaseNode, int ASecondNode) {
  return (static_cast<int64_t>(ABaseNode) << 32) | static_cast<uint32_t>(ASecondNode);
}

// Index 70 is bit 6 of word 1. A word not yet allocated reads as false.
bool TestBit(const std::vector<uint64_t>& ABits, int AIndex) {
  const size_t LWord = static_cast<size_t>(AIndex) >> 6;
  return LWord < ABits.size() && ((ABits[LWord] >> (AIndex & 63)) & 1) != 0;
}

void SetBit(std::vector<uint64_t>& ABits, int AIndex) {
  const size_t LWord = static_cast<size_t>(AIndex) >> 6;
  if (LWord >= ABits.size()) ABits.resize(LWord + 1, 0);
  ABits[LWord] |= uint64_t(1) << (AIndex & 63);
}

// Reals in ascending order; NaN after every number and equal to NaN, so that a sort stays valid.
bool RealLess(double A, double B) { return !std::isnan(A) && (std::isnan(B) || A < B); }
bool RealEqual(double A, double B) { return A == B || (std::isnan(A) && std::isnan(B)); }

}  // namespace

// ---- TfcxHighlightTables ----

TfcxHighlightTables::TfcxHighlightTables(const TfcxLevelPairs& AShape) : FShape(AShape) {
  // A shape that is not built gives zero pairs, so Entry answers -1 for every cell.
  const int LPairs = AShape.Built() ? AShape.PairCount() : 0;
  FIndex.resize(LPairs);
  for (int P = 0; P < LPairs; ++P) FIndex[P].SlotCount = AShape.SlotCount(P);
  FRecords.resize(LPairs);
  FRepeatBase.resize(LPairs);
  FRepeatSecond.resize(LPairs);
}

// Looks for the shape's slot first and then among the extra cells. The bounds are tested
// beforehand because -1 must also cover nodes outside the pair.
int TfcxHighlightTables::Entry(int APair, int ABaseNode, int ASecondNode) const {
  if (APair < 0 || APair >= static_cast<int>(FIndex.size())) return -1;
  if (ABaseNode < 0 || ABaseNode >= FShape.BaseNodeCount(APair) || ASecondNode < 0 ||
      ASecondNode >= FShape.SecondNodeCount(APair))
    return -1;
  const int LSlot = FShape.Slot(APair, ABaseNode, ASecondNode);
  if (LSlot >= 0) return LSlot;
  const auto LFound = FIndex[APair].Extra.find(CellKey(ABaseNode, ASecondNode));
  return LFound == FIndex[APair].Extra.end() ? -1 : LFound->second;
}

int TfcxHighlightTables::Entry(int APair, int ABaseNode, int ASecondNode, bool ACreate) {
  // The cast selects the const overload; without it the call would resolve to this method again.
  const int LEntry = static_cast<const TfcxHighlightTables&>(*this).Entry(APair, ABaseNode,
                                                                          ASecondNode);
  if (LEntry >= 0 || !ACreate || APair < 0 || APair >= static_cast<int>(FIndex.size()) ||
      ABaseNode < 0 || ABaseNode >= FShape.BaseNodeCount(APair) || ASecondNode < 0 ||
      ASecondNode >= FShape.SecondNodeCount(APair))
    return LEntry;
  TPairIndex& LIndex = FIndex[APair];
  // Extra entries are numbered after the slots: with 10 slots and 2 extras the new one is 12.
  // Extras are never removed, so existing indexes stay valid and have no gaps.
  const int LNew = LIndex.SlotCount + static_cast<int>(LIndex.Extra.size());
  LIndex.Extra.emplace(CellKey(ABaseNode, ASecondNode), LNew);
  return LNew;
}

int TfcxHighlightTables::EntryCount(int APair) const {
  return FIndex[APair].SlotCount + static_cast<int>(FIndex[APair].Extra.size());
}

const TfcxGroupStatistics& TfcxHighlightTables::Record(int APair, int ABaseNode,
                                                       int ASecondNode) const {
  const int LEntry = Entry(APair, ABaseNode, ASecondNode);
  // An entry can exist without a record, either because the pair has had no group or because the
  // entry was added after the records were last sized.
  if (LEntry < 0 || LEntry >= static_cast<int>(FRecords[APair].size())) return kNoGroup;
  return FRecords[APair][LEntry];
}

// The cell must lie inside the pair, as its entry is used directly as an index. A later call for
// the same pair may resize the records, so the reference should not be kept.
TfcxGroupStatistics& TfcxHighlightTables::RecordToFill(int APair, int ABaseNode,
                                                       int ASecondNode) {
  const int LEntry = Entry(APair, ABaseNode, ASecondNode, true);
  std::vector<TfcxGroupStatistics>& LRecords = FRecords[APair];
  // Records of a pair come into being with its first group; most pairs have slots only.
  if (LEntry >= static_cast<int>(LRecords.size())) LRecords.resize(EntryCount(APair));
  return LRecords[LEntry];
}

bool TfcxHighlightTables::IsRepeatable(int APair, int ABaseNode, int ASecondNode,
                                       bool ABaseDirection) const {
  const int LEntry = Entry(APair, ABaseNode, ASecondNode);
  if (LEntry < 0) return false;
  return TestBit(ABaseDirection ? FRepeatBase[APair] : FRepeatSecond[APair], LEntry);
}

void TfcxHighlightTables::MarkRepeatable(int APair, int ABaseNode, int ASecondNode,
                                         bool ABaseDirection) {
  const int LEntry = Entry(APair, ABaseNode, ASecondNode, true);
  if (LEntry >= 0) SetBit(ABaseDirection ? FRepeatBase[APair] : FRepeatSecond[APair], LEntry);
}

int TfcxHighlightTables::IndexOfPercentile(double APercentile) const {
  for (size_t K = 0; K < FPercentiles.size(); ++K)
    if (FPercentiles[K] == APercentile) return static_cast<int>(K);
  return -1;
}

int TfcxHighlightTables::AddPercentile(double APercentile) {
  FPercentiles.push_back(APercentile);
  // One element per pair, with empty rows that SetPercentileValue sizes on first use.
  FPercentileValues.emplace_back(FIndex.size());
  return static_cast<int>(FPercentiles.size()) - 1;
}

double TfcxHighlightTables::PercentileValue(int APercentileIndex, int APair, int ABaseNode,
                                            int ASecondNode, bool ABaseDirection) const {
  if (APercentileIndex < 0 || APercentileIndex >= static_cast<int>(FPercentileValues.size()))
    return 0;
  const int LEntry = Entry(APair, ABaseNode, ASecondNode);
  if (LEntry < 0) return 0;
  const TPairPercentile& LValues = FPercentileValues[APercentileIndex][APair];
  const std::vector<double>& LRow = ABaseDirection ? LValues.Base : LValues.Second;
  return LEntry < static_cast<int>(LRow.size()) ? LRow[LEntry] : 0;
}

void TfcxHighlightTables::SetPercentileValue(int APercentileIndex, int APair, int ABaseNode,
                                             int ASecondNode, bool ABaseDirection,
                                             double AValue) {
  const int LEntry = Entry(APair, ABaseNode, ASecondNode, true);
  if (LEntry < 0) return;
  TPairPercentile& LValues = FPercentileValues[APercentileIndex][APair];
  std::vector<double>& LRow = ABaseDirection ? LValues.Base : LValues.Second;
  if (LEntry >= static_cast<int>(LRow.size())) LRow.resize(EntryCount(APair), 0);
  LRow[LEntry] = AValue;
}

// ---- the walk ----

TfcxCustomHighlighteCalculator::TfcxCustomHighlighteCalculator(TfcxHighlightTables& ATables,
                                                               TfcxHighlightCellReader AReader)
    : FTables(ATables), FReader(std::move(AReader)) {}

void TfcxCustomHighlighteCalculator::Walk() {
  const TfcxLevelPairs& LShape = FTables.Shape();
  if (!LShape.Built()) return;
  // Level -1 takes part as the total of its axis. A scan along an axis needs a real level there,
  // since its groups are recorded one level higher on that axis.
  for (int B = LShape.BaseLevelCount() - 1; B >= -1; --B)
    for (int S = LShape.SecondLevelCount() - 1; S >= -1; --S) {
      if (B < 0 && S < 0) continue;  // the grand total has no group
      FCurrentBaseLevelIndex = B;
      FCurrentSecondLevelIndex = S;
      FCurrentPair = LShape.PairIndex(B, S);
      FCells.clear();
      FReader(FCurrentPair, FCells);
      // FReals runs parallel to FCells, so one cell index serves both in the scans and in
      // FinishGroup.
      FReals.resize(FCells.size());
      for (size_t K = 0; K < FCells.size(); ++K) FReals[K] = fcxCellValueAsReal(FCells[K].Value);
      if (S >= 0) ScanSecond();
      if (B >= 0) ScanBase();
    }
}

// Relies on the reader's order: cells of one group must be adjacent, or the group would be
// finished in pieces and the last piece would overwrite the record. Cells (0,0), (0,1), (0,2)
// whose second nodes have parents 0, 0, 1 give two groups, recorded at (0,0) and (0,1).
void TfcxCustomHighlighteCalculator::ScanSecond() {
  const TfcxLevelPairs& LShape = FTables.Shape();
  const int LParentPair = LShape.PairIndex(FCurrentBaseLevelIndex, FCurrentSecondLevelIndex - 1);
  int LBase = -1, LParent = -1;
  FGroup.clear();
  for (int32_t K = 0; K < static_cast<int32_t>(FCells.size()); ++K) {
    const TfcxHighlightCell& LCell = FCells[K];
    const int LThis = LShape.Second().Parent(FCurrentSecondLevelIndex, LCell.Second);
    if (!FGroup.empty() && (LCell.Base != LBase || LThis != LParent)) {
      FinishGroup(FGroup, false, LParentPair, LBase, LParent);
      FGroup.clear();
    }
    LBase = LCell.Base;
    LParent = LThis;
    FGroup.push_back(K);
  }
  // No further cell comes to close the last group.
  if (!FGroup.empty()) FinishGroup(FGroup, false, LParentPair, LBase, LParent);
}

void TfcxCustomHighlighteCalculator::ScanBase() {
  const TfcxLevelPairs& LShape = FTables.Shape();
  const int LParentPair = LShape.PairIndex(FCurrentBaseLevelIndex - 1, FCurrentSecondLevelIndex);
  // The cells bucketed by second node; base nodes stay ascending within a bucket.
  const int LSecondNodes = LShape.Second().NodeCount(FCurrentSecondLevelIndex);
  // A counting sort. For cells with second nodes 0, 1, 0 and two nodes in all, the counts, stored
  // one place up, are 0, 2, 1 and their running sums 0, 2, 3. Bucket 0 is then positions 0 and 1
  // (cells 0 and 2), bucket 1 position 2 (cell 1).
  FBucketStart.assign(static_cast<size_t>(LSecondNodes) + 1, 0);
  for (const TfcxHighlightCell& LCell : FCells) ++FBucketStart[LCell.Second + 1];
  std::partial_sum(FBucketStart.begin(), FBucketStart.end(), FBucketStart.begin());
  FBySecond.resize(FCells.size());
  {
    // The write positions advance in a copy, because the loop below still needs the bucket starts.
    std::vector<int32_t> LNext(FBucketStart.begin(), FBucketStart.end() - 1);
    for (int32_t K = 0; K < static_cast<int32_t>(FCells.size()); ++K)
      FBySecond[LNext[FCells[K].Second]++] = K;
  }
  for (int M = 0; M < LSecondNodes; ++M) {
    int LParent = -1;
    FGroup.clear();
    for (int K = FBucketStart[M]; K < FBucketStart[M + 1]; ++K) {
      const int32_t LIndex = FBySecond[K];
      const int LThis = LShape.Base().Parent(FCurrentBaseLevelIndex, FCells[LIndex].Base);
      if (!FGroup.empty() && LThis != LParent) {
        // The second node stays and the base node moves to its parent, the mirror image of
        // ScanSecond.
        FinishGroup(FGroup, true, LParentPair, LParent, M);
        FGroup.clear();
      }
      LParent = LThis;
      FGroup.push_back(LIndex);
    }
    if (!FGroup.empty()) FinishGroup(FGroup, true, LParentPair, LParent, M);
  }
}

// ---- aggregates ----

void TfcxFieldAggregatesCalculator::Calculate() {
  Walk();
  // Set after the walk, so the tables do not claim aggregates while they are being filled. An
  // unbuilt shape sets it too, with no records.
  FTables.FHasAggregates = true;
}

// Works on runs of equal values in sorted order. Values 2, 2, 5 have sum 9 and mean 3; the runs
// add 2 x 1 and 1 x 4, so the squares are 6, the distinct count is 2 and the deviation is the root
// of 6 / 2, about 1.73. Both cells holding 2 are marked.
void TfcxFieldAggregatesCalculator::FinishGroup(std::span<const int32_t> AGroup,
                                                bool ABaseDirection, int AParentPair,
                                                int AParentBase, int AParentSecond) {
  const int LCount = static_cast<int>(AGroup.size());
  double LSum = 0;
  for (const int32_t K : AGroup) LSum += FReals[K];
  // One sort per group gives the distinct values in ascending order with their occurrences;
  // ties go by cell, so the first cell of each value comes first.
  FSorted.assign(AGroup.begin(), AGroup.end());
  std::sort(FSorted.begin(), FSorted.end(), [&](int32_t L, int32_t R) {
    return RealLess(FReals[L], FReals[R]) || (RealEqual(FReals[L], FReals[R]) && L < R);
  });
  // A group has at least one cell, so the division is defined.
  const double LMean = LSum / LCount;
  double LSquares = 0;
  int LDistinct = 0;
  for (int First = 0; First < LCount;) {
    int Last = First + 1;
    while (Last < LCount && RealEqual(FReals[FSorted[Last]], FReals[FSorted[First]])) ++Last;
    ++LDistinct;
    const double LDelta = FReals[FSorted[First]] - LMean;
    LSquares += (Last - First) * LDelta * LDelta;
    if (Last - First >= 2)
      for (int K = First; K < Last; ++K) {
        const TfcxHighlightCell& LCell = FCells[FSorted[K]];
        // The flag belongs to the cell itself, in the current pair, whereas the statistics go to
        // the parent cell in the parent pair.
        FTables.MarkRepeatable(FCurrentPair, LCell.Base, LCell.Second, ABaseDirection);
      }
    First = Last;
  }
  // One record serves both directions: a cell can be the parent of a base group and of a second
  // group, which come from different pairs. Each call therefore writes only the fields of its own
  // direction.
  TfcxGroupStatistics& LRecord = FTables.RecordToFill(AParentPair, AParentBase, AParentSecond);
  const double LMin = FReals[FSorted.front()], LMax = FReals[FSorted.back()];
  // The sample formula divides by n - 1, so a single cell gets 0 instead.
  const double LStdDev = LCount >= 2 ? std::sqrt(LSquares / (LCount - 1)) : 0;
  if (ABaseDirection) {
    LRecord.CountBase = LCount;
    LRecord.DistinctBase = LDistinct;
    LRecord.SumBase = LSum;
    LRecord.MinBase = LMin;
    LRecord.MaxBase = LMax;
    LRecord.StdDevBase = LStdDev;
  } else {
    LRecord.CountSecond = LCount;
    LRecord.DistinctSecond = LDistinct;
    LRecord.SumSecond = LSum;
    LRecord.MinSecond = LMin;
    LRecord.MaxSecond = LMax;
    LRecord.StdDevSecond = LStdDev;
  }
}

// ---- percentiles ----

TfcxPercentilePosition fcxPercentilePosition(int64_t AN, double APercentile) {
  // Written as a negation so that NaN, which fails every comparison, is taken as 0 too.
  if (!(APercentile > 0)) return {0, true};
  if (APercentile >= 100) return {AN, true};
  // Percentiles are decimal numbers to their users: counted in millionths of a percent, n x p / 100
  // is n x units / 10^8, whole exactly when the remainder is 0 (7 % of 100 cells is 7 cells,
  // where 100 x 0.07 in floating point is not a whole number).
  constexpr int64_t kUnitsPerPercent = 1000000;
  // 12.5 percent of 20 cells is 20 x 12500000 = 250000000, which over 10^8 gives position 2 and a
  // remainder, so not whole. With AN below 2^31 and at most 10^8 units the product fits in 64
  // bits. Rounding can still reach 10^8 units just below 100 percent, giving position AN.
  const int64_t LUnits = std::llround(APercentile * kUnitsPerPercent);
  const int64_t LNumerator = AN * LUnits;
  const int64_t LDenominator = 100 * kUnitsPerPercent;
  return {LNumerator / LDenominator, LNumerator % LDenominator == 0};
}

void TfcxPercentileCalculator::Calculate(double APercentile) {
  // Must come before the walk: FinishGroup reads the percentile and stores its values through this
  // index.
  FPercentileIndex = FTables.AddPercentile(APercentile);
  Walk();
}

void TfcxPercentileCalculator::FinishGroup(std::span<const int32_t> AGroup, bool ABaseDirection,
                                           int AParentPair, int AParentBase, int AParentSecond) {
  const int LCount = static_cast<int>(AGroup.size());
  double LValue = 0;
  if (LCount == 1) {
    LValue = FReals[AGroup[0]];
  } else {
    FSortArray.assign(AGroup.begin(), AGroup.end());
    // Orders by the cell values themselves, not by their reals; the result is still taken from the
    // reals. Ties go by cell index, which makes the order definite.
    std::sort(FSortArray.begin(), FSortArray.end(), [&](int32_t L, int32_t R) {
      const int LOrder = fcxCompareCellValues(FCells[L].Value, FCells[R].Value);
      return LOrder < 0 || (LOrder == 0 && L < R);
    });
    // For 10, 20, 30, 40: 50 percent is position 2 and whole, so the mean of 20 and 30 is 25; 30
    // percent is 1.2, so position 1 gives 20; 100 percent is position 4 and gives 40.
    const TfcxPercentilePosition LAt =
        fcxPercentilePosition(LCount, FTables.Percentiles()[FPercentileIndex]);
    const auto LReal = [&](int64_t APos) { return FReals[FSortArray[APos]]; };
    // Tested first, because position n is also whole and the mean would read past the last cell.
    if (LAt.Position >= LCount)
      LValue = LReal(LCount - 1);
    else if (LAt.Position == 0 || !LAt.Whole)
      LValue = LReal(LAt.Position);
    else
      LValue = (LReal(LAt.Position - 1) + LReal(LAt.Position)) / 2;
  }
  FTables.SetPercentileValue(FPercentileIndex, AParentPair, AParentBase, AParentSecond,
                             ABaseDirection, LValue);
}
