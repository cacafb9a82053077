/*
 * Ownership lives in FComponents, whose unique_ptrs hold the children, while each child keeps a
 * plain FOwner pointer back; free-notification links are plain pointers stored at both ends.
 * Insertion runs PrepareInsert, which makes every check and reserves room, and then Adopt, so a
 * refusal changes nothing on either side. Destruction sets FDestroying, drains the links and then
 * the children, taking entries from the back of lists that handlers may change meanwhile.
 */
#include "platform/base/rtlComponent.h"

#include <algorithm>

namespace rtl {

namespace {

// Only A to Z are folded, so bytes outside ASCII must match exactly; names of different length are
// unequal.
bool SameName(const std::string& A, const std::string& B) {
  return std::equal(A.begin(), A.end(), B.begin(), B.end(), [](char x, char y) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

}  // namespace

TComponent::~TComponent() {
  Destroying();
  DestroyChildren();  // those taken over after Destroying() ran
}

void TComponent::Destroying() {
  if (FDestroying) return;
  // Set before the loops: from here on FreeNotification refuses new links to this component, so
  // the list can only shrink and the first loop ends.
  FDestroying = true;
  // Each link is dropped before its notice goes out, so a handler that unlinks or links again
  // meets a consistent list; the loop re-reads the list because handlers may change it.
  while (!FFreeNotifies.empty()) {
    TComponent* other = FFreeNotifies.back();
    Unlink(other);
    other->Notification(this, TOperation::opRemove);
  }
  DestroyChildren();
}

void TComponent::DestroyChildren() {
  // A child's destruction may remove or add siblings, so the list is re-read each time.
  while (!FComponents.empty()) {
    std::unique_ptr<TComponent> child = std::move(FComponents.back());
    FComponents.pop_back();
    // The child dies at the end of this pass, already out of the list and without an owner. Unlike
    // RemoveComponent, this path sends the owner no Notification.
    child->FOwner = nullptr;
  }
}

bool TComponent::SiblingNameClash(const TComponent* AOwner, const std::string& AName,
                                  const TComponent* AExcept) const {
  if (AOwner == nullptr || AName.empty()) return false;
  for (const auto& sibling : AOwner->FComponents)
    if (sibling.get() != AExcept && SameName(sibling->FName, AName)) return true;
  return false;
}

void TComponent::SetName(const std::string& AName) {
  if (AName == FName) return;
  // Passing this as the exception lets a component change only the case of its own name, "edit1"
  // to "Edit1".
  if (SiblingNameClash(FOwner, AName, this))
    throw EComponentError("A component named " + AName + " already exists");
  FName = AName;
}

void TComponent::PrepareInsert(const TComponent* AComponent) {
  if (AComponent == nullptr) throw EComponentError("Cannot insert a nil component");
  // Walking up from this component catches both self-insertion and the insertion of any direct or
  // indirect owner.
  for (const TComponent* p = this; p != nullptr; p = p->FOwner)
    if (p == AComponent) throw EComponentError("A component cannot own itself or its owner");
  if (SiblingNameClash(this, AComponent->FName, nullptr))
    throw EComponentError("A component named " + AComponent->FName + " already exists");
  // Capacity goes 0, 4, 8, 16, so that repeated insertions do not reallocate each time.
  if (FComponents.size() == FComponents.capacity())
    FComponents.reserve(std::max<size_t>(4, 2 * FComponents.size()));
}

void TComponent::Adopt(std::unique_ptr<TComponent> AComponent) {
  TComponent* child = AComponent.get();
  child->FOwner = this;
  FComponents.push_back(std::move(AComponent));
  Notification(child, TOperation::opInsert);
}

std::unique_ptr<TComponent> TComponent::RemoveComponent(TComponent* AComponent) {
  auto it = std::find_if(FComponents.begin(), FComponents.end(),
                         [AComponent](const auto& c) { return c.get() == AComponent; });
  if (it == FComponents.end()) return nullptr;
  std::unique_ptr<TComponent> result = std::move(*it);
  FComponents.erase(it);
  result->FOwner = nullptr;
  // The child is already detached but still alive in result, so a handler may use the pointer.
  Notification(AComponent, TOperation::opRemove);
  return result;
}

TComponent* TComponent::Components(int AIndex) const {
  if (AIndex < 0 || AIndex >= ComponentCount())
    throw EListError("List index out of bounds (" + std::to_string(AIndex) + ")");
  return FComponents[static_cast<size_t>(AIndex)].get();
}

TComponent* TComponent::FindComponent(const std::string& AName) const {
  if (AName.empty()) return nullptr;
  for (const auto& c : FComponents)
    if (SameName(c->FName, AName)) return c.get();
  return nullptr;
}

void TComponent::FreeNotification(TComponent* AComponent) {
  if (AComponent == nullptr || AComponent == this || FDestroying || AComponent->FDestroying) return;
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) != FFreeNotifies.end())
    return;
  FFreeNotifies.push_back(AComponent);
  AComponent->FFreeNotifies.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  if (AComponent != nullptr) Unlink(AComponent);
}

void TComponent::Unlink(TComponent* AComponent) {
  // Both ends are erased together; a one-sided entry would later become a dangling pointer.
  std::erase(FFreeNotifies, AComponent);
  std::erase(AComponent->FFreeNotifies, this);
}

bool TComponent::ExecuteAction(TBasicAction*) { return false; }

void TComponent::Notification(TComponent*, TOperation) {}

bool TBasicAction::Execute() {
  if (!OnExecute) return false;
  OnExecute(*this);
  return true;
}

}  // namespace rtl
