/*
 * Exercises the ownership and notice rules of rtl::TComponent: who holds a child, in what order a
 * tree dies, who is told of it, and how actions are answered. The probes of a test write into one
 * shared log, so events of several objects can be compared as a single ordered list. An entry "X
 * +Y" or "X -Y" means that X was told of Y's insertion or removal, and "~X" that X's destructor
 * ran. The log is declared before the probes because their destructors still write to it.
 */
#include "platform/base/rtlComponent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records every notice it gets into a shared log and can react to one through a hook.
class Probe : public rtl::TComponent {
 public:
  Probe(std::string ATag, std::vector<std::string>& ALog) : FTag(std::move(ATag)), FLog(ALog) {}
  ~Probe() override {
    // Must run here, while the object is still a whole Probe: from the base destructor a virtual
    // Notification would no longer reach the override above. Coming before the log entry, it also
    // puts the notices and the children's entries ahead of "~X".
    Destroying();
    FLog.push_back("~" + FTag);
  }
  // May stay empty; when set, it runs after the notice is logged, so entries caused by the hook
  // follow the notice itself.
  std::function<void(rtl::TComponent*, rtl::TOperation)> OnNotice;
  const std::string& Tag() const { return FTag; }

 protected:
  void Notification(rtl::TComponent* AComponent, rtl::TOperation AOperation) override {
    // Yields null for a component that is no Probe, which is then logged as "?".
    auto* other = dynamic_cast<Probe*>(AComponent);
    FLog.push_back(FTag + (AOperation == rtl::TOperation::opInsert ? " +" : " -") +
                   (other ? other->Tag() : std::string("?")));
    if (OnNotice) OnNotice(AComponent, AOperation);
  }

 private:
  std::string FTag;
  std::vector<std::string>& FLog;
};

class Handler : public rtl::TComponent {
 public:
  // AAction is dereferenced unchecked, so it must not be null.
  bool ExecuteAction(rtl::TBasicAction* AAction) override { return AAction->Name() == "mine"; }
};

}  // namespace

TEST(Component, OwnerDestroysChildrenLastFirstWithoutOwnerNotices) {
  std::vector<std::string> log;
  auto owner = std::make_unique<Probe>("O", log);
  Probe* a = owner->CreateOwned<Probe>("A", log);
  owner->CreateOwned<Probe>("B", log);
  EXPECT_EQ(a->Owner(), owner.get());
  EXPECT_EQ(owner->ComponentCount(), 2);
  EXPECT_EQ(log, (std::vector<std::string>{"O +A", "O +B"}));
  log.clear();
  owner.reset();
  EXPECT_EQ(log, (std::vector<std::string>{"~B", "~A", "~O"}));
}

TEST(Component, RemoveComponentHandsTheChildBack) {
  std::vector<std::string> log;
  Probe owner("O", log);
  Probe* a = owner.CreateOwned<Probe>("A", log);
  Probe stranger("S", log);
  // Removing a component that is not a child yields null and does not throw.
  EXPECT_EQ(owner.RemoveComponent(&stranger), nullptr);
  // Ownership passes to this pointer, which keeps the raw pointer a valid for the checks below.
  std::unique_ptr<rtl::TComponent> back = owner.RemoveComponent(a);
  EXPECT_EQ(back.get(), a);
  EXPECT_EQ(a->Owner(), nullptr);
  EXPECT_EQ(owner.ComponentCount(), 0);
  EXPECT_EQ(log.back(), "O -A");
  EXPECT_THROW(owner.Components(0), rtl::EListError);
}

TEST(Component, InsertRefusesNilCyclesAndNameClashes) {
  std::vector<std::string> log;
  auto root = std::make_unique<Probe>("R", log);
  Probe* child = root->CreateOwned<Probe>("C", log);
  EXPECT_THROW(child->InsertComponent(std::unique_ptr<Probe>()), rtl::EComponentError);
  // The root already owns child, so this would close a cycle. std::move is only a cast: root stays
  // set as long as InsertComponent moves from it after its checks have passed.
  EXPECT_THROW(child->InsertComponent(std::move(root)), rtl::EComponentError);
  ASSERT_NE(root, nullptr);  // a refused insertion leaves the caller the owner

  child->SetName("Cube1");
  auto twin = std::make_unique<Probe>("T", log);
  // Names clash without regard to case, so "CUBE1" collides with "Cube1".
  twin->SetName("CUBE1");
  EXPECT_THROW(root->InsertComponent(std::move(twin)), rtl::EComponentError);
  ASSERT_NE(twin, nullptr);
  Probe* other = root->CreateOwned<Probe>("D", log);
  EXPECT_THROW(other->SetName("cube1"), rtl::EComponentError);
  other->SetName("Cube2");
  child->SetName("cube1");  // renaming itself in another case is no clash
  EXPECT_EQ(root->FindComponent("CUBE2"), other);
  EXPECT_EQ(root->FindComponent("nothing"), nullptr);
  EXPECT_EQ(root->FindComponent(""), nullptr);
}

TEST(Component, FreeNotificationTellsTheSurvivorWhicheverDiesFirst) {
  for (bool firstDies : {true, false}) {
    std::vector<std::string> log;
    auto a = std::make_unique<Probe>("A", log);
    auto b = std::make_unique<Probe>("B", log);
    a->FreeNotification(b.get());
    a->FreeNotification(b.get());  // one link only
    b->FreeNotification(a.get());
    a->FreeNotification(a.get());
    a->FreeNotification(nullptr);
    if (firstDies) {
      a.reset();
      EXPECT_EQ(log, (std::vector<std::string>{"B -A", "~A"}));
    } else {
      b.reset();
      EXPECT_EQ(log, (std::vector<std::string>{"A -B", "~B"}));
    }
    log.clear();
    // One of the two pointers is already null and its reset does nothing, so the log gains just
    // the survivor's own "~" entry.
    a.reset();
    b.reset();
    EXPECT_EQ(log.size(), 1u);  // the survivor's destruction tells no one
  }
}

TEST(Component, RemoveFreeNotificationDropsTheLinkBothWays) {
  std::vector<std::string> log;
  auto a = std::make_unique<Probe>("A", log);
  auto b = std::make_unique<Probe>("B", log);
  a->FreeNotification(b.get());
  // The link was made from a and is cut from b; the repeated call finds nothing to cut and is
  // harmless.
  b->RemoveFreeNotification(a.get());
  b->RemoveFreeNotification(a.get());
  a.reset();
  b.reset();
  EXPECT_EQ(log, (std::vector<std::string>{"~A", "~B"}));
}

TEST(Component, NoticeHandlersMayUnlinkAndDestroyOthers) {
  std::vector<std::string> log;
  auto dying = std::make_unique<Probe>("D", log);
  auto first = std::make_unique<Probe>("F", log);
  auto second = std::make_unique<Probe>("S", log);
  // reset() nulls the unique_ptr before it deletes the object, so the hook needs this raw pointer
  // to recognise D.
  rtl::TComponent* dyingRaw = dying.get();
  dying->FreeNotification(second.get());
  dying->FreeNotification(first.get());
  // F hears of D first (last linked, first told); it unlinks from D again, tries to link anew, and
  // destroys S, which D would have told next. S, dying, still tells the whole D.
  first->OnNotice = [&](rtl::TComponent* AComponent, rtl::TOperation) {
    if (AComponent != dyingRaw) return;
    AComponent->RemoveFreeNotification(first.get());
    AComponent->FreeNotification(first.get());
    second.reset();
  };
  dying.reset();
  EXPECT_EQ(log, (std::vector<std::string>{"F -D", "D -S", "~S", "~D"}));
  log.clear();
  // Had the attempt to link anew succeeded, F would now try to tell the destroyed D.
  first.reset();
  EXPECT_EQ(log, (std::vector<std::string>{"~F"}));
}

TEST(Component, ChildrenDieWhileTheOwnerIsWhole) {
  std::vector<std::string> log;
  auto owner = std::make_unique<Probe>("O", log);
  Probe* ownerRaw = owner.get();
  Probe* child = owner->CreateOwned<Probe>("C", log);
  child->FreeNotification(ownerRaw);
  Probe outsider("X", log);
  child->FreeNotification(&outsider);
  bool sawDestroying = false;
  // X, told of C, finds O destroying but whole, and gives it a late child, destroyed with O.
  outsider.OnNotice = [&](rtl::TComponent*, rtl::TOperation) {
    // The child has already lost its owner when its notice goes out, though its own "~C" is not
    // yet logged.
    sawDestroying = ownerRaw->IsDestroying() && child->Owner() == nullptr;
    ownerRaw->CreateOwned<Probe>("N", log);
  };
  log.clear();
  owner.reset();
  EXPECT_TRUE(sawDestroying);
  // O tells the linked C first; C then tells X, whose hook adds N; N dies after C and still before
  // O.
  EXPECT_EQ(log, (std::vector<std::string>{"C -O", "X -C", "O +N", "~C", "~N", "~O"}));
}

TEST(Component, ActionDispatch) {
  Handler handler;
  rtl::TComponent plain;
  rtl::TBasicAction action;
  EXPECT_FALSE(plain.ExecuteAction(&action));
  EXPECT_FALSE(handler.ExecuteAction(&action));
  action.SetName("mine");
  EXPECT_TRUE(handler.ExecuteAction(&action));
  // The cast goes to a base class, so what counts is that it compiles: an action is itself a
  // component.
  EXPECT_TRUE(dynamic_cast<rtl::TComponent*>(&action) != nullptr);

  EXPECT_FALSE(action.Execute());
  int runs = 0;
  // Adds 1 only when the handler receives this very action, so runs == 1 proves both the single
  // call and the identity.
  action.OnExecute = [&](rtl::TBasicAction& AAction) { runs += &AAction == &action; };
  EXPECT_TRUE(action.Execute());
  EXPECT_EQ(runs, 1);
}
