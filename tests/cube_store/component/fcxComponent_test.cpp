/*
 * Drives a small sender and recording listeners through the change bracket: StartChange raises a
 * count, StopChange collects changes, and the close that brings the count to zero sends the
 * collected set as one alert. The alert travels in an action to the registered listeners in their
 * order, and then to OnChanged. A raised semaphore makes both ends of the bracket inert, so it has
 * to be lowered on failing paths too. Further tests cover registration, lookup, listeners that
 * leave or die during an alert, component defaults and the change tracking of script lines.
 */
#include "cube_store/component/fcxComponent.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A component with a filter-manager-like stop-change: changes collect in a pending set and only
// the outermost close sends one alert; an empty outermost close sends nothing.
class Sender : public TfcxComponent {
 public:
  bool Allow = true;
  std::vector<std::string> Log;

  // The changes join the pending set before the count is looked at, so an inner bracket's changes
  // wait for the outermost close. With a count of 2, the first close leaves 1 and returns; the
  // second reaches 0 and sends the union of both sets.
  void StopChange(TfcxChangesInFilters AChanges) {
    // StartChange does not count while the semaphore is up, so a close must not count either, or
    // opens and closes would lose their balance.
    if (FChangeSemaphore > 0) return;
    FPending |= AChanges;
    // The test for zero comes first, so a close without an open cannot take the count below zero.
    // Its changes stay pending until the next outermost close.
    if (FChangeCount == 0 || --FChangeCount > 0) return;
    // Copied and cleared before anything is sent. If a listener throws, the changes already
    // announced are not announced again by the next bracket.
    const TfcxChangesInFilters pending = FPending;
    FPending = {};
    if (pending.Empty()) return;
    // Raised while the alert is out, so a bracket that a listener opens and closes on this sender
    // cannot start a second alert inside the first.
    ++FChangeSemaphore;
    // Lowers the semaphore when the method is left, by return or by exception. It lives to the end
    // of the method, so OnStopChange still runs with the semaphore raised.
    TfcxStopChangeGuard lower([this] { --FChangeSemaphore; });
    SendChangeAlert(
        std::make_unique<TfcxFiltersChangeAlert>(fcxFiltersChangeTypeOf(pending), pending));
    if (OnStopChange) OnStopChange(this);
  }
  // A mutating operation: the bracket is closed by the guard, also when AFail raises.
  void Mutate(TfcxChangesInFilters AChanges, bool AFail) {
    // Opened before the guard exists, so the guard closes a bracket that was really opened.
    StartChange();
    // The close happens in the guard's destructor on the normal path as well, so an error from a
    // listener leaves Mutate from there. AChanges is captured by reference, which holds because
    // the guard is destroyed before the parameter.
    TfcxStopChangeGuard guard([&] { StopChange(AChanges); });
    if (AFail) throw std::runtime_error("mutation failed");
  }
  // Nothing lowers this again; it is for a sender that is to stay silent for the rest of its life.
  void RaiseSemaphore() { ++FChangeSemaphore; }

  bool AllowAddListner(rtl::TComponent* AComponent) override {
    // Allow is asked first, so false refuses a listener without consulting the base class.
    return Allow && TfcxComponent::AllowAddListner(AComponent);
  }
  void ListnerAdded(rtl::TComponent*) override { Log.push_back("added"); }
  void ListnerRemoved(rtl::TComponent*) override { Log.push_back("removed"); }

 private:
  TfcxChangesInFilters FPending;
};

// Records the alerts it is offered into a shared log; OnAlert may act during the alert.
class Listener : public rtl::TComponent {
 public:
  // The log is shared by reference among several listeners, which is how their relative order
  // shows; it must outlive them.
  Listener(std::string ATag, std::vector<std::string>& ALog) : FTag(std::move(ATag)), FLog(ALog) {}
  std::function<void(TfcxAction&)> OnAlert;

  bool ExecuteAction(rtl::TBasicAction* AAction) override {
    // Another kind of action is declined with false and leaves no log entry.
    auto* action = dynamic_cast<TfcxAction*>(AAction);
    if (action == nullptr) return false;
    auto* alert = dynamic_cast<TfcxFiltersChangeAlert*>(action->ChangeAlert());
    // An entry is the tag, a colon and the filters change type as a number: in the tests below 0
    // is all, 1 enabled items and 3 a redraw. A missing alert or one of another class gives -1.
    // The suffix appears if the action's owner is not a Sender.
    FLog.push_back(FTag + ":" + std::to_string(alert ? int(alert->FiltersChangeType()) : -1) +
                   (dynamic_cast<Sender*>(action->Owner()) ? "" : " (no sender)"));
    // Logged before the hook runs, so the alert is on record even if the hook throws or removes
    // this listener.
    if (OnAlert) OnAlert(*action);
    return true;
  }

 private:
  std::string FTag;
  std::vector<std::string>& FLog;
};

class Marker {  // an interface some listeners also implement
 public:
  virtual ~Marker() = default;
  virtual int Mark() const = 0;
};

// Marker is not a base of rtl::TComponent, so reaching it from a component pointer takes a cast
// across the hierarchy, and its address can differ from the listener's.
class MarkedListener : public Listener, public Marker {
 public:
  using Listener::Listener;
  int Mark() const override { return 1; }
};

}  // namespace

TEST(FcxComponent, NestedBracketFiresStartOnceAndSemaphoreIgnoresBrackets) {
  Sender sender;
  int starts = 0;
  // Adds 1 only if the event names this very sender, so a wrong sender would show as a count of 0.
  sender.OnStartChange = [&](TfcxComponent* ASender) { starts += ASender == &sender; };
  sender.StartChange();
  sender.StartChange();
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(sender.ChangeCount(), 2);

  Sender guarded;
  // The counter is shared with the first sender and stands at 1, so any start event from this one
  // would make it 2.
  guarded.OnStartChange = [&](TfcxComponent*) { ++starts; };
  guarded.RaiseSemaphore();
  guarded.StartChange();
  guarded.StartChange();
  EXPECT_EQ(guarded.ChangeCount(), 0);
  EXPECT_EQ(starts, 1);
}

TEST(FcxComponent, OutermostCloseSendsOneAlertToListenersThenOnChanged) {
  std::vector<std::string> log;
  Sender sender;
  Listener a("a", log), b("b", log);
  sender.ListnersManager().AddListner(&a);
  sender.ListnersManager().AddListner(&b);
  // A question mark is added for a wrong sender or alert type, so the single log comparison below
  // checks these as well.
  sender.OnChanged = [&](TfcxComponent* ASender, const TfcxChangeAlert& AAlert) {
    log.push_back(std::string("changed") + (ASender == &sender ? "" : "?") +
                  (AAlert.AlertType() == at_Filters ? "" : "?"));
  };
  sender.OnStopChange = [&](TfcxComponent*) { log.push_back("stop"); };

  // The count goes to 1 here, to 2 and back to 1 inside Mutate, and to 0 in the StopChange that
  // follows.
  sender.StartChange();
  sender.Mutate({chf_Captions}, false);  // inner bracket: nothing yet
  EXPECT_TRUE(log.empty());
  sender.StopChange({chf_ActivedFilterChanged});
  // Captions from the inner bracket joins ActivedFilterChanged from the outer one. A redraw gives
  // way to an item change, hence 1. "stop" is last because Sender fires OnStopChange after
  // SendChangeAlert has returned.
  EXPECT_EQ(log, (std::vector<std::string>{"a:1", "b:1", "changed", "stop"}));
  EXPECT_EQ(sender.ChangeCount(), 0);
  EXPECT_EQ(sender.ComponentCount(), 0);  // the action is gone with its alert
}

TEST(FcxComponent, EmptyBracketSendsNoAlert) {
  std::vector<std::string> log;
  Sender sender;
  Listener a("a", log);
  sender.ListnersManager().AddListner(&a);
  sender.OnChanged = [&](TfcxComponent*, const TfcxChangeAlert&) { log.push_back("changed"); };
  sender.OnStopChange = [&](TfcxComponent*) { log.push_back("stop"); };
  // StopChange returns on the empty pending set before it sends, so OnStopChange does not run
  // either. The count has already come down by then.
  sender.Mutate({}, false);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(sender.ChangeCount(), 0);
}

TEST(FcxComponent, GuardClosesTheBracketWhenAnExceptionPasses) {
  std::vector<std::string> log;
  Sender sender;
  Listener a("a", log);
  sender.ListnersManager().AddListner(&a);
  // The guard closes the bracket while the exception passes, so the listeners hear of SetCube
  // although the operation failed.
  EXPECT_THROW(sender.Mutate({chf_SetCube}, true), std::runtime_error);
  EXPECT_EQ(sender.ChangeCount(), 0);
  EXPECT_EQ(log, (std::vector<std::string>{"a:0"}));

  // A listener that fails during the closing alert: while the operation's own error passes, that
  // error reaches the caller; otherwise the listener's error does. The bracket is closed both times.
  a.OnAlert = [](TfcxAction&) { throw std::logic_error("listener failed"); };
  EXPECT_THROW(sender.Mutate({chf_Changed}, true), std::runtime_error);
  EXPECT_THROW(sender.Mutate({chf_Changed}, false), std::logic_error);
  EXPECT_EQ(sender.ChangeCount(), 0);
  EXPECT_EQ(sender.ComponentCount(), 0);
  a.OnAlert = nullptr;
  log.clear();
  sender.Mutate({chf_Captions}, false);  // the semaphore was lowered on the failing path too
  // A 3 also shows that chf_Changed from the two failing brackets did not stay pending: together
  // with Captions it would have given 0.
  EXPECT_EQ(log, (std::vector<std::string>{"a:3"}));
}

TEST(FcxComponent, RegistrationKeepsOneEntryAndAsksTheOwner) {
  std::vector<std::string> log;
  Sender sender;
  Listener a("a", log), b("b", log);
  auto& manager = sender.ListnersManager();
  manager.AddListner(&a);
  // Neither the duplicate nor the null raises the count or calls ListnerAdded, which is why the
  // log holds one entry.
  manager.AddListner(&a);
  manager.AddListner(nullptr);
  EXPECT_EQ(manager.Count(), 1);
  EXPECT_EQ(sender.Log, (std::vector<std::string>{"added"}));

  sender.Allow = false;
  manager.AddListner(&b);
  EXPECT_EQ(manager.Count(), 1);
  EXPECT_EQ(sender.Log.size(), 1u);

  // b was never registered and a is removed twice. Both superfluous calls pass without an error
  // and without a ListnerRemoved call.
  manager.RemoveListner(&b);
  manager.RemoveListner(&a);
  manager.RemoveListner(&a);
  EXPECT_EQ(manager.Count(), 0);
  EXPECT_EQ(sender.Log, (std::vector<std::string>{"added", "removed"}));
}

TEST(FcxComponent, ListenersFoundByClassAndInterface) {
  std::vector<std::string> log;
  Sender sender;
  MarkedListener a("a", log), d("d", log);
  // A plain component stands between the two marked listeners, so an index among the matches
  // differs from an index in the whole list.
  rtl::TComponent b;
  auto& manager = sender.ListnersManager();
  manager.AddListner(&a);
  manager.AddListner(&b);
  manager.AddListner(&d);
  // Index 1 counts matches only: a is 0, b is skipped and d is 1, though d stands at place 2 in
  // the list. An index outside the matches gives null.
  EXPECT_EQ(manager.GetListnerByClass<Listener>(1), &d);
  EXPECT_EQ(manager.GetListnerByClass<Listener>(2), nullptr);
  EXPECT_EQ(manager.GetListnerByClass<Listener>(-1), nullptr);
  EXPECT_EQ(manager.GetListnerByClassCount<Listener>(), 2);
  EXPECT_EQ(manager.GetListnerByClassCount<rtl::TComponent>(), 3);
  EXPECT_EQ(manager.GetListnerByInterface<Marker>(1), static_cast<Marker*>(&d));
  EXPECT_EQ(manager.GetListnerByInterfaceCount<Marker>(), 2);
  EXPECT_EQ(manager.GetListner(1), &b);
  // Access by plain index raises beyond the end, where the lookups by class answer with null.
  EXPECT_THROW(manager.GetListner(3), rtl::EListError);

  std::vector<rtl::TComponent*> seen;
  // The walk runs from the last listener to the first. Removing the current one therefore moves no
  // entry that is still to be visited, and all three are seen.
  manager.Listners_Proc([&](rtl::TComponent* AComponent) {
    seen.push_back(AComponent);
    manager.RemoveListner(AComponent);
  });
  EXPECT_EQ(seen, (std::vector<rtl::TComponent*>{&d, &b, &a}));
  EXPECT_EQ(manager.Count(), 0);
}

TEST(FcxComponent, ListenersMayLeaveOrBeDestroyedDuringAnAlert) {
  std::vector<std::string> log;
  Sender sender;
  Listener first("first", log);
  // Held by a pointer so that another listener can destroy it in the middle of the alert.
  auto second = std::make_unique<Listener>("second", log);
  Listener third("third", log), fourth("fourth", log);
  auto& manager = sender.ListnersManager();
  for (rtl::TComponent* c : std::vector<rtl::TComponent*>{&first, second.get(), &third, &fourth})
    manager.AddListner(c);
  // first destroys second; third removes itself and fourth; a newcomer waits for the next alert.
  Listener late("late", log);
  first.OnAlert = [&](TfcxAction&) { second.reset(); };
  third.OnAlert = [&](TfcxAction&) {
    manager.RemoveListner(&third);
    manager.RemoveListner(&fourth);
    manager.AddListner(&late);
  };
  sender.Mutate({chf_Captions}, false);
  // second is destroyed and fourth removed before their turn, so neither may be called, and the
  // walk must not touch the destroyed object.
  EXPECT_EQ(log, (std::vector<std::string>{"first:3", "third:3"}));
  // Four listeners less second, third and fourth, plus late, leave first and late.
  EXPECT_EQ(manager.Count(), 2);
  first.OnAlert = nullptr;
  log.clear();
  sender.Mutate({chf_Captions}, false);
  EXPECT_EQ(log, (std::vector<std::string>{"first:3", "late:3"}));
}

TEST(FcxComponent, DestructionUnlinksListenerAndSender) {
  std::vector<std::string> log;
  auto sender = std::make_unique<Sender>();
  auto listener = std::make_unique<Listener>("l", log);
  sender->ListnersManager().AddListner(listener.get());
  listener.reset();  // the sender is told and lets it go
  EXPECT_EQ(sender->ListnersManager().Count(), 0);
  EXPECT_EQ(sender->Log, (std::vector<std::string>{"added", "removed"}));

  listener = std::make_unique<Listener>("l", log);
  sender->ListnersManager().AddListner(listener.get());
  // If either side kept a link, destroying the listener in the next line would reach into the
  // sender that is already gone.
  sender.reset();  // the listener outlives the sender: no link is left behind
  listener.reset();
}

TEST(FcxComponent, BaseBehaviourOfTheComponent) {
  Sender c;
  EXPECT_EQ(c.Version(), "2025.2.5");
  c.SetVersion("1.0");
  // In this component setting the version or the common script language has no effect, while the
  // component's own script language is stored.
  EXPECT_EQ(c.Version(), "2025.2.5");
  EXPECT_EQ(c.CommonScript(), nullptr);
  EXPECT_EQ(c.Script(), nullptr);
  EXPECT_EQ(c.CommonScriptLanguage(), "PascalScript");
  c.SetCommonScriptLanguage("JScript");
  EXPECT_EQ(c.CommonScriptLanguage(), "PascalScript");
  EXPECT_EQ(c.ScriptLanguage(), "PascalScript");
  c.SetScriptLanguage("BasicScript");
  EXPECT_EQ(c.ScriptLanguage(), "BasicScript");
  EXPECT_FALSE(c.HasMeasure("Sum of x"));
  EXPECT_FALSE(c.HasDimension("x"));
  EXPECT_EQ(c.GetCommonScriptChangedTick(), 0u);
  // A null alert is refused with an exception instead of being passed on to listeners.
  EXPECT_THROW(c.SendChangeAlert(nullptr), std::invalid_argument);
}

TEST(ScriptStringList, EveryChangeIsRecorded) {
  TfcxScriptStringList lines;
  EXPECT_FALSE(lines.IsChanged());
  lines.Clear();  // clearing an empty list is no change
  EXPECT_FALSE(lines.IsChanged());

  uint64_t generation = lines.ChangeGeneration();
  // Each change works on the lines the previous one left, so the order matters. SetText splits at
  // CR LF, a lone CR and a lone LF into four lines; Add makes five and Insert six. SetStrings then
  // replaces "begin", now at 1, and Delete takes "tail" off again.
  const std::function<void()> changes[] = {
      [&] { lines.SetText("begin\r\n  x := 1;\rend.\nlast"); },
      [&] { lines.Add("tail"); },
      [&] { lines.Insert(0, "head"); },
      [&] { lines.SetStrings(1, "BEGIN"); },
      [&] { lines.Delete(lines.Count() - 1); },
  };
  for (const auto& change : changes) {
    // The flag stays up once raised, so it is lowered before each change; otherwise a change that
    // fails to raise it would go unnoticed.
    lines.SetIsChanged(false);
    const uint32_t before = fcxGetTickCount();
    change();
    EXPECT_TRUE(lines.IsChanged());
    // The tick may be equal, as the clock need not advance during a change. The generation must
    // grow strictly, so it can tell apart two changes within one tick.
    EXPECT_GE(lines.ChangedTick(), before);
    EXPECT_GT(lines.ChangeGeneration(), generation);
    generation = lines.ChangeGeneration();
  }
  // Whatever line ends came in, the text goes out with LF, including one after the last line.
  EXPECT_EQ(lines.Text(), "head\nBEGIN\n  x := 1;\nend.\nlast\n");

  TfcxScriptStringList copy;
  copy.Assign(lines);
  EXPECT_EQ(copy.Lines(), lines.Lines());
  // The copy must get a newer generation than its source rather than inherit the same number.
  EXPECT_GT(copy.ChangeGeneration(), lines.ChangeGeneration());
  copy.SetText("");
  EXPECT_EQ(copy.Count(), 0);
  // The empty line in the middle is kept, while the final line end does not produce a fourth,
  // empty line.
  copy.SetText("a\n\nb\n");
  EXPECT_EQ(copy.Lines(), (std::vector<std::string>{"a", "", "b"}));

  // Positions outside the list raise an error; none of them is moved to the nearest valid one.
  EXPECT_THROW(lines.Strings(lines.Count()), rtl::EListError);
  EXPECT_THROW(lines.Insert(lines.Count() + 1, "x"), rtl::EListError);
  EXPECT_THROW(lines.Delete(-1), rtl::EListError);
}
