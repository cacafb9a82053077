/*
 * Implements the fields of a cube: where each gets its values, how sub-fields hang under a master,
 * and how definitions and values go to XML and streams. Construction of a field with a dictionary
 * runs in a fixed order: bind the master if there is one, choose the loader, take over the
 * properties, then call PrepareField, which reads all of these to build the dictionary.
 * FieldLoaded later registers a sub-field with its master's splits. Captions, values and groups
 * are delegated to the dictionary or the part values. A field without them gives neutral answers,
 * except that DisplayFormat raises an error.
 */
#include "cube_store/cube/fcxCubeField.h"

#include "cube_store/base/fcxError.h"
#include "cube_store/cube/fcxCube.h"
#include "cube_store/cube/fcxDataLoader.h"
#include "cube_store/cube/fcxFields.h"
#include "cube_store/cube/fcxSlicesManager.h"
#include "cube_store/dictionary/fcxBaseUniqueValues.h"
#include "cube_store/dictionary/fcxGroupManager.h"
#include "cube_store/dictionary/fcxSplitManager.h"
#include "cube_store/format/fcxDefaultSettings.h"
#include "cube_store/format/fcxFormats.h"
#include "platform/xml/rpXML.h"

namespace {

// Shared by the base, dictionary and part fields, which add their own properties after it.
// Enumerations are written by name, not by number. The Saved flag is only recorded here: a field
// that is not saved still gets its item, and only its values stay out of the stream.
void SaveCommonAttributes(const TfcxCommonField& AField, TrpXMLItem& AItem) {
  AItem.SetName("Field");
  AItem.SetProp("CubeFieldName", AField.CubeFieldName());
  AItem.SetProp("CubeFieldDisplayLabel", AField.CubeFieldDisplayLabel());
  AItem.SetProp("NullStr", AField.NullStr());
  AItem.SetPropAsBoolean("CaseSensitive", AField.CaseSensitive());
  AItem.SetProp("DataType", TfcxEnumNames<TfcxDataType>::Name(AField.DataType()));
  AItem.SetPropAsBoolean("Saved", AField.Saved());
}

}  // namespace

// Types not listed, fcdt_Error among them, fall to fcvtString. Booleans count as ordinal, and
// currency and BCD as float, so a new numeric type must be added here or it will be classified as
// text.
TfcxVarType fcxVarTypeOf(TfcxDataType ADataType) {
  switch (ADataType) {
    case fcdt_Integer:
    case fcdt_Byte:
    case fcdt_Word:
    case fcdt_SmallInteger:
    case fcdt_LargeInteger:
    case fcdt_Boolean:
    case fcdt_ShortInteger:
      return fcvtOrdinal;
    case fcdt_Double:
    case fcdt_BCD:
    case fcdt_Currency:
    case fcdt_Single:
      return fcvtFloat;
    case fcdt_DateTime:
    case fcdt_Date:
    case fcdt_Time:
    case fcdt_TimeStamp:
      return fcvtDate;
    default:
      return fcvtString;
  }
}

// ---- TfcxCommonField ----

TfcxCommonField::TfcxCommonField(TfcxCube* ACube)
    : FCube(ACube), FNullStr(fcxGetResources().Get("sNull")) {}

// Defined here rather than in the header because the owned loader and sub-field list are only
// forward declared there, and unique_ptr needs the complete types to delete them.
TfcxCommonField::~TfcxCommonField() = default;

// An equal label returns before the bracket opens, so the slices are not disturbed. A field
// without a cube has no slices to tell and just stores the label.
void TfcxCommonField::SetCubeFieldDisplayLabel(const TfcxString& AValue) {
  if (AValue == FCubeFieldDisplayLabel) return;
  if (FCube == nullptr) {
    FCubeFieldDisplayLabel = AValue;
    return;
  }
  // Opened before the guard exists, so a StartChange that throws is not followed by a StopChange.
  // The guard closes the bracket when the method ends, after the new label is stored, or when a
  // slice throws.
  FCube->StartChange();
  TfcxStopChangeGuard LGuard([&] { FCube->StopChange({}); });
  TfcxSlicesManager& LSlices = FCube->SlicesManager();
  // The slices are told while CubeFieldDisplayLabel still returns the old label; the new one
  // reaches them as the argument. Storing it first would hide the old label from them.
  for (int I = 0; I < LSlices.Count(); ++I) LSlices.GetSlice(I)->UpdateDisplayLabel(this, AValue);
  FCubeFieldDisplayLabel = AValue;
}

// AssignProperties and the constructors write FSaved directly, so a false taken from a definition
// stays until this is called.
void TfcxCommonField::SetSaved(bool) { FSaved = true; }

// Changes only the loader. An existing dictionary stays as it is until PrepareField asks the new
// loader for another. Asking for dlt_DataSource on a field already bound to a source returns at
// the first test and raises nothing.
void TfcxCommonField::SetDataLoaderType(TfcxDataLoaderType AValue) {
  if (AValue == FDataLoaderType) return;
  // The constructors of the derived classes may call this from their bodies: the TfcxCommonUVField
  // part is complete by then, so the cast succeeds. On a part field it gives nullptr and any
  // request ends as dlt_None.
  auto* LUVField = dynamic_cast<TfcxCommonUVField*>(this);
  if (LUVField == nullptr || AValue == dlt_None) {
    FDataLoaderType = dlt_None;
    FDataLoader.reset();
    return;
  }
  std::unique_ptr<TfcxCommonDataLoader> LLoader;
  switch (AValue) {
    case dlt_Stream:
      LLoader = std::make_unique<TfcxStreamDataLoader>(*LUVField);
      break;
    case dlt_Calculation:
      LLoader = std::make_unique<TfcxCalcDataLoader>(*LUVField);
      break;
    default:
      // A data source loader reads one source field: only AssignSourceField can make it.
      fcxRaiseError(0, {"A data source loader is bound by assigning its source field"});
  }
  // Reached only with a finished loader, so a failure above leaves the previous loader and its
  // type in place, still matching each other.
  FDataLoader = std::move(LLoader);
  FDataLoaderType = AValue;
}

void TfcxCommonField::SetOldStreamParts(TfcxDateType ADatePart, TfcxTimeType ATimePart) {
  FOldStreamDatePart = ADatePart;
  FOldStreamTimePart = ATimePart;
}

// Answers for a field that has neither dictionary nor part values. Part fields keep the empty
// LoadFieldFromXML.
TfcxString TfcxCommonField::GetCaptionValueAtIndex(int) const { return {}; }
rtl::Variant TfcxCommonField::GetValueAsVariantAtIndex(int) const { return {}; }
bool TfcxCommonField::CanGroup() const { return false; }
void TfcxCommonField::SetCanGroup(bool) {}
IfcxFieldGroups* TfcxCommonField::GroupManager() const { return nullptr; }
void TfcxCommonField::SaveFieldToXML(TrpXMLItem& AItem) const { SaveCommonAttributes(*this, AItem); }
void TfcxCommonField::FieldLoaded() {}
void TfcxCommonField::LoadFieldFromXML(const TrpXMLItem&) {}
void TfcxCommonField::SaveValuesToStream(rtl::TStream&) const {}
void TfcxCommonField::LoadValuesFromStream(rtl::TStream&, int, int) {}
void TfcxCommonField::AppendValuesFromStream(rtl::TStream&, int, int) {}

// A reference is returned, so there is no neutral answer for a field without a processor. The
// setter below is more lenient and ignores such a field.
const TfcxFormat& TfcxCommonField::DisplayFormat() const {
  const TfcxCommonDataTypeProcessor* LProcessor = DataTypeProcessor();
  if (LProcessor == nullptr)
    fcxRaiseError(0, {"Field " + FCubeFieldName + " has no values and no display format"});
  return LProcessor->DisplayFormat();
}

void TfcxCommonField::SetDisplayFormat(const TfcxFormat& AValue) {
  TfcxCommonDataTypeProcessor* LProcessor = DataTypeProcessor();
  if (LProcessor != nullptr && !(LProcessor->DisplayFormat() == AValue))
    LProcessor->SetDisplayFormat(AValue);
}

// This and the following group methods ask GroupManager on each call, so they follow CanGroup as
// it changes. Without a manager the counts are 0, which keeps loops over groups from running, and
// the index lookups give -1.
TfcxString TfcxCommonField::GetGroupCaption(int AGroupIndex) const {
  const IfcxFieldGroups* LGroups = GroupManager();
  return LGroups != nullptr ? LGroups->Caption(AGroupIndex) : TfcxString();
}

int TfcxCommonField::GroupCount() const {
  const IfcxFieldGroups* LGroups = GroupManager();
  return LGroups != nullptr ? LGroups->GroupCount() : 0;
}

int TfcxCommonField::GetGroupUVCount(int AGroupIndex) const {
  const IfcxFieldGroups* LGroups = GroupManager();
  return LGroups != nullptr ? LGroups->CountInGroup(AGroupIndex) : 0;
}

int TfcxCommonField::GetGroupUVIndexByOrder(int AGroupIndex, int AOrder) const {
  const IfcxFieldGroups* LGroups = GroupManager();
  return LGroups != nullptr ? LGroups->UVIndexInGroup(AGroupIndex, AOrder) : -1;
}

// Not a count of the field's values: a field with 5 values and grouping switched off answers 0
// here and 0 for GroupCount.
int TfcxCommonField::NonGroupUVCount() const {
  const IfcxFieldGroups* LGroups = GroupManager();
  return LGroups != nullptr ? LGroups->CountInNonGroups() : 0;
}

int TfcxCommonField::GetNonGroupUVIndexByOrder(int AOrder) const {
  const IfcxFieldGroups* LGroups = GroupManager();
  return LGroups != nullptr ? LGroups->UVIndexInNonGroups(AOrder) : -1;
}

TfcxString TfcxCommonField::GetUVCaptionInGroup(int AGroupIndex, int AOrder) const {
  const IfcxFieldGroups* LGroups = GroupManager();
  return LGroups != nullptr ? LGroups->CaptionInGroup(AGroupIndex, AOrder) : TfcxString();
}

TfcxString TfcxCommonField::GetUVCaptionInNonGroups(int AOrder) const {
  const IfcxFieldGroups* LGroups = GroupManager();
  return LGroups != nullptr ? LGroups->CaptionInNonGroups(AOrder) : TfcxString();
}

void TfcxCommonField::SetGroupCaption(int AGroupIndex, const TfcxString& AValue) {
  if (IfcxFieldGroups* LGroups = GroupManager()) LGroups->SetCaption(AGroupIndex, AValue);
}

TfcxCommonField* TfcxCommonField::GetAttribute(const TfcxString& AName) const {
  return FFields != nullptr ? FFields->GetItemAtName(AName) : nullptr;
}

// Without a cube, this and the next three methods fall back: both flags are false, there is no
// default format, and sort time is not counted.
bool TfcxCommonField::LegacyTextLoad() const { return FCube != nullptr && FCube->LegacyTextLoad(); }
bool TfcxCommonField::CubeAppending() const { return FCube != nullptr && FCube->Appending(); }

const TfcxFormat* TfcxCommonField::DefaultFormat(TfcxDataType ADataType) const {
  return FCube != nullptr ? &FCube->Formats().DefaultFormatByType(ADataType) : nullptr;
}

void TfcxCommonField::AddSortTime(uint32_t AMilliseconds) {
  if (FCube != nullptr) FCube->TimeStat().SortTime += AMilliseconds;
}

int TfcxCommonField::MapFromMasterIndex(int AMasterIndex) const { return AMasterIndex; }

// Keeps the map as long as the level: under a top-level A, sub-field B gets level 1 and map {A},
// and C under B gets level 2 and map {A, B}. The master's map is copied, so the master must be
// bound before its own sub-fields are. The pointers do not own the masters.
void TfcxCommonField::BindMaster(TfcxCommonUVField* AMaster) {
  FMasterField = AMaster;
  FLevel = AMaster->Level() + 1;
  FMasterFieldsMap = AMaster->MasterFieldsMap();
  FMasterFieldsMap.push_back(AMaster);
}

// CalculateAfterAll is not taken here because it belongs to TfcxCommonUVField. Call this before
// PrepareField, which decides by the data type whether there is a dictionary at all.
void TfcxCommonField::AssignProperties(const TfcxFieldProperties& AProperties) {
  FDataType = AProperties.DataType;
  FCubeFieldName = AProperties.CubeFieldName;
  FCubeFieldDisplayLabel = AProperties.CubeFieldDisplayLabel;
  FCaseSensitive = AProperties.CaseSensitive;
  FNullStr = AProperties.NullStr;
  FSaved = AProperties.Saved;
}

// ---- TfcxCommonUVField ----

TfcxCommonUVField::TfcxCommonUVField(TfcxCube* ACube) : TfcxCommonField(ACube) {
  // Made at once so that the value streaming methods can walk the list without a null test, even
  // before PrepareField or for a field of type fcdt_Error.
  FFields = std::make_unique<TfcxAttributeFields>(*this);
}

TfcxCommonUVField::~TfcxCommonUVField() {
  // Sub-fields refer to this field's dictionary: they go first.
  FFields.reset();
  // The data loader is a member of the base class, so it outlives both the sub-fields and the
  // dictionary.
  FUniqueValues.reset();
}

// Frees the previous dictionary but leaves the sub-field list alone, unlike PrepareField.
void TfcxCommonUVField::SetUniqueValues(std::unique_ptr<TfcxBaseUniqueValues> AValue) {
  FUniqueValues = std::move(AValue);
}

// Afterwards the field behaves as one without values: empty captions, no grouping, no splits and
// no display format, until a dictionary is set again.
std::unique_ptr<TfcxBaseUniqueValues> TfcxCommonUVField::TakeUniqueValues() {
  return std::move(FUniqueValues);
}

IfcxFieldSplits* TfcxCommonUVField::Splits() const {
  return FUniqueValues != nullptr ? &FUniqueValues->SplitManager() : nullptr;
}

// Pointers to the old sub-fields, dictionary or processor are invalid after this call. The
// sub-fields are replaced before the dictionary is freed, in the same order as in the destructor.
void TfcxCommonUVField::PrepareField() {
  FFields = std::make_unique<TfcxAttributeFields>(*this);
  FUniqueValues.reset();
  // Such a field keeps an empty sub-field list and no dictionary, and its loader is not prepared
  // either.
  if (FDataType == fcdt_Error) return;
  FUniqueValues = FDataLoader != nullptr
                      ? FDataLoader->CreateUniqueValues()
                      : std::make_unique<TfcxBaseUniqueValues>(*this, nullptr, false);
  // A new dictionary starts ungrouped and with both source attributes reset, so SetCanGroup and
  // LoadFieldFromXML have an effect only when called after PrepareField.
  FUniqueValues->SetWithGroup(false);
  FUniqueValues->SetCaptionSourceAttribute("");
  FUniqueValues->SetOrderSourceAttribute("");
  // Comes last because the loader applies the source field's splits, and Splits is nullptr until
  // the dictionary exists.
  if (FDataLoader != nullptr) FDataLoader->PrepareField();
}

TfcxCommonDataTypeProcessor* TfcxCommonUVField::DataTypeProcessor() const {
  return FUniqueValues != nullptr ? &FUniqueValues->DataTypeProcessor() : nullptr;
}

TfcxString TfcxCommonUVField::GetCaptionValueAtIndex(int AIndex) const {
  return FUniqueValues != nullptr ? FUniqueValues->GetCaption(AIndex) : TfcxString();
}

rtl::Variant TfcxCommonUVField::GetValueAsVariantAtIndex(int AIndex) const {
  return FUniqueValues != nullptr ? FUniqueValues->ValueAsVariantByIndex(AIndex) : rtl::Variant();
}

bool TfcxCommonUVField::CanGroup() const {
  return FUniqueValues != nullptr && FUniqueValues->WithGroup();
}

// Ignored without a dictionary, and lost when PrepareField makes a new one.
void TfcxCommonUVField::SetCanGroup(bool AValue) {
  if (FUniqueValues != nullptr) FUniqueValues->SetWithGroup(AValue);
}

// CanGroup also proves that the dictionary exists, which makes the dereference below valid. A
// manager that does not implement IfcxFieldGroups gives nullptr, so a field can report CanGroup
// and still have no groups to offer.
IfcxFieldGroups* TfcxCommonUVField::GroupManager() const {
  if (!CanGroup()) return nullptr;
  return dynamic_cast<IfcxFieldGroups*>(&FUniqueValues->GroupManager());
}

void TfcxCommonUVField::SaveFieldToXML(TrpXMLItem& AItem) const {
  SaveCommonAttributes(*this, AItem);
  AItem.SetProp("CaptionSourceAttribute",
                FUniqueValues != nullptr ? FUniqueValues->CaptionSourceAttribute() : "");
  AItem.SetProp("OrderSourceAttribute",
                FUniqueValues != nullptr ? FUniqueValues->OrderSourceAttribute() : "");
  AItem.SetPropAsBoolean("CalculateAfterAll", FCalculateAfterAll);
}

// A top-level field has nothing to register with. A master without a dictionary, such as one of
// type fcdt_Error, has no splits and raises the error.
void TfcxCommonUVField::FieldLoaded() {
  if (FMasterField == nullptr) return;
  IfcxFieldSplits* LSplits = FMasterField->Splits();
  if (LSplits == nullptr) fcxRaiseError(8);
  LSplits->RegisterAttribute(*this);
}

// Only the two attribute names are read here. CalculateAfterAll, written next to them, comes back
// through the field's definition.
void TfcxCommonUVField::LoadFieldFromXML(const TrpXMLItem& AItem) {
  if (FUniqueValues == nullptr) return;
  FUniqueValues->SetCaptionSourceAttribute(AItem.GetProp("CaptionSourceAttribute"));
  FUniqueValues->SetOrderSourceAttribute(AItem.GetProp("OrderSourceAttribute"));
}

// Writes the field's own block, then those of the sub-fields, depth first. A field that is not
// saved drops its whole subtree, even sub-fields that are saved, and leaves no marker. With
// sub-fields A and C saved and B not, the stream holds master, A, C.
void TfcxCommonUVField::SaveValuesToStream(rtl::TStream& AStream) const {
  if (!FSaved) return;
  if (FUniqueValues != nullptr) FUniqueValues->SaveToStream(AStream);
  for (TfcxCommonField* LField : *FFields) LField->SaveValuesToStream(AStream);
}

// Must walk exactly as SaveValuesToStream does. The stream does not tell which fields were
// skipped, so the sub-fields' order and their Saved flags have to be restored first; otherwise B
// in the example there would read C's block.
void TfcxCommonUVField::LoadValuesFromStream(rtl::TStream& AStream, int AMajor, int AMinor) {
  if (!FSaved) return;
  if (FUniqueValues != nullptr) FUniqueValues->LoadFromStream(AStream, AMajor, AMinor);
  for (TfcxCommonField* LField : *FFields) LField->LoadValuesFromStream(AStream, AMajor, AMinor);
}

// The same walk and the same conditions as loading; a change to the order in one of the three
// methods must be made in all of them.
void TfcxCommonUVField::AppendValuesFromStream(rtl::TStream& AStream, int AMajor, int AMinor) {
  if (!FSaved) return;
  if (FUniqueValues != nullptr) FUniqueValues->AppendFromStream(AStream, AMajor, AMinor);
  for (TfcxCommonField* LField : *FFields)
    LField->AppendValuesFromStream(AStream, AMajor, AMinor);
}

// ---- TfcxUVField ----

TfcxUVField::TfcxUVField(TfcxCube* ACube) : TfcxCommonUVField(ACube) {}

// The source field has to be assigned first: it supplies the data type and the loader that
// PrepareField works from.
TfcxUVField::TfcxUVField(TfcxCube* ACube, IfcxCubeSourceField& ASourceField)
    : TfcxCommonUVField(ACube) {
  FSaved = true;
  AssignSourceField(ASourceField);
  PrepareField();
}

TfcxUVField::TfcxUVField(TfcxCube* ACube, const TfcxFieldProperties& AFieldProperties)
    : TfcxCommonUVField(ACube) {
  SetDataLoaderType(dlt_Stream);
  AssignProperties(AFieldProperties);
  FCalculateAfterAll = AFieldProperties.CalculateAfterAll;
  PrepareField();
}

// May be called again to move a field to another source field. It does not rebuild the dictionary,
// so a changed type takes effect with the next PrepareField. A case setting other than
// cs_InSensitive counts as case sensitive.
void TfcxUVField::AssignSourceField(IfcxCubeSourceField& ASourceField) {
  if (auto* LLoader = dynamic_cast<TfcxDSDataLoader*>(FDataLoader.get())) {
    LLoader->SetSourceField(ASourceField);
  } else {
    // Replaces a loader of another kind. The type is set directly because SetDataLoaderType
    // refuses dlt_DataSource.
    FDataLoader = std::make_unique<TfcxDSDataLoader>(*this, ASourceField);
    FDataLoaderType = dlt_DataSource;
  }
  FDataType = ASourceField.CubeFieldType();
  FCubeFieldName = ASourceField.CubeFieldName();
  FCubeFieldDisplayLabel = ASourceField.CubeFieldDisplayLabel();
  FCalculateAfterAll = ASourceField.CalculateAfterAll();
  // A dictionary that holds values keeps the order and equality it was built with.
  if (FUniqueValues == nullptr || FUniqueValues->Count() == 0)
    FCaseSensitive = ASourceField.CaseSensitive() != cs_InSensitive;
  const TfcxString LNullStr = ASourceField.NullStr();
  // Falling back to the resource text, the same one the constructor uses, also keeps a null text
  // from an earlier source field from surviving a new assignment.
  FNullStr = LNullStr.empty() ? fcxGetResources().Get("sNull") : LNullStr;
}

// ---- TfcxAttributeField ----

TfcxAttributeField::TfcxAttributeField(TfcxCommonUVField& AMasterField,
                                       TfcxAttributeType AAttributeType, int AAttributeIndex,
                                       IfcxCubeSourceField& ASourceField)
    : TfcxUVField(AMasterField.Cube()), FAttributeType(AAttributeType) {
  // The base constructor used here only takes the cube, so the master can be bound before
  // PrepareField builds the dictionary for this field.
  BindMaster(&AMasterField);
  FAttributeIndex = AAttributeIndex;
  if (AAttributeType == fcxsft_Reference) {
    FLoadAllValues = ASourceField.LoadAllValues();
    const auto* LMasterLoader = dynamic_cast<const TfcxDSDataLoader*>(AMasterField.DataLoader());
    // True when the master is itself read from a reference source with the same data set. A master
    // loaded from a stream fails the cast and gives false. The null test keeps two absent data
    // sets from counting as the same one.
    FFromMasterSource = LMasterLoader != nullptr &&
                        LMasterLoader->SourceField().SourceFieldType() == fcxsft_Reference &&
                        ASourceField.ReferenceDataSet() != nullptr &&
                        LMasterLoader->SourceField().ReferenceDataSet() ==
                            ASourceField.ReferenceDataSet();
  }
  FSaved = true;
  AssignSourceField(ASourceField);
  PrepareField();
  // The source field's flag is applied only at the end, so the field counts as saved while its
  // loader and dictionary are made.
  FSaved = ASourceField.Saved();
}

TfcxAttributeField::TfcxAttributeField(TfcxCommonUVField& AMasterField,
                                       TfcxAttributeType AAttributeType,
                                       const TfcxFieldProperties& AFieldProperties)
    : TfcxUVField(AMasterField.Cube()), FAttributeType(AAttributeType) {
  BindMaster(&AMasterField);
  SetDataLoaderType(dlt_Stream);
  AssignProperties(AFieldProperties);
  FCalculateAfterAll = AFieldProperties.CalculateAfterAll;
  PrepareField();
}

void TfcxAttributeField::SetSaved(bool AValue) {
  FSaved = FAttributeType == fcxsft_Reference ? true : AValue;
}

void TfcxAttributeField::SaveFieldToXML(TrpXMLItem& AItem) const {
  TfcxUVField::SaveFieldToXML(AItem);
  AItem.SetProp("AttributeType", TfcxEnumNames<TfcxAttributeType>::Name(FAttributeType));
}

// Goes down one level only: AMasterIndex is a position in the direct master. For a field at level
// 2, map the top-level position through the level 1 field first, then pass that result here. A -1
// from the first step gives -1 again.
int TfcxAttributeField::MapFromMasterIndex(int AMasterIndex) const {
  const TfcxBaseUniqueValues* LMaster = FMasterField->UniqueValues();
  if (LMaster == nullptr || AMasterIndex < 0) return -1;
  // The attribute index selects the link column, so it must match the field's place among the
  // master's attributes. A field made from a definition starts with 0 and needs SetAttributeIndex
  // when it is not the first.
  return LMaster->SplitManager().AttributeUVIndex(FAttributeIndex, AMasterIndex);
}

// ---- TfcxCalcField ----

TfcxCalcField::TfcxCalcField(TfcxCube* ACube, const TfcxCFieldProperties& ACFieldProperties)
    : TfcxCommonUVField(ACube),
      FCFieldType(ACFieldProperties.CFieldType),
      FSystemText(ACFieldProperties.CalcString) {
  SetDataLoaderType(dlt_Calculation);
  AssignProperties(ACFieldProperties.FieldProperties);
  switch (FCFieldType) {
    case fcft_Event:
      // The handler is looked up for each record, so it may be assigned to the cube after the
      // field was made. Without a handler or a cube the value is null. The lambda holds this
      // field's address, which is stable since fields cannot be copied.
      FValueGetter = [this](TfcxSourceRecord& ARecord, rtl::Variant& AValue) {
        return FCube != nullptr && FCube->OnGetCalcValue &&
               FCube->OnGetCalcValue(FCube, FCubeFieldName, ARecord, AValue);
      };
      break;
    case fcft_Script:
    case fcft_Expression:
      FValueGetter = [](TfcxSourceRecord&, rtl::Variant&) { return false; };
      break;
    // The getter stays empty, and calling an empty std::function throws, so test ValueGetter
    // before using it.
    case fcft_Simple:
      break;
  }
  PrepareField();
}

// ---- part fields ----

TfcxCommonStdPathField::TfcxCommonStdPathField(TfcxCommonUVField& AMasterField,
                                               const TfcxFieldProperties& AProperties,
                                               std::unique_ptr<IfcxPartValues> APartValues)
    : TfcxCommonField(AMasterField.Cube()), FPartValues(std::move(APartValues)) {
  // The other methods use the part values without a test and rely on this check.
  if (FPartValues == nullptr) fcxRaiseError(4);
  BindMaster(&AMasterField);
  AssignProperties(AProperties);
}

TfcxCommonStdPathField::~TfcxCommonStdPathField() = default;

TfcxCommonDataTypeProcessor* TfcxCommonStdPathField::DataTypeProcessor() const {
  return &FPartValues->PathProcessor();
}

TfcxString TfcxCommonStdPathField::GetCaptionValueAtIndex(int AIndex) const {
  return FPartValues->GetCaption(AIndex);
}

rtl::Variant TfcxCommonStdPathField::GetValueAsVariantAtIndex(int AIndex) const {
  return rtl::Variant(static_cast<int32_t>(FPartValues->GetValue(AIndex)));
}

bool TfcxCommonStdPathField::CanGroup() const { return FPartValues->WithGroup(); }
void TfcxCommonStdPathField::SetCanGroup(bool AValue) { FPartValues->SetWithGroup(AValue); }

// Asks for the groups only while grouping is on, so switching it off makes the group methods of
// the base answer with their neutral values.
IfcxFieldGroups* TfcxCommonStdPathField::GroupManager() const {
  return CanGroup() ? FPartValues->Groups() : nullptr;
}

// Part fields have no sub-fields, so their block is the whole contribution. As with dictionary
// fields, a skipped block leaves no trace in the stream, and loading depends on the same Saved
// flag.
void TfcxCommonStdPathField::SaveValuesToStream(rtl::TStream& AStream) const {
  if (FSaved) FPartValues->SaveToStream(AStream);
}

void TfcxCommonStdPathField::LoadValuesFromStream(rtl::TStream& AStream, int AMajor, int AMinor) {
  if (FSaved) FPartValues->LoadFromStream(AStream, AMajor, AMinor);
}

void TfcxCommonStdPathField::AppendValuesFromStream(rtl::TStream& AStream, int AMajor,
                                                    int AMinor) {
  if (FSaved) FPartValues->AppendFromStream(AStream, AMajor, AMinor);
}

// Negative positions are answered here, so a -1 meaning no master entry does not reach the part
// dictionary.
int TfcxCommonStdPathField::MapFromMasterIndex(int AMasterIndex) const {
  return AMasterIndex < 0 ? -1 : FPartValues->GetIndexAtBaseUVIndex(AMasterIndex);
}

TfcxCommonDatePathField::TfcxCommonDatePathField(TfcxCommonUVField& AMasterField,
                                                 TfcxDateType ADateType,
                                                 const TfcxFieldProperties& AProperties,
                                                 std::unique_ptr<IfcxPartValues> APartValues)
    : TfcxCommonStdPathField(AMasterField, AProperties, std::move(APartValues)),
      FDateType(ADateType) {}

void TfcxCommonDatePathField::SaveFieldToXML(TrpXMLItem& AItem) const {
  SaveCommonAttributes(*this, AItem);
  AItem.SetProp("DateType", TfcxEnumNames<TfcxDateType>::Name(FDateType));
}

// Needs a master with a dictionary. Splitting is switched on before the field registers, and only
// when it is off, so a second date part of the same master leaves the switch alone.
void TfcxCommonDatePathField::FieldLoaded() {
  IfcxFieldSplits* LSplits = FMasterField->Splits();
  if (LSplits == nullptr) fcxRaiseError(6);
  if (!LSplits->UseDateSplit()) LSplits->SetUseDateSplit(true);
  LSplits->RegisterDatePathField(*this);
}

TfcxCommonTimePathField::TfcxCommonTimePathField(TfcxCommonUVField& AMasterField,
                                                 TfcxTimeType ATimeType,
                                                 const TfcxFieldProperties& AProperties,
                                                 std::unique_ptr<IfcxPartValues> APartValues)
    : TfcxCommonStdPathField(AMasterField, AProperties, std::move(APartValues)),
      FTimeType(ATimeType) {}

void TfcxCommonTimePathField::SaveFieldToXML(TrpXMLItem& AItem) const {
  SaveCommonAttributes(*this, AItem);
  AItem.SetProp("TimeType", TfcxEnumNames<TfcxTimeType>::Name(FTimeType));
}

// Mirrors the date version with its own switch, so one master can have date parts and time parts
// side by side.
void TfcxCommonTimePathField::FieldLoaded() {
  IfcxFieldSplits* LSplits = FMasterField->Splits();
  if (LSplits == nullptr) fcxRaiseError(7);
  if (!LSplits->UseTimeSplit()) LSplits->SetUseTimeSplit(true);
  LSplits->RegisterTimePathField(*this);
}
