/*
 * Splits a date or time dictionary into part fields such as year or week number, and fills each
 * part's dictionary from the master's values. Two vectors indexed by part ordinal hold the field
 * and its dictionary, and the code sets and clears the two slots together, so a check on one
 * covers the other. A full build needs three steps in order with the same filter: ClearPathValues,
 * ComputePathValues with AAdd for each master position, then CreatePathUVsArray. A value added
 * later needs only ComputePathValues without AAdd. Groups travel through XML by part name.
 */
#include "cube_store/dictionary/fcxPathsManager.h"

#include "cube_store/base/fcxError.h"
#include "cube_store/cube/fcxCube.h"
#include "cube_store/cube/fcxCubeField.h"
#include "cube_store/cube/fcxFields.h"
#include "cube_store/dictionary/fcxBaseUniqueValues.h"
#include "cube_store/dictionary/fcxDateParts.h"
#include "cube_store/dictionary/fcxStandardPathUniqueValues.h"
#include "platform/base/rtlDateTime.h"
#include "platform/base/rtlSqlTimeStamp.h"
#include "platform/xml/rpXML.h"

namespace {

// Raises error 4 unless the dictionary belongs to a TfcxCommonUVField that has a sub-field list,
// so callers use Fields() without a null check.
TfcxCommonUVField& MasterField(TfcxBaseUniqueValues& AValues) {
  auto* LField = dynamic_cast<TfcxCommonUVField*>(&AValues.fcField());
  if (LField == nullptr || LField->Fields() == nullptr) fcxRaiseError(4);
  return *LField;
}

// The day number and the milliseconds of the day of a master value; false for a value that has
// none (an unconvertible date-time).
bool DayAndTime(TfcxDataType AType, const TfcxRawValue& ARaw, int64_t& ADay, int64_t& ATime) {
  ADay = 0;
  // -1 marks "no time of day", because 0 is a real time, midnight. A plain date leaves it at -1,
  // and a plain time leaves ADay at 0.
  ATime = -1;
  try {
    switch (AType) {
      case fcdt_Date: ADay = ARaw.Int; return true;
      case fcdt_Time: ATime = ARaw.Int; return true;
      case fcdt_DateTime: {
        const rtl::TTimeStamp LStamp = rtl::DateTimeToTimeStamp(ARaw.Float);
        ADay = LStamp.Date;
        ATime = LStamp.Time;
        return true;
      }
      case fcdt_TimeStamp: {
        const rtl::TSQLTimeStamp& S = ARaw.TimeStamp;
        ADay = rtl::DateTimeToTimeStamp(rtl::SQLTimeStampToDateTime(S)).Date;
        // The time is built from the stamp's own fields rather than from the floating-point
        // date-time: 13:05:07 with Fractions 250 gives ((13 * 60 + 5) * 60 + 7) * 1000 + 250 =
        // 47107250.
        ATime = ((static_cast<int64_t>(S.Hour) * 60 + S.Minute) * 60 + S.Second) * 1000 +
                (S.Fractions & 0xFFFF);
        return true;
      }
      default: return false;
    }
  } catch (const rtl::Exception&) {
    return false;
  }
}

}  // namespace

// APathsCount includes the unused slot 0, so a count of 9 serves ordinals 1 to 8. The slots start
// empty until AddPath or RegisterPathField fills them.
TfcxStandardPathsManager::TfcxStandardPathsManager(TfcxBaseUniqueValues& AUniqueValues,
                                                   int APathsCount, bool ATime)
    : FUniqueValues(AUniqueValues),
      FTime(ATime),
      FPathFields(static_cast<size_t>(APathsCount), nullptr),
      FPathValues(static_cast<size_t>(APathsCount), nullptr) {}

TfcxStandardPathsManager::~TfcxStandardPathsManager() {
  // The part fields stay with the cube; they no longer report to this manager.
  for (TfcxStandardPathUniqueValues* LValues : FPathValues)
    if (LValues != nullptr) LValues->OnDestroy = nullptr;
}

// Counts filled slots only, unlike PathsCount, which is the fixed number of slots.
int TfcxStandardPathsManager::Count() const {
  int LCount = 0;
  for (const TfcxCommonField* LField : FPathFields) LCount += LField != nullptr ? 1 : 0;
  return LCount;
}

// Slot 0 and ordinals out of range give nullptr instead of an error, so callers may pass an
// unchecked ordinal.
TfcxCommonField* TfcxStandardPathsManager::PathField(int APart) const {
  return APart > 0 && APart < PathsCount() ? FPathFields[APart] : nullptr;
}

TfcxStandardPathUniqueValues* TfcxStandardPathsManager::PathValues(int APart) const {
  return APart > 0 && APart < PathsCount() ? FPathValues[APart] : nullptr;
}

std::string TfcxStandardPathsManager::CaptionAtIndex(int APart, int APosition) const {
  const TfcxStandardPathUniqueValues* LValues = PathValues(APart);
  return LValues != nullptr ? LValues->GetCaption(APosition) : std::string();
}

std::string TfcxStandardPathsManager::CaptionAtValue(int APart, int AValue) const {
  const TfcxStandardPathUniqueValues* LValues = PathValues(APart);
  return LValues != nullptr ? LValues->DataTypeProcessor().GetCaption(AValue) : std::string();
}

std::string TfcxStandardPathsManager::PartName(int APart) const {
  return std::string(FTime ? fcxTimePartFieldPrefixes[APart] : fcxDatePartFieldPrefixes[APart]);
}

std::string TfcxStandardPathsManager::PartCaptionKey(int APart) const {
  return std::string(FTime ? fcxTimePartCaptionKeys[APart] : fcxDatePartCaptionKeys[APart]);
}

// An ordinal out of range raises, while a part already in use just returns -1 and stays unchanged,
// so callers may ask for a part again without testing first.
int TfcxStandardPathsManager::AddPath(int APart, const TfcxFieldProperties* AProperties) {
  if (APart <= 0 || APart >= PathsCount()) fcxListError("List index out of bounds (%d)", APart);
  if (FPathFields[APart] != nullptr) return -1;
  TfcxCommonUVField& LMaster = MasterField(FUniqueValues);
  TfcxFieldProperties LProperties;
  if (AProperties != nullptr) {
    LProperties = *AProperties;
  } else {
    LProperties.CubeFieldName = PartName(APart) + LMaster.CubeFieldName();
    LProperties.CubeFieldDisplayLabel =
        fcxGetResources().Get(PartCaptionKey(APart)) + LMaster.CubeFieldDisplayLabel();
    LProperties.DataType = fcdt_Word;
    LProperties.CaseSensitive = LMaster.CaseSensitive();
    LProperties.NullStr = LMaster.NullStr();
    // A generated part is not saved, which makes TfcxSplitManager::BuildSplitsAfterStream compute
    // it again.
    LProperties.Saved = false;
  }
  TfcxAttributeFields& LList = *LMaster.Fields();
  TfcxStandardPathUniqueValues* LValues = nullptr;
  int LIndex;
  if (FTime) {
    auto LNew = std::make_unique<TfcxTimePathUniqueValues>(FUniqueValues,
                                                           static_cast<TfcxTimeType>(APart));
    // The plain pointer is taken before std::move hands the dictionary to the field list, since
    // LNew is empty afterwards.
    LValues = LNew.get();
    LIndex = LList.AddTimePathField(LProperties, static_cast<TfcxTimeType>(APart), std::move(LNew));
  } else {
    TfcxCube* LCube = LMaster.Cube();
    auto LNew = std::make_unique<TfcxDatePathUniqueValues>(
        FUniqueValues, static_cast<TfcxDateType>(APart),
        [LCube] { return LCube == nullptr || LCube->DayOfWeekISO8601(); });
    LValues = LNew.get();
    LIndex = LList.AddDatePathField(LProperties, static_cast<TfcxDateType>(APart), std::move(LNew));
  }
  TfcxCommonField* LField = LList.GetItem(LIndex);
  LValues->BindField(*LField);
  LValues->OnDestroy = [this](const TfcxStandardPathUniqueValues& A) { Forget(A); };
  FPathFields[APart] = LField;
  FPathValues[APart] = LValues;
  // LIndex is the place in the master's sub-field list; the caller gets the field's own Index
  // instead.
  return LField->Index();
}

// An empty slot or a bad ordinal is ignored, so deleting a part twice does no harm.
void TfcxStandardPathsManager::DeletePath(int APart) {
  TfcxCommonField* LField = PathField(APart);
  if (LField == nullptr) return;
  // The callback and both slots are cleared before DeleteField frees the field and its dictionary,
  // so the manager is not called back in the middle of the deletion and holds no dangling pointer.
  FPathValues[APart]->OnDestroy = nullptr;
  FPathFields[APart] = nullptr;
  FPathValues[APart] = nullptr;
  MasterField(FUniqueValues).Fields()->DeleteField(*LField);
}

// Unlike AddPath, this returns silently when the ordinal is out of range, the slot is taken, or
// the field or its dictionary is not of a standard part type.
void TfcxStandardPathsManager::RegisterPathField(int APart, TfcxCommonField& AField) {
  if (APart <= 0 || APart >= PathsCount() || FPathFields[APart] != nullptr) return;
  auto* LPart = dynamic_cast<TfcxCommonStdPathField*>(&AField);
  if (LPart == nullptr) return;
  auto* LValues = dynamic_cast<TfcxStandardPathUniqueValues*>(&LPart->StdPathUniqueValues());
  if (LValues == nullptr) return;
  LValues->BindField(AField);
  LValues->OnDestroy = [this](const TfcxStandardPathUniqueValues& A) { Forget(A); };
  FPathFields[APart] = &AField;
  FPathValues[APart] = LValues;
}

// The dictionary is matched by address alone and nothing is read from it, which matters because it
// is being destroyed at this point.
void TfcxStandardPathsManager::Forget(const TfcxStandardPathUniqueValues& AValues) {
  for (size_t I = 0; I < FPathValues.size(); ++I)
    if (FPathValues[I] == &AValues) {
      FPathValues[I] = nullptr;
      FPathFields[I] = nullptr;
    }
}

void TfcxStandardPathsManager::ComputePathValues(int APosition, bool AAdd,
                                                 const TPartFilter& AFilter) {
  // Room for ordinals 1 to 8 of the date manager, the larger of the two. A manager with more than
  // ten slots would need a bigger array.
  int LParts[9];
  int LCount = 0;
  for (int P = 1; P < PathsCount(); ++P)
    if (FPathValues[P] != nullptr && (!AFilter || AFilter(P, *FPathFields[P]))) LParts[LCount++] = P;
  // With no part selected, the master value is not fetched or decoded.
  if (LCount == 0) return;
  const auto LStore = [&](int APart, int AValue) {
    TfcxCommonStdPathDTP& LProcessor = FPathValues[APart]->DataTypeProcessor();
    if (AAdd)
      LProcessor.AddPathValue(AValue, APosition);
    else
      LProcessor.InsertPathValue(AValue, APosition);
  };
  int64_t LDay = 0, LTime = -1;
  bool LHasValue = false;
  if (!FUniqueValues.IsNull(APosition)) {
    TfcxRawValue LRaw;
    FUniqueValues.DataTypeProcessor().GetRawValue(FUniqueValues.UValue(APosition), LRaw);
    LHasValue = DayAndTime(FUniqueValues.DataType(), LRaw, LDay, LTime);
  }
  if (FTime) {
    // A null or unconvertible master value is decoded as -1, so it still stores a result for each
    // selected part instead of leaving the position unset.
    const TfcxTimeParts LValues = fcxDecodeTimeParts(LHasValue ? LTime : -1);
    for (int I = 0; I < LCount; ++I) LStore(LParts[I], LValues.Values[LParts[I]]);
    return;
  }
  // The decoder is told whether the week number is wanted, so that work is asked for only when
  // that part is selected.
  bool LWeek = false;
  for (int I = 0; I < LCount; ++I) LWeek = LWeek || LParts[I] == odt_WeekNumber;
  TfcxCommonUVField& LMaster = MasterField(FUniqueValues);
  TfcxCube* LCube = LMaster.Cube();
  const bool LISODay = LCube == nullptr || LCube->DayOfWeekISO8601();
  const bool LISOWeek = LCube == nullptr || LCube->WeekNumberISO8601();
  const TfcxDateParts LValues = fcxDecodeDateParts(LHasValue ? LDay : 0, LISODay, LISOWeek, LWeek);
  for (int I = 0; I < LCount; ++I) {
    const int P = LParts[I];
    // A year the part cannot hold shows as null, and the load report says so.
    if (P == odt_Year && LValues.Values[P] == 0 && LHasValue && LDay > 0 && LCube != nullptr)
      LCube->LoadReport().AddNulled(FPathFields[P]->CubeFieldName(),
                                    FUniqueValues.GetCaption(APosition), -1);
    // The value is stored even after a year has been reported as nulled; the report does not
    // replace the store.
    LStore(P, LValues.Values[P]);
  }
}

// Call this after the last ComputePathValues with AAdd, since it works on the values noted by
// then.
void TfcxStandardPathsManager::CreatePathUVsArray(const TPartFilter& AFilter) {
  for (int P = 1; P < PathsCount(); ++P)
    if (FPathValues[P] != nullptr && (!AFilter || AFilter(P, *FPathFields[P])))
      FPathValues[P]->DataTypeProcessor().CreatePathUVsArray();
}

void TfcxStandardPathsManager::ClearPathValues(const TPartFilter& AFilter) {
  for (int P = 1; P < PathsCount(); ++P)
    if (FPathValues[P] != nullptr && (!AFilter || AFilter(P, *FPathFields[P])))
      FPathValues[P]->DataTypeProcessor().ClearValues();
}

void TfcxStandardPathsManager::SaveGroupsToXML(TrpXMLItem& AFieldItem,
                                               bool AOnlyForNotSavedFields) const {
  if (Count() == 0) return;
  // The container is added before it is known whether a part has anything to write. If none does,
  // it is removed at the end as the last child, which it still is because nothing else is added to
  // AFieldItem meanwhile.
  TrpXMLItem& LPaths = AFieldItem.Add(FTime ? "TimePaths" : "DatePaths");
  for (int P = 1; P < PathsCount(); ++P) {
    const TfcxStandardPathUniqueValues* LValues = FPathValues[P];
    if (LValues == nullptr || !LValues->HasGroupsToSave()) continue;
    if (AOnlyForNotSavedFields && FPathFields[P]->Saved()) continue;
    TrpXMLItem& LItem = LPaths.Add("field");
    LItem.SetProp("name", FPathFields[P]->CubeFieldName());
    if (FTime)
      LItem.SetProp("TimeType", TfcxEnumNames<TfcxTimeType>::Name(static_cast<TfcxTimeType>(P)));
    else
      LItem.SetProp("DateType", TfcxEnumNames<TfcxDateType>::Name(static_cast<TfcxDateType>(P)));
    LValues->SaveGroupsToXML(LItem);
  }
  if (LPaths.Count() == 0) AFieldItem.Delete(AFieldItem.Count() - 1);
}

// Parts are matched by type name, not by order. An unknown name leaves LPart at 0, for which
// PathValues returns nullptr, so that item is skipped, as is a part not in use.
void TfcxStandardPathsManager::LoadGroupsFromXML(const TrpXMLItem& AItem) {
  for (int I = 0; I < AItem.Count(); ++I) {
    const TrpXMLItem& LItem = AItem.Items(I);
    int LPart = 0;
    if (FTime) {
      TfcxTimeType LType = ott_None;
      if (TfcxEnumNames<TfcxTimeType>::TryParse(LItem.GetProp("TimeType"), LType)) LPart = LType;
    } else {
      TfcxDateType LType = odt_None;
      if (TfcxEnumNames<TfcxDateType>::TryParse(LItem.GetProp("DateType"), LType)) LPart = LType;
    }
    if (TfcxStandardPathUniqueValues* LValues = PathValues(LPart)) LValues->LoadGroupsFromXML(LItem);
  }
}

void TfcxStandardPathsManager::ClearGroups() {
  for (TfcxStandardPathUniqueValues* LValues : FPathValues)
    if (LValues != nullptr) LValues->ClearGroups();
}

// Dictionaries whose WithGroup is off are left alone, so a reset does not switch grouping on.
void TfcxStandardPathsManager::ResetGroups() {
  for (TfcxStandardPathUniqueValues* LValues : FPathValues)
    if (LValues != nullptr && LValues->WithGroup()) {
      LValues->SetWithGroup(false);
      LValues->SetWithGroup(true);
    }
}
