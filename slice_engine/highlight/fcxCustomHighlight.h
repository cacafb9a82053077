// Highlight rules (conditional formatting of measure cells). A measure owns one ordered
// collection of rules (TfcxCustomHighlights), which owns its rules; a rule decides for a cell
// whether it applies (AcceptCell) and asks its collection for the statistics of the cell's group.
// Rule classes are known by their class names (TfcxHighlightClass), which are also their XML
// element names; the registry (fcxRegisteredHighlights.h) maps names to classes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "cube_store/base/fcxTypes.h"
#include "cube_store/script/fcxExpression.h"
#include "platform/base/rtlVariant.h"
#include "slice_engine/highlight/fcxHighlightStatistics.h"

class TfcxCustomHighlight;
class TfcxCustomHighlights;
class TfcxMeasureField;
class TfcxSlice;
class TrpXMLItem;
struct TfcxMeasureCell;

// What stands for a rule class: its name and how to make a rule of it.
struct TfcxHighlightClassInfo {
  std::string_view Name;
  std::unique_ptr<TfcxCustomHighlight> (*Create)(TfcxCustomHighlights* ACollection);
};
using TfcxHighlightClass = const TfcxHighlightClassInfo*;

// The class of T, which has `static constexpr std::string_view CClassName` and a constructor
// from TfcxCustomHighlights*. One object per class, so classes compare by pointer.
template <class T>
TfcxHighlightClass fcxHighlightClass() {
  static const TfcxHighlightClassInfo LInfo{
      T::CClassName, [](TfcxCustomHighlights* ACollection) -> std::unique_ptr<TfcxCustomHighlight> {
        return std::make_unique<T>(ACollection);
      }};
  return &LInfo;
}

// A range of the legacy binary slices.
struct TfcxLoadedRange {
  double Low = 0;
  double High = 0;
  int32_t TextColor = 0;
  int32_t FillColor = 0;
};

class TfcxCustomHighlight {
 public:
  // ApplyTo [hatCells], ScanDirection hsdAuto. ACollection may be nullptr (a rule outside any
  // collection); a collection adds the rules it makes itself.
  explicit TfcxCustomHighlight(TfcxCustomHighlights* ACollection);
  virtual ~TfcxCustomHighlight();
  TfcxCustomHighlight(const TfcxCustomHighlight&) = delete;
  TfcxCustomHighlight& operator=(const TfcxCustomHighlight&) = delete;

  virtual TfcxHighlightClass ClassType() const = 0;
  std::string_view ClassName() const { return ClassType()->Name; }
  TfcxCustomHighlights* Collection() const { return FCollection; }

  // The setters store a different value and report a change.
  TfcxHighlightApplyTo ApplyTo() const { return FApplyTo; }
  void SetApplyTo(TfcxHighlightApplyTo AValue);
  TfcxHighlightScanDirection ScanDirection() const { return FScanDirection; }
  void SetScanDirection(TfcxHighlightScanDirection AValue);

  // Updates nest; closing the outermost one reports one change.
  void BeginUpdate();
  void EndUpdate();
  // Nothing while an update is open; else the collection hears of the change (and fires its
  // OnChange), then OnChange fires.
  void Changed();

  // Copies ApplyTo and ScanDirection (subclasses copy their own settings first, when ASource is
  // of their class) and reports a change.
  virtual void Assign(const TfcxCustomHighlight& ASource);

  // The name of the rule type in the rule editor: "<none>" in the base.
  virtual TfcxString GetCaptionForEditor() const;
  // The rule draws the accepted cells itself (DrawValue) instead of the view.
  virtual bool CustomDrawn() const { return false; }
  // The view leaves the cell's text out.
  virtual bool HideValue() const { return false; }
  // Appends the formulas the rule evaluates (none in the base).
  virtual void GetExpressions(TfcxExpressions& AList) const;
  // The rule as one line of text for lists ("" in the base).
  virtual TfcxString AsString() const;
  // Whether the rule applies to ACell (false in the base).
  virtual bool AcceptCell(const TfcxMeasureCell& ACell);
  // The element is named after the class; "ApplyTo" the set as an integer (1 cells, 2 totals,
  // 4 grand total), "scanDirection" "Rows", "Columns" or "Auto". Subclasses add their content.
  virtual void SaveToXML(TrpXMLItem& AItem) const;
  // "ApplyTo" (bits beyond the set's are dropped; a missing attribute keeps the value) and
  // "scanDirection" ("Rows", "Columns" exactly, anything else hsdAuto). Never changes AItem.
  virtual void LoadFromXML(const TrpXMLItem& AItem);
  // Old range forms (nothing in the base).
  virtual void LoadRange(const TfcxLoadedRange& ARange);
  virtual void LoadRangeXML(const TrpXMLItem& AItem);

  std::function<void(TfcxCustomHighlight* Sender)> OnChange;

 protected:
  // Stores AValue in AField when it differs and reports a change.
  template <class T>
  void Store(T& AField, const T& AValue) {
    if (AField == AValue) return;
    AField = AValue;
    Changed();
  }

 private:
  friend class TfcxCustomHighlights;

  TfcxCustomHighlights* FCollection;
  TfcxHighlightApplyTo FApplyTo{hatCells};
  TfcxHighlightScanDirection FScanDirection = hsdAuto;
  int FUpdateCount = 0;
};

class TfcxCustomHighlights {
 public:
  // AMeasure owns the collection; nullptr for a collection of no measure (no statistics then).
  explicit TfcxCustomHighlights(TfcxMeasureField* AMeasure);
  virtual ~TfcxCustomHighlights();
  TfcxCustomHighlights(const TfcxCustomHighlights&) = delete;
  TfcxCustomHighlights& operator=(const TfcxCustomHighlights&) = delete;

  TfcxMeasureField* Measure() const { return FMeasure; }
  // The measure's slice; nullptr without measure or outside a slice.
  TfcxSlice* Slice() const;

  int Count() const { return static_cast<int>(FItems.size()); }
  // Raises rtl::EListError outside 0..Count-1.
  TfcxCustomHighlight& Items(int AIndex) const;
  TfcxCustomHighlight& operator[](int AIndex) const { return Items(AIndex); }
  // The position of ARule, -1 when it is not in the collection.
  int IndexOf(const TfcxCustomHighlight* ARule) const;
  // A new rule of AClass at the end.
  TfcxCustomHighlight& Add(TfcxHighlightClass AClass);
  template <class T>
  T& Add() {
    return static_cast<T&>(Add(fcxHighlightClass<T>()));
  }
  // A new rule of the class registered under AClassName (exact name); raises EfcError when no
  // class has that name.
  TfcxCustomHighlight& AddByName(std::string_view AClassName);
  // Frees rule AIndex; raises rtl::EListError outside 0..Count-1.
  void Delete(int AIndex);
  void Clear();
  // In one update: cleared, then per rule of ASource a rule of its class assigned from it.
  void Assign(const TfcxCustomHighlights& ASource);

  // Updates nest; closing the outermost one fires OnChange once. Adding, deleting and clearing
  // fire OnChange, as does a rule's change, unless an update is open.
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }

  // The formulas of every rule in rule order, for the slice's interpreter.
  void GetExpressions(TfcxExpressions& AList) const;
  // The formulas changed outside a computation: the next RequestExpression compiles the slice's
  // script when it is marked, once, so that a script that fails is not compiled again per cell.
  void FormulasChanged() { FCompilePending = true; }

  // An element "HIGHLIGHTS" under AItem with one child per rule, written by the rule.
  void SaveToXML(TrpXMLItem& AItem) const;
  // Clears the collection; when AItem is named "HIGHLIGHTS" (any case) a rule per child whose
  // name is a registered class name (exactly), read by the rule; other children are skipped.
  // Never changes AItem.
  void LoadFromXML(const TrpXMLItem& AItem);
  // Per child of an old "ranges" element a range rule ("TfcxRangeHighlight") read with its
  // LoadRangeXML; the rules already there stay.
  void LoadRangeXML(const TrpXMLItem& AItem);
  // Per legacy range a range rule read with its LoadRange.
  void LoadRange(const std::vector<TfcxLoadedRange>& ARanges);

  // ---- statistics of the cell's group (the measure's current cells) ----
  // ADirection resolves against the measures container's base axis: hsdAuto scans along the
  // second axis, hsdRows along the second axis when the base axis is X (else along the base
  // axis), hsdColumns along the base axis when the base axis is X. True: along the base axis.
  bool ScansBaseAxis(TfcxHighlightScanDirection ADirection) const;
  // Where ACell (its BaseIndex and SecondIndex cell positions) sits; false without a measure
  // with computed cells or for positions outside the axes.
  bool CellAddress(const TfcxMeasureCell& ACell, TfcxHighlightCellAddress& AAddress) const;
  // The cell's value as a real; Empty, Null and texts count as 0.
  virtual double RequestValue(const TfcxMeasureCell& ACell);
  // The aggregate of the cell's group; the cell's own value on the grand-total level of the
  // scanned axis (and for a cell without address); 0 without statistics.
  virtual double RequestAggregate(const TfcxMeasureCell& ACell, TfcxHighlightAggregate AAggregate,
                                  TfcxHighlightScanDirection ADirection);
  // min + (max - min) x APercent / 100 of the group.
  virtual double RequestPercent(const TfcxMeasureCell& ACell, TfcxHighlightScanDirection ADirection,
                                double APercent);
  // The group's APercentile-th percentile; the cell's own value where RequestAggregate gives it.
  virtual double RequestPercentile(const TfcxMeasureCell& ACell,
                                   TfcxHighlightScanDirection ADirection, double APercentile);
  // The cell's dense descending rank in its group (1 the largest); 0 on the grand-total level
  // of the scanned axis, without address and without a cell.
  virtual int RequestRank(const TfcxMeasureCell& ACell, TfcxHighlightScanDirection ADirection);
  // Another cell of the group has the cell's value; false on the grand-total level.
  virtual bool RequestIsRepeatable(const TfcxMeasureCell& ACell,
                                   TfcxHighlightScanDirection ADirection);
  // The formula AExpression evaluated for the cell (the script's Measures and Dimensions point
  // at it: its levels, node indexes and measure), with the cell value as its one argument (see
  // FormulasChanged). Empty without interpreter, function or cell address. A script error
  // propagates.
  virtual rtl::Variant RequestExpression(const TfcxMeasureCell& ACell,
                                         const TfcxExpression& AExpression);

  std::function<void(TfcxCustomHighlights* Sender)> OnChange;

 protected:
  // The statistics of the measure, made on first demand; nullptr when there are none.
  virtual TfcxHighlightStatistics* Statistics();

 private:
  friend class TfcxCustomHighlight;
  // A rule changed (nullptr: the collection); fires OnChange outside an update.
  void Update(TfcxCustomHighlight* AItem);
  // The cell is on the grand-total level of the axis ADirection scans, or has no address.
  bool OnScannedGrandTotal(const TfcxMeasureCell& ACell, TfcxHighlightScanDirection ADirection,
                           TfcxHighlightCellAddress& AAddress) const;

  TfcxMeasureField* FMeasure;
  std::vector<std::unique_ptr<TfcxCustomHighlight>> FItems;
  int FUpdateCount = 0;
  bool FCompilePending = false;
};
