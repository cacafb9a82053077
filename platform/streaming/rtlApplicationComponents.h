// The program's list of global components (loaded documents, forms, data modules): the names that
// a new document's name must not repeat. The list links to its components without owning them; a
// component leaves the list when it is destroyed.
#pragma once

#include <string_view>
#include <vector>

#include "platform/base/rtlComponent.h"

namespace rtl {

class TApplicationComponents : public TComponent {
 public:
  // The program's list.
  static TApplicationComponents& Global();

  ~TApplicationComponents() override;

  // Adding a component already in the list, or nullptr, does nothing.
  void Add(TComponent* AComponent);
  void Remove(TComponent* AComponent);
  bool Contains(const TComponent* AComponent) const;
  // The first component named AName (ASCII case ignored), or nullptr.
  TComponent* FindByName(std::string_view AName) const;
  int Count() const { return static_cast<int>(FComponents.size()); }

 protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;

 private:
  std::vector<TComponent*> FComponents;
};

}  // namespace rtl
