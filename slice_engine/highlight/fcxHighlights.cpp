/*
 * Implements five rules that decide cell by cell whether a style applies. The range rule tests the
 * value alone; the average, top and unique rules ask their collection for figures of the cell's
 * group, and the expression rule has it evaluate a formula. These last four accept nothing without
 * a collection. Each rule copies, saves and loads its own settings and leaves the shared part to
 * TfcxGraphicHighlight; Assign and the load methods work inside one update bracket.
 */
#include "slice_engine/highlight/fcxHighlights.h"

#include <cmath>
#include <limits>
#include <string>

#include "cube_store/base/fcxEnum.h"
#include "platform/base/rpStringResources.h"
#include "platform/base/rtlConvert.h"
#include "platform/base/rtlExceptions.h"
#include "platform/base/rtlFormatSettings.h"
#include "platform/format/rtlFormat.h"
#include "platform/xml/rpXML.h"
#include "slice_engine/slice/fcxSlice.h"

namespace {

// The bounds the old range forms use for "no bound".
constexpr double COldLowest = -1.7e+308;
constexpr double COldHighest = 1.7e+308;

TfcxString Text(const char* AKey) { return fcxGetResources().Get(AKey); }

// The enumeration value named APrefix + the attribute's text; false when the attribute is missing
// or names no value.
template <class E>
bool ReadPrefixed(const TrpXMLItem& AItem, std::string_view AName, std::string_view APrefix,
                  E& AValue) {
  // With the prefix "ahc" the attribute text "Below" is parsed as "ahcBelow". Callers pass a local
  // variable and call the setter only on true, so a bad or missing attribute leaves the rule's
  // setting alone.
  if (!AItem.PropExists(AName)) return false;
  return TfcxEnumNames<E>::TryParse(std::string(APrefix) + AItem.GetProp(AName), AValue);
}

// The enumeration's value name without its prefix.
template <class E>
std::string Unprefixed(E AValue, std::size_t APrefixLength) {
  // APrefixLength must not exceed the name's length, or substr throws; callers pass 3 for "ahc"
  // and "uhc", the prefixes ReadPrefixed puts back on loading.
  return std::string(TfcxEnumNames<E>::Name(AValue).substr(APrefixLength));
}

// Brackets a rule's changes so that they report as one.
class TRuleUpdate {
 public:
  explicit TRuleUpdate(TfcxCustomHighlight& ARule) : FRule(ARule) { FRule.BeginUpdate(); }
  // Runs on every way out of the scope, so an exception while loading can't leave the bracket
  // open.
  ~TRuleUpdate() { FRule.EndUpdate(); }
  TRuleUpdate(const TRuleUpdate&) = delete;
  TRuleUpdate& operator=(const TRuleUpdate&) = delete;

 private:
  TfcxCustomHighlight& FRule;
};

// The old forms' bounds: their extreme values stand for no bound.
void SetOldBounds(TfcxRange& ARange, double ALow, double AHigh) {
  // The comparison is exact, so only the two extreme numbers are replaced: Low 10 with High
  // 1.7e+308 becomes 10 up to plus infinity, while a High of 1.6e+308 stays a real bound.
  ARange.SetLowRange(ALow == COldLowest ? -std::numeric_limits<double>::infinity() : ALow);
  ARange.SetHighRange(AHigh == COldHighest ? std::numeric_limits<double>::infinity() : AHigh);
}

}  // namespace

// ---- TfcxRangeHighlight ----

TfcxRangeHighlight::TfcxRangeHighlight(TfcxCustomHighlights* ACollection)
    : TfcxGraphicHighlight(ACollection), FRange(std::make_unique<TfcxRange>()) {
  // Edits made directly through Range() reach the rule this way. The handler holds this, so the
  // range must not outlive the rule, which owns it.
  FRange->OnChange = [this](TfcxRange*) { Changed(); };
}

TfcxRangeHighlight::~TfcxRangeHighlight() = default;

// Copies into the existing object, so references given out by Range() stay valid.
void TfcxRangeHighlight::SetRange(const TfcxRange& AValue) { FRange->Assign(AValue); }

void TfcxRangeHighlight::Assign(const TfcxCustomHighlight& ASource) {
  TRuleUpdate LUpdate(*this);
  // A source of another rule class fails the cast, and only the shared part below is copied. The
  // Assign methods of the other rules work alike.
  if (const auto* LRange = dynamic_cast<const TfcxRangeHighlight*>(&ASource))
    FRange->Assign(*LRange->FRange);
  TfcxGraphicHighlight::Assign(ASource);
}

TfcxString TfcxRangeHighlight::GetCaptionForEditor() const { return Text("sRangeHighlightCaption"); }

TfcxString TfcxRangeHighlight::AsString() const { return FRange->AsString(); }

bool TfcxRangeHighlight::AcceptCell(const TfcxMeasureCell& ACell) {
  // A cell without value is no number 0: only the null test takes it.
  if (ACell.Value.IsEmptyOrNull()) return FRange->CompareObject() == rcoNull;
  return FRange->Match(ACell.Value);
}

void TfcxRangeHighlight::SaveToXML(TrpXMLItem& AItem) const {
  TfcxGraphicHighlight::SaveToXML(AItem);
  FRange->SaveToXML(AItem);
}

void TfcxRangeHighlight::LoadFromXML(const TrpXMLItem& AItem) {
  TRuleUpdate LUpdate(*this);
  TfcxGraphicHighlight::LoadFromXML(AItem);
  FRange->LoadFromXML(AItem);
}

void TfcxRangeHighlight::LoadRange(const TfcxLoadedRange& ARange) {
  TRuleUpdate LUpdate(*this);
  SetOldBounds(*FRange, ARange.Low, ARange.High);
  Style().SetFillColor(ARange.FillColor);
  Style().SetTextColor(ARange.TextColor);
}

void TfcxRangeHighlight::LoadRangeXML(const TrpXMLItem& AItem) {
  TRuleUpdate LUpdate(*this);
  // A missing attribute passes the current bound through SetOldBounds; a current infinity matches
  // neither old extreme and so comes through unchanged.
  SetOldBounds(*FRange, AItem.GetPropAsFloat("low", FRange->LowRange()),
               AItem.GetPropAsFloat("high", FRange->HighRange()));
  Style().SetFillColor(AItem.GetPropAsInteger("fill_color", Style().FillColor()));
  Style().SetTextColor(AItem.GetPropAsInteger("text_color", Style().TextColor()));
}

// ---- TfcxAverageHighlight ----

TfcxAverageHighlight::TfcxAverageHighlight(TfcxCustomHighlights* ACollection)
    : TfcxGraphicHighlight(ACollection) {}

void TfcxAverageHighlight::Assign(const TfcxCustomHighlight& ASource) {
  TRuleUpdate LUpdate(*this);
  if (const auto* LAverage = dynamic_cast<const TfcxAverageHighlight*>(&ASource)) {
    FCondition = LAverage->FCondition;
    FStdDev = LAverage->FStdDev;
  }
  TfcxGraphicHighlight::Assign(ASource);
}

TfcxString TfcxAverageHighlight::GetCaptionForEditor() const {
  return Text("sAverageHighlightCaption");
}

TfcxString TfcxAverageHighlight::AsString() const {
  // Indexed by the numeric value of FCondition, so the keys must stay in the order of the
  // enumeration.
  static constexpr const char* CKeys[] = {"sCellValueAboveAverage", "sCellValueBelowAverage",
                                          "sCellValueAboveOrEqualAverage",
                                          "sCellValueBelowOrEqualAverage"};
  TfcxString LText = Text(CKeys[FCondition]);
  if (FStdDev != 0)
    LText += " " + rtl::Format(Text("sByStdDev"), {rtl::Variant(FStdDev)},
                               rtl::UserFormatSettings());
  return LText;
}

bool TfcxAverageHighlight::AcceptCell(const TfcxMeasureCell& ACell) {
  TfcxCustomHighlights* LRules = Collection();
  if (ACell.Value.IsEmptyOrNull() || LRules == nullptr) return false;
  const double LAverage = LRules->RequestAggregate(ACell, haAvg, ScanDirection());
  const double LValue = LRules->RequestValue(ACell);
  // The group deviation is requested only when it has a factor. Example: average 100, group
  // deviation 20 and StdDev 1.5 give 30, so ahcAbove takes values over 130 and ahcBelow values
  // under 70. In a group of one the value is the average and the deviation 0, so only the two
  // OrEqual conditions take it.
  const double LDeviation =
      FStdDev != 0 ? FStdDev * LRules->RequestAggregate(ACell, haStdDev, ScanDirection()) : 0;
  switch (FCondition) {
    case ahcAbove: return LValue > LAverage + LDeviation;
    case ahcBelow: return LValue < LAverage - LDeviation;
    case ahcAboveOrEqual: return LValue >= LAverage + LDeviation;
    case ahcBelowOrEqual: return LValue <= LAverage - LDeviation;
  }
  return false;
}

void TfcxAverageHighlight::SaveToXML(TrpXMLItem& AItem) const {
  TfcxGraphicHighlight::SaveToXML(AItem);
  AItem.SetProp("condition", Unprefixed(FCondition, 3));
  AItem.SetPropAsFloat("stdDev", FStdDev);
}

void TfcxAverageHighlight::LoadFromXML(const TrpXMLItem& AItem) {
  TRuleUpdate LUpdate(*this);
  TfcxGraphicHighlight::LoadFromXML(AItem);
  TfcxAverageHighlightCondition LCondition{};
  if (ReadPrefixed(AItem, "condition", "ahc", LCondition)) SetCondition(LCondition);
  SetStdDev(AItem.GetPropAsFloat("stdDev", FStdDev));
}

// ---- TfcxTopHighlight ----

TfcxTopHighlight::TfcxTopHighlight(TfcxCustomHighlights* ACollection)
    : TfcxGraphicHighlight(ACollection) {}

void TfcxTopHighlight::Assign(const TfcxCustomHighlight& ASource) {
  TRuleUpdate LUpdate(*this);
  if (const auto* LTop = dynamic_cast<const TfcxTopHighlight*>(&ASource)) {
    FTopType = LTop->FTopType;
    FTopCount = LTop->FTopCount;
    FTopPercent = LTop->FTopPercent;
  }
  TfcxGraphicHighlight::Assign(ASource);
}

TfcxString TfcxTopHighlight::GetCaptionForEditor() const { return Text("sTopHighlightCaption"); }

TfcxString TfcxTopHighlight::AsString() const {
  TfcxString LCount = rtl::IntToStr(FTopCount);
  if (FTopPercent) LCount += " %";
  return rtl::Format(Text(FTopType == ttMax ? "sCellMostValues" : "sCellLeastValues"),
                     {rtl::Variant(LCount)});
}

bool TfcxTopHighlight::AcceptCell(const TfcxMeasureCell& ACell) {
  TfcxCustomHighlights* LRules = Collection();
  if (ACell.Value.IsEmptyOrNull() || LRules == nullptr) return false;
  const int LRank = LRules->RequestRank(ACell, ScanDirection());
  const double LDistinct = LRules->RequestAggregate(ACell, haCountDistinct, ScanDirection());
  // Casting NaN or infinity to an integer is undefined, so such a count becomes 0. The 64-bit type
  // also makes the product LCount * FTopCount below a 64-bit one.
  const int64_t LCount = std::isfinite(LDistinct) ? static_cast<int64_t>(std::trunc(LDistinct)) : 0;
  // Integer division rounds down: 25 percent of 10 distinct values is 2, and 10 percent of 7 is 0,
  // with which ttMax accepts nothing, as ranks start at 1.
  const int64_t LTop = FTopPercent ? LCount * FTopCount / 100 : FTopCount;
  // The smallest values have the highest ranks: with 8 distinct values and a top of 3, ttMin takes
  // ranks above 5, that is 6, 7 and 8. Ranks must therefore number distinct values, equal values
  // sharing one. If the top exceeds the count, the ttMin bound turns negative and no longer
  // excludes a rank.
  return FTopType == ttMax ? LRank <= LTop : LRank > LCount - LTop;
}

void TfcxTopHighlight::SaveToXML(TrpXMLItem& AItem) const {
  TfcxGraphicHighlight::SaveToXML(AItem);
  // Stored with its full name, unlike the conditions of the other rules, so LoadFromXML passes an
  // empty prefix; the two must change together.
  AItem.SetProp("TopType", TfcxEnumNames<TfcxTopType>::Name(FTopType));
  AItem.SetPropAsInteger("TopCount", FTopCount);
  AItem.SetPropAsBoolean("TopPercent", FTopPercent);
}

void TfcxTopHighlight::LoadFromXML(const TrpXMLItem& AItem) {
  TRuleUpdate LUpdate(*this);
  TfcxGraphicHighlight::LoadFromXML(AItem);
  TfcxTopType LType{};
  if (ReadPrefixed(AItem, "TopType", "", LType)) SetTopType(LType);
  SetTopCount(AItem.GetPropAsInteger("TopCount", FTopCount));
  SetTopPercent(AItem.GetPropAsBoolean("TopPercent", FTopPercent));
}

// ---- TfcxUniqueHighlight ----

TfcxUniqueHighlight::TfcxUniqueHighlight(TfcxCustomHighlights* ACollection)
    : TfcxGraphicHighlight(ACollection) {}

void TfcxUniqueHighlight::Assign(const TfcxCustomHighlight& ASource) {
  TRuleUpdate LUpdate(*this);
  if (const auto* LUnique = dynamic_cast<const TfcxUniqueHighlight*>(&ASource))
    FCondition = LUnique->FCondition;
  TfcxGraphicHighlight::Assign(ASource);
}

TfcxString TfcxUniqueHighlight::GetCaptionForEditor() const {
  return Text("sUniqueHighlightCaption");
}

TfcxString TfcxUniqueHighlight::AsString() const {
  return Text(FCondition == uhcRepeatable ? "sCellRepeatableValues" : "sCellUniqueValues");
}

bool TfcxUniqueHighlight::AcceptCell(const TfcxMeasureCell& ACell) {
  TfcxCustomHighlights* LRules = Collection();
  // A cell without value takes no part in its group, so it is neither unique nor repeated.
  if (ACell.Value.IsEmptyOrNull() || LRules == nullptr) return false;
  // Comparing the two flags covers both conditions: a repeated value gives true, which matches
  // only uhcRepeatable, and a value found once gives false, which matches only the other setting.
  return LRules->RequestIsRepeatable(ACell, ScanDirection()) == (FCondition == uhcRepeatable);
}

void TfcxUniqueHighlight::SaveToXML(TrpXMLItem& AItem) const {
  TfcxGraphicHighlight::SaveToXML(AItem);
  AItem.SetProp("Condition", Unprefixed(FCondition, 3));
}

void TfcxUniqueHighlight::LoadFromXML(const TrpXMLItem& AItem) {
  TRuleUpdate LUpdate(*this);
  TfcxGraphicHighlight::LoadFromXML(AItem);
  TfcxUniqueHighlightCondition LCondition{};
  if (ReadPrefixed(AItem, "Condition", "uhc", LCondition)) SetCondition(LCondition);
}

// ---- TfcxExpressionHighlight ----

TfcxExpressionHighlight::TfcxExpressionHighlight(TfcxCustomHighlights* ACollection)
    : TfcxGraphicHighlight(ACollection) {}

void TfcxExpressionHighlight::Assign(const TfcxCustomHighlight& ASource) {
  TRuleUpdate LUpdate(*this);
  if (const auto* LExpression = dynamic_cast<const TfcxExpressionHighlight*>(&ASource))
    FExpression = LExpression->FExpression;
  TfcxGraphicHighlight::Assign(ASource);
}

TfcxString TfcxExpressionHighlight::GetCaptionForEditor() const {
  return Text("sExpressionHighlightCaption");
}

TfcxString TfcxExpressionHighlight::AsString() const { return FExpression.Text; }

bool TfcxExpressionHighlight::AcceptCell(const TfcxMeasureCell& ACell) {
  TfcxCustomHighlights* LRules = Collection();
  if (FExpression.Text.empty() || LRules == nullptr) return false;
  try {
    const rtl::Variant LResult = LRules->RequestExpression(ACell, FExpression);
    // The null test runs first, so a formula without a result marks nothing, however Null would
    // convert.
    return !LResult.IsEmptyOrNull() && LResult.AsBoolean();
  } catch (const rtl::Exception&) {
    // A formula that fails (or gives what is no Boolean) marks nothing.
    return false;
  }
}

void TfcxExpressionHighlight::GetExpressions(TfcxExpressions& AList) const {
  // Appends without clearing, so entries already in AList stay; an empty formula is left out, just
  // as AcceptCell does not evaluate it.
  if (!FExpression.Text.empty()) AList.push_back(FExpression);
}

void TfcxExpressionHighlight::SaveToXML(TrpXMLItem& AItem) const {
  TfcxGraphicHighlight::SaveToXML(AItem);
  AItem.SetProp("Expression", FExpression.Text);
}

void TfcxExpressionHighlight::LoadFromXML(const TrpXMLItem& AItem) {
  TRuleUpdate LUpdate(*this);
  TfcxGraphicHighlight::LoadFromXML(AItem);
  // A missing attribute keeps the current formula; one that PropExists reports replaces it, and an
  // empty text then makes the rule accept nothing.
  if (AItem.PropExists("Expression")) SetExpression(AItem.GetProp("Expression"));
}
