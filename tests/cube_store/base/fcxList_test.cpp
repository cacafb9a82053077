/*
 * Tests a list of pointers that may own its items, and a variant that also keeps a view of them in
 * compare order. Small items write their key to a vector when destroyed, so ownership is checked
 * by which keys were recorded and in what order. The sorted view is compared with a stable sort of
 * plain keys, in fixed cases and after long runs of random edits made to the list and to a vector
 * alike. Without automatic sorting, ReIndex must run after edits before sort positions can be
 * read.
 */
#include "cube_store/base/fcxList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

// An item that records its destruction.
struct TItem {
  // AFreed is not owned and must outlive the item, since the destructor writes to it; null turns
  // the recording off.
  TItem(int AKey, std::vector<int>* AFreed = nullptr) : Key(AKey), Freed(AFreed) {}
  ~TItem() {
    if (Freed != nullptr) Freed->push_back(Key);
  }
  int Key;
  std::vector<int>* Freed;
};

// Turns a list error into its text, so that a call that raises nothing gives "" and fails the
// comparison with an expected message. Exceptions of other types pass through to the test.
std::string ErrorOf(const std::function<void()>& AAction) {
  try {
    AAction();
  } catch (const rtl::EListError& E) {
    return E.what();
  }
  return "";
}

// Flattens the list to keys in index order. A nil item shows as -1, so items in these tests need
// keys of zero or more to stay distinct from it.
std::vector<int> Keys(const TfcxList<TItem>& AList) {
  std::vector<int> LKeys;
  for (TItem* LItem : AList) LKeys.push_back(LItem == nullptr ? -1 : LItem->Key);
  return LKeys;
}

TEST(fcxList, EditsInIndexOrder) {
  std::vector<std::unique_ptr<TItem>> LPool;
  for (int I = 0; I < 6; ++I) LPool.push_back(std::make_unique<TItem>(I));
  TfcxList<TItem> LList;
  EXPECT_EQ(LList.Add(LPool[0].get()), 0);
  EXPECT_EQ(LList.Add(LPool[1].get()), 1);
  LList.Insert(0, LPool[2].get());
  // The list holds three items here, so index 3 equals the count and the insert appends.
  LList.Insert(3, LPool[3].get());
  LList.Insert(1, nullptr);
  EXPECT_EQ(Keys(LList), (std::vector<int>{2, -1, 0, 1, 3}));
  // The target index counts after the item is taken out: without item 2 the list is -1, 0, 1, 3,
  // and position 3 then lies before item 3.
  LList.Move(0, 3);
  EXPECT_EQ(Keys(LList), (std::vector<int>{-1, 0, 1, 2, 3}));
  LList.Move(4, 1);
  EXPECT_EQ(Keys(LList), (std::vector<int>{-1, 3, 0, 1, 2}));
  LList.Put(0, LPool[4].get());
  // Put has made the list 4, 3, 0, 1, 2, so this removes item 0 and closes the gap.
  LList.Delete(2);
  EXPECT_EQ(Keys(LList), (std::vector<int>{4, 3, 1, 2}));
  EXPECT_EQ(LList.IndexOf(LPool[1].get()), 2);
  EXPECT_EQ(LList.IndexOf(LPool[5].get()), -1);
  EXPECT_EQ(LList.Get(1), LPool[3].get());
  EXPECT_EQ(LList[3], LPool[2].get());
}

TEST(fcxList, IndexErrorsLeaveTheListUnchanged) {
  TItem LItem(7);
  TfcxList<TItem> LList;
  LList.Add(&LItem);
  struct TCase {
    std::function<void()> Action;
    const char* Message;
  };
  // With one item in the list, index 1 is the first that Get, Put and Move refuse, while Insert
  // still takes 1 as an append and is first refused at 2. A capacity of 0 is refused because it
  // lies below the count.
  const TCase LCases[] = {
      {[&] { LList.Get(1); }, "List index out of bounds (1)"},
      {[&] { LList.Get(-1); }, "List index out of bounds (-1)"},
      {[&] { LList.Put(1, &LItem); }, "List index out of bounds (1)"},
      {[&] { LList.Insert(2, &LItem); }, "List index out of bounds (2)"},
      {[&] { LList.Insert(-1, &LItem); }, "List index out of bounds (-1)"},
      {[&] { LList.Delete(5); }, "List index out of bounds (5)"},
      {[&] { LList.Move(0, 1); }, "List index out of bounds (1)"},
      {[&] { LList.Move(3, 0); }, "List index out of bounds (3)"},
      {[&] { LList.SetCapacity(0); }, "List capacity out of bounds (0)"},
      {[&] { LList.Add(std::make_unique<TItem>(1)); },
       "A list that does not own its items cannot take one"},
  };
  // All cases share one list, so the keys are checked after each to show that a refused call
  // changed nothing before it raised.
  for (const TCase& LCase : LCases) {
    EXPECT_EQ(ErrorOf(LCase.Action), LCase.Message);
    EXPECT_EQ(Keys(LList), std::vector<int>{7});
  }
}

TEST(fcxList, GrowsInSteps) {
  TfcxList<TItem> LDefault;
  TfcxList<TItem> LByTen(10);
  std::vector<int> LDefaultSteps, LByTenSteps;
  for (int I = 0; I < 120; ++I) {
    LDefault.Add(nullptr);
    LByTen.Add(nullptr);
    // A capacity is noted only when it differs from the last one noted, which leaves the growth
    // steps.
    if (LDefaultSteps.empty() || LDefaultSteps.back() != LDefault.Capacity())
      LDefaultSteps.push_back(LDefault.Capacity());
    if (LByTenSteps.empty() || LByTenSteps.back() != LByTen.Capacity())
      LByTenSteps.push_back(LByTen.Capacity());
  }
  // Steps of 4 come first, then 16, then a quarter of the capacity rounded down: 76 + 19 = 95, 95
  // + 23 = 118, 118 + 29 = 147. The last step is needed because 118 places do not hold 120 items.
  EXPECT_EQ(LDefaultSteps, (std::vector<int>{4, 8, 12, 28, 44, 60, 76, 95, 118, 147}));
  EXPECT_EQ(LByTenSteps.front(), 10);
  EXPECT_EQ(LByTenSteps.back(), 120);
  EXPECT_EQ(LByTenSteps.size(), 12u);
  // ReCapacity cuts the spare places, from 147 to the 120 in use; Clear below gives up the storage
  // as well as the items.
  LDefault.ReCapacity();
  EXPECT_EQ(LDefault.Capacity(), 120);
  LDefault.Clear();
  EXPECT_EQ(LDefault.Count(), 0);
  EXPECT_EQ(LDefault.Capacity(), 0);
}

TEST(fcxList, OwningListFreesWhatLeavesIt) {
  // Declared outside the inner block because the list's destructor still records into it.
  std::vector<int> LFreed;
  {
    TfcxList<TItem> LList;
    LList.SetAutoFree(true);
    for (int I = 0; I < 5; ++I) LList.Add(std::make_unique<TItem>(I, &LFreed));
    LList.Insert(2, nullptr);
    LList.Add(new TItem(5, &LFreed));
    // Index 1 still holds item 1, as the nil went in behind it at index 2.
    LList.Delete(1);
    EXPECT_EQ(LFreed, std::vector<int>{1});
    // Putting an item back in its own place must not free it, or the list would keep a dangling
    // pointer.
    TItem* const LSame = LList.Get(0);
    LList.Put(0, LSame);
    EXPECT_EQ(LFreed, std::vector<int>{1});
    LList.Put(0, std::make_unique<TItem>(10, &LFreed));
    EXPECT_EQ(LFreed, (std::vector<int>{1, 0}));
    // Replacing with nil frees the old item too; the list is now nil, nil, 2, 3, 4, 5.
    LList.Put(0, nullptr);
    EXPECT_EQ(LFreed, (std::vector<int>{1, 0, 10}));
    LFreed.clear();
    // Every non-nil item once, from the last to the first.
    LList.Clear();
    EXPECT_EQ(LFreed, (std::vector<int>{5, 4, 3, 2}));
    LList.Add(std::make_unique<TItem>(20, &LFreed));
  }
  // Item 20 was still in the list when the block ended, so its key can come only from the list's
  // destructor.
  EXPECT_EQ(LFreed, (std::vector<int>{5, 4, 3, 2, 20}));
}

TEST(fcxList, ListWithoutOwnershipFreesNothing) {
  std::vector<int> LFreed;
  TItem LItem(1, &LFreed);
  {
    TfcxList<TItem> LList;
    LList.Add(&LItem);
    // The same local object stands in the list twice. Any delete by the list would hit an object
    // that was never allocated with new.
    LList.Add(&LItem);
    LList.Delete(0);
    LList.Put(0, nullptr);
    LList.Add(&LItem);
    LList.Clear();
    LList.Add(&LItem);
  }
  EXPECT_TRUE(LFreed.empty());
  // Stops the local item from recording its own destruction when the test ends.
  LItem.Freed = nullptr;
}

// The order of items by key, ties by index: what the sorted view must show.
std::vector<int> ExpectedView(const std::vector<int>& AKeys) {
  // Starts from the indexes 0 to n - 1 and sorts them by the key they point at. Keys 40, 10, 30,
  // 20, 50 give the view 1, 3, 2, 0, 4.
  std::vector<int> LView(AKeys.size());
  std::iota(LView.begin(), LView.end(), 0);
  std::stable_sort(LView.begin(), LView.end(), [&](int A, int B) { return AKeys[A] < AKeys[B]; });
  return LView;
}

// Checks both directions of the view: BaseIndex leads from a position to an index, Order leads
// back, and ItemsByOrder must agree with Get. A failed ASSERT here leaves this helper only; the
// calling test goes on.
void ExpectView(const TfcxOrderList<TItem>& AList, const std::vector<int>& AKeys) {
  ASSERT_TRUE(AList.Sorted());
  ASSERT_EQ(AList.Count(), static_cast<int>(AKeys.size()));
  const std::vector<int> LView = ExpectedView(AKeys);
  for (int P = 0; P < AList.Count(); ++P) {
    ASSERT_EQ(AList.BaseIndex(P), LView[P]) << "position " << P;
    ASSERT_EQ(AList.Order(LView[P]), P);
    ASSERT_EQ(AList.ItemsByOrder(P), AList.Get(LView[P]));
  }
}

// One setup for the random run: how the view is kept up, how the sort picks its pivot, and how
// often keys collide.
struct TModelCase {
  bool AutoSort;
  bool UseRandomMiddle;
  int KeyRange;  // small ranges give many ties
};

class fcxOrderListModel : public ::testing::TestWithParam<TModelCase> {};

// Random edits against a plain vector of keys: with AutoSort the view is checked after every
// edit, without it after each ReIndex.
TEST_P(fcxOrderListModel, MatchesAReferenceModel) {
  const TModelCase LCase = GetParam();
  // The fixed seed makes a run repeat the same edits, so a failure can be reproduced.
  std::mt19937 LRandom(1234);
  TfcxOrderList<TItem> LList(LCase.AutoSort);
  LList.SetAutoFree(true);
  LList.SetUseRandomMiddle(LCase.UseRandomMiddle);
  // The compare receives indexes, not items, and looks the items up in the list itself, so the
  // list must already hold an item at its place when it is compared.
  LList.SetCompare([&LList](int A, int B) { return fcxCompareInt(LList[A]->Key, LList[B]->Key); });
  std::vector<int> LKeys;
  // Gives an index from 0 to ACount - 1. ACount must not be 0, as it is the divisor; the first
  // branch below takes care of the empty list.
  auto LRandomIndex = [&](int ACount) {
    return static_cast<int>(LRandom() % static_cast<unsigned>(ACount));
  };
  for (int LStep = 0; LStep < 3000; ++LStep) {
    const int LKey = static_cast<int>(LRandom() % LCase.KeyRange);
    const int LCount = LList.Count();
    const unsigned LOp = LRandom() % 10;
    // Adding and inserting take five draws of ten. Deleting takes one, and two more once the list
    // holds over 150 items; below that, those draws fall through to Put. The list therefore keeps
    // growing on average.
    if (LOp < 3 || LCount == 0) {
      LList.Add(std::make_unique<TItem>(LKey));
      LKeys.push_back(LKey);
    } else if (LOp < 5) {
      // One more than the count, so that inserting at the very end is drawn as well.
      const int LAt = LRandomIndex(LCount + 1);
      LList.Insert(LAt, std::make_unique<TItem>(LKey));
      LKeys.insert(LKeys.begin() + LAt, LKey);
    } else if (LOp < 7 && LCount > 150) {
      const int LAt = LRandomIndex(LCount);
      LList.Delete(LAt);
      LKeys.erase(LKeys.begin() + LAt);
    } else if (LOp < 8) {
      const int LAt = LRandomIndex(LCount);
      LList.Put(LAt, std::make_unique<TItem>(LKey));
      LKeys[LAt] = LKey;
    } else if (LOp < 9) {
      const int LFrom = LRandomIndex(LCount), LTo = LRandomIndex(LCount);
      LList.Move(LFrom, LTo);
      // The model takes the key out before putting it in at LTo, the same meaning of the target
      // index as in Move. LTo is at most the shortened size, so the iterator stays valid.
      const int LMoved = LKeys[LFrom];
      LKeys.erase(LKeys.begin() + LFrom);
      LKeys.insert(LKeys.begin() + LTo, LMoved);
    } else {
      const int LAt = LRandomIndex(LCount);
      LList.Delete(LAt);
      LKeys.erase(LKeys.begin() + LAt);
    }
    ASSERT_EQ(Keys(LList), LKeys);
    if (LCase.AutoSort) {
      ExpectView(LList, LKeys);
    } else if (LStep % 97 == 0) {
      // At least one edit has happened since the last ReIndex, and without AutoSort it must have
      // left the list nonsorted.
      EXPECT_FALSE(LList.Sorted());
      LList.ReIndex();
      ExpectView(LList, LKeys);
    }
  }
  // Brings the edits made after the last periodic check into the view; with AutoSort it must leave
  // an already right view as it is.
  LList.ReIndex();
  ExpectView(LList, LKeys);
}

INSTANTIATE_TEST_SUITE_P(fcxOrderList, fcxOrderListModel,
                         ::testing::Values(TModelCase{true, false, 1000000},
                                           TModelCase{true, false, 5},
                                           TModelCase{false, false, 1000000},
                                           TModelCase{false, false, 3}, TModelCase{false, true, 50},
                                           TModelCase{true, true, 1}),
                         [](const ::testing::TestParamInfo<TModelCase>& AInfo) {
                           // Test names must be unique and free of spaces and punctuation, so the
                           // parts are joined directly, as in ManualRandomPivotKeys50.
                           return std::string(AInfo.param.AutoSort ? "AutoSort" : "Manual") +
                                  (AInfo.param.UseRandomMiddle ? "RandomPivot" : "") + "Keys" +
                                  std::to_string(AInfo.param.KeyRange);
                         });

TEST(fcxOrderList, CompareOfZeroKeepsIndexOrder) {
  TfcxOrderList<TItem> LList(true);
  LList.SetAutoFree(true);
  // With all items equal, ties alone decide, so position P must show index P after inserts at both
  // ends and moves both ways.
  LList.SetCompare([](int, int) { return 0; });
  for (int I = 0; I < 20; ++I)
    LList.Insert(I % 3 == 0 ? 0 : LList.Count(), std::make_unique<TItem>(I));
  LList.Move(0, 15);
  LList.Move(19, 2);
  for (int P = 0; P < LList.Count(); ++P) EXPECT_EQ(LList.BaseIndex(P), P);
}

TEST(fcxOrderList, DeletingTheFirstPositionKeepsTheViewConsistent) {
  TfcxOrderList<TItem> LList(true);
  LList.SetAutoFree(true);
  LList.SetCompare([&LList](int A, int B) { return fcxCompareInt(LList[A]->Key, LList[B]->Key); });
  std::vector<int> LKeys = {40, 10, 30, 20, 50};
  for (int LKey : LKeys) LList.Add(std::make_unique<TItem>(LKey));
  ExpectView(LList, LKeys);
  // Position 0 is key 10 at index 1. Deleting it shifts the later indexes down, so the view 1, 3,
  // 2, 0, 4 must become 2, 1, 0, 3.
  LList.Delete(LList.BaseIndex(0));
  LKeys.erase(LKeys.begin() + 1);
  ExpectView(LList, LKeys);
  EXPECT_EQ(LList.ItemsByOrder(0)->Key, 20);
}

TEST(fcxOrderList, NonsortedListRefusesAccessBySortPosition) {
  const std::string LNotSorted = "Operation not allowed with nonsorted list";
  TItem LA(2), LB(1);
  TfcxOrderList<TItem> LList;
  LList.SetCompare([&LList](int A, int B) { return fcxCompareInt(LList[A]->Key, LList[B]->Key); });
  // Sorting the empty list first makes the add below the step that takes the sorted state away.
  LList.ReIndex();
  LList.Add(&LA);
  EXPECT_FALSE(LList.Sorted());
  EXPECT_EQ(ErrorOf([&] { LList.ItemsByOrder(0); }), LNotSorted);
  EXPECT_EQ(ErrorOf([&] { LList.SetItemsByOrder(0, &LB); }), LNotSorted);
  EXPECT_EQ(ErrorOf([&] { LList.BaseIndex(0); }), LNotSorted);
  EXPECT_EQ(ErrorOf([&] { LList.Order(0); }), LNotSorted);
  EXPECT_EQ(LList.Get(0), &LA);
  LList.ReIndex();
  EXPECT_EQ(LList.ItemsByOrder(0), &LA);
  EXPECT_EQ(ErrorOf([&] { LList.ItemsByOrder(1); }), "List index out of bounds (1)");

  LList.Add(&LB);
  // Switching AutoSort on sorts at once, and so does setting a new compare while it is on; no
  // ReIndex is called in between.
  LList.SetAutoSort(true);
  EXPECT_TRUE(LList.Sorted());
  EXPECT_EQ(LList.ItemsByOrder(0), &LB);
  LList.SetCompare([&LList](int A, int B) { return fcxCompareInt(LList[B]->Key, LList[A]->Key); });
  EXPECT_EQ(LList.ItemsByOrder(0), &LA);
  LList.SetAutoSort(false);
  LList.SetCompare(nullptr);
  EXPECT_FALSE(LList.Sorted());
  // An empty list counts as sorted even with no compare set.
  LList.Clear();
  EXPECT_TRUE(LList.Sorted());
}

TEST(fcxOrderList, CompareThatRaisesLeavesTheListNotSorted) {
  bool LFail = false;
  TfcxOrderList<TItem> LList(true);
  LList.SetAutoFree(true);
  LList.SetCompare([&](int A, int B) {
    if (LFail) throw std::runtime_error("compare failed");
    return fcxCompareInt(LList[A]->Key, LList[B]->Key);
  });
  std::vector<int> LKeys = {3, 1, 2};
  for (int LKey : LKeys) LList.Add(std::make_unique<TItem>(LKey));
  LFail = true;
  // The item enters the list before the compare raises, so it stays there and the list keeps
  // owning it; just the sorted state is lost.
  EXPECT_THROW(LList.Add(std::make_unique<TItem>(0)), std::runtime_error);
  LKeys.push_back(0);
  EXPECT_EQ(Keys(LList), LKeys);
  EXPECT_FALSE(LList.Sorted());
  // LFail is still set, yet this delete and the adds below do not raise: once nonsorted, the list
  // no longer calls the compare on edits, even with AutoSort on.
  LList.Delete(0);
  LKeys.erase(LKeys.begin());
  for (int I = 0; I < 30; ++I) {
    LList.Add(std::make_unique<TItem>(30 - I));
    LKeys.push_back(30 - I);
  }
  EXPECT_THROW(LList.ReIndex(), std::runtime_error);
  EXPECT_FALSE(LList.Sorted());
  LFail = false;
  // A ReIndex that succeeds is enough to recover, and it takes in the items added meanwhile.
  LList.ReIndex();
  ExpectView(LList, LKeys);
}

}  // namespace
