/*
 * Tests a variant against one condition or a chain of them, renders conditions as display text and
 * keeps a single condition in XML attributes. TfcxRange::Match picks Compare or TextMatch by the
 * compare object, after turning the variant into a number, a text or a whole day;
 * TfcxRanges::Match folds the item results with their operators. Property changes go through Store
 * to Changed, which fires the range's OnChange and then tells the owning list. An open update on
 * either level holds its notification back as a flag until the outermost EndUpdate.
 */
#include "cube_store/filter/fcxRange.h"

#include <cmath>
#include <string>

#include "cube_store/base/fcxEnum.h"
#include "platform/base/rtlExceptions.h"
#include "platform/base/rtlFormatSettings.h"
#include "platform/base/rtlText.h"
#include "platform/format/rtlFormat.h"
#include "platform/xml/rpXML.h"

namespace {

// AsString picks an entry by the numeric value of the condition, so the order here has to follow
// TfcxRangeValueCondition.
constexpr const char* CValueKeys[] = {
    "sCellValueBetween", "sCellValueBeyond",  "sCellValueEqual",          "sCellValueNotEqual",
    "sCellValueGreater", "sCellValueLess",    "sCellValueGreaterOrEqual", "sCellValueLessOrEqual"};
// Indexed by TfcxRangeTextCondition in the same way.
constexpr const char* CTextKeys[] = {"sCellTextContains", "sCellTextNotContains",
                                     "sCellTextStartsWith", "sCellTextEndsWith"};

// AHigh matters only to rvcBetween and rvcBeyond. The bounds belong to Between and not to Beyond:
// with 10 and 20, the value 20 passes Between and fails Beyond. Equality is exact, with no
// tolerance for rounding.
bool Compare(TfcxRangeValueCondition ACondition, double AValue, double ALow, double AHigh) {
  switch (ACondition) {
    case rvcBetween: return ALow <= AValue && AValue <= AHigh;
    case rvcBeyond: return AValue < ALow || AValue > AHigh;
    case rvcEqual: return AValue == ALow;
    case rvcNotEqual: return AValue != ALow;
    case rvcGreater: return AValue > ALow;
    case rvcLess: return AValue < ALow;
    case rvcGreaterOrEqual: return AValue >= ALow;
    case rvcLessOrEqual: return AValue <= ALow;
  }
  return false;
}

// The number a value stands for in a numeric comparison: 0 for empty, null and what does not
// convert.
double NumberOf(const rtl::Variant& AValue) {
  if (AValue.IsEmptyOrNull()) return 0;
  try {
    return AValue.AsDouble();
  } catch (const rtl::Exception&) {
    return 0;
  }
}

// Unconvertible values become an empty text like null does, so a text test still gives an answer:
// looking for x, rtcNotContains accepts a null and rtcContains refuses it.
std::string TextOf(const rtl::Variant& AValue) {
  if (AValue.IsEmptyOrNull()) return {};
  try {
    return AValue.AsString();
  } catch (const rtl::Exception&) {
    return {};
  }
}

// An empty AText is found in every value, so it satisfies each condition except rtcNotContains.
bool TextMatch(TfcxRangeTextCondition ACondition, const std::string& AValue,
               const std::string& AText) {
  const bool LStarts = AValue.size() >= AText.size() && AValue.compare(0, AText.size(), AText) == 0;
  // The size test must come first: the subtraction is unsigned and would wrap for a value shorter
  // than the text.
  const bool LEnds = AValue.size() >= AText.size() &&
                     AValue.compare(AValue.size() - AText.size(), AText.size(), AText) == 0;
  switch (ACondition) {
    case rtcContains: return AValue.find(AText) != std::string::npos;
    case rtcNotContains: return AValue.find(AText) == std::string::npos;
    case rtcStartsWith: return LStarts;
    case rtcEndsWith: return LEnds;
  }
  return false;
}

// ASet runs only for an attribute that is present and parses to a known name; LValue is scratch
// space, so a failed parse cannot disturb the range.
template <class E>
void ReadEnum(const TrpXMLItem& AItem, const char* AName, const std::function<void(E)>& ASet) {
  E LValue{};
  if (AItem.PropExists(AName) && TfcxEnumNames<E>::TryParse(AItem.GetProp(AName), LValue))
    ASet(LValue);
}

}  // namespace

// ---- TfcxRange ----

TfcxRange::TfcxRange(TfcxRanges* AOwner)
    : FOwner(AOwner), FCompareObject(AOwner != nullptr ? AOwner->DefaultCompareObject() : rcoValue) {}

template <class T>
void TfcxRange::Store(T& AField, const T& AValue) {
  // Infinities compare equal to themselves, so only a real change is reported.
  if (AField == AValue) return;
  // Written before Changed, so that handlers already read the new value.
  AField = AValue;
  Changed();
}

void TfcxRange::SetCompareObject(TfcxRangeCompareObject AValue) { Store(FCompareObject, AValue); }
void TfcxRange::SetValueCondition(TfcxRangeValueCondition AValue) { Store(FValueCondition, AValue); }
void TfcxRange::SetLowRange(double AValue) { Store(FLowRange, AValue); }
void TfcxRange::SetHighRange(double AValue) { Store(FHighRange, AValue); }
void TfcxRange::SetTextCondition(TfcxRangeTextCondition AValue) { Store(FTextCondition, AValue); }
void TfcxRange::SetText(const TfcxString& AValue) { Store(FText, AValue); }
void TfcxRange::SetIgnoreCase(bool AValue) { Store(FIgnoreCase, AValue); }
void TfcxRange::SetOperator(TfcxRangeBinaryOperator AValue) { Store(FOperator, AValue); }

// The range's own handler runs before the owner is told, and the owner may in turn be holding its
// notification in an update of its own.
void TfcxRange::Changed() {
  if (FUpdateCount > 0) {
    FUpdateChanged = true;
    return;
  }
  if (OnChange) OnChange(this);
  if (FOwner != nullptr) FOwner->Changed();
}

void TfcxRange::BeginUpdate() { ++FUpdateCount; }

void TfcxRange::EndUpdate() {
  // An EndUpdate without a matching BeginUpdate is ignored instead of driving the count below
  // zero. With a count of 2 the decrement gives 1, and the method returns with the flag kept for
  // the outer close.
  if (FUpdateCount == 0 || --FUpdateCount > 0 || !FUpdateChanged) return;
  // Cleared before reporting, so an update opened by a handler starts with a clean flag.
  FUpdateChanged = false;
  Changed();
}

// FOwner and OnChange are not copied: the range stays in its own list and keeps its own handler.
void TfcxRange::Assign(const TfcxRange& ASource) {
  if (&ASource == this) return;
  BeginUpdate();
  // Closes the update on every way out, also when a setter throws.
  struct TEnd {
    TfcxRange& Range;
    ~TEnd() { Range.EndUpdate(); }
  } LEnd{*this};
  SetCompareObject(ASource.FCompareObject);
  SetValueCondition(ASource.FValueCondition);
  SetLowRange(ASource.FLowRange);
  SetHighRange(ASource.FHighRange);
  SetTextCondition(ASource.FTextCondition);
  SetText(ASource.FText);
  SetIgnoreCase(ASource.FIgnoreCase);
  SetOperator(ASource.FOperator);
}

bool TfcxRange::Match(const rtl::Variant& AValue) const {
  switch (FCompareObject) {
    case rcoValue:
      // Strings never match a numeric condition, even when they look like numbers, while empty and
      // null count as 0: a null lies between -5 and 5.
      if (AValue.IsStr()) return false;
      return Compare(FValueCondition, NumberOf(AValue), FLowRange, FHighRange);
    case rcoText: {
      if (!FIgnoreCase) return TextMatch(FTextCondition, TextOf(AValue), FText);
      return TextMatch(FTextCondition, rtl::LowerCase(TextOf(AValue)), rtl::LowerCase(FText));
    }
    case rcoDate: {
      // Null, plain numbers and strings are refused here even when both bounds are open.
      if (AValue.VarType() != rtl::varDate && AValue.VarType() != rtl::varSQLTimeStamp)
        return false;
      double LDay = 0;
      try {
        LDay = std::trunc(AValue.AsDate());
      } catch (const rtl::Exception&) {
        return false;
      }
      // The time of day is cut from both sides, so a high bound of 45000 still admits 45000.75.
      // Truncation leaves infinite bounds infinite, which keeps the default range open.
      return Compare(FValueCondition, LDay, std::trunc(FLowRange), std::trunc(FHighRange));
    }
    case rcoNull:
      return AValue.IsEmptyOrNull();
    case rcoNotNull:
      return !AValue.IsEmptyOrNull();
  }
  return false;
}

TfcxString TfcxRange::AsString() const {
  const rtl::TFormatSettings& LSettings = rtl::UserFormatSettings();
  switch (FCompareObject) {
    case rcoValue:
      return rtl::Format(fcxGetResources().Get(CValueKeys[FValueCondition]),
                         {rtl::Variant(FLowRange), rtl::Variant(FHighRange)}, LSettings);
    case rcoText:
      return rtl::Format(fcxGetResources().Get(CTextKeys[FTextCondition]), {rtl::Variant(FText)},
                         LSettings);
    case rcoNull:
      return fcxGetResources().Get("sCellValueIsNull");
    case rcoNotNull:
      return fcxGetResources().Get("sCellValueIsNotNull");
    case rcoDate:
      break;
  }
  return {};
}

void TfcxRange::SaveToXML(TrpXMLItem& AItem) const {
  AItem.SetProp("CompareObject", TfcxEnumNames<TfcxRangeCompareObject>::Name(FCompareObject));
  AItem.SetPropAsFloat("LowRange", FLowRange);
  AItem.SetPropAsFloat("HighRange", FHighRange);
  AItem.SetProp("ValueCondition", TfcxEnumNames<TfcxRangeValueCondition>::Name(FValueCondition));
  AItem.SetProp("TextCondition", TfcxEnumNames<TfcxRangeTextCondition>::Name(FTextCondition));
  AItem.SetPropAsBoolean("IgnoreCase", FIgnoreCase);
  AItem.SetProp("Text", FText);
}

// Each setter reports its own change, so one load can raise several notifications unless the
// caller holds an update open. The joining operator is not read and stays as it was.
void TfcxRange::LoadFromXML(const TrpXMLItem& AItem) {
  ReadEnum<TfcxRangeCompareObject>(AItem, "CompareObject",
                                   [this](TfcxRangeCompareObject V) { SetCompareObject(V); });
  SetLowRange(AItem.GetPropAsFloat("LowRange", FLowRange));
  SetHighRange(AItem.GetPropAsFloat("HighRange", FHighRange));
  ReadEnum<TfcxRangeValueCondition>(AItem, "ValueCondition",
                                    [this](TfcxRangeValueCondition V) { SetValueCondition(V); });
  ReadEnum<TfcxRangeTextCondition>(AItem, "TextCondition",
                                   [this](TfcxRangeTextCondition V) { SetTextCondition(V); });
  SetIgnoreCase(AItem.GetPropAsBoolean("IgnoreCase", FIgnoreCase));
  if (AItem.PropExists("Text")) SetText(AItem.GetProp("Text"));
}

// ---- TfcxRanges ----

TfcxRange& TfcxRanges::Items(int AIndex) const {
  if (AIndex < 0 || AIndex >= Count())
    throw rtl::EListError("List index out of bounds (" + std::to_string(AIndex) + ")");
  return *FItems[AIndex];
}

// The change is reported before the caller has set the range up; an update around both gives one
// notification. Items are held by pointer, so the returned reference survives further additions
// and ends when the item is deleted.
TfcxRange& TfcxRanges::Add() {
  FItems.push_back(std::make_unique<TfcxRange>(this));
  Changed();
  return *FItems.back();
}

void TfcxRanges::Delete(int AIndex) {
  // Read first, because Items raises on a bad index before an update is opened or anything is
  // altered.
  const TfcxRangeBinaryOperator LOperator = Items(AIndex).Operator();
  BeginUpdate();
  struct TEnd {
    TfcxRanges& Ranges;
    ~TEnd() { Ranges.EndUpdate(); }
  } LEnd{*this};
  // In A and B or C, deleting B hands its "or" to A, which leaves A or C.
  if (AIndex > 0) FItems[AIndex - 1]->SetOperator(LOperator);
  FItems.erase(FItems.begin() + AIndex);
  Changed();
}

void TfcxRanges::Clear() {
  if (FItems.empty()) return;
  FItems.clear();
  Changed();
}

void TfcxRanges::SetOperator(int AIndex, TfcxRangeBinaryOperator AValue) {
  Items(AIndex).SetOperator(AValue);
}

void TfcxRanges::Changed() {
  if (FUpdateCount > 0) {
    FUpdateChanged = true;
    return;
  }
  if (OnChange) OnChange(this);
}

void TfcxRanges::BeginUpdate() { ++FUpdateCount; }

void TfcxRanges::EndUpdate() {
  if (FUpdateCount == 0 || --FUpdateCount > 0 || !FUpdateChanged) return;
  FUpdateChanged = false;
  Changed();
}

void TfcxRanges::Assign(const TfcxRanges& ASource) {
  if (&ASource == this) return;
  BeginUpdate();
  struct TEnd {
    TfcxRanges& Ranges;
    ~TEnd() { Ranges.EndUpdate(); }
  } LEnd{*this};
  FDefaultCompareObject = ASource.FDefaultCompareObject;
  // Destroys the former items, so references to them end here.
  Clear();
  for (const auto& LItem : ASource.FItems) Add().Assign(*LItem);
}

bool TfcxRanges::Match(const rtl::Variant& AValue) const {
  if (FItems.empty()) return true;
  bool LResult = FItems[0]->Match(AValue);
  // A or B and C is evaluated as (A or B) and C: with A true, B is skipped and C decides. The last
  // item's operator is not read.
  for (size_t I = 1; I < FItems.size(); ++I) {
    // The previous item's operator joins the result so far with this item.
    if (FItems[I - 1]->Operator() == rboAnd) {
      if (LResult) LResult = FItems[I]->Match(AValue);
    } else if (!LResult) {
      LResult = FItems[I]->Match(AValue);
    }
  }
  return LResult;
}

TfcxString TfcxRanges::AsString() const {
  TfcxString LText;
  for (const auto& LItem : FItems) LText += LItem->AsString();
  return LText;
}
