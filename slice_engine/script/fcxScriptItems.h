// The objects through which formulas see a slice: a cell position set by the measures container
// or a highlight rule before a formula runs, and a cache of the item objects handed out (owned,
// found by name ignoring case). Levels are signed: -1 is the grand-total level. Items refer to
// their field by name and find it again at each read, so a field removed from the slice reads as
// nothing rather than as freed memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cube_store/base/fcxTypes.h"
#include "platform/base/rtlVariant.h"

class TfcxSlice;
class TfcxMeasuresContainer;
class TScriptItems;

class TScriptItem {
 public:
  TScriptItem(TfcxSlice* ASlice, TScriptItems* AOwner) : FSlice(ASlice), FOwner(AOwner) {}
  virtual ~TScriptItem() = default;
  TScriptItem(const TScriptItem&) = delete;
  TScriptItem& operator=(const TScriptItem&) = delete;

  TfcxSlice* Slice() const { return FSlice; }
  TScriptItems* Owner() const { return FOwner; }

 private:
  TfcxSlice* FSlice;
  TScriptItems* FOwner;
};

// A measure field or an axis or page field, by its name in its region.
class TRegionFieldItem : public TScriptItem {
 public:
  TRegionFieldItem(TfcxSlice* ASlice, const TfcxString& AFieldName, TScriptItems* AOwner)
      : TScriptItem(ASlice, AOwner), FFieldName(AFieldName) {}

  TfcxString FieldName() const { return GetFieldName(); }
  TfcxString Caption() const { return GetCaption(); }
  // The value at the current cell; Value reads the same.
  rtl::Variant CurrentValue() const { return GetCurrentValue(); }
  rtl::Variant Value() const { return GetCurrentValue(); }
  TfcxString CurrentCaption() const { return GetCurrentCaption(); }

  virtual TfcxString GetFieldName() const { return FFieldName; }
  virtual TfcxString GetCaption() const = 0;
  virtual TfcxString GetCurrentCaption() const = 0;
  virtual rtl::Variant GetCurrentValue() const = 0;

 private:
  TfcxString FFieldName;
};

class TCommonScriptItems {
 public:
  TCommonScriptItems() = default;
  virtual ~TCommonScriptItems() = default;
  TCommonScriptItems(const TCommonScriptItems&) = delete;
  TCommonScriptItems& operator=(const TCommonScriptItems&) = delete;

  int Count() const { return GetCount(); }
  // The number of cached items in the base.
  virtual int GetCount() const { return static_cast<int>(FItems.size()); }
  // The position of AName in the cache (fcxCompareText), -1 when absent.
  virtual int IndexOf(const TfcxString& AName) const;
  // Frees the cached items.
  virtual void ClearItems() { FItems.clear(); }

  // Positions the items at a cell of AMeasures: levels and node indexes on its base and second
  // axis, mapped to X and Y by the container's base axis; Row and Col 0, no additional totals.
  void Init(const TfcxMeasuresContainer& AMeasures, int ABaseLevel, int AIndexInSecondLevel,
            int AIndexInBaseLevel, int ASecondLevel);

  // ---- the current cell (the measures container also writes these directly) ----
  bool TotalOnX = false;
  bool TotalOnY = false;
  int BaseLevel = -1;
  int SecondLevel = -1;
  int XLevel = -1;
  int YLevel = -1;
  int IndexInBaseLevel = 0;
  int IndexInSecondLevel = 0;
  int IndexInXLevel = 0;
  int IndexInYLevel = 0;
  int BaseAdditionalTotalIndex = -1;  // -1: no additional total
  int SecondAdditionalTotalIndex = -1;
  int Row = 0;
  int Col = 0;
  int CurrentMeasureIndex = 0;
  rtl::Variant DetailValue;  // the current detail record's value while a detail formula runs

 protected:
  // The cached item at AIndex (0 <= AIndex < cache size).
  TScriptItem* CachedItem(int AIndex) const { return FItems[AIndex].second.get(); }
  TScriptItem* Cache(const TfcxString& AName, std::unique_ptr<TScriptItem> AItem);

 private:
  std::vector<std::pair<TfcxString, std::unique_ptr<TScriptItem>>> FItems;
};

// Items of one slice.
class TScriptItems : public TCommonScriptItems {
 public:
  explicit TScriptItems(TfcxSlice* ASlice) : FSlice(ASlice) {}
  TfcxSlice* Slice() const { return FSlice; }

 private:
  TfcxSlice* FSlice;
};

// The custom object of detail formulas: one opaque value set by the measures container, an
// integer to scripts and never dereferenced.
class TfcxCustomObject {
 public:
  int64_t Value = 0;
  bool ValueIsNil() const { return Value == 0; }
};

std::unique_ptr<TfcxCustomObject> fcxCreateCustomObject();
