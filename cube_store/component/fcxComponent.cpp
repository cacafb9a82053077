/*
 * Provides the base of components that report their changes to registered listeners, together with
 * a list of script lines that records when it was changed. SendChangeAlert wraps an alert in a
 * temporary action, passes it to the listeners through the listeners manager and then calls
 * OnChanged. Registration is tied to free notifications: a listener that is destroyed reaches
 * Notification, which takes it off the list. The script and interpreter methods at the end are
 * neutral defaults.
 */
#include "cube_store/component/fcxComponent.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>

namespace {

// Shared by all script lists, so a generation number identifies one change in the whole process,
// whichever list it happened in.
std::atomic<uint64_t> GScriptGeneration{0};

}  // namespace

// TfcxScriptStringList

void TfcxScriptStringList::Changed() {
  FIsChanged = true;
  FChangedTick = fcxGetTickCount();
  // Two changes can fall into the same tick but still get different generations. The increment
  // comes first, so the first change gets 1.
  FChangeGeneration = ++GScriptGeneration;
}

void TfcxScriptStringList::CheckIndex(int AIndex, int ALimit) const {
  if (AIndex < 0 || AIndex >= ALimit)
    throw rtl::EListError("List index out of bounds (" + std::to_string(AIndex) + ")");
}

const std::string& TfcxScriptStringList::Strings(int AIndex) const {
  CheckIndex(AIndex, Count());
  return FLines[static_cast<size_t>(AIndex)];
}

void TfcxScriptStringList::SetStrings(int AIndex, const std::string& AValue) {
  CheckIndex(AIndex, Count());
  FLines[static_cast<size_t>(AIndex)] = AValue;
  Changed();
}

void TfcxScriptStringList::Add(const std::string& ALine) {
  FLines.push_back(ALine);
  Changed();
}

void TfcxScriptStringList::Insert(int AIndex, const std::string& ALine) {
  // The limit is one higher than for the other methods, so that AIndex == Count() is accepted and
  // appends the line.
  CheckIndex(AIndex, Count() + 1);
  FLines.insert(FLines.begin() + AIndex, ALine);
  Changed();
}

void TfcxScriptStringList::Delete(int AIndex) {
  CheckIndex(AIndex, Count());
  FLines.erase(FLines.begin() + AIndex);
  Changed();
}

void TfcxScriptStringList::Clear() {
  // Clearing an empty list is not recorded as a change, whereas SetStrings, SetText and Assign
  // from another list record one even when the content stays equal.
  if (FLines.empty()) return;
  FLines.clear();
  Changed();
}

std::string TfcxScriptStringList::Text() const {
  std::string result;
  for (const std::string& line : FLines) {
    result += line;
    // The last line gets a line break too; SetText adds no empty line for it, so lines without
    // line breaks of their own survive Text followed by SetText.
    result += '\n';
  }
  return result;
}

void TfcxScriptStringList::SetText(std::string_view AText) {
  // Collected apart from FLines, because AText may refer to the characters of a line that is about
  // to be replaced.
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < AText.size()) {
    size_t end = AText.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = AText.size();
    lines.emplace_back(AText.substr(start, end - start));
    // CR LF counts as one break; otherwise it would add an empty line. "a\r\nb\n\nc" gives a, b,
    // an empty line and c.
    if (end < AText.size() && AText[end] == '\r' && end + 1 < AText.size() && AText[end + 1] == '\n')
      ++end;
    start = end + 1;
  }
  FLines = std::move(lines);
  Changed();
}

void TfcxScriptStringList::Assign(const TfcxScriptStringList& ASource) {
  if (&ASource == this) return;
  FLines = ASource.FLines;
  Changed();
}

// TfcxListnersManager

bool TfcxListnersManager::Contains(const rtl::TComponent* AComponent) const {
  return std::find(FListners.begin(), FListners.end(), AComponent) != FListners.end();
}

bool TfcxListnersManager::Erase(rtl::TComponent* AComponent) {
  auto it = std::find(FListners.begin(), FListners.end(), AComponent);
  if (it == FListners.end()) return false;
  FListners.erase(it);
  // Counts real removals only. ForEach compares this counter to notice that a listener left during
  // its pass.
  ++FRemovals;
  return true;
}

void TfcxListnersManager::ForEach(const std::vector<rtl::TComponent*>& ASnapshot,
                                  const std::function<void(rtl::TComponent*)>& AProc) {
  // A listener may leave, or be destroyed, while an earlier one runs; it is then no longer
  // registered and must not be called.
  const uint64_t removals = FRemovals;
  for (rtl::TComponent* listner : ASnapshot) {
    // The counter is compared first, so a pass that nobody leaves needs no search; after a
    // removal, each later listener is looked up in the list.
    if (FRemovals != removals && !Contains(listner)) continue;
    AProc(listner);
  }
}

void TfcxListnersManager::SendAction(rtl::TBasicAction* AAction) {
  ForEach(FListners, [AAction](rtl::TComponent* AListner) { AListner->ExecuteAction(AAction); });
}

rtl::TComponent* TfcxListnersManager::GetListner(int AIndex) const {
  if (AIndex < 0 || AIndex >= Count())
    throw rtl::EListError("List index out of bounds (" + std::to_string(AIndex) + ")");
  return FListners[static_cast<size_t>(AIndex)];
}

void TfcxListnersManager::Listners_Proc(const TfcxListnerProc& AProc) {
  // The reversed copy calls the listener added last first. It belongs to this pass alone, so AProc
  // may add or remove listeners; one added meanwhile is not called until the next pass.
  ForEach(std::vector<rtl::TComponent*>(FListners.rbegin(), FListners.rend()), AProc);
}

// TfcxListnersManagerComponent

void TfcxListnersManagerComponent::AddListner(rtl::TComponent* AComponent) {
  // A component being destroyed could no longer tell the owner that it is gone.
  if (AComponent == nullptr || Contains(AComponent) || AComponent->IsDestroying() ||
      FOwner->IsDestroying() || !FOwner->AllowAddListner(AComponent))
    return;
  // Asks the listener to tell the owner when it is destroyed. This comes before the registration,
  // so that no listener is on the list without that tie.
  AComponent->FreeNotification(FOwner);
  FListners.push_back(AComponent);
  // Called once the component is on the list, so the hook already finds it among the listeners.
  FOwner->ListnerAdded(AComponent);
}

void TfcxListnersManagerComponent::RemoveListner(rtl::TComponent* AComponent) {
  // A component that is not registered is ignored, which lets Notification pass on every removed
  // component without checking whether it was a listener.
  if (!Erase(AComponent)) return;
  FOwner->RemoveFreeNotification(AComponent);
  FOwner->ListnerRemoved(AComponent);
}

// TfcxComponent

TfcxComponent::TfcxComponent()
    : FListnersManager(std::make_unique<TfcxListnersManagerComponent>(this)) {
  SetDefaults();
}

TfcxComponent::~TfcxComponent() {
  // The destruction notices go out while the listeners manager still exists: listeners that are
  // told leave it.
  Destroying();
}

void TfcxComponent::SendChangeAlert(std::unique_ptr<TfcxChangeAlert> AChangeAlert) {
  if (!AChangeAlert) throw std::invalid_argument("SendChangeAlert needs an alert");
  TfcxAction* action = CreateOwned<TfcxAction>(std::move(AChangeAlert));
  // Frees the action, and the alert with it, on every way out, including an exception from a
  // listener or from OnChanged.
  struct TFreeAction {
    TfcxComponent& Owner;
    TfcxAction* Action;
    ~TFreeAction() { Owner.RemoveComponent(Action); }  // the handed-back action dies here
  } freeAction{*this, action};
  FListnersManager->SendAction(action);
  // Runs after the listeners, and not at all when one of them throws. The alert is read from the
  // action again because a listener can replace or clear it with SetChangeAlert.
  if (OnChanged && action->ChangeAlert() != nullptr) OnChanged(this, *action->ChangeAlert());
}

void TfcxComponent::StartChange() {
  if (FChangeSemaphore > 0) return;
  // Only the outermost call raises OnStartChange: the first takes the count from 0 to 1 and fires,
  // a nested one takes it from 1 to 2 silently. Calls made while FChangeSemaphore is above 0 are
  // not counted.
  if (FChangeCount++ == 0 && OnStartChange) OnStartChange(this);
}

void TfcxComponent::Notification(rtl::TComponent* AComponent, rtl::TOperation AOperation) {
  rtl::TComponent::Notification(AComponent, AOperation);
  if (AOperation == rtl::TOperation::opRemove) FListnersManager->RemoveListner(AComponent);
}

void TfcxComponent::ListnerAdded(rtl::TComponent*) {}
void TfcxComponent::ListnerRemoved(rtl::TComponent*) {}

// This base has no scripts: both getters return nullptr, so callers must check, and the script
// setters ignore their argument. Only the script language is really stored.
TfcxScriptStringList* TfcxComponent::CommonScript() { return nullptr; }
std::string TfcxComponent::CommonScriptLanguage() const { return "PascalScript"; }
TfcxScriptStringList* TfcxComponent::Script() { return nullptr; }
std::string TfcxComponent::ScriptLanguage() const { return FScriptLanguage; }
void TfcxComponent::SetCommonScript(const TfcxScriptStringList&) {}
void TfcxComponent::SetCommonScriptLanguage(const std::string&) {}
void TfcxComponent::SetScript(const TfcxScriptStringList&) {}
void TfcxComponent::SetScriptLanguage(const std::string& AValue) { FScriptLanguage = AValue; }

void TfcxComponent::SetDefaults() {}
bool TfcxComponent::AllowAddListner(rtl::TComponent* AComponent) { return AComponent != nullptr; }
void TfcxComponent::InitInterpreter() {}
bool TfcxComponent::HasMeasure(const std::string&) { return false; }
bool TfcxComponent::HasDimension(const std::string&) { return false; }
uint32_t TfcxComponent::GetCommonScriptChangedTick() { return 0; }
// No recorded change gets generation 0 as long as the counter does not wrap, so 0 can stand for
// "no change".
uint64_t TfcxComponent::GetCommonScriptChangeGeneration() { return 0; }
