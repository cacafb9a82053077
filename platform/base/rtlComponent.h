// The component base of the engine and the workbench: a component may own child components (the
// owner holds them and destroys them with itself), carries a Name unique among its siblings, is
// told through Notification when a component linked to it by FreeNotification is destroyed, and
// takes part in action dispatch through ExecuteAction. Interfaces of a component are found with
// dynamic_cast.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/rtlExceptions.h"
#include "platform/base/rtlPersistent.h"

namespace rtl {

// A name clash among siblings or an ownership cycle.
class EComponentError : public Exception {
 public:
  using Exception::Exception;
};

enum class TOperation { opInsert, opRemove };

class TBasicAction;

class TComponent : public TPersistent {
 public:
  TComponent() = default;
  // Runs Destroying() when no derived destructor did.
  virtual ~TComponent();

  // The component that holds this one, or nullptr.
  TComponent* Owner() const { return FOwner; }
  const std::string& Name() const { return FName; }
  // Raises EComponentError when a sibling already carries the name (ASCII case ignored); "" never
  // clashes.
  void SetName(const std::string& AName);
  bool IsDestroying() const { return FDestroying; }

  // Takes AComponent over as the last owned component and tells this component (opInsert); returns
  // it. Raises EComponentError for nullptr, for a component that owns this one (a cycle) and for a
  // name clash among the new siblings; AComponent is then left with the caller. A component taken
  // over while this one is being destroyed is destroyed with it.
  template <typename T>
  T* InsertComponent(std::unique_ptr<T>&& AComponent) {
    T* result = AComponent.get();
    PrepareInsert(result);
    Adopt(std::unique_ptr<TComponent>(AComponent.release()));
    return result;
  }
  // Creates a T from AArgs owned by this component.
  template <typename T, typename... TArgs>
  T* CreateOwned(TArgs&&... AArgs) {
    return InsertComponent(std::make_unique<T>(std::forward<TArgs>(AArgs)...));
  }
  // Hands an owned component back to the caller (dropping the result destroys it) after telling
  // this component (opRemove); nullptr when AComponent is not owned by this one.
  std::unique_ptr<TComponent> RemoveComponent(TComponent* AComponent);
  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  // Requires 0 <= AIndex < ComponentCount(); raises EListError otherwise.
  TComponent* Components(int AIndex) const;
  // The owned component of that name (ASCII case ignored), or nullptr.
  TComponent* FindComponent(const std::string& AName) const;

  // Links this component and AComponent: whichever is destroyed first tells the other through
  // Notification(itself, opRemove). Linking twice keeps one link; nullptr, this component itself,
  // and a component being destroyed are ignored.
  void FreeNotification(TComponent* AComponent);
  // Drops the link both ways; nothing when there is none.
  void RemoveFreeNotification(TComponent* AComponent);

  // Called after the component reader has set every property of a streamed component.
  virtual void Loaded() {}
  // Offers AAction to this component; true when the component handled it. The base handles nothing.
  virtual bool ExecuteAction(TBasicAction* AAction);

 protected:
  // AComponent was inserted into or removed from this component's children, or a component linked
  // by FreeNotification is being destroyed (opRemove; the link is already gone). Overrides drop
  // their references to AComponent here.
  virtual void Notification(TComponent* AComponent, TOperation AOperation);
  // Marks the component as being destroyed, tells every linked component, and destroys the owned
  // components last first. A derived class whose state others may reach while these notices run
  // calls it first in its destructor, so that they meet a whole object. Runs once.
  void Destroying();

 private:
  // Raises where InsertComponent refuses, and makes room so that taking the component over cannot
  // fail.
  void PrepareInsert(const TComponent* AComponent);
  void Adopt(std::unique_ptr<TComponent> AComponent);
  void Unlink(TComponent* AComponent);
  void DestroyChildren();
  bool SiblingNameClash(const TComponent* AOwner, const std::string& AName,
                        const TComponent* AExcept) const;

  TComponent* FOwner = nullptr;
  std::string FName;
  bool FDestroying = false;
  std::vector<std::unique_ptr<TComponent>> FComponents;
  std::vector<TComponent*> FFreeNotifies;  // linked both ways
};

// A command object; components take part in carrying it out through ExecuteAction.
class TBasicAction : public TComponent {
 public:
  std::function<void(TBasicAction&)> OnExecute;
  // Fires OnExecute; false when it is not assigned.
  virtual bool Execute();
};

}  // namespace rtl
