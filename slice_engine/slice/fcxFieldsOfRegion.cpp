/*
 * Holds the shared behaviour of region fields and the list that owns them. A field reaches its
 * slice through its owner list and that list's container, and each step may be absent, in which
 * case values are still stored but nothing is reported. Setters skip unchanged values and
 * otherwise report through ChangeInBracket, with a change set chosen by the region. The list sets
 * a field's owner when it takes the field in, which is what connects the field to a slice.
 */
#include "slice_engine/slice/fcxFieldsOfRegion.h"

#include <stdexcept>
#include <utility>

#include "cube_store/component/fcxComponent.h"
#include "cube_store/format/fcxFormats.h"
#include "slice_engine/slice/fcxSlice.h"
#include "slice_engine/slice/fcxSliceContainer.h"

TfcxCommonFieldOfRegion::TfcxCommonFieldOfRegion(TfcxCommonFieldsOfRegion* AOwner)
    : FOwner(AOwner) {}

TfcxCommonFieldOfRegion::TfcxCommonFieldOfRegion(TfcxCommonFieldsOfRegion* AOwner,
                                                 const TfcxString& ACaption,
                                                 const TfcxString& AName)
    : FOwner(AOwner), FCaption(ACaption), FName(AName) {}

TfcxCommonFieldOfRegion::~TfcxCommonFieldOfRegion() = default;

// Searched in the owner list on each call, so Move, Insert and Delete have no stored index to keep
// up to date.
int TfcxCommonFieldOfRegion::Index() const {
  return FOwner != nullptr ? FOwner->GetIndexOf(this) : -1;
}

TfcxSliceContainer* TfcxCommonFieldOfRegion::Container() const {
  return FOwner != nullptr ? FOwner->Container() : nullptr;
}

TfcxSlice* TfcxCommonFieldOfRegion::Slice() const {
  TfcxSliceContainer* LContainer = Container();
  return LContainer != nullptr ? LContainer->Slice() : nullptr;
}

TfcxRegionOfField TfcxCommonFieldOfRegion::Region() const {
  TfcxSliceContainer* LContainer = Container();
  return LContainer != nullptr ? LContainer->Region() : rf_None;
}

TfcxChangesInSlice TfcxCommonFieldOfRegion::ContentChangeOfRegion(TfcxRegionOfField ARegion) {
  switch (ARegion) {
    case rf_Page: return {chs_Page};
    case rf_CapXAx: return {chs_XAxis};
    case rf_CapYAx: return {chs_YAxis};
    case rf_CapFacts: return {chs_Fact};
    default: return {};
  }
}

TfcxChangesInSlice TfcxCommonFieldOfRegion::StructureChangeOfRegion(TfcxRegionOfField ARegion) {
  switch (ARegion) {
    case rf_Page: return {chs_CapPage};
    case rf_CapXAx: return {chs_CapXAxis};
    case rf_CapYAx: return {chs_CapYAxis};
    case rf_CapFacts: return {chs_CapMeasures};
    default: return {};
  }
}

TfcxChangesInSlice TfcxCommonFieldOfRegion::CaptionWidthChangeOfRegion(TfcxRegionOfField ARegion) {
  return TfcxSliceContainer::CaptionWidthChangeOfRegion(ARegion);
}

void TfcxCommonFieldOfRegion::ChangeInBracket(TfcxChangesInSlice AChanges,
                                              const std::function<void()>& AStore) {
  TfcxSlice* LSlice = Slice();
  if (LSlice == nullptr) {
    AStore();
    return;
  }
  LSlice->StartChange();
  // Runs when the scope is left, after AStore, so the slice applies the changes with the new value
  // already stored. Brackets opened by setters called inside AStore nest within this one.
  TfcxStopChangeGuard LGuard([&] { LSlice->ApplyChanges(AChanges); });
  AStore();
}

void TfcxCommonFieldOfRegion::SetName(const TfcxString& AValue) { FName = AValue; }

TfcxString TfcxCommonFieldOfRegion::Caption() const {
  return FCaption.empty() ? FName : FCaption;
}

void TfcxCommonFieldOfRegion::SetCaption(const TfcxString& AValue) {
  // Compares with the stored caption, not with Caption(): a field named "Sales" with an empty
  // caption still stores "Sales" when given it, and from then on its caption no longer follows the
  // name.
  if (AValue == FCaption) return;
  FCaption = AValue;
  NotifyChanged();
}

int TfcxCommonFieldOfRegion::CaptionWidth() const {
  if (FCaptionWidth != 0) return FCaptionWidth;
  TfcxSlice* LSlice = Slice();
  return LSlice != nullptr ? LSlice->DefaultColWidth() : 0;
}

void TfcxCommonFieldOfRegion::SetCaptionWidth(int AValue) {
  TfcxSlice* LSlice = Slice();
  // With a default of 100, the value 100 is stored as 0 and the caption then follows later changes
  // of the default; 120 is stored as 120 and stays.
  const int LStored = LSlice != nullptr && AValue == LSlice->DefaultColWidth() ? 0 : AValue;
  if (LStored == FCaptionWidth) return;
  ChangeInBracket(CaptionWidthChangeOfRegion(Region()), [&] {
    // Stored before SetWidth, which runs in the same bracket. SetWidth receives AValue rather than
    // LStored, so a width equal to the default arrives as the real number and not as 0.
    FCaptionWidth = LStored;
    if (Region() == rf_CapYAx && LSlice != nullptr && LSlice->SyncronizeYFieldsWidth() &&
        AValue != Width())
      SetWidth(AValue);
  });
}

void TfcxCommonFieldOfRegion::SetAlignment(rtl::TAlignment AValue) {
  if (AValue == FAlignment) return;
  ChangeInBracket(CaptionWidthChangeOfRegion(Region()), [&] { FAlignment = AValue; });
}

void TfcxCommonFieldOfRegion::GetExpressions(TfcxExpressions& AList) const { AList.clear(); }

TfcxSliceField* TfcxCommonFieldOfRegion::SliceField() const { return nullptr; }

int TfcxCommonFieldOfRegion::WidthSubGroup() const { return 0; }
void TfcxCommonFieldOfRegion::SetWidthSubGroup(int) {}
int TfcxCommonFieldOfRegion::HeightSubGroup() const { return 0; }
void TfcxCommonFieldOfRegion::SetHeightSubGroup(int) {}

void TfcxCommonFieldOfRegion::NotifyChanged() {
  // The empty store is intended: callers have already stored their value, and the bracket only
  // delivers the change set.
  ChangeInBracket(ContentChangeOfRegion(Region()), [] {});
}

void TfcxCommonFieldOfRegion::NotifyRecalc() {
  ChangeInBracket(StructureChangeOfRegion(Region()), [] {});
}

void TfcxCommonFieldOfRegion::NotifyScriptChanged() {
  TfcxChangesInSlice LChanges = StructureChangeOfRegion(Region());
  LChanges.Include(chs_Script);
  ChangeInBracket(LChanges, [] {});
}

void TfcxCommonFieldOfRegion::FormatChanged() { NotifyChanged(); }

void TfcxCommonFieldOfRegion::BeginUpdate() {
  if (TfcxSlice* LSlice = Slice()) LSlice->StartChange();
}

// The slice is looked up afresh here, so the field must stay in the same slice from BeginUpdate
// on, or the opened bracket is not the one closed. The empty set adds nothing to what was reported
// in between.
void TfcxCommonFieldOfRegion::EndUpdate() {
  if (TfcxSlice* LSlice = Slice()) LSlice->ApplyChanges({});
}

void TfcxCommonFieldOfRegion::SaveToXML(TrpXMLItem& AItem) const {
  AItem.SetName("field");
  AItem.SetProp("name", FName);
  // Writes the effective values, not the stored ones: an empty caption is saved as the name and
  // becomes an explicit caption on loading. A width saved from a default of 100 is stored as 0
  // again where the default is 100, but as a fixed 100 where it is 80.
  AItem.SetProp("caption", Caption());
  AItem.SetProp("alignment", TfcxEnumNames<rtl::TAlignment>::Name(FAlignment));
  AItem.SetPropAsInteger("captionwidth", CaptionWidth());
  const TfcxFormat* LFormat = DisplayFormat();
  if (HasOwnDisplayFormat() && LFormat != nullptr) LFormat->ToXML(AItem.Add("display_format"));
}

bool TfcxCommonFieldOfRegion::LoadFromXML(const TrpXMLItem& AItem) {
  if (!rpXMLSameName(AItem.Name(), "field")) return false;
  SetName(AItem.GetProp("name"));
  SetCaption(AItem.GetProp("caption"));
  // Comes after SetCaption, because with an empty name Caption() returns just the caption read
  // above. If both are missing, both stay empty.
  if (FName.empty()) SetName(Caption());
  rtl::TAlignment LAlignment = FAlignment;
  // LAlignment starts as the current value and is applied only when parsing succeeds.
  if (TfcxEnumNames<rtl::TAlignment>::TryParse(AItem.GetProp("alignment"), LAlignment))
    SetAlignment(LAlignment);
  SetCaptionWidth(AItem.GetPropAsInteger("captionwidth", CaptionWidth()));
  for (int I = 0; I < AItem.Count(); ++I) {
    const TrpXMLItem& LChild = AItem.Items(I);
    if (!rpXMLSameName(LChild.Name(), "display_format")) continue;
    // Created anew for each child, so no setting read from an earlier "display_format" carries
    // over into this one.
    TfcxFormat LFormat;
    LFormat.FromXML(LChild);
    SetDisplayFormat(LFormat);
  }
  return true;
}

TfcxCommonFieldsOfRegion::TfcxCommonFieldsOfRegion(TfcxSliceContainer* AContainer)
    : FContainer(AContainer) {
  // Makes the list free its items on Delete and Clear, as Add and Insert hand over ownership.
  // Extract turns this off for a single removal.
  FFields.SetAutoFree(true);
}

TfcxCommonFieldsOfRegion::~TfcxCommonFieldsOfRegion() = default;

int TfcxCommonFieldsOfRegion::GetIndexByName(std::string_view AFieldName) const {
  for (int I = 0; I < Count(); ++I)
    if (FFields.Get(I)->Name() == AFieldName) return I;
  return -1;
}

int TfcxCommonFieldsOfRegion::IndexOfSliceField(const TfcxSliceField* ASliceField) const {
  // Without this test nullptr would match the first field that has no slice field, since the base
  // SliceField returns nullptr.
  if (ASliceField == nullptr) return -1;
  for (int I = 0; I < Count(); ++I)
    if (FFields.Get(I)->SliceField() == ASliceField) return I;
  return -1;
}

void TfcxCommonFieldsOfRegion::RequireField(const TfcxCommonFieldOfRegion* AField) {
  if (AField == nullptr) throw std::invalid_argument("A region list cannot hold a missing field");
}

void TfcxCommonFieldsOfRegion::Delete(int AIndex) { FFields.Delete(AIndex); }

int TfcxCommonFieldsOfRegion::Add(std::unique_ptr<TfcxCommonFieldOfRegion> AField) {
  // Checked first, so a missing field raises before the list is touched.
  RequireField(AField.get());
  AField->FOwner = this;
  return FFields.Add(std::move(AField));
}

void TfcxCommonFieldsOfRegion::Insert(int AIndex, std::unique_ptr<TfcxCommonFieldOfRegion> AField) {
  RequireField(AField.get());
  // Set before the move below, after which AField is empty.
  AField->FOwner = this;
  FFields.Insert(AIndex, std::move(AField));
}

std::unique_ptr<TfcxCommonFieldOfRegion> TfcxCommonFieldsOfRegion::Extract(int AIndex) {
  // Get raises for a bad index while automatic freeing is still on, so a failed call leaves the
  // list and its flag unchanged. From here LField owns the field, and a caller that drops the
  // result frees it.
  std::unique_ptr<TfcxCommonFieldOfRegion> LField(FFields.Get(AIndex));
  // The list releases without freeing while it does not own its items.
  FFields.SetAutoFree(false);
  // With automatic freeing on, this would free the field that LField already owns, and it would
  // later be freed twice.
  FFields.Delete(AIndex);
  FFields.SetAutoFree(true);
  return LField;
}
