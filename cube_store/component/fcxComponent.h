// The base of the engine's components (cube, filter manager, slice): their listener registry, the
// change bracket with its events, the sending of change alerts and the script properties; the
// abstract slice that the cube store sees instead of the slice; and the script line list that
// remembers being changed. A component owns its listeners manager; listeners are not owned.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cube_store/base/fcxTypes.h"
#include "cube_store/component/fcxAlerts.h"
#include "platform/base/rtlComponent.h"
#include "platform/base/rtlStreams.h"

class TfcxComponent;
class TfcxCube;
class TfcxCubeField;

// OnChanged: the sender and the alert it sent; the alert is freed when the handler returns.
using TfcxChanged = std::function<void(TfcxComponent* ASender, const TfcxChangeAlert& AChangeAlert)>;
using TfcxNotifyEvent = std::function<void(TfcxComponent* ASender)>;
using TfcxListnerProc = std::function<void(rtl::TComponent* AComponent)>;

// Script text as lines. Every change sets IsChanged, stores fcxGetTickCount() in ChangedTick and
// takes a new ChangeGeneration (process-wide, rising, never the same for two changes, so that two
// changes within one millisecond are told apart).
class TfcxScriptStringList {
 public:
  TfcxScriptStringList() = default;
  TfcxScriptStringList(const TfcxScriptStringList&) = delete;
  TfcxScriptStringList& operator=(const TfcxScriptStringList&) = delete;

  int Count() const { return static_cast<int>(FLines.size()); }
  const std::vector<std::string>& Lines() const { return FLines; }
  // Strings, SetStrings and Delete require 0 <= AIndex < Count(), Insert 0 <= AIndex <= Count();
  // they raise rtl::EListError otherwise.
  const std::string& Strings(int AIndex) const;
  void SetStrings(int AIndex, const std::string& AValue);
  void Add(const std::string& ALine);
  void Insert(int AIndex, const std::string& ALine);
  void Delete(int AIndex);
  // Clearing an empty list is no change.
  void Clear();
  // Every line followed by a line feed.
  std::string Text() const;
  // Splits at CR LF, LF or CR; text after the last break is a line of its own.
  void SetText(std::string_view AText);
  void Assign(const TfcxScriptStringList& ASource);

  bool IsChanged() const { return FIsChanged; }
  void SetIsChanged(bool AValue) { FIsChanged = AValue; }
  uint32_t ChangedTick() const { return FChangedTick; }
  uint64_t ChangeGeneration() const { return FChangeGeneration; }

 private:
  void Changed();
  void CheckIndex(int AIndex, int ALimit) const;

  std::vector<std::string> FLines;
  bool FIsChanged = false;
  uint32_t FChangedTick = 0;
  uint64_t FChangeGeneration = 0;
};

// Closes a change bracket when it leaves scope, on every path: AStop is the component's own
// stop-change call with its change set. While an exception passes, an error raised by AStop is
// dropped so that the first error reaches the caller; otherwise it propagates.
//   StartChange();
//   TfcxStopChangeGuard LGuard([&] { StopChange(LChanges); });
template <class TStop>
class TfcxStopChangeGuard {
 public:
  explicit TfcxStopChangeGuard(TStop AStop)
      : FStop(std::move(AStop)), FExceptions(std::uncaught_exceptions()) {}
  TfcxStopChangeGuard(const TfcxStopChangeGuard&) = delete;
  TfcxStopChangeGuard& operator=(const TfcxStopChangeGuard&) = delete;
  ~TfcxStopChangeGuard() noexcept(false) {
    if (std::uncaught_exceptions() <= FExceptions) {
      FStop();
      return;
    }
    try {
      FStop();
    } catch (...) {
    }
  }

 private:
  TStop FStop;
  int FExceptions;
};

// The listeners of one component, in registration order. Not owned: a listener leaves by itself or
// through the destruction notice its owner component receives.
class TfcxListnersManager {
 public:
  explicit TfcxListnersManager(TfcxComponent* AOwner) : FOwner(AOwner) {}
  TfcxListnersManager(const TfcxListnersManager&) = delete;
  TfcxListnersManager& operator=(const TfcxListnersManager&) = delete;
  virtual ~TfcxListnersManager() = default;

  virtual void AddListner(rtl::TComponent* AComponent) = 0;
  virtual void RemoveListner(rtl::TComponent* AComponent) = 0;

  int Count() const { return static_cast<int>(FListners.size()); }
  bool Contains(const rtl::TComponent* AComponent) const;
  // Offers AAction to every listener's ExecuteAction in registration order, over the list as it was
  // when sending began: a listener that leaves (or is destroyed) before its turn is skipped, one
  // that joins is not asked this time.
  void SendAction(rtl::TBasicAction* AAction);
  // Requires 0 <= AIndex < Count(); raises rtl::EListError otherwise.
  rtl::TComponent* GetListner(int AIndex) const;
  // The AIndex-th listener (0-based, counting only those) that is a C or derives from it; nullptr
  // when there is none.
  template <class C>
  C* GetListnerByClass(int AIndex) const {
    if (AIndex < 0) return nullptr;
    for (rtl::TComponent* listner : FListners) {
      C* c = dynamic_cast<C*>(listner);
      if (c == nullptr) continue;
      if (AIndex == 0) return c;
      --AIndex;
    }
    return nullptr;
  }
  template <class C>
  int GetListnerByClassCount() const {
    int count = 0;
    for (rtl::TComponent* listner : FListners) count += dynamic_cast<C*>(listner) != nullptr;
    return count;
  }
  // The same lookups for an interface: an abstract class that listeners also derive from.
  template <class I>
  I* GetListnerByInterface(int AIndex) const {
    return GetListnerByClass<I>(AIndex);
  }
  template <class I>
  int GetListnerByInterfaceCount() const {
    return GetListnerByClassCount<I>();
  }
  // Calls AProc for every listener from the last to the first; AProc may remove the listener it is
  // given.
  void Listners_Proc(const TfcxListnerProc& AProc);

 protected:
  // Removes AComponent from FListners; false when it was not there.
  bool Erase(rtl::TComponent* AComponent);

  TfcxComponent* FOwner;
  std::vector<rtl::TComponent*> FListners;

 private:
  // Calls AProc for each listener of ASnapshot that is still registered.
  void ForEach(const std::vector<rtl::TComponent*>& ASnapshot,
               const std::function<void(rtl::TComponent*)>& AProc);

  uint64_t FRemovals = 0;  // rises with every Erase, so that a walk looks up only after removals
};

// The listeners manager of a component owner: it asks the owner whether to accept a listener, links
// the two by FreeNotification, and tells the owner of every arrival and departure.
class TfcxListnersManagerComponent : public TfcxListnersManager {
 public:
  using TfcxListnersManager::TfcxListnersManager;
  // Nothing when AComponent is registered already, when it or the owner is being destroyed, or when
  // the owner's AllowAddListner refuses it; otherwise links it to the owner, appends it and calls
  // the owner's ListnerAdded.
  void AddListner(rtl::TComponent* AComponent) override;
  // Nothing when AComponent is not registered; otherwise removes it, drops the link between it and
  // the owner (also one the owner had asked for on its own) and calls the owner's ListnerRemoved.
  void RemoveListner(rtl::TComponent* AComponent) override;
};

class TfcxComponent : public rtl::TComponent {
 public:
  // Creates the listeners manager, then runs SetDefaults (this class's: a constructor does not
  // reach overrides, so a class that overrides SetDefaults calls it at the end of its constructor,
  // and SetDefaults must bear being run again).
  TfcxComponent();
  // Sends the destruction notices while the listeners manager still exists. A subclass whose state
  // listeners may reach calls Destroying() first in its own destructor (see rtl::TComponent).
  ~TfcxComponent() override;

  TfcxListnersManager& ListnersManager() const { return *FListnersManager; }
  std::string Version() const { return "2025.2.5"; }
  // Ignored: the version is the engine's.
  void SetVersion(const std::string&) {}
  int ChangeCount() const { return FChangeCount; }

  TfcxNotifyEvent OnStartChange;
  TfcxNotifyEvent OnStopChange;
  TfcxChanged OnChanged;

  // Sends AChangeAlert to the listeners inside a TfcxAction owned by this component, then fires
  // OnChanged; the action and the alert are freed before this returns, also when an error passes.
  virtual void SendChangeAlert(std::unique_ptr<TfcxChangeAlert> AChangeAlert);
  // Opens a change bracket: nothing while the change semaphore is above 0; otherwise the change
  // count rises by one and OnStartChange fires when it was 0. Each subclass closes the bracket with
  // its own stop-change call, through a TfcxStopChangeGuard.
  virtual void StartChange();
  // AComponent has joined or left the listeners; on leaving it may be in its destruction, so only
  // its address may be used.
  virtual void ListnerAdded(rtl::TComponent* AComponent);
  virtual void ListnerRemoved(rtl::TComponent* AComponent);

  // Script properties; the base has no scripts of its own: the lists read as nullptr, their writes
  // and that of CommonScriptLanguage are ignored, and CommonScriptLanguage reads "PascalScript".
  virtual TfcxScriptStringList* CommonScript();
  virtual std::string CommonScriptLanguage() const;
  virtual TfcxScriptStringList* Script();
  // The stored language, "PascalScript" at first.
  virtual std::string ScriptLanguage() const;
  virtual void SetCommonScript(const TfcxScriptStringList& AValue);
  virtual void SetCommonScriptLanguage(const std::string& AValue);
  virtual void SetScript(const TfcxScriptStringList& AValue);
  virtual void SetScriptLanguage(const std::string& AValue);

  virtual void SetDefaults();
  // True when AComponent is not nullptr.
  virtual bool AllowAddListner(rtl::TComponent* AComponent);
  virtual void InitInterpreter();
  // False in the base.
  virtual bool HasMeasure(const std::string& AName);
  virtual bool HasDimension(const std::string& AName);
  // 0 in the base; the ChangedTick of the common script where there is one.
  virtual uint32_t GetCommonScriptChangedTick();
  // 0 in the base; the ChangeGeneration of the common script where there is one.
  virtual uint64_t GetCommonScriptChangeGeneration();

 protected:
  // A listener being destroyed leaves the listeners; overrides call this one.
  void Notification(rtl::TComponent* AComponent, rtl::TOperation AOperation) override;

  int FChangeCount = 0;
  int FChangeSemaphore = 0;  // above 0: brackets are ignored (a stop-change call is running)

 private:
  std::unique_ptr<TfcxListnersManager> FListnersManager;
  std::string FScriptLanguage = "PascalScript";
};

// What the cube store knows of a slice; the slice engine implements it.
class TfcxAbstractSlice : public TfcxComponent {
 public:
  virtual void InternalSetSelected(int ASelectedMeasure, int ASelectedCol, int ASelectedRow,
                                   int ASelectedColAdditionalTotal,
                                   int ASelectedRowAdditionalTotal) = 0;
  virtual void SaveToStream(rtl::TStream& ASliceStream, TfcxItemsForStoreWithSlice AStoreItems) = 0;
  // True when the slice was read.
  virtual bool LoadFromStream(rtl::TStream& ASliceStream) = 0;
  // True when the slice works on ACube.
  virtual bool CubeIsEqual(TfcxCube* ACube) = 0;
  virtual void UpdateDisplayLabel(TfcxCubeField* ACubeField, const TfcxString& Value) = 0;
  virtual void ResetDisplayLabelOfFields() = 0;
  virtual void ClearFilterManager() = 0;
};
