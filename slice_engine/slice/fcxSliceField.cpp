/*
 * Gives a slice its own view of a cube field: presentation settings are stored here, while values,
 * groups and formats are fetched from the cube field on demand. Setters that affect the layout
 * change their member inside a slice change bracket, and without a slice they just store. The base
 * class answers as an empty field, and the derived classes replace those answers through virtual
 * calls, so shared code such as BuildUVTree and the XML methods works for both. Reads by record go
 * through one range check before they reach the cube's record store.
 */
#include "slice_engine/slice/fcxSliceField.h"

#include <limits>
#include <stdexcept>
#include <string>

#include "cube_store/component/fcxComponent.h"
#include "cube_store/cube/fcxCube.h"
#include "cube_store/cube/fcxCubeField.h"
#include "cube_store/dictionary/fcxBaseUniqueValues.h"
#include "cube_store/dictionary/fcxDataTypeProcessor.h"
#include "cube_store/filter/fcxFilterManager.h"
#include "cube_store/format/fcxFormats.h"
#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/slice/fcxPageContainer.h"
#include "slice_engine/slice/fcxSlice.h"
#include "slice_engine/slice/fcxSliceFields.h"

namespace {

// The range is tested before narrowing because the cast would otherwise wrap: 40000 would become
// -25536 in an int16_t.
int16_t CheckedSize(int AValue) {
  if (AValue < std::numeric_limits<int16_t>::min() || AValue > std::numeric_limits<int16_t>::max())
    throw std::out_of_range("size " + std::to_string(AValue) + " is outside -32768..32767");
  return static_cast<int16_t>(AValue);
}

}  // namespace

// ---- TfcxSliceField ----

TfcxSliceField::TfcxSliceField(TfcxSlice* ASlice)
    : FSlice(ASlice),
      FPopUpWidth(CheckedSize(ASlice != nullptr ? ASlice->PopupWidthDefault() : 120)),
      FPopupShowAvailable(ASlice != nullptr && ASlice->PopupShowAvailableDefault()) {}

TfcxSliceField::~TfcxSliceField() = default;

// A negative row means that no record is being evaluated. It has to be caught here, since the
// record readers of the cube fields throw on it.
rtl::Variant TfcxSliceField::CurrentValue() const {
  const int LRow = FSlice != nullptr ? FSlice->SliceFields().Row() : -1;
  return LRow < 0 ? rtl::Variant() : GetUVValueFromRec(LRow);
}

TfcxString TfcxSliceField::CurrentCaption() const {
  const int LRow = FSlice != nullptr ? FSlice->SliceFields().Row() : -1;
  return LRow < 0 ? TfcxString() : GetUVCaptionFromRec(LRow);
}

// The fallback is worked out on each call and not stored, so OwnCaption() stays empty while the
// field name is shown.
TfcxString TfcxSliceField::GetCaption() const {
  return FCaption.empty() ? GetFieldName() : FCaption;
}

void TfcxSliceField::DoSetCaption(const TfcxString& AValue) {
  // The comparison uses the shown caption, not the stored one: giving a field without its own
  // caption its field name changes nothing and leaves FCaption empty. The copy is also what the
  // region fields are compared with below.
  const TfcxString LOld = Caption();
  if (AValue == LOld) return;
  if (FSlice == nullptr) {
    FCaption = AValue;
    return;
  }
  FSlice->StartChange();
  TfcxStopChangeGuard LGuard([this] { FSlice->ApplyChanges({}); });
  // A caption given to the region field itself stays.
  for (TfcxRegionOfField LRegion : {rf_Page, rf_CapXAx, rf_CapYAx}) {
    // A slice field can be missing from a region, in which case the index is negative and that
    // region is passed over.
    TfcxAxisFields& LFields = FSlice->GetContainerOfRegion(LRegion)->Fields();
    const int LIndex = LFields.IndexOfSliceField(this);
    if (LIndex >= 0 && LFields[LIndex]->Caption() == LOld) LFields[LIndex]->SetCaption(AValue);
  }
  // Stored after the loop, so the region fields are compared while this field still shows the old
  // caption, and before the re-sort, which orders by the new one.
  FCaption = AValue;
  if (FSlice->FieldsOrder() == fcfloByFieldDisplayLabel) FSlice->SliceFields().ApplyFieldsOrder();
}

void TfcxSliceField::SetSize(int16_t& AField, int AValue, int ADefault,
                             TfcxChangesInSlice AChanges) {
  // With a default of 64, setting 64 stores 0 and setting 80 stores 80. A value equal to the
  // default skips the range check, because only the 0 is kept.
  const int16_t LStored = AValue == ADefault ? 0 : CheckedSize(AValue);
  // The stored forms are compared, so setting 64 again on a field that already holds 0 for that
  // default opens no bracket.
  if (LStored == AField) return;
  if (FSlice == nullptr) {
    AField = LStored;
    return;
  }
  FSlice->StartChange();
  TfcxStopChangeGuard LGuard([&] { FSlice->ApplyChanges(AChanges); });
  AField = LStored;
}

// Without a slice the default passed is 0, so the value is stored as given; the other size setters
// do the same.
void TfcxSliceField::SetWidth(int AValue) {
  SetSize(FWidth, AValue, FSlice != nullptr ? FSlice->DefaultColWidth() : 0, {chs_YWidth});
}

void TfcxSliceField::SetWidthSubGroup(int AValue) {
  SetSize(FWidthSubGroup, AValue, FSlice != nullptr ? FSlice->DefaultColWidth() : 0, {chs_YWidth});
}

void TfcxSliceField::SetHeight(int AValue) {
  SetSize(FHeight, AValue, FSlice != nullptr ? FSlice->DefaultRowHeight() : 0, {chs_XHeight});
}

void TfcxSliceField::SetHeightSubGroup(int AValue) {
  SetSize(FHeightSubGroup, AValue, FSlice != nullptr ? FSlice->DefaultRowHeight() : 0,
          {chs_XHeight});
}

void TfcxSliceField::SetPopupWidth(int AValue) { FPopUpWidth = CheckedSize(AValue); }

// X is searched before Y and the first hit wins. Callers may use AIndex only when the result is
// not nullptr; a non-null result also proves that FSlice is set.
TfcxAxisContainer* TfcxSliceField::AxisOfField(int& AIndex) const {
  AIndex = -1;
  if (FSlice == nullptr) return nullptr;
  for (TfcxAxisContainer* LAxis : {FSlice->XAxisContainer(), FSlice->YAxisContainer()}) {
    AIndex = LAxis->Fields().IndexOfSliceField(this);
    if (AIndex >= 0) return LAxis;
  }
  return nullptr;
}

// There is no early return for an equal value, so a repeated call applies the state to the axis
// level again. The flag is stored even when the field stands on no axis. The axis counts in terms
// of expanded, hence the negation.
void TfcxSliceField::SetCollapsed(bool AValue) {
  FCollapsed = AValue;
  int LIndex;
  if (TfcxAxisContainer* LAxis = AxisOfField(LIndex))
    LAxis->SetFieldLevelExpanded(LIndex, false, !AValue);
}

void TfcxSliceField::SetCollapsedSubGroup(bool AValue) {
  FCollapsedSubGroup = AValue;
  int LIndex;
  // The true selects the sub-group level, where SetCollapsed passes false for the field's own
  // level.
  if (TfcxAxisContainer* LAxis = AxisOfField(LIndex))
    LAxis->SetFieldLevelExpanded(LIndex, true, !AValue);
}

void TfcxSliceField::StoreCollapsed(bool ACollapsed, bool ACollapsedSubGroup) {
  FCollapsed = ACollapsed;
  FCollapsedSubGroup = ACollapsedSubGroup;
}

void TfcxSliceField::SetShowAllValues(bool AValue) {
  FShowAllValues = AValue;
  int LIndex;
  TfcxAxisContainer* LAxis = AxisOfField(LIndex);
  // A field on the page or in no region only keeps the flag.
  if (LAxis == nullptr) return;
  // The flag is already stored, so the bracket has nothing to enclose and serves to report the
  // change. It is reported even when the value is the same as before.
  FSlice->StartChange();
  FSlice->ApplyChanges({LAxis->Region() == rf_CapXAx ? chs_CapXAxis : chs_CapYAxis});
}

// The base: a field without values that filters nothing.
bool TfcxSliceField::GetUVFilterActive() const { return false; }
int TfcxSliceField::GetUVFilteredValuesCount() const { return 0; }
bool TfcxSliceField::GetUVFilterOf(int) const { return false; }
void TfcxSliceField::SetUVFilterOf(int, bool) {}
bool TfcxSliceField::GetUVFilterOfValue(const rtl::Variant&) const { return false; }
void TfcxSliceField::SetUVFilterOfValue(const rtl::Variant&, bool) {}
TfcxCheckState TfcxSliceField::GetUVFilterStateOfGroup(int) const { return csUnchecked; }
void TfcxSliceField::SetUVFilterStateOfGroup(int, TfcxCheckState) {}
void TfcxSliceField::SetUVFilterType(TfcxUVFilterType) {}
TfcxUVFilterType TfcxSliceField::GetUVFilterType() const { return uvft_Set; }
int TfcxSliceField::GetUVSingleIndex() const { return -1; }
void TfcxSliceField::SetUVSingleIndex(int) {}
void TfcxSliceField::SetUVGroupSingleIndex(int) {}
bool TfcxSliceField::GetUVAvailable(int) const { return true; }
// Matches GetUVAvailable, which accepts every index here. The count comes from the virtual
// GetUVCount, so a derived class that supplies only its count still gets a matching answer.
int TfcxSliceField::GetUVAvailableCount() const { return GetUVCount(); }
void TfcxSliceField::SetAllFilter() {}
void TfcxSliceField::InverseFilter() {}
void TfcxSliceField::SetNoneFilter() {}
void TfcxSliceField::BeginUpdateFieldFilter() {}
void TfcxSliceField::EndUpdateFieldFilter() {}
void TfcxSliceField::RollBackFieldFilter() {}
void TfcxSliceField::SetRangeFilter(const TfcxRanges&) {}
const TfcxRanges* TfcxSliceField::GetRangeFilter() const { return nullptr; }

TfcxString TfcxSliceField::GetUVCaption(int) const { return {}; }
rtl::Variant TfcxSliceField::GetUVValue(int) const { return {}; }
int TfcxSliceField::GetUVCount() const { return 0; }
int TfcxSliceField::GetUVIndexByOrder(int AOrder) const { return AOrder; }
int TfcxSliceField::GetUVOrderByIndex(int AIndex) const { return AIndex; }
bool TfcxSliceField::GetCanGroup() const { return false; }
void TfcxSliceField::SetCanGroup(bool) {}
bool TfcxSliceField::GetHasGroups() const { return false; }
int TfcxSliceField::GetGroupCount() const { return 0; }
TfcxString TfcxSliceField::GetGroupCaption(int) const { return {}; }
void TfcxSliceField::SetGroupCaption(int, const TfcxString&) {}
int TfcxSliceField::GetGroupIndexByOrder(int AOrder) const { return AOrder; }
int TfcxSliceField::GetGroupUVCount(int) const { return 0; }
TfcxString TfcxSliceField::GetUVCaptionInGroup(int, int) const { return {}; }
int TfcxSliceField::GetNonGroupUVCount() const { return 0; }
TfcxString TfcxSliceField::GetUVCaptionInNonGroups(int) const { return {}; }
// The -1 says that there is no such value, in line with the zero group and non-group counts above.
int TfcxSliceField::GetNonGroupUVIndexByOrder(int) const { return -1; }
int TfcxSliceField::GetGroupUVIndexByOrder(int, int) const { return -1; }
IfcxFieldGroups* TfcxSliceField::GetGroupManager() const { return nullptr; }
TfcxBaseUniqueValues* TfcxSliceField::GetUniqueValues() const { return nullptr; }
TfcxSplitManager* TfcxSliceField::GetSplitManager() const { return nullptr; }
const TfcxFormat* TfcxSliceField::GetDisplayFormat() const { return nullptr; }
void TfcxSliceField::SetDisplayFormat(const TfcxFormat&) {}
TfcxDataType TfcxSliceField::GetDataType() const { return fcdt_NotImplemented; }
bool TfcxSliceField::HasOwnDisplayFormat() const { return false; }

// The caller owns the returned tree. AShowAvailable acts only on the list without groups. The
// meaning of a node's Data depends on its Tag, so a reader has to test the tag before using the
// number.
std::unique_ptr<TfcxUVTree> TfcxSliceField::BuildUVTree(bool AShowAvailable) const {
  auto LTree = std::make_unique<TfcxUVTree>();
  if (HasGroups()) {
    for (int G = 0; G < GroupCount(); ++G) {
      // G is a display position, while the member calls want the group's index, so it is
      // translated once and the index is kept in the node.
      const int LGroup = GetGroupIndexByOrder(G);
      TfcxUVTree::TNode* LNode = LTree->AddChild(nullptr);
      LNode->Data = LGroup;
      LNode->Tag = 512;
      for (int O = 0; O < GetGroupUVCount(LGroup); ++O) {
        TfcxUVTree::TNode* LMember = LTree->AddChild(LNode);
        // This is a position inside the group, not a value index. A group with index 2 and three
        // members gives a node with 2 and children with 0, 1, 2; a reader passes the parent's 2
        // and the child's number to GetGroupUVIndexByOrder.
        LMember->Data = O;
        LMember->Tag = 768;
      }
    }
    for (int O = 0; O < NonGroupUVCount(); ++O) {
      TfcxUVTree::TNode* LNode = LTree->AddChild(nullptr);
      // Likewise a position, turned into a value index by GetNonGroupUVIndexByOrder.
      LNode->Data = O;
      LNode->Tag = 1024;
    }
    return LTree;
  }
  for (int O = 0; O < UVCount(); ++O) {
    const int LIndex = GetUVIndexByOrder(O);
    // Availability is asked by value index, not by position O, so the translation has to come
    // first.
    if (AShowAvailable && !GetUVAvailable(LIndex)) continue;
    TfcxUVTree::TNode* LNode = LTree->AddChild(nullptr);
    LNode->Data = LIndex;
    LNode->Tag = 256;
  }
  return LTree;
}

void TfcxSliceField::SaveToXML(TrpXMLItem& AItem) const {
  AItem.SetName("field");
  AItem.SetProp("name", FieldName());
  // This writes the shown caption, which is the field name when no own one is set. Reading it back
  // into a field that shows the same text changes nothing, so an empty own caption survives the
  // round trip.
  AItem.SetProp("caption", Caption());
  // The sizes go out as stored, so a 0 remains "use the slice's default" and is not frozen to
  // today's default.
  AItem.SetPropAsInteger("Width", FWidth);
  AItem.SetPropAsInteger("Height", FHeight);
  AItem.SetPropAsInteger("PopupWidth", FPopUpWidth);
  AItem.SetPropAsBoolean("PopupShowAvailable", FPopupShowAvailable);
  AItem.SetPropAsBoolean("Collapsed", FCollapsed);
  AItem.SetPropAsBoolean("CollapsedSubGroup", FCollapsedSubGroup);
  const TfcxFormat* LFormat = DisplayFormat();
  if (LFormat != nullptr && HasOwnDisplayFormat()) LFormat->ToXML(AItem.Add("display_format"));
}

void TfcxSliceField::LoadFromXML(const TrpXMLItem& AItem) {
  if (!rpXMLSameName(AItem.Name(), "field")) return;
  // An attribute that is missing keeps what the field has.
  if (AItem.PropExists("caption")) SetCaption(AItem.GetProp("caption"));
  // A 0 read here is stored as 0 whatever the slice's default is, so a saved default stays a
  // default.
  if (AItem.PropExists("Width")) SetWidth(AItem.GetPropAsInteger("Width", FWidth));
  if (AItem.PropExists("Height")) SetHeight(AItem.GetPropAsInteger("Height", FHeight));
  if (AItem.PropExists("PopupWidth"))
    SetPopupWidth(AItem.GetPropAsInteger("PopupWidth", FPopUpWidth));
  if (AItem.PropExists("PopupShowAvailable"))
    SetPopupShowAvailable(AItem.GetPropAsBoolean("PopupShowAvailable", FPopupShowAvailable));
  // StoreCollapsed is used in place of the setters so that reading does not expand or collapse
  // axis levels. When only the sub-group attribute is missing, that flag keeps its current value.
  if (AItem.PropExists("Collapsed"))
    StoreCollapsed(AItem.GetPropAsBoolean("Collapsed", FCollapsed),
                   AItem.GetPropAsBoolean("CollapsedSubGroup", FCollapsedSubGroup));
  for (int I = 0; I < AItem.Count(); ++I) {
    const TrpXMLItem& LChild = AItem.Items(I);
    if (!rpXMLSameName(LChild.Name(), "display_format")) continue;
    TfcxFormat LFormat;
    LFormat.FromXML(LChild);
    // With several such children the last one is assigned last. The call is virtual: the base
    // ignores it, and a cube slice field hands the format on to its cube field.
    SetDisplayFormat(LFormat);
  }
}

// ---- TfcxCommonSliceCubeField ----

namespace {

// Used in the member initializer, so the exception comes before the constructor body reads the
// field's display label.
TfcxCommonField* RequireField(TfcxCommonField* AField) {
  if (AField == nullptr) throw std::invalid_argument("a cube slice field needs a cube field");
  return AField;
}

}  // namespace

TfcxCommonSliceCubeField::TfcxCommonSliceCubeField(TfcxSlice* ASlice, TfcxCommonField* ACubeField)
    : TfcxSliceField(ASlice), FCubeField(RequireField(ACubeField)) {
  // The label becomes the field's own stored caption, so later changes to the cube field's label
  // are not followed.
  StoreCaption(ACubeField->CubeFieldDisplayLabel());
}

TfcxString TfcxCommonSliceCubeField::GetFieldName() const { return FCubeField->CubeFieldName(); }

void TfcxCommonSliceCubeField::SetUVFilterStateOfGroup(int AGroupIndex, TfcxCheckState AState) {
  if (AState == csGrayed || Slice() == nullptr) return;
  TfcxFilterManager& LManager = *Slice()->FilterManager();
  LManager.StartChange();
  // The guard's lambda runs when the method ends, so Active() is read after the group's values
  // have been set, and it decides which change is reported.
  TfcxStopChangeGuard LGuard([&] {
    LManager.StopChange(
        {LManager.UVFilter()->Active() ? chf_ActivedFilterChanged : chf_NonActivedFilterChanged});
  });
  // Positions in the group are translated to value indexes before the filter is set. A group of
  // three values makes three filter calls inside the one bracket, and an empty group makes none.
  for (int O = 0; O < GetGroupUVCount(AGroupIndex); ++O)
    SetUVFilterOf(GetGroupUVIndexByOrder(AGroupIndex, O), AState == csChecked);
}

TfcxString TfcxCommonSliceCubeField::GetUVCaption(int AUVIndex) const {
  return FCubeField->GetCaptionValueAtIndex(AUVIndex);
}

rtl::Variant TfcxCommonSliceCubeField::GetUVValue(int AUVIndex) const {
  return FCubeField->GetValueAsVariantAtIndex(AUVIndex);
}

bool TfcxCommonSliceCubeField::GetCanGroup() const { return FCubeField->CanGroup(); }
void TfcxCommonSliceCubeField::SetCanGroup(bool AValue) { FCubeField->SetCanGroup(AValue); }
bool TfcxCommonSliceCubeField::GetHasGroups() const { return FCubeField->HasGroups(); }
int TfcxCommonSliceCubeField::GetGroupCount() const { return FCubeField->GroupCount(); }

TfcxString TfcxCommonSliceCubeField::GetGroupCaption(int AGroupIndex) const {
  return FCubeField->GetGroupCaption(AGroupIndex);
}

void TfcxCommonSliceCubeField::SetGroupCaption(int AGroupIndex, const TfcxString& AValue) {
  FCubeField->SetGroupCaption(AGroupIndex, AValue);
}

int TfcxCommonSliceCubeField::GetGroupIndexByOrder(int AOrder) const {
  return FCubeField->GetGroupIndexByOrder(AOrder);
}

int TfcxCommonSliceCubeField::GetGroupUVCount(int AGroupIndex) const {
  return FCubeField->GetGroupUVCount(AGroupIndex);
}

TfcxString TfcxCommonSliceCubeField::GetUVCaptionInGroup(int AGroupIndex, int AOrder) const {
  return FCubeField->GetUVCaptionInGroup(AGroupIndex, AOrder);
}

int TfcxCommonSliceCubeField::GetNonGroupUVCount() const { return FCubeField->NonGroupUVCount(); }

TfcxString TfcxCommonSliceCubeField::GetUVCaptionInNonGroups(int AOrder) const {
  return FCubeField->GetUVCaptionInNonGroups(AOrder);
}

int TfcxCommonSliceCubeField::GetNonGroupUVIndexByOrder(int AOrder) const {
  return FCubeField->GetNonGroupUVIndexByOrder(AOrder);
}

int TfcxCommonSliceCubeField::GetGroupUVIndexByOrder(int AGroupIndex, int AOrder) const {
  return FCubeField->GetGroupUVIndexByOrder(AGroupIndex, AOrder);
}

IfcxFieldGroups* TfcxCommonSliceCubeField::GetGroupManager() const {
  return FCubeField->GroupManager();
}

const TfcxFormat* TfcxCommonSliceCubeField::GetDisplayFormat() const {
  // A field without values has no processor and so no format.
  return FCubeField->DataTypeProcessor() != nullptr ? &FCubeField->DisplayFormat() : nullptr;
}

// Without a processor the format is dropped silently, the counterpart of GetDisplayFormat
// answering nullptr.
void TfcxCommonSliceCubeField::SetDisplayFormat(const TfcxFormat& AValue) {
  if (FCubeField->DataTypeProcessor() != nullptr) FCubeField->SetDisplayFormat(AValue);
}

TfcxDataType TfcxCommonSliceCubeField::GetDataType() const { return FCubeField->DataType(); }

bool TfcxCommonSliceCubeField::HasOwnDisplayFormat() const {
  const TfcxCommonDataTypeProcessor* LProcessor = FCubeField->DataTypeProcessor();
  return LProcessor != nullptr && LProcessor->HasDisplayFormat();
}

namespace {

// The four record readers below obtain the store through here, so they share one bounds check:
// with 10 records, 0 to 9 pass and -1 or 10 throws. The field has to belong to a cube, since
// Cube() is dereferenced without a test.
const TfcxSourceHolder& RecordStore(const TfcxCommonField& AField, int ARecIndex) {
  const TfcxSourceHolder& LHolder = AField.Cube()->SourceHolder();
  if (ARecIndex < 0 || ARecIndex >= LHolder.RecordsCount())
    throw std::out_of_range("record " + std::to_string(ARecIndex) + " is outside the cube");
  return LHolder;
}

}  // namespace

// Fetches index and value in a single store call, for callers that need both.
int TfcxCommonSliceCubeField::GetUVIndexAndVariantFromRec(int ARecIndex,
                                                          rtl::Variant& AValue) const {
  return RecordStore(*FCubeField, ARecIndex)
      .GetUniqueValueIndexAndAsVariant(ARecIndex, *FCubeField, AValue);
}

int TfcxCommonSliceCubeField::GetUVIndexFromRec(int ARecIndex) const {
  return RecordStore(*FCubeField, ARecIndex).GetUniqueValueIndex(ARecIndex, *FCubeField);
}

rtl::Variant TfcxCommonSliceCubeField::GetUVValueFromRec(int ARecIndex) const {
  return RecordStore(*FCubeField, ARecIndex).GetUniqueValueAsVariant(ARecIndex, *FCubeField);
}

TfcxString TfcxCommonSliceCubeField::GetUVCaptionFromRec(int ARecIndex) const {
  return RecordStore(*FCubeField, ARecIndex).GetUniqueValueCaption(ARecIndex, *FCubeField);
}

// ---- TfcxCommonUVSliceCubeField ----

TfcxCommonUVSliceCubeField::TfcxCommonUVSliceCubeField(TfcxSlice* ASlice,
                                                       TfcxCommonUVField* ACubeField)
    : TfcxCommonSliceCubeField(ASlice, ACubeField) {}

// The cast relies on the constructor, which accepts only a TfcxCommonUVField, and on FCubeField
// having no setter.
TfcxCommonUVField* TfcxCommonUVSliceCubeField::UVCubeField() const {
  return static_cast<TfcxCommonUVField*>(CubeField());
}

int TfcxCommonUVSliceCubeField::GetUVCount() const {
  // The dictionary is asked for on each call rather than kept, so the answer follows the cube
  // field's current state; without one the count is 0.
  const TfcxBaseUniqueValues* LValues = UVCubeField()->UniqueValues();
  return LValues != nullptr ? LValues->Count() : 0;
}

TfcxBaseUniqueValues* TfcxCommonUVSliceCubeField::GetUniqueValues() const {
  return UVCubeField()->UniqueValues();
}

TfcxSplitManager* TfcxCommonUVSliceCubeField::GetSplitManager() const {
  TfcxBaseUniqueValues* LValues = UVCubeField()->UniqueValues();
  // The split manager is reached through the dictionary, so a field without a dictionary has none
  // and callers must expect nullptr.
  return LValues != nullptr ? &LValues->SplitManager() : nullptr;
}

// ---- attributes and parts ----

TfcxSliceAttributeCubeField::TfcxSliceAttributeCubeField(TfcxSlice* ASlice,
                                                         TfcxCommonUVField* ACubeField)
    : TfcxCommonUVSliceCubeField(ASlice, ACubeField),
      FAttributeIndex(ACubeField->AttributeIndex()),
      FAttributeName(ACubeField->CubeFieldName()) {}

// Taking the narrower field type here is what makes the static_cast in GetUVCount valid.
TfcxSliceStdSplitCubeField::TfcxSliceStdSplitCubeField(TfcxSlice* ASlice,
                                                       TfcxCommonStdPathField* ACubeField)
    : TfcxCommonSliceCubeField(ASlice, ACubeField) {}

int TfcxSliceStdSplitCubeField::GetUVCount() const {
  const auto* LPart = static_cast<const TfcxCommonStdPathField*>(CubeField());
  return LPart->StdPathUniqueValues().CountUV();
}

// The date type is copied at construction and has no setter, so it stays fixed for the life of
// this object.
TfcxSliceDateSplitCubeField::TfcxSliceDateSplitCubeField(TfcxSlice* ASlice,
                                                         TfcxCommonDatePathField* ACubeField)
    : TfcxSliceStdSplitCubeField(ASlice, ACubeField), FDateType(ACubeField->DateType()) {}

// The time type is likewise a copy taken once from the cube field.
TfcxSliceTimeSplitCubeField::TfcxSliceTimeSplitCubeField(TfcxSlice* ASlice,
                                                         TfcxCommonTimePathField* ACubeField)
    : TfcxSliceStdSplitCubeField(ASlice, ACubeField), FTimeType(ACubeField->TimeType()) {}
