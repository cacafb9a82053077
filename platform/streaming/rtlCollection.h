// A collection: an ordered list of items of one class that the collection creates and owns (the
// text-form reader adds items through Add). Items are published properties of the collection's
// owner: parameters of a query, sources of a connection, saved slices of a cube.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/base/rtlPersistent.h"

namespace rtl {

class TCollection;

class TCollectionItem : public TPersistent {
 public:
  // The collection that holds the item; nullptr while it is not in one.
  TCollection* Collection() const { return FCollection; }
  // The item's position in its collection; -1 outside one.
  int Index() const;

 private:
  friend class TCollection;
  TCollection* FCollection = nullptr;
};

class TCollection : public TPersistent {
 public:
  using TItemFactory = std::function<std::unique_ptr<TCollectionItem>()>;
  explicit TCollection(TItemFactory AFactory);

  int Count() const { return static_cast<int>(FItems.size()); }
  // Raises EListError unless 0 <= AIndex < Count().
  TCollectionItem& Items(int AIndex) const;
  // Appends a new item of the collection's class and returns it.
  TCollectionItem& Add();
  // Raises EListError unless 0 <= AIndex < Count().
  void Delete(int AIndex);
  void Clear() { FItems.clear(); }
  int IndexOf(const TCollectionItem* AItem) const;

 private:
  TItemFactory FFactory;
  std::vector<std::unique_ptr<TCollectionItem>> FItems;
};

// A collection of TItem, created by AFactory or by TItem's default constructor.
template <typename TItem>
class TCollectionOf : public TCollection {
 public:
  TCollectionOf() : TCollection([] { return std::make_unique<TItem>(); }) {}
  explicit TCollectionOf(std::function<std::unique_ptr<TItem>()> AFactory)
      : TCollection([f = std::move(AFactory)]() -> std::unique_ptr<TCollectionItem> { return f(); }) {}
  TItem& Items(int AIndex) const { return static_cast<TItem&>(TCollection::Items(AIndex)); }
  TItem& Add() { return static_cast<TItem&>(TCollection::Add()); }
};

}  // namespace rtl
