/*
 * Keeps plain pointers to components and drops them when their removal is announced. Add pairs
 * each new entry with a free-notification request, which Remove withdraws, and Notification
 * handles the announcement. Names are read at lookup time, so a renamed component is found under
 * its new name.
 */
#include "platform/streaming/rtlApplicationComponents.h"

#include <algorithm>

#include "platform/streaming/rtlClassRegistry.h"

namespace rtl {

TApplicationComponents& TApplicationComponents::Global() {
  static TApplicationComponents list;
  return list;
}

// Called here because FComponents and the Notification override are already gone once the base
// destructor runs.
TApplicationComponents::~TApplicationComponents() { Destroying(); }

void TApplicationComponents::Add(TComponent* AComponent) {
  if (!AComponent || Contains(AComponent)) return;
  FComponents.push_back(AComponent);
  FreeNotification(AComponent);
}

void TApplicationComponents::Remove(TComponent* AComponent) {
  auto it = std::find(FComponents.begin(), FComponents.end(), AComponent);
  if (it == FComponents.end()) return;
  FComponents.erase(it);
  RemoveFreeNotification(AComponent);
}

bool TApplicationComponents::Contains(const TComponent* AComponent) const {
  return std::find(FComponents.begin(), FComponents.end(), AComponent) != FComponents.end();
}

TComponent* TApplicationComponents::FindByName(std::string_view AName) const {
  for (TComponent* c : FComponents) {
    if (SameIdent(c->Name(), AName)) return c;
  }
  return nullptr;
}

void TApplicationComponents::Notification(TComponent* AComponent, TOperation AOperation) {
  TComponent::Notification(AComponent, AOperation);
  if (AOperation == TOperation::opRemove) {
    // Leaves the list unchanged when the component is not in it.
    FComponents.erase(std::remove(FComponents.begin(), FComponents.end(), AComponent),
                      FComponents.end());
  }
}

}  // namespace rtl
