/*
 * Covers how items track their place in a collection: an index follows its item when earlier ones
 * go, and positions out of range raise EListError.
 */
#include "platform/streaming/rtlCollection.h"

#include <gtest/gtest.h>

#include "platform/base/rtlExceptions.h"

namespace {

class TItem : public rtl::TCollectionItem {
 public:
  int Value = 0;
};

TEST(rtlCollection, ItemsKnowTheirCollectionAndIndex) {
  rtl::TCollectionOf<TItem> items;
  items.Add().Value = 1;
  items.Add().Value = 2;
  items.Add().Value = 3;
  EXPECT_EQ(items.Count(), 3);
  EXPECT_EQ(items.Items(2).Index(), 2);
  EXPECT_EQ(items.Items(2).Collection(), &items);
  items.Delete(0);
  // Removing position 0 shifts the rest down: value 2 moves from 1 to 0, value 3 from 2 to 1.
  EXPECT_EQ(items.Items(0).Value, 2);
  EXPECT_EQ(items.Items(1).Index(), 1);
  EXPECT_THROW(items.Items(2), rtl::EListError);
  EXPECT_THROW(items.Delete(-1), rtl::EListError);
  items.Clear();
  EXPECT_EQ(items.Count(), 0);
  TItem loose;
  EXPECT_EQ(loose.Index(), -1);
}

TEST(rtlCollection, ItemsComeFromTheFactory) {
  int made = 0;
  rtl::TCollectionOf<TItem> items([&made] {
    auto item = std::make_unique<TItem>();
    item->Value = ++made * 10;
    return item;
  });
  // The first call yields 10 and the second 20, so the factory runs once per Add.
  items.Add();
  EXPECT_EQ(items.Add().Value, 20);
}

}  // namespace
