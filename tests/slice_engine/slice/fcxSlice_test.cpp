/*
 * Checks how a slice turns recorded changes into recomputation steps and a single alert at the end
 * of a bracket. TRecordingSlice logs each overridden step before running the real one, while the
 * fixture collects the alerts and counts the start and stop events. A table of cases then fixes
 * the exact steps, regions and sort types for many combinations of changes. The remaining tests
 * cover nesting and errors in brackets, binding to cubes and filter managers, alerts received from
 * them, the selection after a load, and script texts. Binding sends alerts of its own, so tests
 * normally call Bind, which forgets them, before they look at the log.
 */
#include "slice_engine/slice/fcxSlice.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cube_store/base/fcxError.h"
#include "cube_store/component/fcxAlerts.h"
#include "cube_store/cube/fcxCube.h"
#include "cube_store/filter/fcxFilterManager.h"
#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxPageContainer.h"
#include "slice_engine/slice/fcxSliceFields.h"
#include "tests/slice_engine/support/fcxSliceTestCube.h"

namespace {

// A slice that writes down every step of its recomputations.
class TRecordingSlice : public TfcxSlice {
 public:
  // Entries are a step name followed by the axis or the flags as 0 and 1: "clear 1 0" keeps the
  // fields and drops the level arrays, "order X 1" orders X for a change of filters alone.
  std::vector<std::string> Steps;
  // Runs inside the cell computation: a setter or an error in the middle of a recomputation.
  std::function<void()> DuringCompute;

  // The entry is written before the call to the base class, here and in the other overrides. Steps
  // that the base class runs from within a step therefore follow it in the log, and a step that
  // throws is still listed.
  void ClearData(bool AKeepFields, bool AKeepLevelArrays) override {
    Steps.push_back("clear " + std::to_string(AKeepFields) + " " +
                    std::to_string(AKeepLevelArrays));
    TfcxSlice::ClearData(AKeepFields, AKeepLevelArrays);
  }

 protected:
  // Compares with the container that is X at this moment, so after a transpose the letter follows
  // the role of the axis and not the object.
  std::string Axis(const TfcxAxisContainer& AAxis) const {
    return &AAxis == XAxisContainer() ? "X" : "Y";
  }
  void FillSourceTree(TfcxAxisContainer& AAxis) override {
    Steps.push_back("fill " + Axis(AAxis));
    TfcxSlice::FillSourceTree(AAxis);
  }
  void OrderSourceTree(TfcxAxisContainer& AAxis, bool AOnlyFilters) override {
    Steps.push_back("order " + Axis(AAxis) + " " + std::to_string(AOnlyFilters));
    TfcxSlice::OrderSourceTree(AAxis, AOnlyFilters);
  }
  void BuildLevels(TfcxAxisContainer& AAxis, bool AOnlyFilters) override {
    Steps.push_back("levels " + Axis(AAxis) + " " + std::to_string(AOnlyFilters));
    TfcxSlice::BuildLevels(AAxis, AOnlyFilters);
  }
  void ComputeCells() override {
    Steps.push_back("compute");
    // The hook runs before the real computation. If it throws, the log already holds "compute"
    // although no cells were calculated.
    if (DuringCompute) DuringCompute();
    TfcxSlice::ComputeCells();
  }
  void SortByMeasureValues(TfcxAxisContainer& AAxis) override {
    Steps.push_back("sort " + Axis(AAxis));
    TfcxSlice::SortByMeasureValues(AAxis);
  }
  void RefreshDerivedValues() override {
    Steps.push_back("refresh");
    TfcxSlice::RefreshDerivedValues();
  }
  void FillVisibleNodes(TfcxAxisContainer& AAxis) override {
    Steps.push_back("visible " + Axis(AAxis));
    TfcxSlice::FillVisibleNodes(AAxis);
  }
  void ResetTopN() override {
    Steps.push_back("topn reset");
    TfcxSlice::ResetTopN();
  }
  void ApplyTopN() override {
    Steps.push_back("topn apply");
    TfcxSlice::ApplyTopN();
  }
  void NeedCompile() override {
    Steps.push_back("compile");
    TfcxSlice::NeedCompile();
  }
};

// Copies of an alert's parts, because the handler receives the alert by reference and the tests
// look at it after the handler has returned.
struct TAlert {
  TfcxSliceChangeType Type;
  TfcxRegionsOfField Regions;
  TfcxChangesInSlice Changes;
};

class fcxSliceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The cast is unchecked: it relies on the slice passing its own alert type to OnChanged.
    FSlice.OnChanged = [this](TfcxComponent*, const TfcxChangeAlert& AAlert) {
      const auto& LAlert = static_cast<const TfcxSliceChangeAlert&>(AAlert);
      FAlerts.push_back({LAlert.SliceChangeType(), LAlert.Regions(), LAlert.ChangesInSlice()});
    };
    FSlice.OnStartChange = [this](TfcxComponent*) { ++FStarts; };
    FSlice.OnStopChange = [this](TfcxComponent*) { ++FStops; };
  }

  // Binding already builds the slice fields and sends alerts, so the log is emptied afterwards and
  // a test sees what it causes itself.
  void Bind() {
    FSlice.SetCube(&FCube.Cube());
    Forget();
  }
  // Resets what the fixture recorded, not the slice: its pending changes, its open brackets and
  // its layout stay as they are.
  void Forget() {
    FSlice.Steps.clear();
    FAlerts.clear();
    FStarts = 0;
    FStops = 0;
  }
  // StartChange opens the bracket that ApplyChanges closes with the given changes. Without the
  // first call the close would be ignored, as ACloseWithoutAnOpenBracketIsIgnored shows.
  void Close(TfcxChangesInSlice AChanges) {
    FSlice.StartChange();
    FSlice.ApplyChanges(AChanges);
  }

  // Declared before FSlice, so the slice is destroyed first, while its cube is still there.
  TfcxSliceTestCube FCube;
  TRecordingSlice FSlice;
  std::vector<TAlert> FAlerts;
  int FStarts = 0;
  int FStops = 0;
};

using S = std::vector<std::string>;
// What the alert names when filters or the top n change: both axes, the page and the cells can all
// look different then.
const TfcxRegionsOfField CAll{rf_Page, rf_CapXAx, rf_CapYAx, rf_CapFacts};

// One row of the table: the changes a bracket is closed with, the sort types set beforehand, and
// everything that must be observed afterwards.
struct TPassCase {
  const char* Name;
  TfcxChangesInSlice Changes;
  TfcxTypeSortAxis XSort, YSort;
  // Compared as a whole, so a missing, additional or misplaced step fails the case. Where they
  // occur, fill, order and levels stand before compute because the cells need the finished axes,
  // the sorts by measure values stand after it because they need the cells, and the visible nodes
  // come at the end.
  S Steps;
  // An empty set does not mean that nothing was computed: replacing the filter manager rebuilds
  // everything, yet its alert names no region and carries chs_Created instead.
  TfcxRegionsOfField Regions;
  // Changes the recomputation adds to those closed with.
  TfcxChangesInSlice Added;
  // Differs from the sort types above where a pass drops a sort by the selected line and falls
  // back to sorting by axis values.
  TfcxTypeSortAxis XSortAfter, YSortAfter;
};

// An axis that ends a pass as V has no sort step in the table, since its order is already settled
// when the tree is ordered.
constexpr TfcxTypeSortAxis V = md_tsa_ByAxisValue, T = md_tsa_ByTotalValue, L = md_tsa_BySelected;

// Take "X group expansion": both axes start as L. X keeps its sort and gets "sort X" after
// compute. Y was sorted by an X line that may be gone, so it falls back to V, is filled again, and
// chs_CapYAxis is added to the alert. Filters alone keep the level arrays ("clear 1 1") and order
// with the flag 1; together with changed fields or a script it is "clear 1 0" and 0.
const TPassCase CPassCases[] = {
    {"filters only",
     {chs_FiltersChanged},
     V,
     V,
     S{"clear 1 1", "topn reset", "order X 1", "order Y 1", "levels X 1", "levels Y 1", "compute",
       "visible X", "visible Y"},
     CAll,
     {},
     V,
     V},
    {"top n only",
     {chs_TopNChanged},
     V,
     V,
     S{"clear 1 1", "topn reset", "order X 1", "order Y 1", "levels X 1", "levels Y 1", "compute",
       "visible X", "visible Y"},
     CAll,
     {},
     V,
     V},
    {"filters and X fields",
     {chs_FiltersChanged, chs_CapXAxis},
     V,
     V,
     S{"clear 1 0", "topn reset", "fill X", "order X 0", "order Y 0", "levels X 0", "levels Y 0",
       "compute", "visible X", "visible Y"},
     CAll,
     {},
     V,
     V},
    {"a load",
     {chs_FiltersChanged, chs_CapXAxis, chs_CapYAxis, chs_Load},
     L,
     T,
     S{"clear 1 0", "topn reset", "fill X", "fill Y", "order X 0", "order Y 0", "levels X 0",
       "levels Y 0", "compute", "sort X", "sort Y", "visible X", "visible Y"},
     CAll,
     {},
     L,
     T},
    {"filters keep a sort by the selected line while the other axis has no fields",
     {chs_FiltersChanged},
     L,
     L,
     S{"clear 1 1", "topn reset", "order X 1", "order Y 1", "levels X 1", "levels Y 1", "compute",
       "sort X", "sort Y", "visible X", "visible Y"},
     CAll,
     {},
     L,
     L},
    {"filters with a structure change drop sorts by the selected line",
     {chs_FiltersChanged, chs_CapYAxis},
     L,
     T,
     S{"clear 1 0", "topn reset", "fill Y", "order X 0", "order Y 0", "levels X 0", "levels Y 0",
       "compute", "sort Y", "visible X", "visible Y"},
     CAll,
     {},
     V,
     T},
    {"X fields",
     {chs_CapXAxis},
     V,
     V,
     S{"topn reset", "fill X", "order X 0", "levels X 0", "compute", "visible X", "visible Y"},
     {rf_CapXAx, rf_CapFacts},
     {},
     V,
     V},
    {"Y fields",
     {chs_CapYAxis},
     V,
     V,
     S{"topn reset", "fill Y", "order Y 0", "levels Y 0", "compute", "visible X", "visible Y"},
     {rf_CapYAx, rf_CapFacts},
     {},
     V,
     V},
    {"X fields rebuild a Y sorted by the selected X line",
     {chs_CapXAxis},
     V,
     L,
     S{"topn reset", "fill X", "order X 0", "levels X 0", "fill Y", "order Y 0", "levels Y 0",
       "compute", "visible X", "visible Y"},
     {rf_CapXAx, rf_CapYAx, rf_CapFacts},
     {chs_CapYAxis},
     V,
     V},
    {"X group expansion",
     {chs_ExpandXGroup},
     L,
     L,
     S{"topn reset", "order X 0", "levels X 0", "fill Y", "order Y 0", "levels Y 0", "compute",
       "sort X", "visible X", "visible Y"},
     {rf_CapXAx, rf_CapYAx, rf_CapFacts},
     {chs_CapYAxis},
     L,
     V},
    {"Y group expansion",
     {chs_ExpandYGroup},
     L,
     L,
     S{"topn reset", "fill X", "order X 0", "levels X 0", "order Y 0", "levels Y 0", "compute",
       "sort Y", "visible X", "visible Y"},
     {rf_CapXAx, rf_CapYAx, rf_CapFacts},
     {chs_CapXAxis},
     V,
     L},
    {"measures",
     {chs_CapMeasures},
     V,
     T,
     S{"topn reset", "compute", "sort Y", "visible X", "visible Y"},
     {rf_CapXAx, rf_CapYAx, rf_CapFacts},
     {},
     V,
     T},
    {"measures drop both sorts by the selected line",
     {chs_CapMeasures},
     L,
     L,
     S{"topn reset", "fill X", "order X 0", "levels X 0", "fill Y", "order Y 0", "levels Y 0",
       "compute", "visible X", "visible Y"},
     {rf_CapXAx, rf_CapYAx, rf_CapFacts},
     {chs_CapXAxis, chs_CapYAxis},
     V,
     V},
    {"X sort type, axis sorted by values",
     {chs_XTypeSort},
     V,
     V,
     S{"visible X"},
     {rf_CapXAx, rf_CapFacts},
     {},
     V,
     V},
    {"X sort type, axis sorted by totals",
     {chs_XTypeSort},
     T,
     V,
     S{"sort X", "visible X"},
     {rf_CapXAx, rf_CapFacts},
     {},
     T,
     V},
    {"Y sort type",
     {chs_YTypeSort},
     V,
     L,
     S{"sort Y", "visible Y"},
     {rf_CapYAx, rf_CapFacts},
     {},
     V,
     L},
    {"Y total position",
     {chs_YTotalPosition},
     V,
     V,
     S{"refresh", "visible Y"},
     {rf_CapYAx, rf_CapFacts},
     {},
     V,
     V},
    {"X axis type",
     {chs_XAxisType},
     V,
     V,
     S{"refresh", "visible X"},
     {rf_CapXAx, rf_CapFacts},
     {},
     V,
     V},
    {"X sort direction",
     {chs_XSortDirection},
     V,
     V,
     S{"visible X"},
     {rf_CapXAx, rf_CapFacts},
     {},
     V,
     V},
    {"Y node expansion",
     {chs_ExpandYNode},
     V,
     V,
     S{"visible Y"},
     {rf_CapYAx, rf_CapFacts},
     {},
     V,
     V},
    {"hidden zero rows",
     {chs_NeedFillVisibleY},
     V,
     V,
     S{"visible Y"},
     {rf_CapYAx, rf_CapFacts},
     {},
     V,
     V},
    {"script", {chs_Script}, V, V, S{"compile"}, {}, {}, V, V},
    {"script of a measure",
     {chs_Script, chs_CapMeasures},
     V,
     V,
     S{"compile", "topn reset", "compute", "visible X", "visible Y"},
     {rf_CapXAx, rf_CapYAx, rf_CapFacts},
     {},
     V,
     V},
    {"script with filters",
     {chs_Script, chs_FiltersChanged},
     V,
     V,
     S{"compile", "clear 1 0", "topn reset", "order X 0", "order Y 0", "levels X 0", "levels Y 0",
       "compute", "visible X", "visible Y"},
     CAll,
     {},
     V,
     V},
    {"page content", {chs_Page}, V, V, S{}, {rf_Page}, {}, V, V},
    {"page caption width", {chs_CapPageWidth}, V, V, S{}, {rf_Page}, {}, V, V},
    {"measure content", {chs_Fact}, V, V, S{}, {rf_CapFacts}, {}, V, V},
    {"X header content", {chs_XAxis}, V, V, S{}, {rf_CapXAx}, {}, V, V},
    {"column width", {chs_ColWidth}, V, V, S{}, {rf_CapXAx, rf_CapFacts}, {}, V, V},
    {"axes exchanged", {chs_ChangeAxis}, V, V, S{}, {rf_CapXAx, rf_CapYAx, rf_CapFacts}, {}, V, V},
    {"default sizes", {chs_DefaultColWidth}, V, V, S{}, {}, {}, V, V},
    {"filter manager replaced",
     {chs_SetFilterManager},
     L,
     T,
     S{"clear 0 0", "fill X", "fill Y", "topn reset", "order X 0", "order Y 0", "levels X 0",
       "levels Y 0", "compute", "visible X", "visible Y"},
     {},
     {chs_Created},
     V,
     T},
    {"cube data changed",
     {chs_CubeChanged, chs_CapXAxis},
     V,
     V,
     S{"clear 0 0", "fill X", "fill Y", "topn reset", "order X 0", "order Y 0", "levels X 0",
       "levels Y 0", "compute", "visible X", "visible Y"},
     {},
     {chs_Created},
     V,
     V},
};

// Joins the recording fixture with one row of the table as its parameter, so every row runs on a
// fresh slice and cube.
class fcxSlicePassTest : public fcxSliceTest, public ::testing::WithParamInterface<TPassCase> {};

// The slice has no axis fields and no measures here. The steps therefore depend on the changes and
// the sort types alone, not on data.
TEST_P(fcxSlicePassTest, RunsTheStepsOfItsChanges) {
  const TPassCase& C = GetParam();
  Bind();
  FSlice.XAxisContainer()->SetDefaultTypeSort(C.XSort);
  FSlice.YAxisContainer()->SetDefaultTypeSort(C.YSort);
  // Setting the sort types may itself leave steps and alerts; they are dropped, so the log holds
  // the one close under test.
  Forget();
  Close(C.Changes);
  EXPECT_EQ(FSlice.Steps, C.Steps);
  ASSERT_EQ(FAlerts.size(), 1u);
  // The alert reports the changes passed in and also those the recomputation had to add, and its
  // type is derived from that union.
  EXPECT_EQ(FAlerts[0].Changes, C.Changes | C.Added);
  EXPECT_EQ(FAlerts[0].Regions, C.Regions);
  EXPECT_EQ(FAlerts[0].Type, fcxSliceChangeTypeOf(C.Changes | C.Added));
  EXPECT_EQ(FSlice.XAxisContainer()->DefaultTypeSort(), C.XSortAfter);
  EXPECT_EQ(FSlice.YAxisContainer()->DefaultTypeSort(), C.YSortAfter);
  // After a pass nothing may be left over: a remaining change would be repeated by the next
  // bracket, and a remaining count would keep later alerts from going out.
  EXPECT_TRUE(FSlice.PendingChanges().Empty());
  EXPECT_EQ(FSlice.ChangeCount(), 0);
  EXPECT_EQ(FStops, 1);
}

// GoogleTest accepts only letters, digits and underscores in these names, so other characters are
// replaced: "X sort type, axis sorted by values" becomes "X_sort_type__axis_sorted_by_values". The
// results have to stay unique, which matters when a case is added.
INSTANTIATE_TEST_SUITE_P(Passes, fcxSlicePassTest, ::testing::ValuesIn(CPassCases),
                         [](const auto& AInfo) {
                           std::string LName;
                           // The cast below is needed because isalnum is undefined for negative
                           // values other than EOF, which a plain char can have.
                           for (char C : std::string(AInfo.param.Name))
                             LName += std::isalnum(static_cast<unsigned char>(C)) ? C : '_';
                           return LName;
                         });

// There is nothing to compute over a closed cube, so no step runs and no region is named, but
// listeners still learn that something changed.
TEST_F(fcxSliceTest, WithoutAnActiveCubeOnlyTheAlertGoesOut) {
  FCube.Cube().SetActive(false);
  Bind();
  Close({chs_FiltersChanged, chs_CapXAxis});
  EXPECT_TRUE(FSlice.Steps.empty());
  ASSERT_EQ(FAlerts.size(), 1u);
  EXPECT_TRUE(FAlerts[0].Regions.Empty());
  Forget();
  // A change of the cube must drop the old data even if the new cube is closed; as nothing is
  // built afterwards, chs_Created must be absent.
  Close({chs_SetCube});
  EXPECT_EQ(FSlice.Steps, S{"clear 0 0"});
  EXPECT_FALSE(FAlerts[0].Changes.Contains(chs_Created));
}

// Opening the bracket is announced at once, before it is known whether anything will change. An
// empty close therefore leaves one start without a stop or an alert.
TEST_F(fcxSliceTest, AnEmptyBracketSendsNothing) {
  Bind();
  FSlice.BeginUpdate();
  FSlice.EndUpdate();
  EXPECT_EQ(FStarts, 1);
  EXPECT_EQ(FStops, 0);
  EXPECT_TRUE(FAlerts.empty());
  EXPECT_EQ(FSlice.ChangeCount(), 0);
}

// The inner EndUpdate lowers the count from 2 to 1 and sends nothing; its change waits for the
// outer one, which reports both in one alert with one start and one stop.
TEST_F(fcxSliceTest, NestedBracketsSendOneAlertWithTheUnion) {
  Bind();
  FSlice.BeginUpdate();
  FSlice.SetDefaultColWidth(FSlice.DefaultColWidth() + 10);
  FSlice.BeginUpdate();
  FSlice.SetHideColZeros(true);
  FSlice.EndUpdate();
  EXPECT_TRUE(FAlerts.empty());
  FSlice.EndUpdate();
  ASSERT_EQ(FAlerts.size(), 1u);
  EXPECT_EQ(FAlerts[0].Changes, (TfcxChangesInSlice{chs_DefaultColWidth, chs_NeedFillVisibleX}));
  EXPECT_EQ(FStarts, 1);
  EXPECT_EQ(FStops, 1);
}

// A setter called while cells are computed must neither start a second recomputation nor leave a
// bracket open.
TEST_F(fcxSliceTest, ASetterInsideARecomputationIsDroppedAndLeaksNoCount) {
  Bind();
  const int LWidth = FSlice.DefaultColWidth();
  FSlice.DuringCompute = [&] { FSlice.SetHideRowZeros(true); };
  Close({chs_CapMeasures});
  // The hook is removed so that later recomputations in this test run undisturbed.
  FSlice.DuringCompute = nullptr;
  EXPECT_EQ(FSlice.ChangeCount(), 0);
  ASSERT_EQ(FAlerts.size(), 1u);
  EXPECT_EQ(FAlerts[0].Changes, TfcxChangesInSlice{chs_CapMeasures});
  // The value is stored, only its change is not recorded; the next bracket recomputes.
  EXPECT_TRUE(FSlice.HideRowZeros());
  // The second alert names the width alone, which proves that the change of the row setting was
  // not kept for later.
  FSlice.SetDefaultColWidth(LWidth + 1);
  ASSERT_EQ(FAlerts.size(), 2u);
  EXPECT_EQ(FAlerts[1].Changes, TfcxChangesInSlice{chs_DefaultColWidth});
}

// When a step throws, the exception reaches the caller, the count still returns to 0 and no alert
// claims success. The changes stay pending so that the next close can repeat the work.
TEST_F(fcxSliceTest, AnErrorDuringARecomputationLeavesTheSliceAbleToRecompute) {
  Bind();
  FSlice.DuringCompute = [] { throw std::runtime_error("cell failure"); };
  EXPECT_THROW(Close({chs_CapMeasures}), std::runtime_error);
  FSlice.DuringCompute = nullptr;
  EXPECT_EQ(FSlice.ChangeCount(), 0);
  EXPECT_TRUE(FAlerts.empty());
  // The failed changes are redone by the next close.
  EXPECT_EQ(FSlice.PendingChanges(), TfcxChangesInSlice{chs_CapMeasures});
  Forget();
  // chs_Page alone runs no step, so the steps seen here all come from the pending chs_CapMeasures.
  Close({chs_Page});
  ASSERT_EQ(FAlerts.size(), 1u);
  EXPECT_EQ(FAlerts[0].Changes, (TfcxChangesInSlice{chs_CapMeasures, chs_Page}));
  EXPECT_EQ(FSlice.Steps, (S{"topn reset", "compute", "visible X", "visible Y"}));
}

// Here the error comes from a handler within the setter and not from the recomputation. The
// bracket is closed while the exception passes through, and the change made up to then is still
// reported.
TEST_F(fcxSliceTest, AnErrorInsideASettersBracketClosesIt) {
  Bind();
  FSlice.OnAfterAddSliceFieldToRegion = [](int, TfcxRegionOfField) {
    throw std::runtime_error("handler failure");
  };
  EXPECT_THROW(FSlice.XAxisContainer()->AddSliceFieldToRegion(FSlice.GetSliceField(0), 0, true),
               std::runtime_error);
  EXPECT_EQ(FSlice.ChangeCount(), 0);
  ASSERT_EQ(FAlerts.size(), 1u);
  EXPECT_EQ(FAlerts[0].Changes, TfcxChangesInSlice{chs_CapXAxis});
}

// The count must not drop below 0. If it did, the next setter's bracket would not be seen as the
// outermost one and its alert would be lost.
TEST_F(fcxSliceTest, ACloseWithoutAnOpenBracketIsIgnored) {
  Bind();
  FSlice.ApplyChanges({chs_CapXAxis});
  EXPECT_EQ(FSlice.ChangeCount(), 0);
  EXPECT_TRUE(FAlerts.empty());
  // The count was left intact, so an ordinary setter again gives exactly one alert.
  FSlice.SetHideColZeros(true);
  EXPECT_EQ(FAlerts.size(), 1u);
}

// Setting a value that is already there must not even open a bracket, while a real change sends
// one alert with exactly the listed changes. The cases share one slice, so their order matters:
// "hide column zeros" assigns the current value before the next case changes it.
TEST_F(fcxSliceTest, SettersActOnlyOnAChange) {
  Bind();
  const struct {
    const char* Name;
    std::function<void()> Set;
    TfcxChangesInSlice Changes;
  } LCases[] = {
      {"hide column zeros", [&] { FSlice.SetHideColZeros(FSlice.HideColZeros()); }, {}},
      {"hide column zeros on", [&] { FSlice.SetHideColZeros(true); }, {chs_NeedFillVisibleX}},
      {"hide row zeros on", [&] { FSlice.SetHideRowZeros(true); }, {chs_NeedFillVisibleY}},
      {"hide total for single",
       [&] { FSlice.SetHideTotalForSingleValue(false); },
       {chs_NeedFillVisibleX, chs_NeedFillVisibleY}},
      {"unattached filters",
       [&] { FSlice.SetClearUnattachedFieldsFilter(true); },
       {chs_FiltersChanged}},
      {"row height",
       [&] { FSlice.SetDefaultRowHeight(FSlice.DefaultRowHeight() + 1); },
       {chs_DefaultRowHeight}},
      {"same row height", [&] { FSlice.SetDefaultRowHeight(FSlice.DefaultRowHeight()); }, {}},
      {"transpose", [&] { FSlice.Transpose(); }, {chs_ChangeAxis}},
  };
  for (const auto& C : LCases) {
    Forget();
    C.Set();
    // An empty set means that the setter returned early, hence the check of the start count as
    // well as of the alerts.
    if (C.Changes.Empty()) {
      EXPECT_EQ(FStarts, 0) << C.Name;
      EXPECT_TRUE(FAlerts.empty()) << C.Name;
    } else {
      ASSERT_EQ(FAlerts.size(), 1u) << C.Name;
      EXPECT_EQ(FAlerts[0].Changes, C.Changes) << C.Name;
    }
  }
}

// Calls SetCube directly instead of Bind, because Bind would throw away the alerts that are
// checked at the end.
TEST_F(fcxSliceTest, BindingACubeMakesOneSliceFieldPerCubeField) {
  EXPECT_TRUE(FSlice.OwnsFilterManager());
  EXPECT_EQ(FSlice.Cube(), nullptr);
  FSlice.SetCube(&FCube.Cube());
  EXPECT_TRUE(FSlice.Active());
  EXPECT_EQ(FSlice.FilterManager()->Cube(), &FCube.Cube());
  ASSERT_EQ(FSlice.SliceFieldCount(), 5);
  EXPECT_EQ(FSlice.SliceFields().IndexOfField("PRICE"), 3);
  ASSERT_FALSE(FAlerts.empty());
  EXPECT_TRUE(FAlerts.back().Changes.Contains(chs_SetCube));
  EXPECT_TRUE(FAlerts.back().Changes.Contains(chs_Created));
  EXPECT_EQ(FAlerts.back().Type, scht_All);
  // The measures pseudo-field stands in the page region of a fresh layout.
  EXPECT_EQ(FSlice.MeasuresContainer()->Container(), FSlice.PageContainer());
}

// The filters of another cube cannot apply to this slice's records. The call is refused quietly:
// the old manager stays and no alert goes out.
TEST_F(fcxSliceTest, AFilterManagerOfAnotherCubeIsRefused) {
  Bind();
  TfcxSliceTestCube LOther;
  TfcxFilterManager LManager;
  LManager.SetCube(&LOther.Cube());
  TfcxFilterManager* LOwn = FSlice.FilterManager();
  FSlice.SetFilterManager(&LManager);
  EXPECT_EQ(FSlice.FilterManager(), LOwn);
  EXPECT_TRUE(FAlerts.empty());
}

// A slice is never left without a filter manager: nil asks for a new one, which takes over the
// cube of the slice.
TEST_F(fcxSliceTest, NilGivesAFreshOwnFilterManagerOnTheSameCube) {
  Bind();
  FSlice.SetFilterManager(nullptr);
  ASSERT_NE(FSlice.FilterManager(), nullptr);
  EXPECT_TRUE(FSlice.OwnsFilterManager());
  EXPECT_EQ(FSlice.FilterManager()->Cube(), &FCube.Cube());
  // The previous own manager was freed: the slice owns the new one only.
  ASSERT_EQ(FSlice.ComponentCount(), 1);
  EXPECT_EQ(FSlice.Components(0), static_cast<rtl::TComponent*>(FSlice.FilterManager()));
  ASSERT_EQ(FAlerts.size(), 1u);
  EXPECT_TRUE(FAlerts[0].Changes.Contains(chs_SetFilterManager));
}

// A manager from outside is listened to but not owned, so it does not appear among the slice's
// components. It is held by a pointer here so that the test can destroy it while the slice is
// still in use.
TEST_F(fcxSliceTest, AForeignFilterManagerIsSharedAndLetGoWhenDestroyed) {
  auto LManager = std::make_unique<TfcxFilterManager>();
  LManager->SetCube(&FCube.Cube());
  // A slice without cube takes the manager's.
  FSlice.SetFilterManager(LManager.get());
  EXPECT_EQ(FSlice.Cube(), &FCube.Cube());
  EXPECT_FALSE(FSlice.OwnsFilterManager());
  EXPECT_EQ(FSlice.ComponentCount(), 0);
  EXPECT_TRUE(LManager->ListnersManager().Contains(&FSlice));
  EXPECT_EQ(FSlice.SliceFieldCount(), 5);
  // The slice must notice the destruction and replace the manager with one of its own on the same
  // cube; otherwise it would keep a dangling pointer.
  LManager.reset();
  EXPECT_TRUE(FSlice.OwnsFilterManager());
  EXPECT_EQ(FSlice.FilterManager()->Cube(), &FCube.Cube());
}

// The reverse of the case above where a slice without a cube takes the manager's: whichever side
// has a cube passes it to the other.
TEST_F(fcxSliceTest, AManagerWithoutCubeGetsTheSlicesCube) {
  Bind();
  TfcxFilterManager LManager;
  FSlice.SetFilterManager(&LManager);
  EXPECT_EQ(FSlice.FilterManager(), &LManager);
  EXPECT_EQ(LManager.Cube(), &FCube.Cube());
  FSlice.SetFilterManager(nullptr);  // before the manager goes
}

// The cube is destroyed while the slice still points to it. The slice, its own filter manager and
// the slice fields must all let go of it.
TEST_F(fcxSliceTest, TheDestructionOfTheCubeUnbindsIt) {
  auto LCube = std::make_unique<TfcxSliceTestCube>();
  FSlice.SetCube(&LCube->Cube());
  LCube.reset();
  EXPECT_EQ(FSlice.Cube(), nullptr);
  EXPECT_EQ(FSlice.FilterManager()->Cube(), nullptr);
  EXPECT_EQ(FSlice.SliceFieldCount(), 0);
}

// Closing and opening the cube rebuilds the slice from nothing: the five slice fields come back,
// but their places on the axis and the page do not.
TEST_F(fcxSliceTest, ReopeningTheCubeEmptiesEveryRegion) {
  Bind();
  ASSERT_TRUE(FSlice.XAxisContainer()->AddSliceFieldToRegion(FSlice.GetSliceField(0), 0, true));
  ASSERT_EQ(FSlice.PageContainer()->AddFilterField(FSlice.GetSliceField(1)), 0);
  FCube.Cube().SetActive(false);
  FCube.Cube().SetActive(true);
  EXPECT_EQ(FSlice.XAxisContainer()->Fields().Count(), 0);
  EXPECT_EQ(FSlice.PageContainer()->Fields().Count(), 0);
  EXPECT_EQ(FSlice.SliceFieldCount(), 5);
  EXPECT_TRUE(FAlerts.back().Changes.Contains(chs_Created));
}

// The two containers exchange their roles and keep their contents, which is why the test compares
// pointers and no step has to run. The flag for the base axis of the measures turns with them, so
// the measures keep the same container as their base.
TEST_F(fcxSliceTest, TransposeTwiceRestoresTheAxesAndComputesNothing) {
  Bind();
  TfcxAxisContainer* LX = FSlice.XAxisContainer();
  TfcxAxisContainer* LY = FSlice.YAxisContainer();
  ASSERT_TRUE(LX->AddSliceFieldToRegion(FSlice.GetSliceField(0), 0, true));
  const bool LBase = FSlice.MeasuresContainer()->BaseAxisIsX();
  Forget();
  FSlice.Transpose();
  EXPECT_EQ(FSlice.XAxisContainer(), LY);
  EXPECT_EQ(FSlice.YAxisContainer(), LX);
  EXPECT_EQ(LX->Region(), rf_CapYAx);
  EXPECT_EQ(LY->Region(), rf_CapXAx);
  EXPECT_EQ(FSlice.MeasuresContainer()->BaseAxisIsX(), !LBase);
  FSlice.Transpose();
  EXPECT_EQ(FSlice.XAxisContainer(), LX);
  EXPECT_EQ(LX->Region(), rf_CapXAx);
  EXPECT_EQ(FSlice.MeasuresContainer()->BaseAxisIsX(), LBase);
  EXPECT_TRUE(FSlice.Steps.empty());
  ASSERT_EQ(FAlerts.size(), 2u);
  EXPECT_EQ(FAlerts[1].Changes, TfcxChangesInSlice{chs_ChangeAxis});
}

// A selection read from a file may lie outside the grid built afterwards. Column 3 and row 7 are
// brought back to 0, the only cell there is, and measure 9 becomes -1 because no measure exists.
TEST_F(fcxSliceTest, ALoadClampsTheSelection) {
  Bind();
  FSlice.XAxisContainer()->SetDefaultTypeSort(md_tsa_ByTotalValue);
  FSlice.InternalSetSelected(3, 7, 9, 1, 2);
  Close({chs_FiltersChanged, chs_Load});
  // One cell per axis (the grand totals) and no measure.
  EXPECT_EQ(FSlice.SelectedCol(), 0);
  EXPECT_EQ(FSlice.SelectedRow(), 0);
  EXPECT_EQ(FSlice.SelectedMeasure(), -1);
  // The additional total is not an index into the grid, so the value 1 given above passes
  // unchanged.
  EXPECT_EQ(FSlice.SelectedColAdditionalTotal(), 1);
  // The axis sorted by totals sorts by the measure the slice selected.
  EXPECT_EQ(FSlice.YAxisContainer()->SelectedMeasureIndex(), -1);
  EXPECT_FALSE(FSlice.SortSelectionLoaded());
}

// The counterpart of the test above: with the flag set, the load must not overwrite the sort
// selection with that of the slice. Measure index 5 survives although there are no measures.
TEST_F(fcxSliceTest, ALoadedSortSelectionIsKept) {
  Bind();
  FSlice.XAxisContainer()->SetDefaultTypeSort(md_tsa_ByTotalValue);
  FSlice.YAxisContainer()->SetSortSelection(0, 0, 5, -1);
  FSlice.SetSortSelectionLoaded(true);
  Close({chs_FiltersChanged, chs_Load});
  EXPECT_EQ(FSlice.YAxisContainer()->SelectedMeasureIndex(), 5);
  // The flag counts for one load and is cleared by it, so a later load without a sort selection of
  // its own is not affected.
  EXPECT_FALSE(FSlice.SortSelectionLoaded());
}

// Without measures a cell request must still give a usable cell: it repeats the column and row
// asked for, even outside the grid, with measure index -1 and an empty text.
TEST_F(fcxSliceTest, MeasureCellsWithoutMeasures) {
  Bind();
  TfcxMeasureCell LCell = FSlice.GetMeasureCell(2, 3);
  EXPECT_EQ(LCell.MeasureIndex, -1);
  EXPECT_EQ(LCell.Col, 2);
  EXPECT_EQ(LCell.Row, 3);
  EXPECT_EQ(LCell.Alignment, rtl::taRightJustify);
  EXPECT_TRUE(LCell.StrValue.empty());
  TfcxDataCellPos LPos;
  EXPECT_FALSE(FSlice.ColRowToDataCellPos(0, 0, LPos));  // the measures stand on the page
  ASSERT_EQ(FSlice.XAxisContainer()->InsertMeasuresField(0), 0);
  EXPECT_EQ(FSlice.GetMeasureCell(0, 0).MeasureIndex, -1);  // no visible measure
  // ColCount is one past the last column and -1 lies before the first; both are answered with
  // false.
  EXPECT_FALSE(FSlice.ColRowToDataCellPos(FSlice.ColCount(), 0, LPos));
  EXPECT_FALSE(FSlice.ColRowToDataCellLevels(-1, 0, LPos));
}

// The result tells whether the action is of a kind the slice handles, not whether it had an
// effect: a foreign action gives false, while an engine action without an owner gives true and
// changes nothing.
TEST_F(fcxSliceTest, ExecuteActionTakesEveryEngineAction) {
  Bind();
  rtl::TBasicAction LOther;
  EXPECT_FALSE(FSlice.ExecuteAction(&LOther));
  TfcxAction LOwnerless(std::make_unique<TfcxChangeAlert>(at_Cube));
  EXPECT_TRUE(FSlice.ExecuteAction(&LOwnerless));
  EXPECT_TRUE(FAlerts.empty());
}

// Maps alerts of the cube and of the filter manager to the changes the slice reports. An empty set
// stands for an alert that is accepted but concerns nothing the slice shows, such as new groups of
// a field on no axis.
TEST_F(fcxSliceTest, CubeAndFilterAlertsBecomeSliceChanges) {
  Bind();
  const struct {
    const char* Name;
    // Selects the sender: the action is created as a component of the cube or of the filter
    // manager.
    bool FromCube;
    std::function<std::unique_ptr<TfcxChangeAlert>()> Alert;
    TfcxChangesInSlice Changes;
  } LCases[] = {
      {"redraw",
       true,
       [] {
         return std::make_unique<TfcxCubeChangeAlert>(ccht_NeedRedraw,
                                                      TfcxChangesInCube{chc_Caption});
       },
       {chs_XAxis, chs_YAxis, chs_Page, chs_Fact}},
      {"groups of no axis field",
       true,
       [] {
         return std::make_unique<TfcxCubeChangeAlert>(ccht_Field, 0,
                                                      TfcxChangesInCube{chc_GroupsChanged});
       },
       {}},
      {"data through the filter manager only",
       true,
       [] {
         return std::make_unique<TfcxCubeChangeAlert>(ccht_ChangesInData,
                                                      TfcxChangesInCube{chc_AppendedData});
       },
       {}},
      {"all filters",
       false,
       [] {
         return std::make_unique<TfcxFiltersChangeAlert>(fcht_All,
                                                         TfcxChangesInFilters{chf_Changed});
       },
       {chs_FilterManagerChanged, chs_Created}},
      {"enabled items",
       false,
       [] {
         return std::make_unique<TfcxFiltersChangeAlert>(
             fcht_EnabledItems, TfcxChangesInFilters{chf_ActivedFilterChanged});
       },
       {chs_FiltersChanged}},
      {"disabled items",
       false,
       [] {
         return std::make_unique<TfcxFiltersChangeAlert>(
             fcht_DisabledItems, TfcxChangesInFilters{chf_NonActivedFilterChanged});
       },
       {}},
      {"filter redraw",
       false,
       [] {
         return std::make_unique<TfcxFiltersChangeAlert>(fcht_NeedRedraw,
                                                         TfcxChangesInFilters{chf_Captions});
       },
       {chs_XAxis, chs_YAxis, chs_Page, chs_Fact}},
  };
  for (const auto& C : LCases) {
    // The cases share one slice, so the log is emptied before each of them.
    Forget();
    rtl::TComponent& LOwner = C.FromCube ? static_cast<rtl::TComponent&>(FCube.Cube())
                                         : static_cast<rtl::TComponent&>(*FSlice.FilterManager());
    TfcxAction* LAction = LOwner.CreateOwned<TfcxAction>(C.Alert());
    EXPECT_TRUE(FSlice.ExecuteAction(LAction)) << C.Name;
    LOwner.RemoveComponent(LAction);
    if (C.Changes.Empty()) {
      EXPECT_TRUE(FAlerts.empty()) << C.Name;
    } else {
      ASSERT_EQ(FAlerts.size(), 1u) << C.Name;
      EXPECT_EQ(FAlerts[0].Changes, C.Changes) << C.Name;
    }
    // Whatever the alert was, its handling must not leave a bracket open, or the following cases
    // would send nothing.
    EXPECT_EQ(FSlice.ChangeCount(), 0) << C.Name;
  }
}

// A deletion arrives as two alerts. The first opens a bracket and leaves it open, so the slice
// computes nothing while the split is being removed; the second closes it. The count goes from 0
// to 1 and back to 0, with one alert at the end.
TEST_F(fcxSliceTest, TheSplitDeletionPairIsOneBracket) {
  Bind();
  auto Send = [&](TfcxChangeInCube AChange) {
    TfcxAction* LAction =
        FCube.Cube().CreateOwned<TfcxAction>(std::make_unique<TfcxCubeSplitsChangeAlert>(
            ccht_OneSplit, 0, nullptr, -1, TfcxChangesInCube{AChange}));
    FSlice.ExecuteAction(LAction);
    FCube.Cube().RemoveComponent(LAction);
  };
  Send(chc_DeletingOneSplit);
  EXPECT_EQ(FSlice.ChangeCount(), 1);
  EXPECT_TRUE(FAlerts.empty());
  Send(chc_DeletedOneSplit);
  EXPECT_EQ(FSlice.ChangeCount(), 0);
  ASSERT_EQ(FAlerts.size(), 1u);
  EXPECT_EQ(FAlerts[0].Changes, TfcxChangesInSlice{chs_FiltersChanged});
  // A completion without its announcement brings its own bracket.
  Send(chc_DeletedOneSplit);
  EXPECT_EQ(FSlice.ChangeCount(), 0);
  EXPECT_EQ(FAlerts.size(), 2u);
}

// Follows an attribute field through its life: the first alert creates its slice field, the
// deletion announcement removes it from the slice and its axis, and the completion reports the
// result.
TEST_F(fcxSliceTest, SplitAlertsAddAndRemoveSliceFields) {
  Bind();
  TfcxCommonField* LRegion = FCube.Cube().Fields().GetItem(0);
  TfcxCommonField* LZone = FCube.AddAttribute(0, "zone");
  auto Send = [&](TfcxChangeInCube AChange) {
    TfcxAction* LAction = FCube.Cube().CreateOwned<TfcxAction>(
        std::make_unique<TfcxCubeSplitsChangeAlert>(ccht_OneSplit, 0, LRegion, 0,
                                                    TfcxChangesInCube{AChange}));
    TfcxStopChangeGuard LFree([&] { FCube.Cube().RemoveComponent(LAction); });
    FSlice.ExecuteAction(LAction);
  };
  // A new slice field stands in no region yet, so the slice asks for a redraw and reports no
  // change of structure.
  Send(chc_AddedOneSplit);
  ASSERT_NE(FSlice.SliceFields().GetItemByCubeField(LZone), nullptr);
  EXPECT_EQ(FAlerts.back().Changes, (TfcxChangesInSlice{chs_XAxis, chs_YAxis, chs_Page, chs_Fact}));
  ASSERT_TRUE(FSlice.XAxisContainer()->AddSliceFieldToRegion(FSlice.GetSliceFieldByName("zone"), 0,
                                                             true));
  Forget();
  // The field must be gone already at the announcement, since the cube is about to delete it. The
  // alert is held back because the bracket is still open.
  Send(chc_DeletingOneSplit);
  EXPECT_EQ(FSlice.SliceFields().GetItemByCubeField(LZone), nullptr);
  EXPECT_EQ(FSlice.XAxisContainer()->Fields().Count(), 0);
  EXPECT_TRUE(FAlerts.empty());
  Send(chc_DeletedOneSplit);
  ASSERT_EQ(FAlerts.size(), 1u);
  // The union of two causes: the field left the X axis at the announcement, and the completion
  // adds the change of filters.
  EXPECT_EQ(FAlerts[0].Changes, (TfcxChangesInSlice{chs_CapXAxis, chs_FiltersChanged}));
}

// The announcement opens a bracket that the completion would close. If removing the field throws
// in between, no completion may follow, so the bracket has to be closed at once or the slice would
// stay silent from then on.
TEST_F(fcxSliceTest, AnErrorWhileASplitFieldIsRemovedClosesTheBracket) {
  Bind();
  TfcxCommonField* LRegion = FCube.Cube().Fields().GetItem(0);
  FCube.AddAttribute(0, "zone");
  TfcxAction* LAdded = FCube.Cube().CreateOwned<TfcxAction>(
      std::make_unique<TfcxCubeSplitsChangeAlert>(ccht_OneSplit, 0, LRegion, 0,
                                                  TfcxChangesInCube{chc_AddedOneSplit}));
  FSlice.ExecuteAction(LAdded);
  FCube.Cube().RemoveComponent(LAdded);
  ASSERT_TRUE(FSlice.YAxisContainer()->AddSliceFieldToRegion(FSlice.GetSliceFieldByName("zone"), 0,
                                                             true));
  FSlice.OnBeforeRemoveSliceFieldFromRegion = [](const TfcxString&, TfcxRegionOfField, bool&) {
    throw std::runtime_error("refused loudly");
  };
  Forget();
  TfcxAction* LDeleting = FCube.Cube().CreateOwned<TfcxAction>(
      std::make_unique<TfcxCubeSplitsChangeAlert>(ccht_OneSplit, 0, LRegion, 0,
                                                  TfcxChangesInCube{chc_DeletingOneSplit}));
  EXPECT_THROW(FSlice.ExecuteAction(LDeleting), std::runtime_error);
  FCube.Cube().RemoveComponent(LDeleting);
  EXPECT_EQ(FSlice.ChangeCount(), 0);
  ASSERT_EQ(FAlerts.size(), 1u);
  FSlice.OnBeforeRemoveSliceFieldFromRegion = nullptr;
  // An ordinary setter sends its own alert again, which shows that no bracket was left behind.
  FSlice.SetHideRowZeros(true);
  EXPECT_EQ(FAlerts.size(), 2u);
}

// Clear takes the fields off the axes and puts the script back to its empty frame, but the five
// slice fields are there afterwards, since they are rebuilt from the cube.
TEST_F(fcxSliceTest, ClearResetsTheLayoutAndTheScript) {
  Bind();
  ASSERT_TRUE(FSlice.YAxisContainer()->AddSliceFieldToRegion(FSlice.GetSliceField(1), 0, true));
  FSlice.Script()->SetText("x");
  Forget();
  FSlice.Clear();
  EXPECT_EQ(FSlice.YAxisContainer()->Fields().Count(), 0);
  EXPECT_EQ(FSlice.SliceFieldCount(), 5);
  EXPECT_EQ(FSlice.Script()->Lines(), (std::vector<std::string>{"begin", "", "end."}));
  ASSERT_EQ(FAlerts.size(), 1u);
  // The rebuild's own bracket joins the one of the clear.
  EXPECT_EQ(FAlerts[0].Changes,
            (TfcxChangesInSlice{chs_CapXAxis, chs_CapYAxis, chs_CapPage, chs_Created}));
}

// A field counts as a dimension only while it stands in a region: region is found under another
// letter case, whereas qty, which was not placed, is neither a dimension nor a measure.
TEST_F(fcxSliceTest, RemoveSliceFieldFromContainersAndDimensions) {
  Bind();
  TfcxSliceField* LRegion = FSlice.GetSliceFieldByName("region");
  ASSERT_TRUE(FSlice.XAxisContainer()->AddSliceFieldToRegion(LRegion, 0, true));
  EXPECT_TRUE(FSlice.HasDimension("REGION"));
  EXPECT_FALSE(FSlice.HasDimension("qty"));
  EXPECT_FALSE(FSlice.HasMeasure("qty"));
  TfcxRegionOfField LFound;
  EXPECT_EQ(FSlice.FindSliceFieldInRegions(LRegion, LFound), 0);
  EXPECT_EQ(LFound, rf_CapXAx);
  Forget();
  FSlice.RemoveSliceFieldFromContainers(LRegion);
  // A field that is not found gives the position -1 and sets the region to rf_None, so the value
  // of the earlier search does not remain in LFound.
  EXPECT_EQ(FSlice.FindSliceFieldInRegions(LRegion, LFound), -1);
  EXPECT_EQ(LFound, rf_None);
  ASSERT_EQ(FAlerts.size(), 1u);
  EXPECT_EQ(FAlerts[0].Changes, TfcxChangesInSlice{chs_CapXAxis});
}

// Region keeps the caption of the cube and follows its new label. The caption of qty was set in
// the slice, so the update must not replace it; only the reset gives it back to the cube.
TEST_F(fcxSliceTest, DisplayLabelsFollowTheCubeUnlessChangedInTheSlice) {
  Bind();
  TfcxSliceField* LRegion = FSlice.GetSliceFieldByName("region");
  TfcxSliceField* LQty = FSlice.GetSliceFieldByName("qty");
  LQty->SetCaption("Quantity");
  auto* LRegionCube = static_cast<TfcxCommonSliceCubeField*>(LRegion)->CubeField();
  auto* LQtyCube = static_cast<TfcxCommonSliceCubeField*>(LQty)->CubeField();
  FSlice.UpdateDisplayLabel(LRegionCube, "Area");
  FSlice.UpdateDisplayLabel(LQtyCube, "Amount");
  EXPECT_EQ(LRegion->Caption(), "Area");
  EXPECT_EQ(LQty->Caption(), "Quantity");
  FSlice.ResetDisplayLabelOfFields();
  EXPECT_EQ(LQty->Caption(), LQtyCube->CubeFieldDisplayLabel());
}

// An empty script still needs a body and gets "begin end;". In other scripts each "end." becomes
// "end;" whatever its letter case, because the text becomes a procedure within a larger script;
// "END." turns into "END;" and "end.x" into "end;x".
TEST_F(fcxSliceTest, BuildScriptFunction) {
  EXPECT_EQ(FSlice.BuildScriptFunction("func_0", ""),
            "procedure func_0(var Result: Variant);\r\nbegin end;");
  EXPECT_EQ(FSlice.BuildScriptFunction("func_1", "begin Result := 1; END. end.x"),
            "procedure func_1(var Result: Variant);\r\nbegin Result := 1; END; end;x");
  // A handler replaces the built-in conversion completely: its result is returned without the
  // procedure header.
  FSlice.OnConvertScript = [](TfcxSlice*, const TfcxString& AName, const TfcxString& AScript) {
    return AName + ":" + AScript;
  };
  EXPECT_EQ(FSlice.BuildScriptFunction("f", "s"), "f:s");
}

// Runs without a cube. Loading from an empty stream is answered with false and is not an error,
// and a save still writes a document, recognised here by the first two characters of its XML
// declaration.
TEST_F(fcxSliceTest, AnEmptyStreamHoldsNoLayoutAndASaveWritesTheXMLForm) {
  rtl::TMemoryStream LStream;
  EXPECT_FALSE(FSlice.LoadFromStream(LStream));
  FSlice.SaveToStream(LStream, {});
  LStream.SetPosition(0);
  char LHead[2] = {};
  LStream.ReadBuffer(LHead, 2);
  EXPECT_EQ(std::string(LHead, 2), "<?");
}

}  // namespace
