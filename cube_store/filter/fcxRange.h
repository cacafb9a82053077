// Value ranges: TfcxRange is one condition on a value (a numeric comparison, a text test, a
// comparison of whole days, a null test); TfcxRanges is an ordered list of them joined left to
// right by each item's Operator, without precedence. The list owns its items; an item refers to
// the list that holds it. Groups by condition, field filters and range highlights use them.
#pragma once

#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "cube_store/base/fcxTypes.h"
#include "platform/base/rtlVariant.h"

class TfcxRanges;
class TrpXMLItem;

class TfcxRange {
 public:
  // Compare object: AOwner's DefaultCompareObject, rcoValue without a list.
  explicit TfcxRange(TfcxRanges* AOwner = nullptr);
  TfcxRange(const TfcxRange&) = delete;
  TfcxRange& operator=(const TfcxRange&) = delete;

  TfcxRanges* Owner() const { return FOwner; }
  // Each setter changes only on a different value and then reports the change (OnChange, and the
  // list's OnChange) unless an update is open.
  TfcxRangeCompareObject CompareObject() const { return FCompareObject; }
  void SetCompareObject(TfcxRangeCompareObject AValue);
  TfcxRangeValueCondition ValueCondition() const { return FValueCondition; }
  void SetValueCondition(TfcxRangeValueCondition AValue);
  double LowRange() const { return FLowRange; }
  void SetLowRange(double AValue);
  double HighRange() const { return FHighRange; }
  void SetHighRange(double AValue);
  TfcxRangeTextCondition TextCondition() const { return FTextCondition; }
  void SetTextCondition(TfcxRangeTextCondition AValue);
  const TfcxString& Text() const { return FText; }
  void SetText(const TfcxString& AValue);
  bool IgnoreCase() const { return FIgnoreCase; }
  void SetIgnoreCase(bool AValue);
  // How this range joins the next one of its list.
  TfcxRangeBinaryOperator Operator() const { return FOperator; }
  void SetOperator(TfcxRangeBinaryOperator AValue);

  // Updates nest; closing the outermost one reports one change when something changed inside.
  void BeginUpdate();
  void EndUpdate();
  // Copies every property, the operator included, reporting one change.
  void Assign(const TfcxRange& ASource);

  bool Match(const rtl::Variant& AValue) const;
  // The display text of the condition (empty for rcoDate).
  TfcxString AsString() const;
  // Attributes on AItem: CompareObject, LowRange, HighRange, ValueCondition, TextCondition,
  // IgnoreCase, Text. Reading goes through the setters; a missing or unknown name keeps the
  // current value.
  void SaveToXML(TrpXMLItem& AItem) const;
  void LoadFromXML(const TrpXMLItem& AItem);

  std::function<void(TfcxRange* Sender)> OnChange;

 private:
  friend class TfcxRanges;
  void Changed();
  template <class T>
  void Store(T& AField, const T& AValue);

  TfcxRanges* FOwner;
  TfcxRangeCompareObject FCompareObject = rcoValue;
  TfcxRangeValueCondition FValueCondition = rvcBetween;
  double FLowRange = -std::numeric_limits<double>::infinity();
  double FHighRange = std::numeric_limits<double>::infinity();
  TfcxRangeTextCondition FTextCondition = rtcContains;
  TfcxString FText;
  bool FIgnoreCase = true;
  TfcxRangeBinaryOperator FOperator = rboAnd;
  int FUpdateCount = 0;
  bool FUpdateChanged = false;
};

class TfcxRanges {
 public:
  TfcxRanges() = default;
  TfcxRanges(const TfcxRanges&) = delete;
  TfcxRanges& operator=(const TfcxRanges&) = delete;

  int Count() const { return static_cast<int>(FItems.size()); }
  // Items, Operator and Delete raise rtl::EListError outside 0 .. Count-1.
  TfcxRange& Items(int AIndex) const;
  // Appends a range with the default compare object.
  TfcxRange& Add();
  // The item before a deleted one (other than the first) takes over its operator, so the chain
  // reads as written without it.
  void Delete(int AIndex);
  void Clear();
  TfcxRangeBinaryOperator Operator(int AIndex) const { return Items(AIndex).Operator(); }
  void SetOperator(int AIndex, TfcxRangeBinaryOperator AValue);
  TfcxRangeCompareObject DefaultCompareObject() const { return FDefaultCompareObject; }
  void SetDefaultCompareObject(TfcxRangeCompareObject AValue) { FDefaultCompareObject = AValue; }

  // Updates nest; the outermost close fires OnChange once when something changed.
  void BeginUpdate();
  void EndUpdate();
  // The default compare object and copies of all items, in one update.
  void Assign(const TfcxRanges& ASource);

  // True for an empty list; else left to right, skipping a test whose result cannot matter.
  bool Match(const rtl::Variant& AValue) const;
  // The items' texts, one after the other.
  TfcxString AsString() const;

  std::function<void(TfcxRanges* Sender)> OnChange;

 private:
  friend class TfcxRange;
  void Changed();

  std::vector<std::unique_ptr<TfcxRange>> FItems;
  TfcxRangeCompareObject FDefaultCompareObject = rcoValue;
  int FUpdateCount = 0;
  bool FUpdateChanged = false;
};
