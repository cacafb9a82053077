/*
 * Gives the base filter its change handling and do-nothing defaults, sets up the owning list, and
 * defines three condition filters that let every record through. A change of the active flag runs
 * inside the manager's change bracket, while a rename only asks the manager whether the name is
 * taken.
 */
#include "cube_store/filter/fcxFilters.h"

#include <stdexcept>

#include "cube_store/component/fcxComponent.h"
#include "cube_store/filter/fcxFilterManager.h"

// TfcxFilter

TfcxFilter::TfcxFilter(TfcxFilterManager* AFilterManager, TfcxFilterType AFilterType,
                       const TfcxString& ACaption, const TfcxString& AName)
    : FFilterType(AFilterType), FFilterManager(AFilterManager), FCaption(ACaption), FName(AName) {
  // SetActive and SetName use the manager without a null test, so it must exist from construction
  // on.
  if (AFilterManager == nullptr) throw std::invalid_argument("A filter needs a filter manager");
}

void TfcxFilter::SetActive(bool AValue) {
  if (AValue == FActive) return;
  // Only the records that pass change; a full change would make the slices drop their layout.
  FFilterManager->StartChange();
  // The guard closes the bracket on leaving the scope, after FActive is set, so a recomputation
  // started by the close sees the new value.
  TfcxStopChangeGuard LGuard([this] { FFilterManager->StopChange({chf_ActivedFilterChanged}); });
  FActive = AValue;
}

void TfcxFilter::SetName(const TfcxString& AValue) {
  // A taken name is refused silently, so a caller that needs to know must read Name() afterwards.
  if (AValue == FName || FFilterManager->GetFilterIndexByName(AValue) >= 0) return;
  FName = AValue;
}

void TfcxFilter::OpenFilter() {}
void TfcxFilter::CloseFilter() {}
void TfcxFilter::SaveState() {}
// With no saved state there is nothing to refuse, so such a filter never forces a rollback.
bool TfcxFilter::CommitState() { return true; }
void TfcxFilter::RestoreState() {}
TfcxString TfcxFilter::Description() const { return {}; }
bool TfcxFilter::HasFilteredValues() const { return true; }

// TfcxFilters

TfcxFilters::TfcxFilters(TfcxFilterManager* AFilterManager) : FFilterManager(AFilterManager) {
  SetAutoFree(true);
}

// The condition filters

TfcxEventFilter::TfcxEventFilter(TfcxFilterManager* AFilterManager, const TfcxString& ACaption,
                                 const TfcxString& AName)
    : TfcxFilter(AFilterManager, ft_ByEvent, ACaption, AName) {}
bool TfcxEventFilter::RecordPasses(int) { return true; }
void TfcxEventFilter::ResetFilter() {}
void TfcxEventFilter::SaveToXML(TrpXMLItem&) {}
void TfcxEventFilter::LoadFromXML(const TrpXMLItem&) {}

TfcxExpFilter::TfcxExpFilter(TfcxFilterManager* AFilterManager, const TfcxString& ACaption,
                             const TfcxString& AName)
    : TfcxFilter(AFilterManager, ft_BySimpleExpression, ACaption, AName) {}
bool TfcxExpFilter::RecordPasses(int) { return true; }
// No condition is held, so there is nothing to clear; the active flag stays as it is.
void TfcxExpFilter::ResetFilter() {}
void TfcxExpFilter::SaveToXML(TrpXMLItem&) {}
void TfcxExpFilter::LoadFromXML(const TrpXMLItem&) {}

TfcxScriptFilter::TfcxScriptFilter(TfcxFilterManager* AFilterManager, const TfcxString& ACaption,
                                   const TfcxString& AName)
    : TfcxFilter(AFilterManager, ft_ByScript, ACaption, AName) {}
bool TfcxScriptFilter::RecordPasses(int) { return true; }
void TfcxScriptFilter::ResetFilter() {}
void TfcxScriptFilter::SaveToXML(TrpXMLItem&) {}
void TfcxScriptFilter::LoadFromXML(const TrpXMLItem&) {}
