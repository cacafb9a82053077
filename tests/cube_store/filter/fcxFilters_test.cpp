/*
 * Exercises filters through a TfcxFilterManager, which creates them and hands them back by index
 * or name. The fixture gives each test a new manager and gathers the change sets it reports into a
 * list, so a test can compare exactly what was sent. One test builds a filter directly, with no
 * manager, and expects the constructor to throw.
 */
#include "cube_store/filter/fcxFilters.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "cube_store/filter/fcxFilterManager.h"

namespace {

class fcxFiltersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The cast is unchecked, so it relies on the manager passing a TfcxFiltersChangeAlert here.
    FManager.OnChanged = [this](TfcxComponent*, const TfcxChangeAlert& AAlert) {
      FAlerts.push_back(static_cast<const TfcxFiltersChangeAlert&>(AAlert).ChangesInFilters());
    };
  }
  TfcxFilterManager FManager;
  std::vector<TfcxChangesInFilters> FAlerts;
};

TEST_F(fcxFiltersTest, EachKindDescribesItself) {
  FManager.CreateEventFilter("ev", "Event");
  FManager.CreateExpressionFilter("ex", "Expression", "");
  FManager.CreateScriptFilter("sc", "Script", "");
  struct TCase {
    int Index;
    TfcxFilterType Type;
    const char* Description;
    bool HasFilteredValues;
  };
  // Index 0 is taken by a unique value filter before the three Create calls, which then fill 1 to
  // 3 in call order.
  for (const TCase& LCase : {TCase{0, ft_ByUniqueValue, "No filter", false},
                             TCase{1, ft_ByEvent, "", true},
                             TCase{2, ft_BySimpleExpression, "", true},
                             TCase{3, ft_ByScript, "", true}}) {
    TfcxFilter* LFilter = FManager.GetFilter(LCase.Index);
    EXPECT_EQ(LFilter->FilterType(), LCase.Type) << LCase.Index;
    EXPECT_EQ(LFilter->Description(), LCase.Description) << LCase.Index;
    EXPECT_EQ(LFilter->HasFilteredValues(), LCase.HasFilteredValues) << LCase.Index;
    EXPECT_TRUE(LFilter->Active());
    EXPECT_TRUE(LFilter->RecordPasses(0));
    EXPECT_TRUE(LFilter->CommitState());
    EXPECT_EQ(LFilter->FilterManager(), &FManager);
  }
}

TEST_F(fcxFiltersTest, ActiveSendsOnlyWhenItChanges) {
  TfcxFilter* LFilter = FManager.GetFilter(FManager.CreateEventFilter("ev", "Event"));
  // Drops whatever creation reported. The new filter is already active, so setting true again must
  // leave the list empty.
  FAlerts.clear();
  LFilter->SetActive(true);
  EXPECT_TRUE(FAlerts.empty());
  LFilter->SetActive(false);
  LFilter->SetActive(false);
  EXPECT_FALSE(LFilter->Active());
  EXPECT_EQ(FAlerts, std::vector<TfcxChangesInFilters>{{chf_ActivedFilterChanged}});
}

TEST_F(fcxFiltersTest, ANameTakenByAnotherFilterIsRefused) {
  TfcxFilter* LFilter = FManager.GetFilter(FManager.CreateEventFilter("ev", "Event"));
  // The filter at index 0 holds this name, so the call changes nothing and does not throw.
  LFilter->SetName("#UVFILTER");
  EXPECT_EQ(LFilter->Name(), "ev");
  LFilter->SetName("renamed");
  EXPECT_EQ(LFilter->Name(), "renamed");
  // Lookup by name ignores case.
  EXPECT_EQ(FManager.GetFilterIndexByName("RENAMED"), 1);
  EXPECT_EQ(FManager.GetFilterByName("ev"), nullptr);
}

TEST_F(fcxFiltersTest, AFilterNeedsAManager) {
  EXPECT_THROW(TfcxEventFilter(nullptr, "c", "n"), std::invalid_argument);
}

}  // namespace
