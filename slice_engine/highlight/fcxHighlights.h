// The standard highlight rules: a value range, above or below the group average, the most or
// least values of the group, unique or repeated values, and a formula. Each colours the cells
// it accepts with its style; the statistics come from the rule's collection along the rule's
// ScanDirection. A cell whose rule has no collection has no group: statistics read 0.
#pragma once

#include <memory>
#include <string_view>

#include "cube_store/filter/fcxRange.h"
#include "slice_engine/highlight/fcxGraphicHighlight.h"

// Accepts the cells whose value the range matches.
class TfcxRangeHighlight : public TfcxGraphicHighlight {
 public:
  static constexpr std::string_view CClassName = "TfcxRangeHighlight";
  explicit TfcxRangeHighlight(TfcxCustomHighlights* ACollection);
  ~TfcxRangeHighlight() override;
  TfcxHighlightClass ClassType() const override { return fcxHighlightClass<TfcxRangeHighlight>(); }

  // A change of the range is a change of the rule.
  TfcxRange& Range() { return *FRange; }
  const TfcxRange& Range() const { return *FRange; }
  void SetRange(const TfcxRange& AValue);

  void Assign(const TfcxCustomHighlight& ASource) override;
  TfcxString GetCaptionForEditor() const override;
  // The range as text.
  TfcxString AsString() const override;
  // The range matches the value; a cell without value (Empty, Null) only for the null test.
  bool AcceptCell(const TfcxMeasureCell& ACell) override;
  // The range's attributes on the rule's element, then the style.
  void SaveToXML(TrpXMLItem& AItem) const override;
  void LoadFromXML(const TrpXMLItem& AItem) override;
  // Low and High (-1.7e+308 reads as minus infinity, 1.7e+308 as plus infinity) as the bounds
  // of a "between" range, TextColor and FillColor on the style.
  void LoadRange(const TfcxLoadedRange& ARange) override;
  // The same from the attributes "low", "high", "text_color" and "fill_color" of an old
  // "ranges" child; a missing attribute keeps the value.
  void LoadRangeXML(const TrpXMLItem& AItem) override;

 private:
  std::unique_ptr<TfcxRange> FRange;
};

// Accepts non-Null cells above or below the group average, optionally by a number of standard
// deviations.
class TfcxAverageHighlight : public TfcxGraphicHighlight {
 public:
  static constexpr std::string_view CClassName = "TfcxAverageHighlight";
  explicit TfcxAverageHighlight(TfcxCustomHighlights* ACollection);
  TfcxHighlightClass ClassType() const override {
    return fcxHighlightClass<TfcxAverageHighlight>();
  }

  TfcxAverageHighlightCondition Condition() const { return FCondition; }
  void SetCondition(TfcxAverageHighlightCondition AValue) { Store(FCondition, AValue); }
  double StdDev() const { return FStdDev; }
  void SetStdDev(double AValue) { Store(FStdDev, AValue); }

  void Assign(const TfcxCustomHighlight& ASource) override;
  TfcxString GetCaptionForEditor() const override;
  TfcxString AsString() const override;
  // With A the group average, V the value and D = StdDev x the group deviation (0 for StdDev 0):
  // ahcAbove V > A + D, ahcBelow V < A - D, ahcAboveOrEqual V >= A + D, ahcBelowOrEqual V <= A - D.
  bool AcceptCell(const TfcxMeasureCell& ACell) override;
  // "condition" the name without "ahc", "stdDev" a real.
  void SaveToXML(TrpXMLItem& AItem) const override;
  // An unknown condition name or a missing attribute keeps the value.
  void LoadFromXML(const TrpXMLItem& AItem) override;

 private:
  TfcxAverageHighlightCondition FCondition = ahcAbove;
  double FStdDev = 0;
};

// Accepts the non-Null cells of the TopCount largest (ttMax) or smallest (ttMin) ranks of their
// group, or of TopCount percent of its distinct values.
class TfcxTopHighlight : public TfcxGraphicHighlight {
 public:
  static constexpr std::string_view CClassName = "TfcxTopHighlight";
  explicit TfcxTopHighlight(TfcxCustomHighlights* ACollection);
  TfcxHighlightClass ClassType() const override { return fcxHighlightClass<TfcxTopHighlight>(); }

  TfcxTopType TopType() const { return FTopType; }
  void SetTopType(TfcxTopType AValue) { Store(FTopType, AValue); }
  int TopCount() const { return FTopCount; }
  void SetTopCount(int AValue) { Store(FTopCount, AValue); }
  bool TopPercent() const { return FTopPercent; }
  void SetTopPercent(bool AValue) { Store(FTopPercent, AValue); }

  void Assign(const TfcxCustomHighlight& ASource) override;
  TfcxString GetCaptionForEditor() const override;
  TfcxString AsString() const override;
  // R the cell's rank (1 the largest), C the group's distinct count, N = TopCount, or with
  // TopPercent (C x TopCount) div 100: ttMax R <= N, ttMin R > C - N (a cell without rank never).
  bool AcceptCell(const TfcxMeasureCell& ACell) override;
  // "TopType" ("ttMax", "ttMin"), "TopCount", "TopPercent".
  void SaveToXML(TrpXMLItem& AItem) const override;
  // An unknown top-type name or a missing attribute keeps the value.
  void LoadFromXML(const TrpXMLItem& AItem) override;

 private:
  TfcxTopType FTopType = ttMax;
  int FTopCount = 10;
  bool FTopPercent = false;
};

// Accepts the cells whose value another cell of the group has (uhcRepeatable) or has not.
class TfcxUniqueHighlight : public TfcxGraphicHighlight {
 public:
  static constexpr std::string_view CClassName = "TfcxUniqueHighlight";
  explicit TfcxUniqueHighlight(TfcxCustomHighlights* ACollection);
  TfcxHighlightClass ClassType() const override { return fcxHighlightClass<TfcxUniqueHighlight>(); }

  TfcxUniqueHighlightCondition Condition() const { return FCondition; }
  void SetCondition(TfcxUniqueHighlightCondition AValue) { Store(FCondition, AValue); }

  void Assign(const TfcxCustomHighlight& ASource) override;
  TfcxString GetCaptionForEditor() const override;
  TfcxString AsString() const override;
  // Never a cell without value (Empty, Null): it takes no part in its group.
  bool AcceptCell(const TfcxMeasureCell& ACell) override;
  // "Condition" the name without "uhc".
  void SaveToXML(TrpXMLItem& AItem) const override;
  void LoadFromXML(const TrpXMLItem& AItem) override;

 private:
  TfcxUniqueHighlightCondition FCondition = uhcRepeatable;
};

// Accepts the cells for which the formula gives a value that converts to True.
class TfcxExpressionHighlight : public TfcxGraphicHighlight {
 public:
  static constexpr std::string_view CClassName = "TfcxExpressionHighlight";
  explicit TfcxExpressionHighlight(TfcxCustomHighlights* ACollection);
  TfcxHighlightClass ClassType() const override {
    return fcxHighlightClass<TfcxExpressionHighlight>();
  }

  // The formula text (UseFields is always False).
  const TfcxString& Expression() const { return FExpression.Text; }
  void SetExpression(const TfcxString& AValue) { Store(FExpression.Text, AValue); }

  void Assign(const TfcxCustomHighlight& ASource) override;
  TfcxString GetCaptionForEditor() const override;
  // The formula text.
  TfcxString AsString() const override;
  // False for an empty text; a formula that fails or gives no Boolean-convertible value also
  // gives false.
  bool AcceptCell(const TfcxMeasureCell& ACell) override;
  // The formula when its text is not empty.
  void GetExpressions(TfcxExpressions& AList) const override;
  // "Expression" the text.
  void SaveToXML(TrpXMLItem& AItem) const override;
  void LoadFromXML(const TrpXMLItem& AItem) override;

 private:
  TfcxExpression FExpression;
};
