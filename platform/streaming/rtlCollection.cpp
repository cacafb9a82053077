/*
 * Keeps items in order and owns them through unique pointers. Add makes an item with the factory
 * and links it to the collection, so the item can ask for its own position.
 */
#include "platform/streaming/rtlCollection.h"

#include <string>

#include "platform/base/rtlExceptions.h"

namespace rtl {

namespace {

void CheckIndex(int AIndex, int ACount) {
  // With a count of 3, indexes 0 to 2 pass; an empty collection refuses every index.
  if (AIndex < 0 || AIndex >= ACount) {
    throw EListError("List index out of bounds (" + std::to_string(AIndex) + ")");
  }
}

}  // namespace

int TCollectionItem::Index() const { return FCollection ? FCollection->IndexOf(this) : -1; }

TCollection::TCollection(TItemFactory AFactory) : FFactory(std::move(AFactory)) {}

TCollectionItem& TCollection::Items(int AIndex) const {
  CheckIndex(AIndex, Count());
  return *FItems[AIndex];
}

TCollectionItem& TCollection::Add() {
  std::unique_ptr<TCollectionItem> item = FFactory();
  // Index depends on this link; a throwing factory leaves the list unchanged.
  item->FCollection = this;
  FItems.push_back(std::move(item));
  return *FItems.back();
}

void TCollection::Delete(int AIndex) {
  CheckIndex(AIndex, Count());
  FItems.erase(FItems.begin() + AIndex);
}

int TCollection::IndexOf(const TCollectionItem* AItem) const {
  for (int i = 0; i < Count(); ++i) {
    if (FItems[i].get() == AItem) return i;
  }
  return -1;
}

}  // namespace rtl
