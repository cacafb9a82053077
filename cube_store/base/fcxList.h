// The engine's pointer lists. TfcxList<T> is a growable list of T pointers (nil allowed) that owns
// its items when AutoFree is on: an owned item is destroyed when it leaves the list (Delete, Put,
// Clear, destruction). TfcxOrderList<T> adds a second, sorted view of the same items, kept by a
// compare of item indexes. Index errors raise rtl::EListError; the list is then unchanged.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "cube_store/base/fcxTypes.h"
#include "platform/base/rtlExceptions.h"

// Raises rtl::EListError with AFormat, its "%d" (if any) replaced by AData.
[[noreturn]] void fcxListError(std::string_view AFormat, int AData);

// The step by which a full list of ACapacity items grows: AAddBy when positive, otherwise
// ACapacity / 4 above 64, 16 above 8, else 4.
int fcxListGrowth(int ACapacity, int AAddBy);

template <class T>
class TfcxList {
 public:
  TfcxList() = default;
  // A positive AAddBy is the fixed growth step.
  explicit TfcxList(int AAddBy) : FAddBy(AAddBy > 0 ? AAddBy : 0) {}
  TfcxList(const TfcxList&) = delete;
  TfcxList& operator=(const TfcxList&) = delete;
  // Releases the items through TfcxList's own ReleaseItem; a derived class that overrides
  // ReleaseItem calls Clear in its destructor.
  virtual ~TfcxList() { ReleaseAll(TakeItems()); }

  int Count() const { return static_cast<int>(FList.size()); }
  int Capacity() const { return FCapacity; }
  // Raises EListError "List capacity out of bounds (%d)" below Count.
  void SetCapacity(int ACapacity);
  // Trims Capacity to Count.
  void ReCapacity() { SetCapacity(Count()); }
  int AddBy() const { return FAddBy; }
  // On: the list owns its items. Each item is then held once; switching changes no item.
  bool AutoFree() const { return FAutoFree; }
  void SetAutoFree(bool AValue) { FAutoFree = AValue; }

  // Get, Put, Delete and Move require indexes in 0..Count-1, Insert in 0..Count.
  T* Get(int AIndex) const {
    CheckIndex(AIndex);
    return FList[AIndex];
  }
  T* operator[](int AIndex) const { return Get(AIndex); }
  // Releases the replaced item unless it is AItem itself.
  void Put(int AIndex, T* AItem);
  // Returns the new item's index.
  int Add(T* AItem) {
    Insert(Count(), AItem);
    return Count() - 1;
  }
  void Insert(int AIndex, T* AItem);
  // The unique_ptr forms hand the item to an owning list; they raise EListError when AutoFree is
  // off (the item is then destroyed by its unique_ptr).
  void Put(int AIndex, std::unique_ptr<T> AItem) {
    CheckIndex(AIndex);
    RequireOwner();
    Put(AIndex, AItem.release());
  }
  int Add(std::unique_ptr<T> AItem) {
    Insert(Count(), std::move(AItem));
    return Count() - 1;
  }
  void Insert(int AIndex, std::unique_ptr<T> AItem) {
    CheckInsertIndex(AIndex);
    RequireOwner();
    EnsureRoom();
    Insert(AIndex, AItem.release());
  }
  // Removes and releases the item.
  void Delete(int AIndex);
  // The item at ACurIndex moves to ANewIndex; the items between shift by one.
  void Move(int ACurIndex, int ANewIndex);
  // The first index of AItem, or -1.
  int IndexOf(const T* AItem) const {
    for (int I = 0; I < Count(); ++I)
      if (FList[I] == AItem) return I;
    return -1;
  }
  // Releases every non-nil item from the last to the first; Count and Capacity become 0.
  void Clear() {
    std::vector<T*> LItems = TakeItems();
    ListCleared();
    ReleaseAll(std::move(LItems));
  }

  std::span<T* const> List() const { return FList; }
  auto begin() const { return FList.begin(); }
  auto end() const { return FList.end(); }

 protected:
  // Called for every item that leaves the list; destroys it when AutoFree is on.
  virtual void ReleaseItem(T* AItem) {
    if (FAutoFree) std::unique_ptr<T> LOwned(AItem);  // destroyed here
  }
  // Notifications to derived views, after the item array has changed.
  virtual void ItemInserted(int /*AIndex*/) {}
  virtual void ItemDeleted(int /*AIndex*/) {}
  virtual void ItemPut(int /*AIndex*/) {}
  virtual void ItemMoved(int /*ACurIndex*/, int /*ANewIndex*/) {}
  virtual void ListCleared() {}
  virtual void CapacityChanged(int /*ACapacity*/) {}

  void CheckIndex(int AIndex) const {
    if (AIndex < 0 || AIndex >= Count()) fcxListError("List index out of bounds (%d)", AIndex);
  }

 private:
  void CheckInsertIndex(int AIndex) const {
    if (AIndex < 0 || AIndex > Count()) fcxListError("List index out of bounds (%d)", AIndex);
  }
  void RequireOwner() const {
    if (!FAutoFree) throw rtl::EListError("A list that does not own its items cannot take one");
  }
  // Grows by the growth step when full, so that the next insertion cannot fail.
  void EnsureRoom() {
    if (Count() < FCapacity) return;
    const long long LNew = static_cast<long long>(FCapacity) + fcxListGrowth(FCapacity, FAddBy);
    if (LNew > INT32_MAX) fcxListError("List capacity out of bounds (%d)", FCapacity);
    SetCapacity(static_cast<int>(LNew));
  }
  std::vector<T*> TakeItems() {
    std::vector<T*> LItems;
    LItems.swap(FList);
    FCapacity = 0;
    return LItems;
  }
  void ReleaseAll(std::vector<T*> AItems) {
    for (auto LIt = AItems.rbegin(); LIt != AItems.rend(); ++LIt)
      if (*LIt != nullptr) ReleaseItem(*LIt);
  }

  std::vector<T*> FList;  // Count items; FList.capacity() >= FCapacity
  int FCapacity = 0;
  int FAddBy = 0;
  bool FAutoFree = false;
};

template <class T>
void TfcxList<T>::SetCapacity(int ACapacity) {
  if (ACapacity < Count()) fcxListError("List capacity out of bounds (%d)", ACapacity);
  if (ACapacity == FCapacity) return;
  if (ACapacity < FCapacity) {
    std::vector<T*> LTrimmed;
    LTrimmed.reserve(ACapacity);
    LTrimmed.assign(FList.begin(), FList.end());
    FList.swap(LTrimmed);
  } else {
    FList.reserve(ACapacity);
  }
  CapacityChanged(ACapacity);
  FCapacity = ACapacity;
}

template <class T>
void TfcxList<T>::Put(int AIndex, T* AItem) {
  CheckIndex(AIndex);
  T* const LOld = FList[AIndex];
  FList[AIndex] = AItem;
  if (LOld != nullptr && LOld != AItem) ReleaseItem(LOld);
  ItemPut(AIndex);
}

template <class T>
void TfcxList<T>::Insert(int AIndex, T* AItem) {
  CheckInsertIndex(AIndex);
  EnsureRoom();
  FList.insert(FList.begin() + AIndex, AItem);
  ItemInserted(AIndex);
}

template <class T>
void TfcxList<T>::Delete(int AIndex) {
  CheckIndex(AIndex);
  T* const LItem = FList[AIndex];
  FList.erase(FList.begin() + AIndex);
  ItemDeleted(AIndex);
  if (LItem != nullptr) ReleaseItem(LItem);
}

template <class T>
void TfcxList<T>::Move(int ACurIndex, int ANewIndex) {
  CheckIndex(ACurIndex);
  CheckIndex(ANewIndex);
  if (ACurIndex == ANewIndex) return;
  const auto LBegin = FList.begin();
  if (ACurIndex < ANewIndex)
    std::rotate(LBegin + ACurIndex, LBegin + ACurIndex + 1, LBegin + ANewIndex + 1);
  else
    std::rotate(LBegin + ANewIndex, LBegin + ACurIndex, LBegin + ACurIndex + 1);
  ItemMoved(ACurIndex, ANewIndex);
}

namespace fcx_detail {

// The sorted view of an ordered list: FIndex maps sort positions to item indexes, FOrder item
// indexes to sort positions. Both stay inverse permutations of 0..Count-1 at all times.
class TOrderView {
 public:
  explicit TOrderView(bool AAutoSort) : FAutoSort(AAutoSort) {}

  void Reserve(int ACapacity);
  // Called after the item array changed; a Compare that raises leaves the view not Sorted.
  void Inserted(int AIndex);
  void Deleted(int AIndex);
  void Put(int AIndex);
  void Moved(int ACurIndex, int ANewIndex);
  void Cleared();
  void ReIndex();

  const TfcxIntegerCompare& Compare() const { return FCompare; }
  void SetCompare(TfcxIntegerCompare ACompare);
  bool AutoSort() const { return FAutoSort; }
  void SetAutoSort(bool AValue);
  bool UseRandomMiddle() const { return FUseRandomMiddle; }
  void SetUseRandomMiddle(bool AValue) { FUseRandomMiddle = AValue; }
  bool Sorted() const { return FSorted; }

  // Raise "Operation not allowed with nonsorted list" when not Sorted, and the index error
  // outside 0..Count-1.
  int BaseIndex(int APosition) const;
  int Order(int AIndex) const;

 private:
  int Count() const { return static_cast<int>(FIndex.size()); }
  // Compare, then the item indexes: two different items never compare equal.
  int CompareItems(int AIndex1, int AIndex2) const;
  // Moves the position of item AIndex to where the order puts it among the others.
  void Place(int AIndex);
  void PlaceOrUnsort(int AIndex);
  void RewriteOrder(int AFrom, int ATo);
  void RequireSorted(int AData) const;

  std::vector<int> FIndex;
  std::vector<int> FOrder;
  TfcxIntegerCompare FCompare;
  bool FAutoSort;
  bool FSorted = true;
  bool FUseRandomMiddle = false;
};

}  // namespace fcx_detail

// An ordered list keeps, beside the items in index order, their sort positions by Compare (ties
// decided by item index). With AutoSort on every change keeps the view Sorted; with it off a
// change leaves the list not Sorted until ReIndex.
template <class T>
class TfcxOrderList : public TfcxList<T> {
 public:
  // The list starts Sorted.
  explicit TfcxOrderList(bool AAutoSort = false) : FView(AAutoSort) {}

  // Sorts the view over all items; Sorted afterwards. A Compare that raises leaves it not Sorted.
  void ReIndex() { FView.ReIndex(); }
  const TfcxIntegerCompare& Compare() const { return FView.Compare(); }
  // Stores ACompare; re-sorts when AutoSort is on, else the list is no longer Sorted.
  void SetCompare(TfcxIntegerCompare ACompare) { FView.SetCompare(std::move(ACompare)); }
  bool AutoSort() const { return FView.AutoSort(); }
  // Switching on re-sorts a list that is not Sorted.
  void SetAutoSort(bool AValue) { FView.SetAutoSort(AValue); }
  bool Sorted() const { return FView.Sorted(); }
  // Pivots drawn at random instead of the middle position (against adversarial orders).
  bool UseRandomMiddle() const { return FView.UseRandomMiddle(); }
  void SetUseRandomMiddle(bool AValue) { FView.SetUseRandomMiddle(AValue); }

  // The next four raise EListError "Operation not allowed with nonsorted list" when not Sorted.
  // The item index at sort position APosition.
  int BaseIndex(int APosition) const { return FView.BaseIndex(APosition); }
  // The sort position of the item at AIndex.
  int Order(int AIndex) const { return FView.Order(AIndex); }
  T* ItemsByOrder(int APosition) const { return this->Get(FView.BaseIndex(APosition)); }
  // Puts AItem at the index of sort position APosition (then sorted in as by Put).
  void SetItemsByOrder(int APosition, T* AItem) { this->Put(FView.BaseIndex(APosition), AItem); }

 protected:
  void ItemInserted(int AIndex) override { FView.Inserted(AIndex); }
  void ItemDeleted(int AIndex) override { FView.Deleted(AIndex); }
  void ItemPut(int AIndex) override { FView.Put(AIndex); }
  void ItemMoved(int ACurIndex, int ANewIndex) override { FView.Moved(ACurIndex, ANewIndex); }
  void ListCleared() override { FView.Cleared(); }
  void CapacityChanged(int ACapacity) override { FView.Reserve(ACapacity); }

 private:
  fcx_detail::TOrderView FView;
};
