/*
 * Checks the group statistics and percentiles behind highlighting, first on small grids with
 * hand-computed results, then on random grids against a brute-force count. A grid sums records
 * into cells for every pair of levels and offers them through a reader; the calculators read those
 * cells and store their results in tables built on the same shape. A group is the set of cells
 * that share a parent along one axis and the node on the other, and its record is looked up at the
 * parent cell. Aggregates and percentiles are calculated separately into the same tables.
 */
#include "slice_engine/highlight/fcxHighlightCalculators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <tuple>
#include <vector>

namespace {

// A sum measure over records given by their last-level nodes and values: every cell of every
// pair holds the sum of the records below it, and exists when a record reached it.
struct TGrid {
  TfcxLevelPairs Shape;
  // The key order matters: with the pair first, the cells of one pair lie next to each other,
  // which the reader relies on.
  std::map<std::tuple<int, int, int>, double> Values;  // (pair, base node, second node)

  // ABase, ASecond and AValues run in parallel, one entry per record, and the nodes are those of
  // the last level of each axis.
  TGrid(const std::vector<std::vector<int32_t>>& ABaseParents,
        const std::vector<std::vector<int32_t>>& ASecondParents, std::vector<int32_t> ABase,
        std::vector<int32_t> ASecond, const std::vector<double>& AValues) {
    TfcxAxisShape LBase = TfcxAxisShape::FromParents(ABaseParents);
    TfcxAxisShape LSecond = TfcxAxisShape::FromParents(ASecondParents);
    Shape.Build(LBase, LSecond, ABase, ASecond);
    // Each record is added to one cell of every pair, climbing from the deepest level to the total
    // at -1, where the node is 0. With two levels per axis that makes 3 * 3 = 9 cells. The parent
    // is looked up before the level is lowered, because Parent takes the level of the child.
    for (size_t R = 0; R < AValues.size(); ++R)
      for (int B = LBase.LevelCount - 1, BN = ABase[R]; B >= -1; BN = LBase.Parent(B, BN), --B)
        for (int S = LSecond.LevelCount - 1, SN = ASecond[R]; S >= -1;
             SN = LSecond.Parent(S, SN), --S)
          Values[{Shape.PairIndex(B, S), B < 0 ? 0 : BN, S < 0 ? 0 : SN}] += AValues[R];
  }

  // The returned reader refers to this grid, so the grid has to outlive it.
  TfcxHighlightCellReader Reader() const {
    return [this](int APair, std::vector<TfcxHighlightCell>& ACells) {
      ACells.clear();
      // Starts at the first possible key of the pair and stops at the next pair. A pair without
      // cells yields an empty list.
      for (auto It = Values.lower_bound({APair, 0, 0});
           It != Values.end() && std::get<0>(It->first) == APair; ++It)
        ACells.push_back({std::get<1>(It->first), std::get<2>(It->first), rtl::Variant(It->second)});
    };
  }
};

// One base node; three second nodes under one parent with the values 2, 2 and 5.
TGrid TwoTwoFive() { return TGrid({{0}}, {{0, 0, 0}}, {0, 0, 0}, {0, 1, 2}, {2, 2, 5}); }

TEST(fcxHighlightCalculators, AggregatesOfTwoTwoFive) {
  TGrid LGrid = TwoTwoFive();
  TfcxHighlightTables LTables(LGrid.Shape);
  TfcxFieldAggregatesCalculator(LTables, LGrid.Reader()).Calculate();
  EXPECT_TRUE(LTables.HasAggregates());
  // The group along the second axis has its record at the parent cell (base node 0, level -1).
  const TfcxGroupStatistics& LRecord = LTables.Record(LGrid.Shape.PairIndex(0, -1), 0, 0);
  EXPECT_EQ(LRecord.CountSecond, 3);
  EXPECT_EQ(LRecord.DistinctSecond, 2);
  EXPECT_DOUBLE_EQ(LRecord.SumSecond, 9);
  EXPECT_DOUBLE_EQ(LRecord.MinSecond, 2);
  EXPECT_DOUBLE_EQ(LRecord.MaxSecond, 5);
  // The sample deviation: the mean is 3, the squared distances are 1 + 1 + 4 = 6, and 6 / (3 - 1)
  // = 3.
  EXPECT_DOUBLE_EQ(LRecord.StdDevSecond, std::sqrt(3.0));
  const int LDeepest = LGrid.Shape.PairIndex(0, 0);
  // A cell is repeatable when its value occurs more than once in its group: nodes 0 and 1 both
  // hold 2, while the 5 of node 2 is alone.
  EXPECT_TRUE(LTables.IsRepeatable(LDeepest, 0, 0, false));
  EXPECT_TRUE(LTables.IsRepeatable(LDeepest, 0, 1, false));
  EXPECT_FALSE(LTables.IsRepeatable(LDeepest, 0, 2, false));
  // Along the base axis every cell is alone under the one base parent: no repetition, no spread.
  const TfcxGroupStatistics& LAlone = LTables.Record(LGrid.Shape.PairIndex(-1, 0), 0, 2);
  EXPECT_EQ(LAlone.CountBase, 1);
  EXPECT_DOUBLE_EQ(LAlone.SumBase, 5);
  EXPECT_DOUBLE_EQ(LAlone.StdDevBase, 0);
  EXPECT_FALSE(LTables.IsRepeatable(LDeepest, 0, 0, true));
  // Outside anything: a zero record, no flag.
  EXPECT_EQ(LTables.Record(LDeepest, 5, 5).CountSecond, 0);
  EXPECT_EQ(LTables.Record(-1, 0, 0).CountBase, 0);
  EXPECT_FALSE(LTables.IsRepeatable(99, 0, 0, false));
}

TEST(fcxHighlightCalculators, PercentilesOfOneToFour) {
  // The records come unsorted, but nodes 0 to 3 end up with the values 1, 2, 3 and 4.
  TGrid LGrid({{0}}, {{0, 0, 0, 0}}, {0, 0, 0, 0}, {3, 1, 0, 2}, {4, 2, 1, 3});
  TfcxHighlightTables LTables(LGrid.Shape);
  const int LParent = LGrid.Shape.PairIndex(0, -1);
  // The position is 4 * percentile / 100. A whole one averages two neighbours: 50 gives 2, so (2 +
  // 3) / 2 = 2.5. A broken one takes the next value: 30 gives 1.2, so the second value, 2. At the
  // ends, 0 gives the smallest value and 100 the largest.
  const struct {
    double Percentile;
    double Expected;
  } kCases[] = {{50, 2.5}, {30, 2}, {100, 4}, {0, 1}, {25, 1.5}, {90, 4}, {10, 1}};
  for (const auto& C : kCases) {
    TfcxPercentileCalculator(LTables, LGrid.Reader()).Calculate(C.Percentile);
    const int LIndex = LTables.IndexOfPercentile(C.Percentile);
    ASSERT_GE(LIndex, 0) << C.Percentile;
    EXPECT_DOUBLE_EQ(LTables.PercentileValue(LIndex, LParent, 0, 0, false), C.Expected)
        << C.Percentile;
  }
  // Every percentile stays in the list in the order asked; a single-cell group gives its value.
  EXPECT_EQ(LTables.Percentiles(), (std::vector<double>{50, 30, 100, 0, 25, 90, 10}));
  // Index 0 is the 50th percentile, the first one asked for; second node 3 holds the value 4.
  EXPECT_DOUBLE_EQ(LTables.PercentileValue(0, LGrid.Shape.PairIndex(-1, 0), 0, 3, true), 4);
  // A percentile is found only by its own value: 49.999 is not taken for 50.
  EXPECT_EQ(LTables.IndexOfPercentile(49.999), -1);
  // Seven percentiles are stored, so index 7 is one past the end and reads as 0.
  EXPECT_EQ(LTables.PercentileValue(7, LParent, 0, 0, false), 0);
}

TEST(fcxHighlightCalculators, PercentilePositionIsExact) {
  // Whole tells whether N * percentile / 100 has no fraction. 3 at 33.3 gives 0.999, so position 0
  // and not whole, while 1000 at 0.1 must be exactly 1 although 0.1 has no exact binary form.
  // Percentiles below 0 or above 100 are clamped, and NAN counts as 0. The last case gives
  // 2147483625.53, where a small rounding error would matter.
  const struct {
    int64_t N;
    double Percentile;
    int64_t Position;
    bool Whole;
  } kCases[] = {
      {4, 50, 2, true},     {4, 30, 1, false},   {100, 7, 7, true},  {3, 33.3, 0, false},
      {1000, 0.1, 1, true}, {8, 12.5, 1, true},  {10, 100, 10, true}, {10, 0, 0, true},
      {10, -5, 0, true},    {10, 250, 10, true}, {10, NAN, 0, true},  {2147483647, 99.999999, 2147483625, false},
  };
  for (const auto& C : kCases) {
    const TfcxPercentilePosition LAt = fcxPercentilePosition(C.N, C.Percentile);
    EXPECT_EQ(LAt.Position, C.Position) << C.N << " " << C.Percentile;
    EXPECT_EQ(LAt.Whole, C.Whole) << C.N << " " << C.Percentile;
  }
}

// Brute force over the cells of a grid: the group of a cell and its expected statistics.
struct TExpected {
  int Count = 0;
  int Distinct = 0;
  double Sum = 0, Min = 0, Max = 0, StdDev = 0;
};

// The levels are those of the cell itself, not of its parent. Along the base direction the second
// node is fixed and the base node may be any sibling; otherwise the roles are swapped. The cell
// given is part of its own group, so the result is not empty for an existing cell.
std::vector<double> GroupOf(const TGrid& AGrid, int ABaseLevel, int ASecondLevel, int ABase,
                            int ASecond, bool ABaseDirection) {
  const TfcxAxisShape& LB = AGrid.Shape.Base();
  const TfcxAxisShape& LS = AGrid.Shape.Second();
  const int LPair = AGrid.Shape.PairIndex(ABaseLevel, ASecondLevel);
  std::vector<double> LGroup;
  for (const auto& [LKey, LValue] : AGrid.Values) {
    const auto [P, B, S] = LKey;
    if (P != LPair) continue;
    const bool LIn = ABaseDirection
                         ? S == ASecond && LB.Parent(ABaseLevel, B) == LB.Parent(ABaseLevel, ABase)
                         : B == ABase && LS.Parent(ASecondLevel, S) == LS.Parent(ASecondLevel, ASecond);
    if (LIn) LGroup.push_back(LValue);
  }
  return LGroup;
}

// Needs at least one value, since it reads the first and last. The group is a copy, so sorting it
// does not disturb the caller's list.
TExpected Expect(std::vector<double> AGroup) {
  TExpected E;
  E.Count = static_cast<int>(AGroup.size());
  std::sort(AGroup.begin(), AGroup.end());
  for (double V : AGroup) E.Sum += V;
  E.Min = AGroup.front();
  E.Max = AGroup.back();
  std::vector<double> LDistinct = AGroup;
  // Removes only adjacent duplicates, which is enough because the values are sorted.
  E.Distinct = static_cast<int>(std::unique(LDistinct.begin(), LDistinct.end()) - LDistinct.begin());
  double LSquares = 0;
  for (double V : AGroup) LSquares += (V - E.Sum / E.Count) * (V - E.Sum / E.Count);
  // Divides by the count less one, so a single value has to be handled apart and gets 0.
  E.StdDev = E.Count > 1 ? std::sqrt(LSquares / (E.Count - 1)) : 0;
  return E;
}

double ExpectPercentile(std::vector<double> AGroup, int APercentile) {
  std::sort(AGroup.begin(), AGroup.end());
  const int N = static_cast<int>(AGroup.size());
  if (N == 1) return AGroup[0];
  // Whole-number arithmetic keeps this exact: N = 6 at 25 gives 150, so M = 1 with a rest of 50,
  // and the second value is the answer.
  const int M = N * APercentile / 100;
  const bool LWhole = N * APercentile % 100 == 0;
  if (M == N) return AGroup[N - 1];
  // M == 0 must return here even for a whole position, as the average below would read the element
  // before the first.
  if (M == 0 || !LWhole) return AGroup[M];
  return (AGroup[M - 1] + AGroup[M]) / 2;
}

class fcxHighlightCalculatorsOracle : public testing::TestWithParam<int> {};

// Two levels on each axis (3 x 2 parents, 4 x 3 parents), a few dozen records in random cells
// with small integer values, so that groups repeat values and sparse nodes occur.
TEST_P(fcxHighlightCalculatorsOracle, EveryGroupMatchesBruteForce) {
  // The seed is the test parameter, so a failing case can be run again with the same grid.
  std::mt19937 LRandom(GetParam());
  // One list per level, each entry naming the parent of that node: three nodes on level 0, then
  // six on level 1, two under each.
  const std::vector<std::vector<int32_t>> LBaseParents = {{0, 0, 0}, {0, 0, 1, 1, 2, 2}};
  const std::vector<std::vector<int32_t>> LSecondParents = {
      {0, 0, 0, 0}, {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3}};
  std::vector<int32_t> LBase, LSecond;
  std::vector<double> LValues;
  const int LRecords = 5 + static_cast<int>(LRandom() % 40);
  for (int R = 0; R < LRecords; ++R) {
    LBase.push_back(LRandom() % 6);
    LSecond.push_back(LRandom() % 12);
    // Values run from -1 to 3, so negative numbers and sums of zero occur as well as repeats.
    LValues.push_back(static_cast<double>(LRandom() % 5) - 1);
  }
  TGrid LGrid(LBaseParents, LSecondParents, LBase, LSecond, LValues);
  TfcxHighlightTables LTables(LGrid.Shape);
  TfcxFieldAggregatesCalculator(LTables, LGrid.Reader()).Calculate();
  const int kPercentiles[] = {50, 25, 75, 10, 100};
  // The order of these calls fixes the index of each percentile in the tables, which the loop over
  // K below relies on.
  for (int P : kPercentiles) TfcxPercentileCalculator(LTables, LGrid.Reader()).Calculate(P);
  const TfcxAxisShape& LB = LGrid.Shape.Base();
  const TfcxAxisShape& LS = LGrid.Shape.Second();
  int LChecked = 0;
  for (const auto& [LKey, LValue] : LGrid.Values) {
    const auto [P, B, S] = LKey;
    const int LBaseLevel = LGrid.Shape.BaseLevelOfPair(P);
    const int LSecondLevel = LGrid.Shape.SecondLevelOfPair(P);
    for (const bool LBaseDirection : {false, true}) {
      // A cell at level -1 is already the total of that axis and has no siblings, so there is no
      // group to check.
      if ((LBaseDirection ? LBaseLevel : LSecondLevel) < 0) continue;
      const std::vector<double> LGroup =
          GroupOf(LGrid, LBaseLevel, LSecondLevel, B, S, LBaseDirection);
      const TExpected E = Expect(LGroup);
      // The group's record lies one level up along its own direction, at the parent node, with the
      // other axis unchanged.
      const int LParentPair = LBaseDirection ? LGrid.Shape.PairIndex(LBaseLevel - 1, LSecondLevel)
                                             : LGrid.Shape.PairIndex(LBaseLevel, LSecondLevel - 1);
      const int LParentBase = LBaseDirection ? LB.Parent(LBaseLevel, B) : B;
      const int LParentSecond = LBaseDirection ? S : LS.Parent(LSecondLevel, S);
      const TfcxGroupStatistics& R = LTables.Record(LParentPair, LParentBase, LParentSecond);
      SCOPED_TRACE(testing::Message() << "pair " << P << " cell " << B << "," << S
                                      << (LBaseDirection ? " base" : " second"));
      EXPECT_EQ(LBaseDirection ? R.CountBase : R.CountSecond, E.Count);
      EXPECT_EQ(LBaseDirection ? R.DistinctBase : R.DistinctSecond, E.Distinct);
      EXPECT_DOUBLE_EQ(LBaseDirection ? R.SumBase : R.SumSecond, E.Sum);
      EXPECT_DOUBLE_EQ(LBaseDirection ? R.MinBase : R.MinSecond, E.Min);
      EXPECT_DOUBLE_EQ(LBaseDirection ? R.MaxBase : R.MaxSecond, E.Max);
      // A tolerance, because the deviation may be summed in another way than in Expect.
      EXPECT_NEAR(LBaseDirection ? R.StdDevBase : R.StdDevSecond, E.StdDev, 1e-9);
      EXPECT_EQ(LTables.IsRepeatable(P, B, S, LBaseDirection),
                std::count(LGroup.begin(), LGroup.end(), LValue) > 1);
      for (size_t K = 0; K < std::size(kPercentiles); ++K)
        EXPECT_DOUBLE_EQ(LTables.PercentileValue(static_cast<int>(K), LParentPair, LParentBase,
                                                 LParentSecond, LBaseDirection),
                         ExpectPercentile(LGroup, kPercentiles[K]))
            << kPercentiles[K];
      ++LChecked;
    }
  }
  // Guards against passing without having compared any group.
  EXPECT_GT(LChecked, 0);
}

// The upper end is excluded, so the seeds are 1 to 40.
INSTANTIATE_TEST_SUITE_P(Seeds, fcxHighlightCalculatorsOracle, testing::Range(1, 41));

}  // namespace
