/*
 * Tests two sorts that work on an inclusive range of positions: one orders an array of indexes
 * through a compare callback, the other orders entry pointers and moves parallel arrays along with
 * them. Results are checked against std::sort or a known order, and also for keeping the same
 * elements, since a sort could lose one and duplicate another of equal key. Counting the compares,
 * along with one timing against std::sort, guards against quadratic behaviour. The entry tests
 * share a fixture whose arrays describe the same twenty rows.
 */
#include "cube_store/base/fcxSort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

// Compares instead of subtracting, because the random shape draws keys from the whole int range
// and a difference could overflow.
int Cmp(int A, int B) { return A < B ? -1 : (A > B ? 1 : 0); }

// Indexes 0..n-1 over keys; sorting them must give the keys in order.
struct TShape {
  const char* Name;
  // A plain function pointer, so the shapes must be lambdas without captures. ACount may be 0.
  std::vector<int> (*Make)(int ACount);
};

// Inputs that are known to drive a simple quicksort to quadratic time, beside a random one. The
// organ pipe rises and falls: six keys are 0, 1, 2, 2, 1, 0.
const TShape kShapes[] = {
    {"sorted",
     [](int N) {
       std::vector<int> K(N);
       std::iota(K.begin(), K.end(), 0);
       return K;
     }},
    {"reverse",
     [](int N) {
       std::vector<int> K(N);
       std::iota(K.rbegin(), K.rend(), 0);
       return K;
     }},
    {"allEqual", [](int N) { return std::vector<int>(N, 7); }},
    {"organPipe",
     [](int N) {
       std::vector<int> K(N);
       for (int I = 0; I < N; ++I) K[I] = std::min(I, N - 1 - I);
       return K;
     }},
    {"fewDistinct",
     [](int N) {
       std::mt19937 R(5);
       std::vector<int> K(N);
       for (int& V : K) V = static_cast<int>(R() % 4);
       return K;
     }},
    {"random",
     [](int N) {
       std::mt19937 R(6);
       std::vector<int> K(N);
       for (int& V : K) V = static_cast<int>(R());
       return K;
     }},
};

TEST(fcxSortIndexes, ShapesAndSizesSortLikeStdSort) {
  // The counts 13, 14 and 15 lie around the switch from insertion sort to partitioning. A count of
  // 0 passes the range 0 to -1, which must be taken as empty.
  for (const TShape& LShape : kShapes)
    for (int LCount : {0, 1, 2, 3, 13, 14, 15, 100, 1000, 100000}) {
      SCOPED_TRACE(std::string(LShape.Name) + " " + std::to_string(LCount));
      const std::vector<int> LKeys = LShape.Make(LCount);
      std::vector<int> LIndexes(LCount);
      std::iota(LIndexes.begin(), LIndexes.end(), 0);
      long long LCompares = 0;
      fcxSortIndexes(LIndexes, 0, LCount - 1, [&](int A, int B) {
        ++LCompares;
        return Cmp(LKeys[A], LKeys[B]);
      });
      std::vector<int> LSorted;
      for (int I : LIndexes) LSorted.push_back(LKeys[I]);
      std::vector<int> LExpected = LKeys;
      std::sort(LExpected.begin(), LExpected.end());
      ASSERT_EQ(LSorted, LExpected);
      // Right keys alone do not prove the indexes intact, as one index could stand twice in place
      // of another with an equal key.
      std::sort(LIndexes.begin(), LIndexes.end());
      for (int I = 0; I < LCount; ++I) ASSERT_EQ(LIndexes[I], I);  // still a permutation
      if (LCount > 1) {
        // For 1000 items the bound is about 39,900 compares, while a quadratic sort would need
        // some 500,000. The 16 gives the smallest counts some room.
        EXPECT_LT(LCompares, 4 * LCount * std::log2(LCount) + 16);
      }
    }
}

// Thirteen positions (Hi - Lo = 12) are sorted by insertion sort alone; fourteen are partitioned
// first, around the middle position.
TEST(fcxSortIndexes, InsertionSortThreshold) {
  struct TCase {
    int Count;
    long long Compares;  // on sorted input
    int FirstPivot;      // index in the first comparison's second argument, -1: any
  };
  // On sorted input, insertion sort compares each item with its predecessor once, 12 compares for
  // 13 items. With 14 the middle of 0 and 13 is 6; the -1 means that no exact count is expected.
  const TCase LCases[] = {{13, 12, 0}, {14, -1, 6}};
  for (const TCase& LCase : LCases) {
    std::vector<int> LIndexes(LCase.Count);
    std::iota(LIndexes.begin(), LIndexes.end(), 0);
    std::vector<std::pair<int, int>> LCalls;
    fcxSortIndexes(LIndexes, 0, LCase.Count - 1, [&](int A, int B) {
      LCalls.emplace_back(A, B);
      return Cmp(A, B);
    });
    for (int I = 0; I < LCase.Count; ++I) EXPECT_EQ(LIndexes[I], I);
    if (LCase.Compares >= 0) {
      EXPECT_EQ(static_cast<long long>(LCalls.size()), LCase.Compares);
      EXPECT_EQ(LCalls.front(), std::make_pair(0, 1));
    } else {
      // Partitioning compares the pivot with the others and then still has to sort the parts, so
      // it needs more than 13 compares.
      EXPECT_GT(static_cast<long long>(LCalls.size()), LCase.Count - 1);
      // The middle index 6 was swapped to Lo and is compared with the entries.
      EXPECT_EQ(LCalls.front().second, LCase.FirstPivot);
    }
  }
}

TEST(fcxSortIndexes, SortsOnlyTheRangeAndChecksIt) {
  std::vector<int> LIndexes = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
  // Both ends belong to the range: positions 2 to 6 hold 7, 6, 5, 4, 3 and come out ascending,
  // with their neighbours untouched.
  fcxSortIndexes(LIndexes, 2, 6, Cmp);
  EXPECT_EQ(LIndexes, (std::vector<int>{9, 8, 3, 4, 5, 6, 7, 2, 1, 0}));
  // A low end above the high end is an empty range and does nothing, whereas the two ranges below
  // reach outside the array and raise.
  fcxSortIndexes(LIndexes, 5, 4, Cmp);
  EXPECT_THROW(fcxSortIndexes(LIndexes, -1, 3, Cmp), rtl::EListError);
  EXPECT_THROW(fcxSortIndexes(LIndexes, 0, 10, Cmp), rtl::EListError);
  EXPECT_EQ(LIndexes, (std::vector<int>{9, 8, 3, 4, 5, 6, 7, 2, 1, 0}));
}

// A compare that answers at random must not lead the partition outside its range.
TEST(fcxSortIndexes, InconsistentCompareStaysInRange) {
  std::mt19937 LRandom(3);
  std::vector<int> LIndexes(5000);
  std::iota(LIndexes.begin(), LIndexes.end(), 0);
  // Answers -1, 0 or 1 whatever it is asked. No order can be expected, so the test just checks
  // that all indexes are still there.
  fcxSortIndexes(LIndexes, 0, 4999, [&](int, int) { return static_cast<int>(LRandom() % 3) - 1; });
  std::sort(LIndexes.begin(), LIndexes.end());
  for (int I = 0; I < 5000; ++I) ASSERT_EQ(LIndexes[I], I);
}

TEST(fcxSortIndexes, LargeRandomAgainstStdSort) {
  constexpr int LCount = 1000000;
  std::mt19937 LRandom(11);
  std::vector<double> LKeys(LCount);
  // A million keys from 100,000 values give about ten equal ones each.
  for (double& LKey : LKeys) LKey = static_cast<double>(LRandom() % 100000);
  std::vector<int> LOurs(LCount);
  std::iota(LOurs.begin(), LOurs.end(), 0);
  std::vector<int> LStd = LOurs;
  const auto LStart = std::chrono::steady_clock::now();
  fcxSortIndexes(LOurs, 0, LCount - 1, [&](int A, int B) {
    return LKeys[A] < LKeys[B] ? -1 : (LKeys[A] > LKeys[B] ? 1 : 0);
  });
  const auto LMiddle = std::chrono::steady_clock::now();
  std::sort(LStd.begin(), LStd.end(), [&](int A, int B) { return LKeys[A] < LKeys[B]; });
  const auto LEnd = std::chrono::steady_clock::now();
  // Keys are compared rather than indexes, because std::sort is not stable and equal keys may come
  // out in different orders.
  for (int I = 0; I < LCount; ++I) ASSERT_EQ(LKeys[LOurs[I]], LKeys[LStd[I]]);
  // Same class as std::sort: a generous bound that still catches a quadratic sort.
  EXPECT_LT((LMiddle - LStart).count(), 10 * (LEnd - LMiddle).count() + 50000000);
}

// Index serves as the key when an entry is reached through a link column; Value is what the
// compare looks at.
struct TEntry {
  int32_t Index;
  double Value;
};

int CompareEntries(const TEntry* A, const TEntry* B) {
  return A->Value < B->Value ? -1 : (A->Value > B->Value ? 1 : 0);
}

// Holds twenty rows as parallel arrays of pointers. FStore and FAttr own the entries and must not
// grow once pointers into them have been taken.
class fcxSortEntriesTest : public ::testing::Test {
 protected:
  // Values 19..0 with one null entry among them; two link columns: the i-th entry's link to an
  // attribute entry whose Index is a key, and a plain integer column.
  void SetUp() override {
    FNull = {0, -1};
    // Both stores are filled completely before the loop below takes addresses, since push_back may
    // move the elements.
    for (int I = 0; I < 20; ++I) FStore.push_back({I, static_cast<double>(19 - I)});
    // 7 and 20 share no factor, so the link keys are 0 to 19 once each, in mixed order.
    for (int I = 0; I < 20; ++I) FAttr.push_back({(I * 7) % 20, 0});
    for (int I = 0; I < 20; ++I) {
      FEntries.push_back(&FStore[I]);
      FLinks.push_back(&FAttr[I]);
      FTags.push_back(nullptr);
    }
    // Row 5 becomes the null entry with no link; FStore[5] is then used by no row.
    FEntries[5] = &FNull;
    FLinks[5] = nullptr;
  }
  // Every row still holds the entry, link and tag it started with.
  void ExpectRowsKept() {
    // Finds the original row from the entry's place in FStore. The tags must have been set to
    // match the entries beforehand, as the fixture leaves them nil.
    for (int I = 0; I < 20; ++I) {
      const int LRow = FEntries[I] == &FNull ? 5 : static_cast<int>(FEntries[I] - FStore.data());
      EXPECT_EQ(FLinks[I], LRow == 5 ? nullptr : &FAttr[LRow]);
      EXPECT_EQ(FTags[I], LRow == 5 ? nullptr : &FStore[LRow]);
    }
  }

  TEntry FNull;
  std::vector<TEntry> FStore, FAttr;
  std::vector<TEntry*> FEntries, FLinks, FTags;
};

TEST_F(fcxSortEntriesTest, NullFirstThenByCompare) {
  fcxSortEntries<TEntry, TEntry*>(FEntries, 0, 19, &FNull, {}, -1, CompareEntries);
  EXPECT_EQ(FEntries[0], &FNull);
  // Starts at 1, behind the null entry. Values are distinct, so the order must be strict.
  for (int I = 1; I < 19; ++I) EXPECT_LT(FEntries[I]->Value, FEntries[I + 1]->Value);
}

TEST_F(fcxSortEntriesTest, ParallelArraysMoveInStep) {
  for (int I = 0; I < 20; ++I)
    if (I != 5) FTags[I] = FEntries[I];
  const std::span<TEntry*> LArrays[] = {FLinks, FTags};
  // Two arrays are passed, so 2 is the first key number past them. Each call sorts the order left
  // by the one before, and the rows must still match.
  for (int LKey : {-1, 2, 7}) {  // outside 0..1: by compare
    fcxSortEntries<TEntry, TEntry*>(FEntries, 0, 19, &FNull, LArrays, LKey, CompareEntries);
    EXPECT_EQ(FEntries[0], &FNull);
    for (int I = 1; I < 19; ++I) EXPECT_LT(FEntries[I]->Value, FEntries[I + 1]->Value);
    ExpectRowsKept();
  }
  // Key 0 picks FLinks as the sort key, read through Index. The null entry still comes first.
  fcxSortEntries<TEntry, TEntry*>(FEntries, 0, 19, &FNull, LArrays, 0, CompareEntries);
  EXPECT_EQ(FEntries[0], &FNull);
  for (int I = 1; I < 19; ++I) EXPECT_LT(FLinks[I]->Index, FLinks[I + 1]->Index);
  ExpectRowsKept();
}

TEST_F(fcxSortEntriesTest, IntegerKeyColumnAndNilLinks) {
  std::vector<int> LPositions(20);
  // Again a permutation of 0 to 19, as 3 and 20 share no factor. Integer columns are ordered by
  // their own value, where pointer columns go by the Index behind them.
  for (int I = 0; I < 20; ++I) LPositions[I] = (I * 3) % 20;
  const std::span<int> LArrays[] = {LPositions};
  fcxSortEntries<TEntry, int>(FEntries, 0, 19, nullptr, LArrays, 0, CompareEntries);
  for (int I = 0; I < 20; ++I) EXPECT_EQ(LPositions[I], I);
  EXPECT_EQ(FEntries[15], &FNull);  // (5 * 3) % 20: without a null entry given it is sorted too

  // A nil link sorts first.
  FLinks[9] = nullptr;
  // FLinks was not passed to the first sort, so row 5 is still nil there and two nil links must
  // lead.
  const std::span<TEntry*> LLinks[] = {FLinks};
  fcxSortEntries<TEntry, TEntry*>(FEntries, 0, 19, nullptr, LLinks, 0, CompareEntries);
  EXPECT_EQ(FLinks[0], nullptr);
  EXPECT_EQ(FLinks[1], nullptr);
  for (int I = 2; I < 19; ++I) EXPECT_LT(FLinks[I]->Index, FLinks[I + 1]->Index);
}

TEST_F(fcxSortEntriesTest, RangesAreChecked) {
  std::vector<TEntry*> LShort(10, nullptr);
  const std::span<TEntry*> LArrays[] = {LShort};
  const std::vector<TEntry*> LBefore = FEntries;
  // The key -1 never reads the short array, but it would have to move along with the entries, so a
  // range beyond its ten elements is refused before anything moves.
  EXPECT_THROW(
      (fcxSortEntries<TEntry, TEntry*>(FEntries, 0, 19, &FNull, LArrays, -1, CompareEntries)),
      rtl::EListError);
  EXPECT_THROW((fcxSortEntries<TEntry, TEntry*>(FEntries, 0, 20, &FNull, {}, -1, CompareEntries)),
               rtl::EListError);
  EXPECT_EQ(FEntries, LBefore);
  // A range of one position is valid and leaves the array as it was.
  fcxSortEntries<TEntry, TEntry*>(FEntries, 3, 3, &FNull, {}, -1, CompareEntries);
  EXPECT_EQ(FEntries, LBefore);
}

}  // namespace
