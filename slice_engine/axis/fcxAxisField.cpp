/*
 * Keeps the settings of one axis level and hands questions about the dimension itself (groups,
 * display format, sizes) to the bound slice field. A setter for a level setting first drops an
 * unchanged value, then lets AxisChange pick the change set for the field's region and stores the
 * value inside ChangeInBracket. The constructor and LoadFromXML write the simple settings straight
 * to the members instead, so those report nothing. In LoadFromXML the slice field must be bound
 * before anything else is read, because the forwarding methods depend on it.
 */
#include "slice_engine/axis/fcxAxisField.h"

#include "cube_store/format/fcxDefaultSettings.h"
#include "cube_store/format/fcxFormats.h"
#include "slice_engine/slice/fcxSlice.h"
#include "slice_engine/slice/fcxSliceField.h"
#include "slice_engine/slice/fcxSliceFields.h"

// FSliceField is null here and stays so until LoadFromXML binds one, so the Top N rule is created
// for a field that has no dimension yet.
TfcxAxisField::TfcxAxisField(TfcxAxisFields* AOwner)
    : TfcxCommonFieldOfRegion(AOwner), FTopNProcessor(std::make_unique<TfcxTopNProcessor>(this)) {}

// Without a slice the constructor stops early, and sort direction and total position keep the
// initial values from the class declaration.
TfcxAxisField::TfcxAxisField(TfcxAxisFields* AOwner, TfcxSliceField* ASliceField,
                             const TfcxString& AName, const TfcxString& ACaption)
    : TfcxCommonFieldOfRegion(AOwner, ACaption, AName),
      FSliceField(ASliceField),
      FTopNProcessor(std::make_unique<TfcxTopNProcessor>(this)) {
  TfcxSlice* LSlice = Slice();
  if (LSlice == nullptr) return;
  const TfcxAxisFieldDefaultSettings& LDefaults = LSlice->Settings().AxisFieldSettings();
  FSortDirection = LDefaults.SortDirection();
  FTotalPosition = LDefaults.TotalPosition();
  // Width() reads through FSliceField, which the initializer list has already set. Inside a
  // constructor a virtual call reaches this class's version, never an override in a derived class.
  if (Region() == rf_CapYAx && LSlice->SyncronizeYFieldsWidth()) SetCaptionWidth(Width());
}

// Members are destroyed in reverse order of declaration: the script function and the expression
// are gone when the Top N rule is freed, while FSliceField and the sort and total settings can
// still be read.
TfcxAxisField::~TfcxAxisField() = default;

TfcxChangesInSlice TfcxAxisField::AxisChange(TfcxChangesInSlice AX, TfcxChangesInSlice AY) const {
  switch (Region()) {
    case rf_CapXAx: return AX;
    case rf_CapYAx: return AY;
    default: return {};
  }
}

void TfcxAxisField::SetSortDirection(TfcxSortDirection AValue) {
  if (AValue == FSortDirection) return;
  ChangeInBracket(AxisChange({chs_XSortDirection}, {chs_YSortDirection}),
                  [&] { FSortDirection = AValue; });
}

void TfcxAxisField::SetTotalPosition(TfcxTotalPosition AValue) {
  if (AValue == FTotalPosition) return;
  ChangeInBracket(AxisChange({chs_XTotalPosition}, {chs_YTotalPosition}),
                  [&] { FTotalPosition = AValue; });
}

void TfcxAxisField::SetUseTotalPositionFromMeasure(bool AValue) {
  if (AValue == FUseTotalPositionFromMeasure) return;
  // Shares its change with SetTotalPosition, since switching the source of the position can move
  // the same total lines.
  ChangeInBracket(AxisChange({chs_XTotalPosition}, {chs_YTotalPosition}),
                  [&] { FUseTotalPositionFromMeasure = AValue; });
}

void TfcxAxisField::SetAdditionalTotalFunctions(TfcxSetAgrFunc AValue) {
  if (AValue == FAdditionalTotalFunctions) return;
  ChangeInBracket(AxisChange({chs_CapMeasures, chs_CapXAxis}, {chs_CapMeasures, chs_CapYAxis}),
                  [&] {
                    // The set and its count change in the same bracketed step, so that code run
                    // when the bracket closes finds them in agreement.
                    FAdditionalTotalFunctions = AValue;
                    int LCount = 0;
                    for (int I = 0; I < TfcxEnumNames<TfcxAgrFunc>::Count; ++I)
                      LCount += AValue.Contains(static_cast<TfcxAgrFunc>(I));
                    FCountAdditionalTotalFunctions = LCount;
                  });
}

// The index is used as a countdown that drops only on members of the set, because && skips the
// decrement for the others. With members at enumeration values 1 and 4 and AIndex 1, value 1
// lowers the index to 0 and value 4 is returned.
TfcxAgrFunc TfcxAxisField::GetAdditionalTotalFunction(int AIndex) const {
  if (AIndex < 0) return af_None;
  for (int I = 0; I < TfcxEnumNames<TfcxAgrFunc>::Count; ++I) {
    const TfcxAgrFunc LFunc = static_cast<TfcxAgrFunc>(I);
    if (FAdditionalTotalFunctions.Contains(LFunc) && AIndex-- == 0) return LFunc;
  }
  return af_None;
}

void TfcxAxisField::SetAdditionalTotalScriptFunction(const TfcxString& AValue) {
  if (AValue == FAdditionalTotalScriptFunction) return;
  ChangeInBracket(AxisChange({chs_CapMeasures, chs_CapXAxis}, {chs_CapMeasures, chs_CapYAxis}),
                  [&] { FAdditionalTotalScriptFunction = AValue; });
}

void TfcxAxisField::SetAdditionalTotalExpression(const TfcxString& AText) {
  if (AText == FAdditionalTotalExpression.Text) return;
  // Replaces the text alone; anything else held in the expression stays as it was.
  ChangeInBracket(AxisChange({chs_CapXAxis, chs_Script}, {chs_CapYAxis, chs_Script}),
                  [&] { FAdditionalTotalExpression.Text = AText; });
}

bool TfcxAxisField::CanGroup() const { return FSliceField != nullptr && FSliceField->CanGroup(); }

bool TfcxAxisField::HasGroups() const {
  return FSliceField != nullptr && FSliceField->HasGroups();
}

int TfcxAxisField::GroupCount() const {
  return FSliceField != nullptr ? FSliceField->GroupCount() : 0;
}

TfcxString TfcxAxisField::GetGroupCaption(int AGroupIndex) const {
  return FSliceField != nullptr ? FSliceField->GetGroupCaption(AGroupIndex) : TfcxString();
}

const TfcxFormat* TfcxAxisField::DisplayFormat() const {
  return FSliceField != nullptr ? FSliceField->DisplayFormat() : nullptr;
}

void TfcxAxisField::SetDisplayFormat(const TfcxFormat& AValue) {
  if (FSliceField == nullptr) return;
  const TfcxFormat* LCurrent = FSliceField->DisplayFormat();
  // Formats are compared by content. A missing current format counts as different, so the new one
  // is then stored.
  if (LCurrent != nullptr && LCurrent->IsEqual(&AValue)) return;
  ChangeInBracket(ContentChangeOfRegion(Region()), [&] { FSliceField->SetDisplayFormat(AValue); });
}

bool TfcxAxisField::HasOwnDisplayFormat() const {
  return FSliceField != nullptr && FSliceField->HasOwnDisplayFormat();
}

void TfcxAxisField::GetExpressions(TfcxExpressions& AList) const {
  // The caller's list is replaced, not extended: earlier entries are lost even when there is no
  // expression to add.
  AList.clear();
  if (!FAdditionalTotalExpression.Text.empty()) AList.push_back(FAdditionalTotalExpression);
}

int TfcxAxisField::Width() const { return FSliceField != nullptr ? FSliceField->Width() : 0; }

// This and the other size setters pass the value on without comparing it or opening a bracket
// here.
void TfcxAxisField::SetWidth(int AValue) {
  if (FSliceField != nullptr) FSliceField->SetWidth(AValue);
}

int TfcxAxisField::WidthSubGroup() const {
  return FSliceField != nullptr ? FSliceField->WidthSubGroup() : 0;
}

void TfcxAxisField::SetWidthSubGroup(int AValue) {
  if (FSliceField != nullptr) FSliceField->SetWidthSubGroup(AValue);
}

int TfcxAxisField::Height() const { return FSliceField != nullptr ? FSliceField->Height() : 0; }

void TfcxAxisField::SetHeight(int AValue) {
  if (FSliceField != nullptr) FSliceField->SetHeight(AValue);
}

int TfcxAxisField::HeightSubGroup() const {
  return FSliceField != nullptr ? FSliceField->HeightSubGroup() : 0;
}

void TfcxAxisField::SetHeightSubGroup(int AValue) {
  if (FSliceField != nullptr) FSliceField->SetHeightSubGroup(AValue);
}

void TfcxAxisField::SaveToXML(TrpXMLItem& AItem) const {
  TfcxCommonFieldOfRegion::SaveToXML(AItem);
  AItem.SetProp("field_name", FSliceField != nullptr ? FSliceField->FieldName() : TfcxString());
  AItem.SetProp("SortDirection", TfcxEnumNames<TfcxSortDirection>::Name(FSortDirection));
  AItem.SetProp("TotalPosition", TfcxEnumNames<TfcxTotalPosition>::Name(FTotalPosition));
  AItem.SetPropAsBoolean("UseTotalPositionFromMeasure", FUseTotalPositionFromMeasure);
  AItem.SetProp("AdditionalExpressionTotal", FAdditionalTotalExpression.Text);
  TrpXMLItem& LTotals = AItem.Add("AdditionalTotals");
  LTotals.SetProp("AdditionalTotalScriptFunction", FAdditionalTotalScriptFunction);
  // Functions are written by name, so the stored form does not depend on their numeric values in
  // the enumeration.
  for (int I = 0; I < TfcxEnumNames<TfcxAgrFunc>::Count; ++I) {
    const TfcxAgrFunc LFunc = static_cast<TfcxAgrFunc>(I);
    if (FAdditionalTotalFunctions.Contains(LFunc))
      LTotals.Add("Total").SetProp("AgrFunc", TfcxEnumNames<TfcxAgrFunc>::Name(LFunc));
  }
}

bool TfcxAxisField::LoadFromXML(const TrpXMLItem& AItem) {
  TfcxSlice* LSlice = Slice();
  TfcxSliceField* LSliceField =
      LSlice != nullptr ? LSlice->SliceFields().GetItemByName(AItem.GetProp("field_name"))
                        : nullptr;
  // Returning before the assignment leaves an earlier binding untouched when the name is not
  // found.
  if (LSliceField == nullptr) return false;
  // Bound first: the caption width read below may pass on to the slice field's width.
  FSliceField = LSliceField;
  // A failure of the base part comes after the binding, so the field then keeps the new slice
  // field along with its previous sort and total settings.
  if (!TfcxCommonFieldOfRegion::LoadFromXML(AItem)) return false;
  TfcxEnumNames<TfcxSortDirection>::TryParse(AItem.GetProp("SortDirection"), FSortDirection);
  TfcxEnumNames<TfcxTotalPosition>::TryParse(AItem.GetProp("TotalPosition"), FTotalPosition);
  FUseTotalPositionFromMeasure =
      AItem.GetPropAsBoolean("UseTotalPositionFromMeasure", FUseTotalPositionFromMeasure);
  // The existence test separates a missing property, which keeps the current text, from an empty
  // one, which clears it.
  if (AItem.PropExists("AdditionalExpressionTotal"))
    SetAdditionalTotalExpression(AItem.GetProp("AdditionalExpressionTotal"));
  if (const TrpXMLItem* LTotals = AItem.FindChild("AdditionalTotals")) {
    if (LTotals->PropExists("AdditionalTotalScriptFunction"))
      SetAdditionalTotalScriptFunction(LTotals->GetProp("AdditionalTotalScriptFunction"));
    // The functions are gathered first and set once, which gives at most one change bracket. An
    // "AdditionalTotals" element without valid entries therefore clears the set, while a missing
    // element leaves it alone.
    TfcxSetAgrFunc LFunctions;
    for (int I = 0; I < LTotals->Count(); ++I) {
      TfcxAgrFunc LFunc = af_None;
      if (TfcxEnumNames<TfcxAgrFunc>::TryParse(LTotals->Items(I).GetProp("AgrFunc"), LFunc))
        LFunctions.Include(LFunc);
    }
    SetAdditionalTotalFunctions(LFunctions);
  }
  return true;
}
