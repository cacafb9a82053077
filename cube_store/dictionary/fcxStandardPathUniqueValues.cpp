/*
 * Keeps the distinct values of one date or time part together with optional groups over them. The
 * values live in the processor, and the group manager exists only while groups are on, with
 * members that are positions in the processor's sorted value list. An insertion in the processor
 * is therefore passed on to the manager. Stream reads first parse the block completely and change
 * state only afterwards; an append must come after the parts of the appended master values are
 * computed, because group members are looked up among them.
 */
#include "cube_store/dictionary/fcxStandardPathUniqueValues.h"

#include "cube_store/base/fcxError.h"
#include "cube_store/base/fcxStreams.h"
#include "cube_store/dictionary/fcxBaseUniqueValues.h"
#include "cube_store/dictionary/fcxGroupManager.h"
#include "platform/base/rtlExceptions.h"

namespace {

// Stream errors of a block become the engine's own, naming what was read.
template <class TRead>
auto ReadChecked(TRead ARead) {
  try {
    return ARead();
  } catch (const EfcError&) {
    // The engine's own errors pass unchanged, ahead of the wider handler, so they keep their code
    // and text.
    throw;
  } catch (const rtl::Exception& E) {
    fcxRaiseError(0, {std::string("Corrupted part values: ") + E.what()});
  }
}

}  // namespace

TfcxStandardPathUniqueValues::TfcxStandardPathUniqueValues(
    std::unique_ptr<TfcxCommonStdPathDTP> AProcessor)
    : FDataTypeProcessor(std::move(AProcessor)) {
  // A new value shifts the positions after it, so the manager must open a slot at the same place
  // or its members would point at the wrong values.
  FDataTypeProcessor->OnInsertedValue = [this](int APosition) {
    if (FGroupManager) FGroupManager->InsertSlot(APosition);
  };
}

TfcxStandardPathUniqueValues::~TfcxStandardPathUniqueValues() {
  // Runs while the processor and groups still exist, but the derived object is already gone: the
  // callback must not ask for its date or time type.
  if (OnDestroy) OnDestroy(*this);
}

std::string TfcxStandardPathUniqueValues::GetCaption(int AIndex) const {
  return FDataTypeProcessor->GetCaptionAtIndex(AIndex);
}

int TfcxStandardPathUniqueValues::GetValue(int AIndex) const {
  return FDataTypeProcessor->GetValueAtIndex(AIndex);
}

int TfcxStandardPathUniqueValues::GetIndexAtBaseUVIndex(int ABaseIndex) const {
  return FDataTypeProcessor->GetIndexAtBaseUVIndex(ABaseIndex);
}

void TfcxStandardPathUniqueValues::SetWithGroup(bool AValue) {
  // Switching on twice keeps the existing groups, which AppendFromStream relies on to merge;
  // switching off destroys them.
  if (AValue == WithGroup()) return;
  if (AValue)
    FGroupManager = std::make_unique<TfcxStdPathGroupManager>(Master(), *FDataTypeProcessor);
  else
    FGroupManager.reset();
}

IfcxFieldGroups* TfcxStandardPathUniqueValues::Groups() const { return FGroupManager.get(); }

TfcxCommonGroupManager& TfcxStandardPathUniqueValues::GroupManager() const {
  if (!FGroupManager) fcxRaiseError(2);
  return *FGroupManager;
}

bool TfcxStandardPathUniqueValues::UVInGroup(int AIndex) const {
  return FGroupManager && FGroupManager->UVInGroup(AIndex);
}

int TfcxStandardPathUniqueValues::GroupIndexOfUV(int AIndex) const {
  return FGroupManager ? FGroupManager->GroupIndexOfUV(AIndex) : -1;
}

void TfcxStandardPathUniqueValues::ClearGroups() {
  if (FDataTypeProcessor->CountUV() > 0) SetWithGroup(false);
}

void TfcxStandardPathUniqueValues::SaveToStream(rtl::TStream& AStream) const {
  FDataTypeProcessor->SaveToStream(AStream);
  // An empty part has no groups flag at all, and both readers skip it by testing Values.empty().
  // Changing one side alone would misalign the stream.
  if (FDataTypeProcessor->CountUV() <= 0) return;
  const bool LGroups = FGroupManager && FGroupManager->GroupCount() > 0;
  fcxWriteBool(AStream, LGroups);
  if (LGroups) FGroupManager->SaveToStream(AStream);
}

void TfcxStandardPathUniqueValues::LoadFromStream(rtl::TStream& AStream, int, int) {
  std::unique_ptr<TfcxGroupBlock> LGroups;
  const TfcxPathBlock LBlock = ReadChecked([&] {
    TfcxPathBlock LRead = FDataTypeProcessor->ReadBlock(AStream, Master().Count());
    if (!LRead.Values.empty() && fcxReadBool(AStream))
      LGroups = TfcxCommonGroupManager::ReadBlock(AStream);
    return LRead;
  });
  const bool LGroupsBefore = WithGroup();
  FDataTypeProcessor->LoadBlock(LBlock);
  if (!LGroups) return;
  try {
    // Off and on again forces a new manager over the values just loaded; SetWithGroup(true) alone
    // would return early and keep the old groups.
    SetWithGroup(false);
    SetWithGroup(true);
    FGroupManager->LoadBlock(*LGroups);
  } catch (...) {
    FDataTypeProcessor->ClearValues();
    SetWithGroup(false);
    SetWithGroup(LGroupsBefore);
    throw;
  }
}

void TfcxStandardPathUniqueValues::AppendFromStream(rtl::TStream& AStream, int, int) {
  std::unique_ptr<TfcxGroupBlock> LGroups;
  const TfcxPathBlock LBlock = ReadChecked([&] {
    // The per-master values are not used, but they must be read to reach the groups flag, and
    // their number is that of the appended cube, hence TempCount().
    TfcxPathBlock LRead = FDataTypeProcessor->ReadBlock(AStream, Master().TempCount());
    if (!LRead.Values.empty() && fcxReadBool(AStream))
      LGroups = TfcxCommonGroupManager::ReadBlock(AStream);
    return LRead;
  });
  if (!LGroups) return;
  SetWithGroup(true);
  // A member is a position among the appended cube's part values: its part value finds it here.
  FGroupManager->AppendBlockMapped(*LGroups, [&](int32_t APosition) {
    // With appended values {2, 5, 8} and {3, 4, 5} here, member 1 means value 5 and maps to
    // position 2. A bad position or unknown value gives -1.
    if (APosition < 0 || static_cast<size_t>(APosition) >= LBlock.Values.size()) return -1;
    int LPosition = 0;
    return FDataTypeProcessor->FindIndexAtValue(LBlock.Values[APosition], LPosition) ? LPosition
                                                                                     : -1;
  });
}

bool TfcxStandardPathUniqueValues::HasGroupsToSave() const {
  return FDataTypeProcessor->CountUV() > 0 && FGroupManager && FGroupManager->GroupCount() > 0;
}

void TfcxStandardPathUniqueValues::SaveGroupsToXML(TrpXMLItem& AItem) const {
  if (HasGroupsToSave()) FGroupManager->SaveGroupsToXML(AItem);
}

void TfcxStandardPathUniqueValues::LoadGroupsFromXML(const TrpXMLItem& AItem) {
  SetWithGroup(true);
  FGroupManager->LoadGroupsFromXML(AItem);
}

TfcxDatePathUniqueValues::TfcxDatePathUniqueValues(TfcxBaseUniqueValues& AMaster,
                                                   TfcxDateType ADateType,
                                                   std::function<bool()> AISODayOfWeek)
    : TfcxStandardPathUniqueValues(fcxCreateDatePathDTP(AMaster, ADateType, std::move(AISODayOfWeek))),
      FDateType(ADateType) {}

TfcxCommonDatePathDTP& TfcxDatePathUniqueValues::DatePathProcessor() const {
  // The cast holds because the constructor takes its processor from fcxCreateDatePathDTP, which
  // makes date processors.
  return static_cast<TfcxCommonDatePathDTP&>(DataTypeProcessor());
}

TfcxTimePathUniqueValues::TfcxTimePathUniqueValues(TfcxBaseUniqueValues& AMaster,
                                                   TfcxTimeType ATimeType)
    : TfcxStandardPathUniqueValues(fcxCreateTimePathDTP(AMaster, ATimeType)),
      FTimeType(ATimeType) {}

TfcxCommonTimePathDTP& TfcxTimePathUniqueValues::TimePathProcessor() const {
  return static_cast<TfcxCommonTimePathDTP&>(DataTypeProcessor());
}
