/*
 * Drives a filter manager over small in-memory cubes of one integer column and checks what a
 * record pass leaves behind: reject bits, the two index maps, counts and alerts. The helpers make
 * that visible: an event filter with a fixed reject set logs the calls it receives, a listener
 * stores the actions passed on, and a fake slice answers which cube it works on. Tests mostly bind
 * a cube, add filters, clear the alerts this caused, act, and compare the counts and alerts that
 * follow. Later tests cover the XML, stream and file forms, cube alerts, and the lifetimes of
 * cube, manager and slice.
 */
#include "cube_store/filter/fcxFilterManager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cube_store/base/fcxError.h"
#include "cube_store/cube/fcxCube.h"
#include "platform/data/rtlMemDataSet.h"
#include "platform/xml/rpXML.h"
#include "tests/cube_store/support/fcxTestDataSource.h"

namespace {

// An event filter that rejects the records it is given and logs the transaction calls it gets.
class TRejectFilter : public TfcxEventFilter {
 public:
  // The name also serves as the caption. The set holds record indexes, not values of the column,
  // so records appended later pass unless their index is in it.
  TRejectFilter(TfcxFilterManager* AManager, const std::string& AName, std::set<int> ARejected)
      : TfcxEventFilter(AManager, AName, AName), Rejected(std::move(ARejected)) {}

  // True means the record passes. Asked counts the calls, so a test can tell a pass that consulted
  // this filter from one that left it out.
  bool RecordPasses(int ARecIndex) override {
    ++Asked;
    return Rejected.count(ARecIndex) == 0;
  }
  // The three transaction overrides only write to the log. Rejected is neither saved nor restored,
  // so a rollback leaves the set as the test last assigned it.
  void SaveState() override { Log.push_back("save"); }
  bool CommitState() override {
    Log.push_back("commit");
    return Commits;
  }
  void RestoreState() override { Log.push_back("restore"); }
  void LoadFromXML(const TrpXMLItem& AItem) override { Log.push_back("load " + AItem.Name()); }

  std::set<int> Rejected;
  // The answer CommitState gives. False makes EndUpdate go on to RestoreState, which turns the
  // commit into a rollback.
  bool Commits = true;
  int Asked = 0;
  std::vector<std::string> Log;
};

// Records the sender of every action it is offered and, for cube alerts, the change set (the
// action itself is freed once it has been sent).
class TListener : public rtl::TComponent {
 public:
  // Returns true for every TfcxAction, with or without a cube alert in it, and false for other
  // actions and for null, since the cast then yields null.
  bool ExecuteAction(rtl::TBasicAction* AAction) override {
    auto* LAction = dynamic_cast<TfcxAction*>(AAction);
    if (LAction == nullptr) return false;
    Senders.push_back(LAction->Owner());
    // Filter alerts from the manager arrive here as well and fail this cast. CubeChanges can
    // therefore be shorter than Senders, and equal positions in the two need not belong together.
    if (auto* LCube = dynamic_cast<TfcxCubeChangeAlert*>(LAction->ChangeAlert()))
      CubeChanges.push_back(LCube->ChangesInCube());
    return true;
  }
  std::vector<rtl::TComponent*> Senders;
  std::vector<TfcxChangesInCube> CubeChanges;
};

// A slice as the cube store sees it: it works on one cube and logs ClearFilterManager.
class TFakeSlice : public TfcxAbstractSlice {
 public:
  void InternalSetSelected(int, int, int, int, int) override {}
  void SaveToStream(rtl::TStream&, TfcxItemsForStoreWithSlice) override {}
  bool LoadFromStream(rtl::TStream&) override { return false; }
  // Compares addresses only, so a slice whose WorksOn is null matches no real cube. Tests switch
  // WorksOn to steer which cube a manager may bind.
  bool CubeIsEqual(TfcxCube* ACube) override { return ACube == WorksOn; }
  void UpdateDisplayLabel(TfcxCubeField*, const TfcxString&) override {}
  void ResetDisplayLabelOfFields() override {}
  void ClearFilterManager() override { ++Cleared; }

  TfcxCube* WorksOn = nullptr;
  int Cleared = 0;
};

// A cube of ARows records over one integer column "n".
class TTestCube {
 public:
  // The dataset is filled and the source attached before Open, which reads the records through
  // them. Column n equals the record index, so filtering value 1 hits record 1.
  explicit TTestCube(int ARows) {
    Fill(Data, ARows);
    Source.SetSourceDataSet(&Data);
    Cube.SetDataSource(&Source);
    Cube.SetCubeSource(fccs_DataSource);
    Cube.Open();
  }
  // Appends ACount more records from a dataset of their own.
  void Append(int ACount) {
    // Values start at 0 again, so Append(2) on a cube of seven adds records 7 and 8 with the
    // values 0 and 1, which the column already has.
    Fill(More, ACount);
    MoreSource.SetSourceDataSet(&More);
    Cube.SetDataSource(&MoreSource);
    Cube.AppendData();
  }
  // Defines the column as well as the rows, so it is meant for a dataset that has no fields yet. A
  // count of 0 leaves an empty dataset that still has its column.
  static void Fill(rtl::TMemDataSet& ADataSet, int ACount) {
    ADataSet.AddFieldDef("n", rtl::ftInteger);
    ADataSet.CreateDataSet();
    for (int I = 0; I < ACount; ++I) ADataSet.AppendRecord({int32_t(I)});
  }
  // Members are destroyed in reverse order, so the cube goes first while the sources and datasets
  // it was opened on still exist. Keep Cube last.
  rtl::TMemDataSet Data;
  TfcxTestDataSource Source;
  rtl::TMemDataSet More;
  TfcxTestDataSource MoreSource;
  TfcxCube Cube;
};

// A copy of what one filter alert carried, taken inside the callback so that tests need not hold
// on to the alert itself.
struct TAlert {
  TfcxFiltersChangeType Type;
  TfcxChangesInFilters Changes;
};

// Binds a manager to an open cube of seven records and collects its alerts. FTestCube is declared
// before FManager, so the manager is destroyed first and can still reach the cube to leave it.
class fcxFilterManagerTest : public ::testing::Test {
 protected:
  explicit fcxFilterManagerTest(int ARows = 7) : FTestCube(ARows) {}
  void SetUp() override {
    ASSERT_TRUE(FTestCube.Cube.Active());
    FManager.SetCube(&FTestCube.Cube);
    // Hooked up after SetCube, so the alert of the first binding is not recorded and each test
    // starts with an empty FAlerts.
    FManager.OnChanged = [this](TfcxComponent*, const TfcxChangeAlert& AAlert) {
      const auto& LAlert = static_cast<const TfcxFiltersChangeAlert&>(AAlert);
      FAlerts.push_back({LAlert.FiltersChangeType(), LAlert.ChangesInFilters()});
    };
  }
  // Adds an active reject filter and hands back a plain pointer to it. The manager owns the
  // filter, so the pointer is good only until the filter is deleted. Adding sends an alert, which
  // is why many tests clear FAlerts right afterwards.
  TRejectFilter* AddReject(const std::string& AName, std::set<int> ARejected) {
    auto LFilter = std::make_unique<TRejectFilter>(&FManager, AName, std::move(ARejected));
    TRejectFilter* LResult = LFilter.get();
    // Index 0 belongs to the built-in unique-value filter and -1 means a refused name, so an added
    // filter has an index above 0.
    EXPECT_GT(FManager.AddFilter(std::move(LFilter)), 0);
    return LResult;
  }

  TTestCube FTestCube;
  TfcxFilterManager FManager;
  std::vector<TAlert> FAlerts;
};

TEST(fcxFilterManagerUnbound, StartsWithTheUniqueValueFilterAlone) {
  TfcxFilterManager LManager;
  ASSERT_EQ(LManager.FilterCount(), 1);
  TfcxUVFilter* LUV = LManager.UVFilter();
  EXPECT_EQ(LManager.GetFilter(0), LUV);
  EXPECT_EQ(LUV->Name(), "#UVFilter");
  EXPECT_EQ(LUV->Caption(), "Unique values filter");
  EXPECT_EQ(LUV->FilterType(), ft_ByUniqueValue);
  EXPECT_EQ(LManager.GetFilterByName("#uvfilter"), LUV);
  EXPECT_TRUE(LManager.OnlyAvailableSupport());
  EXPECT_FALSE(LManager.StoreEnabledValues());
  EXPECT_FALSE(LManager.Opened());
  EXPECT_EQ(LManager.Cube(), nullptr);
  EXPECT_EQ(LManager.GoodRecCount(), 0);
  // Without a map the good index is the record index itself, with no range check, even when there
  // are no records. The opposite direction does check its range and answers -1.
  EXPECT_EQ(LManager.GetGoodIndex(3), 3);
  EXPECT_EQ(LManager.GetAbsIndex(0), -1);
  EXPECT_FALSE(LManager.GetRecFilter(0));
  EXPECT_EQ(LManager.CommonScript(), nullptr);
  EXPECT_EQ(LManager.GetCommonScriptChangedTick(), 0u);
  EXPECT_THROW(LManager.GetFilter(1), rtl::EListError);
}

TEST(fcxFilterManagerUnbound, TransactionsNeedACube) {
  TfcxFilterManager LManager;
  // With no cube bound the call does nothing: it opens neither a transaction nor a bracket, so
  // there is nothing to end afterwards.
  LManager.BeginUpdate();
  EXPECT_FALSE(LManager.Updating());
  EXPECT_EQ(LManager.ChangeCount(), 0);
}

TEST(fcxFilterManagerUnbound, ActionsOtherThanAlertsAreNotHandled) {
  TfcxFilterManager LManager;
  rtl::TBasicAction LPlain;
  // This action carries no change alert. The manager still reports it as handled, because the
  // result depends on the type of the action and not on its content.
  TfcxAction LAlertAction;
  EXPECT_FALSE(LManager.ExecuteAction(&LPlain));
  EXPECT_TRUE(LManager.ExecuteAction(&LAlertAction));
}

// Records, those rejected, and what the manager must show for them.
struct TPatternCase {
  const char* Name;
  int Records;
  std::set<int> Rejected;
  std::vector<int32_t> Good;  // expected good index map; empty: none
  std::vector<int32_t> Abs;   // expected absolute index map; empty: none
  std::vector<uint8_t> Bits;  // expected bit bytes; empty: none
};

// Good maps a record to its place among the passing ones, or -1; Abs maps that place back; Bits
// has one bit per record, lowest bit first, set when rejected. With record 5 of 7 rejected, record
// 6 moves to place 5, Abs[5] is 6 and the byte is 0x20. With every other of 10 rejected, records
// 1, 3, 5 and 7 give 0xAA and record 9 gives 0x02 in the second byte.
const TPatternCase kPatterns[] = {
    {"nothing filtered", 7, {}, {}, {}, {}},
    {"all filtered", 7, {0, 1, 2, 3, 4, 5, 6}, {-1, -1, -1, -1, -1, -1, -1}, {}, {0x7F}},
    {"record 5 filtered", 7, {5}, {0, 1, 2, 3, 4, -1, 5}, {0, 1, 2, 3, 4, 6}, {0x20}},
    {"first record filtered", 4, {0}, {-1, 0, 1, 2}, {1, 2, 3}, {0x01}},
    {"record 8 of 9", 9, {8}, {0, 1, 2, 3, 4, 5, 6, 7, -1}, {0, 1, 2, 3, 4, 5, 6, 7}, {0x00, 0x01}},
    {"every other of 10",
     10,
     {1, 3, 5, 7, 9},
     {0, -1, 1, -1, 2, -1, 3, -1, 4, -1},
     {0, 2, 4, 6, 8},
     {0xAA, 0x02}},
    {"no records", 0, {}, {}, {}, {}},
};

// The bool switches the tracking of available values. Each pattern runs with it on and off against
// the same expectations, so both ways of making the pass must leave identical bits, maps and
// counts.
class fcxFilterManagerPatterns : public ::testing::TestWithParam<std::tuple<TPatternCase, bool>> {};

TEST_P(fcxFilterManagerPatterns, BitsMapsAndCountsFollowTheRejectedRecords) {
  const auto& [LCase, LOnlyAvailable] = GetParam();
  TTestCube LCube(LCase.Records);
  TfcxFilterManager LManager;
  LManager.SetOnlyAvailableSupport(LOnlyAvailable);
  LManager.SetCube(&LCube.Cube);
  ASSERT_TRUE(LManager.Opened());
  ASSERT_EQ(LManager.RecordCount(), LCase.Records);
  auto LOwned = std::make_unique<TRejectFilter>(&LManager, "reject", LCase.Rejected);
  TRejectFilter* LFilter = LOwned.get();
  ASSERT_EQ(LManager.AddFilter(std::move(LOwned)), 1);

  const int LFiltered = static_cast<int>(LCase.Rejected.size());
  EXPECT_EQ(LManager.FilterRecCount(), LFiltered);
  EXPECT_EQ(LFilter->FilterRecCount(), LFiltered);
  EXPECT_EQ(LManager.GoodRecCount(), LCase.Records - LFiltered);
  const auto LBits = LManager.RecordBits();
  EXPECT_EQ(std::vector<uint8_t>(LBits.begin(), LBits.end()), LCase.Bits);
  const auto LGood = LManager.GoodIndexMap();
  EXPECT_EQ(std::vector<int32_t>(LGood.begin(), LGood.end()), LCase.Good);
  const auto LAbs = LManager.AbsIndexMap();
  EXPECT_EQ(std::vector<int32_t>(LAbs.begin(), LAbs.end()), LCase.Abs);

  for (int I = 0; I < LCase.Records; ++I) {
    const bool LRejected = LCase.Rejected.count(I) != 0;
    EXPECT_EQ(LManager.GetRecFilter(I), LRejected) << I;
    EXPECT_EQ(LManager.GetGoodIndex(I), LCase.Good.empty() ? I : LCase.Good[I]) << I;
  }
  // An empty Abs stands for identity, except in the case where all records are filtered. There the
  // count is 0, the loop does not run, and the empty map is never taken for identity.
  const int LGoodCount = LManager.GoodRecCount();
  for (int G = 0; G < LGoodCount; ++G)
    EXPECT_EQ(LManager.GetAbsIndex(G), LCase.Abs.empty() ? G : LCase.Abs[G]) << G;
  // Indexes outside the range give -1 only while maps exist. With nothing filtered GetGoodIndex
  // returns its argument unchanged, so the check would not hold there.
  if (LFiltered > 0) {
    EXPECT_EQ(LManager.GetGoodIndex(-1), -1);
    EXPECT_EQ(LManager.GetGoodIndex(LCase.Records), -1);
    EXPECT_EQ(LManager.GetAbsIndex(-1), -1);
    EXPECT_EQ(LManager.GetAbsIndex(LGoodCount), -1);
  }
  // A record outside the range counts as not filtered, whether or not there are bits.
  EXPECT_FALSE(LManager.GetRecFilter(-1));
  EXPECT_FALSE(LManager.GetRecFilter(LCase.Records));

  // Lifting the filter frees every array and answers by identity again.
  LFilter->SetActive(false);
  EXPECT_EQ(LManager.GoodRecCount(), LCase.Records);
  EXPECT_TRUE(LManager.RecordBits().empty());
  EXPECT_TRUE(LManager.GoodIndexMap().empty());
  EXPECT_TRUE(LManager.AbsIndexMap().empty());
  // Holds for the case with no records too, since identity has no upper bound.
  EXPECT_EQ(LManager.GetGoodIndex(2), 2);
}

INSTANTIATE_TEST_SUITE_P(Cases, fcxFilterManagerPatterns,
                         ::testing::Combine(::testing::ValuesIn(kPatterns), ::testing::Bool()),
                         [](const auto& AInfo) {
                           // Test names may contain only letters, digits and underscores, so every
                           // other character is replaced. "record 8 of 9" with the bool set
                           // becomes "record_8_of_9_available"; the suffix keeps the two runs of a
                           // pattern apart.
                           std::string LName = std::get<0>(AInfo.param).Name;
                           for (char& C : LName)
                             if (!std::isalnum(static_cast<unsigned char>(C))) C = '_';
                           return LName + (std::get<1>(AInfo.param) ? "_available" : "_plain");
                         });

TEST_F(fcxFilterManagerTest, RecalculatingReusesTheArraysAndStartsFromNothing) {
  TRejectFilter* LFilter = AddReject("reject", {1, 2});
  FManager.StartChange();
  // Assigning the set tells the manager nothing. The change passed to StopChange is what sets off
  // the new pass.
  LFilter->Rejected = {6};
  FManager.StopChange({chf_ActivedFilterChanged});
  const auto LGood = FManager.GoodIndexMap();
  EXPECT_EQ(std::vector<int32_t>(LGood.begin(), LGood.end()),
            (std::vector<int32_t>{0, 1, 2, 3, 4, 5, -1}));
  const auto LBits = FManager.RecordBits();
  // Only bit 6 is set. Had the pass not cleared the old byte, bits 1 and 2 of the earlier set
  // would remain and give 0x46.
  EXPECT_EQ(std::vector<uint8_t>(LBits.begin(), LBits.end()), std::vector<uint8_t>{0x40});
  EXPECT_EQ(FManager.GetAbsIndex(5), 5);
}

TEST_F(fcxFilterManagerTest, TheFirstRejectingFilterInOrderCountsTheRecord) {
  for (bool LOnlyAvailable : {false, true}) {
    FManager.SetOnlyAvailableSupport(LOnlyAvailable);
    TRejectFilter* LFirst = AddReject("first", {1, 2});
    TRejectFilter* LSecond = AddReject("second", {2, 3});
    // Both filters reject record 2, but only the earlier one counts it: 2 for the first and 1 for
    // the second. The filters' counts thus add up to the manager's 3, which leaves 4 of the 7
    // records.
    EXPECT_EQ(LFirst->FilterRecCount(), 2);
    EXPECT_EQ(LSecond->FilterRecCount(), 1);
    EXPECT_EQ(FManager.FilterRecCount(), 3);
    EXPECT_EQ(FManager.GoodRecCount(), 4);
    // Both names must be free again, since the second round adds filters under the same names and
    // a taken name is refused.
    FManager.DeleteFilter("first");
    FManager.DeleteFilter("second");
  }
}

TEST_F(fcxFilterManagerTest, AnInactiveFilterIsNotAsked) {
  TRejectFilter* LFilter = AddReject("reject", {0});
  FAlerts.clear();
  FManager.SetActiveFilter(1, false);
  EXPECT_FALSE(FManager.GetActiveFilter(1));
  ASSERT_EQ(FAlerts.size(), 1u);
  // The slices keep their layout: only the records that pass change.
  EXPECT_EQ(FAlerts[0].Changes, TfcxChangesInFilters{chf_ActivedFilterChanged});
  EXPECT_EQ(FAlerts[0].Type, fcht_EnabledItems);
  // Adding the filter already ran a pass that asked it about records, so the count is cleared to
  // see the next pass alone.
  LFilter->Asked = 0;
  FManager.CalcFilter();
  EXPECT_EQ(LFilter->Asked, 0);
  EXPECT_EQ(FManager.GoodRecCount(), 7);
}

TEST_F(fcxFilterManagerTest, PlaceholderFiltersTestEveryRecordButRejectNone) {
  EXPECT_EQ(FManager.CreateEventFilter("ev", "Event"), 1);
  EXPECT_EQ(FManager.CreateExpressionFilter("ex", "Expression", "[n] > 1"), 2);
  EXPECT_EQ(FManager.CreateScriptFilter("sc", "Script", "Result := True;"), 3);
  EXPECT_EQ(FManager.GetFilter(1)->FilterType(), ft_ByEvent);
  EXPECT_EQ(FManager.GetFilter(2)->FilterType(), ft_BySimpleExpression);
  EXPECT_EQ(FManager.GetFilter(3)->FilterType(), ft_ByScript);
  EXPECT_EQ(FManager.GetFilter(2)->Caption(), "Expression");
  EXPECT_EQ(FManager.GoodRecCount(), 7);
  EXPECT_TRUE(FManager.RecordBits().empty());
  // No bracket is open, so each of the three calls sends an alert of its own.
  ASSERT_EQ(FAlerts.size(), 3u);
  for (const TAlert& LAlert : FAlerts) {
    EXPECT_EQ(LAlert.Type, fcht_EnabledItems);
    EXPECT_EQ(LAlert.Changes, TfcxChangesInFilters{chf_ActivedFilterChanged});
  }
}

TEST_F(fcxFilterManagerTest, CreatingAFilterUnderATakenNameSendsNothing) {
  ASSERT_EQ(FManager.CreateEventFilter("ev", "Event"), 1);
  FAlerts.clear();
  // Names are compared without regard to case, so "EV" collides with "ev". The built-in filter's
  // name is taken from the start, and AddFilter follows the same rule.
  EXPECT_EQ(FManager.CreateEventFilter("EV", "again"), -1);
  EXPECT_EQ(FManager.CreateScriptFilter("#UVFilter", "again", ""), -1);
  EXPECT_EQ(FManager.AddFilter(std::make_unique<TRejectFilter>(&FManager, "ev", std::set<int>{})),
            -1);
  EXPECT_TRUE(FAlerts.empty());
  EXPECT_EQ(FManager.FilterCount(), 2);
}

TEST_F(fcxFilterManagerTest, AFilterOfAnotherManagerIsRefused) {
  TfcxFilterManager LOther;
  // A taken name is answered with -1, but a filter built for another manager, or a null one, is a
  // caller's mistake and raises an exception.
  EXPECT_THROW(FManager.AddFilter(std::make_unique<TRejectFilter>(&LOther, "x", std::set<int>{})),
               std::invalid_argument);
  EXPECT_THROW(FManager.AddFilter(nullptr), std::invalid_argument);
}

TEST_F(fcxFilterManagerTest, DeletingSendsWhetherTheFilterWasActive) {
  AddReject("on", {0});
  AddReject("off", {1})->SetActive(false);
  FAlerts.clear();
  FManager.DeleteFilter("unknown");
  // The built-in filter cannot be deleted. The request is ignored just like one for an unknown
  // name, so the count stays at three: the built-in one, "on" and "off".
  FManager.DeleteFilter("#UVFilter");
  EXPECT_TRUE(FAlerts.empty());
  EXPECT_EQ(FManager.FilterCount(), 3);
  FManager.DeleteFilter("OFF");
  FManager.DeleteFilter("on");
  ASSERT_EQ(FAlerts.size(), 2u);
  // An inactive filter rejected nothing, so removing it leaves the passing records alone and the
  // alert has the milder type for disabled items.
  EXPECT_EQ(FAlerts[0].Changes, TfcxChangesInFilters{chf_NonActivedFilterChanged});
  EXPECT_EQ(FAlerts[0].Type, fcht_DisabledItems);
  EXPECT_EQ(FAlerts[1].Changes, TfcxChangesInFilters{chf_ActivedFilterChanged});
  EXPECT_EQ(FManager.FilterCount(), 1);
  EXPECT_EQ(FManager.GoodRecCount(), 7);
}

TEST_F(fcxFilterManagerTest, NestedBracketsSendOneAlert) {
  int LStops = 0;
  FManager.OnStopChange = [&LStops](TfcxComponent*) { ++LStops; };
  FManager.StartChange();
  FManager.StartChange();
  FManager.CreateEventFilter("a", "a");
  FManager.SetActiveFilter(1, false);
  // The inner close only adds its change to the pending set. The outer one closes with an empty
  // set, yet its alert carries everything gathered since the first StartChange.
  FManager.StopChange({chf_Captions});
  EXPECT_TRUE(FAlerts.empty());
  FManager.StopChange({});
  ASSERT_EQ(FAlerts.size(), 1u);
  EXPECT_EQ(FAlerts[0].Changes, (TfcxChangesInFilters{chf_ActivedFilterChanged, chf_Captions}));
  EXPECT_EQ(FAlerts[0].Type, fcht_EnabledItems);
  EXPECT_EQ(LStops, 1);
  EXPECT_TRUE(FManager.PendingChanges().Empty());
  EXPECT_EQ(FManager.ChangeCount(), 0);
}

TEST_F(fcxFilterManagerTest, ClosingWithoutChangesLeavesNoTrace) {
  int LStops = 0;
  FManager.OnStopChange = [&LStops](TfcxComponent*) { ++LStops; };
  FManager.StartChange();
  FManager.StopChange({});
  // A close without an open bracket is ignored and does not unbalance the next one.
  FManager.StopChange({chf_Changed});
  EXPECT_TRUE(FAlerts.empty());
  EXPECT_EQ(LStops, 0);
  FManager.StartChange();
  FManager.StopChange({chf_Captions});
  ASSERT_EQ(FAlerts.size(), 1u);
  // A caption alone asks only for a redraw. In the nested test the same change came together with
  // a filter change, and the stronger type was sent.
  EXPECT_EQ(FAlerts[0].Type, fcht_NeedRedraw);
  EXPECT_EQ(FManager.ChangeCount(), 0);
}

TEST_F(fcxFilterManagerTest, BeginUpdateTwiceRaisesCode15) {
  FManager.BeginUpdate();
  EXPECT_TRUE(FManager.Updating());
  try {
    FManager.BeginUpdate();
    FAIL() << "no error";
  } catch (const EfcError& E) {
    EXPECT_EQ(E.ErrorCode(), 15);
    EXPECT_STREQ(E.what(), "Transaction is already started");
  }
  // The refused call left the bracket count as it was, so the single EndUpdate below is enough to
  // close the transaction.
  EXPECT_EQ(FManager.ChangeCount(), 1);
  FManager.EndUpdate();
  EXPECT_EQ(FManager.ChangeCount(), 0);
}

TEST_F(fcxFilterManagerTest, EndUpdateWithoutBeginUpdateDoesNothing) {
  TRejectFilter* LFilter = AddReject("reject", {});
  FAlerts.clear();
  // With no transaction open, neither call reaches the filters or touches the bracket count, as
  // the empty log and the zero count show.
  FManager.EndUpdate();
  FManager.RollBack();
  EXPECT_TRUE(LFilter->Log.empty());
  EXPECT_TRUE(FAlerts.empty());
  EXPECT_EQ(FManager.ChangeCount(), 0);
}

TEST_F(fcxFilterManagerTest, ATransactionSendsOneAlertAtItsEnd) {
  TRejectFilter* LFilter = AddReject("reject", {3});
  FAlerts.clear();
  FManager.BeginUpdate();
  LFilter->SetActive(false);
  FManager.CreateEventFilter("ev", "ev");
  EXPECT_TRUE(FAlerts.empty());
  FManager.EndUpdate();
  // BeginUpdate makes the filter save its state and EndUpdate asks it to commit. No restore
  // follows, because the commit was accepted.
  EXPECT_EQ(LFilter->Log, (std::vector<std::string>{"save", "commit"}));
  ASSERT_EQ(FAlerts.size(), 1u);
  EXPECT_EQ(FAlerts[0].Changes, TfcxChangesInFilters{chf_ActivedFilterChanged});
  EXPECT_FALSE(FManager.Updating());
  EXPECT_EQ(FManager.GoodRecCount(), 7);
}

// A rollback takes back what the filters restore, and only that: what they do not restore (a
// filter switched off, a reset of all filters, a change made before the transaction inside an
// enclosing bracket) still reaches the records, with one alert. n filters 0 and the event filter
// rejects 3 at the start of each case.
TEST_F(fcxFilterManagerTest, RollBackRestoresAndKeepsWhatItDoesNotTakeBack) {
  TRejectFilter* LFilter = AddReject("reject", {3});
  TfcxCubeFieldFilter& LN = *FManager.UVFilter()->CubeFieldFilters().GetItem(0);
  const auto LFilterOne = [&LN] { LN.SetFilterByValue(rtl::Variant(int32_t(1)), false); };
  // Of seven records, value 0 and record 3 are out at the start, which leaves 5. Filtering value 1
  // is taken back: 5 again. A switched-off event filter stays off, so only value 0 is out: 6.
  // After a reset the rollback brings value 0 back and the new pass rejects record 3 again: 5.
  // Value 1 filtered before the transaction stays: 0, 1 and 3 are out, leaving 4.
  const struct {
    const char* Name;
    std::function<void()> Before, Inside;
    int GoodRecCount;
    size_t Alerts;
  } LCases[] = {
      {"a value", [] {}, LFilterOne, 5, 0},
      {"a filter switched off", [] {}, [&] { LFilter->SetActive(false); }, 6, 1},
      {"all filters reset", [] {}, [this] { FManager.ResetAllFilters(); }, 5, 1},
      {"a value before the transaction", LFilterOne, [] {}, 4, 1},
  };
  for (const auto& LCase : LCases) {
    // Undoes what the previous case left: the filter may be switched off and values of n may still
    // be filtered. The log and the alerts are cleared only after this, since the preparation
    // itself sends alerts.
    LFilter->SetActive(true);
    FManager.ResetAllFilters();
    LN.SetFilterByValue(rtl::Variant(int32_t(0)), false);
    LFilter->Log.clear();
    FAlerts.clear();
    // The bracket encloses the transaction, so RollBack cannot send anything yet. What the
    // rollback did not take back waits for StopChange, which sends one alert, or none if nothing
    // is left.
    FManager.StartChange();
    LCase.Before();
    FManager.BeginUpdate();
    LCase.Inside();
    FManager.RollBack();
    FManager.StopChange({});
    EXPECT_EQ(LFilter->Log, (std::vector<std::string>{"save", "restore"})) << LCase.Name;
    EXPECT_FALSE(FManager.Updating()) << LCase.Name;
    EXPECT_EQ(FManager.ChangeCount(), 0) << LCase.Name;
    EXPECT_FALSE(LN.GetFilterByValue(rtl::Variant(int32_t(0)))) << LCase.Name;
    EXPECT_EQ(FManager.GoodRecCount(), LCase.GoodRecCount) << LCase.Name;
    EXPECT_EQ(FAlerts.size(), LCase.Alerts) << LCase.Name;
  }
}

TEST_F(fcxFilterManagerTest, ARefusedCommitRollsBack) {
  TRejectFilter* LFilter = AddReject("reject", {3});
  LFilter->Commits = false;
  FManager.BeginUpdate();
  FManager.EndUpdate();
  EXPECT_EQ(LFilter->Log, (std::vector<std::string>{"save", "commit", "restore"}));
  EXPECT_FALSE(FManager.Updating());
  EXPECT_EQ(FManager.ChangeCount(), 0);
}

TEST_F(fcxFilterManagerTest, ResetAllFiltersDropsAllFilteringAtOnce) {
  TRejectFilter* LFilter = AddReject("reject", {1, 4});
  ASSERT_EQ(FManager.GoodRecCount(), 5);
  FAlerts.clear();
  // The reset clears the result without asking any filter. The filter stays active with its set
  // unchanged, so the next pass rejects the same records again, as the rollback test shows.
  LFilter->Asked = 0;
  FManager.ResetAllFilters();
  EXPECT_EQ(LFilter->Asked, 0);
  EXPECT_EQ(FManager.GoodRecCount(), 7);
  EXPECT_EQ(FManager.FilterRecCount(), 0);
  EXPECT_EQ(LFilter->FilterRecCount(), 0);
  EXPECT_TRUE(FManager.RecordBits().empty());
  EXPECT_TRUE(FManager.GoodIndexMap().empty());
  ASSERT_EQ(FAlerts.size(), 1u);
  EXPECT_EQ(FAlerts[0].Changes, TfcxChangesInFilters{chf_ResetAllFilters});
  EXPECT_EQ(FAlerts[0].Type, fcht_EnabledItems);
}

TEST_F(fcxFilterManagerTest, SwitchingAvailabilityOnRecomputes) {
  TRejectFilter* LFilter = AddReject("reject", {2});
  FManager.SetOnlyAvailableSupport(false);
  // The manager does not notice this assignment. Switching tracking on runs a new pass, which
  // picks it up: record 3 is now rejected and record 2 passes. No alert is sent for it.
  LFilter->Rejected = {3};
  FManager.SetOnlyAvailableSupport(true);
  EXPECT_TRUE(FManager.GetRecFilter(3));
  EXPECT_FALSE(FManager.GetRecFilter(2));
  EXPECT_EQ(FAlerts.size(), 1u);  // the AddFilter alert only
}

// ---- XML, stream and file forms ----

TEST_F(fcxFilterManagerTest, SavesTheFiltersHead) {
  // The item starts under another name to show that saving renames it.
  TrpXMLItem LItem("x");
  FManager.SaveToXMLItem(LItem);
  EXPECT_EQ(LItem.Name(), "filters");
  EXPECT_EQ(LItem.GetPropAsInteger("version"), 2);
  EXPECT_FALSE(LItem.GetProp("timestamp").empty());
  EXPECT_EQ(LItem.Count(), 0);  // nothing is filtered, so no filter writes anything
}

TEST_F(fcxFilterManagerTest, LoadingRefusesOtherItemsAndVersions) {
  struct TCase {
    const char* Name;
    const char* Version;
  };
  // An empty version here means that the property is not set at all. All three items are refused
  // before anything is reset, so no alert goes out and the current filters stay.
  for (const TCase& LCase : {TCase{"filters", "1"}, TCase{"filters", ""}, TCase{"groups", "2"}}) {
    TrpXMLItem LItem(LCase.Name);
    if (*LCase.Version) LItem.SetProp("version", LCase.Version);
    EXPECT_FALSE(FManager.LoadFromXMLItem(LItem)) << LCase.Name << LCase.Version;
  }
  EXPECT_TRUE(FAlerts.empty());
}

TEST_F(fcxFilterManagerTest, LoadingResetsAndHandsChildrenToTheirFilters) {
  TRejectFilter* LFilter = AddReject("reject", {2});
  FAlerts.clear();
  TrpXMLItem LItem("filters");
  LItem.SetPropAsInteger("version", 2);
  // Children find their filter by name without regard to case. One that names no filter is
  // skipped, and loading still succeeds.
  LItem.Add("filter").SetProp("name", "REJECT");
  LItem.Add("filter").SetProp("name", "nobody");
  EXPECT_TRUE(FManager.LoadFromXMLItem(LItem));
  EXPECT_EQ(LFilter->Log, std::vector<std::string>{"load filter"});
  ASSERT_EQ(FAlerts.size(), 1u);
  // The reset and the loading of the children share one bracket, so listeners hear of it once.
  EXPECT_EQ(FAlerts[0].Changes, TfcxChangesInFilters{chf_ResetAllFilters});
  EXPECT_EQ(FManager.ChangeCount(), 0);
}

TEST_F(fcxFilterManagerTest, StreamFormChecksItsHead) {
  rtl::TMemoryStream LStream;
  FManager.SaveToStream(LStream);
  const std::vector<uint8_t> LBytes = LStream.Bytes();
  ASSERT_GE(LBytes.size(), 2u);
  EXPECT_EQ(LBytes[0], 0x3C);
  EXPECT_EQ(LBytes[1], 0x3F);
  // Saving leaves the position at the end, so the stream must be rewound before it is read.
  LStream.SetPosition(0);
  EXPECT_TRUE(FManager.LoadFromStream(LStream));

  struct TCase {
    std::string Bytes;
    bool Raises;
  };
  // Input that does not begin with "<?", including an empty or one-byte stream, is turned down
  // with false. Once the head matches, the text goes to the XML parser, and a cut-off document
  // raises an error instead.
  for (const TCase& LCase : {TCase{"", false}, TCase{"<", false}, TCase{"ab<?xml", false},
                             TCase{"<?xml version=\"1.0\"?><filters version=", true}}) {
    rtl::TMemoryStream LBad;
    LBad.WriteBuffer(LCase.Bytes.data(), LCase.Bytes.size());
    LBad.SetPosition(0);
    if (LCase.Raises)
      EXPECT_THROW(FManager.LoadFromStream(LBad), EXMLError) << LCase.Bytes;
    else
      EXPECT_FALSE(FManager.LoadFromStream(LBad)) << LCase.Bytes;
  }
}

TEST_F(fcxFilterManagerTest, FileFormRoundTrips) {
  // The process id in the name keeps test processes that run at the same time out of each other's
  // directory.
  const std::filesystem::path LDir = std::filesystem::temp_directory_path() /
                                     ("fcxFilterManager_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(LDir);
  const std::string LFile = (LDir / "filters.xml").string();
  FManager.SaveToFile(LFile);
  FAlerts.clear();
  EXPECT_TRUE(FManager.LoadFromFile(LFile));
  EXPECT_EQ(FAlerts.size(), 1u);
  EXPECT_THROW(FManager.LoadFromFile((LDir / "missing.xml").string()), rtl::EFOpenError);
  // A file that cannot be written leaves nothing behind.
  EXPECT_ANY_THROW(FManager.SaveToFile((LDir / "no" / "such" / "dir.xml").string()));
  EXPECT_FALSE(std::filesystem::exists(LDir / "no"));
  std::filesystem::remove_all(LDir);
}

// ---- the cube ----

TEST_F(fcxFilterManagerTest, BindingOpensTheStructuresAndListens) {
  EXPECT_TRUE(FTestCube.Cube.ListnersManager().Contains(&FManager));
  EXPECT_TRUE(FManager.Opened());
  EXPECT_EQ(FManager.RecordCount(), 7);
  EXPECT_EQ(FManager.FieldCount(), 1);
  EXPECT_EQ(FManager.GoodRecCount(), 7);
  EXPECT_EQ(FManager.CommonScript(), FTestCube.Cube.CommonScript());

  FManager.SetCube(nullptr);
  ASSERT_EQ(FAlerts.size(), 1u);
  EXPECT_EQ(FAlerts[0].Changes, (TfcxChangesInFilters{chf_SetCube, chf_Changed}));
  EXPECT_EQ(FAlerts[0].Type, fcht_All);
  EXPECT_FALSE(FManager.Opened());
  EXPECT_EQ(FManager.RecordCount(), 0);
  EXPECT_FALSE(FTestCube.Cube.ListnersManager().Contains(&FManager));
  // Binding what is already bound, here no cube, changes nothing and sends no second alert.
  FManager.SetCube(nullptr);
  EXPECT_EQ(FAlerts.size(), 1u);
}

TEST_F(fcxFilterManagerTest, ACubeAlertForACaptionPassesThroughUnchanged) {
  TListener LListener;
  FManager.ListnersManager().AddListner(&LListener);
  FTestCube.Cube.SetCaption("Sales");
  ASSERT_EQ(LListener.Senders.size(), 1u);
  // The listener is registered with the manager only, yet the owner of the action is the cube: the
  // manager hands on the cube's own action instead of sending one of its own.
  EXPECT_EQ(LListener.Senders[0], &FTestCube.Cube);
  ASSERT_EQ(LListener.CubeChanges.size(), 1u);
  EXPECT_EQ(LListener.CubeChanges[0], TfcxChangesInCube{chc_Caption});
  EXPECT_TRUE(FAlerts.empty());
  // The listener is a local that is gone before the fixture's manager, so it has to leave the list
  // here.
  FManager.ListnersManager().RemoveListner(&LListener);
}

TEST_F(fcxFilterManagerTest, CubeAlertsAreHandledOrPassedOnByTheirType) {
  struct TCase {
    const char* Name;
    // A factory instead of a ready alert, because SendChangeAlert takes over the alert it is given
    // and the case table is const.
    std::function<std::unique_ptr<TfcxChangeAlert>()> Alert;
    bool FilterAlert;  // the manager sends {chf_Changed}
    bool PassedOn;     // the listener gets the cube's own action
    int FieldCount;
  };
  const TCase LCases[] = {
      {"all",
       [] {
         return std::make_unique<TfcxCubeChangeAlert>(ccht_All, TfcxChangesInCube{chc_AfterOpen});
       },
       true, false, 1},
      {"data",
       [] {
         return std::make_unique<TfcxCubeChangeAlert>(ccht_ChangesInData,
                                                      TfcxChangesInCube{chc_AppendedData});
       },
       true, false, 1},
      {"added fields",
       [] {
         return std::make_unique<TfcxCubeChangeAlert>(ccht_FieldList,
                                                      TfcxChangesInCube{chc_AddedFields});
       },
       true, false, 1},
      {"deleted field",
       [] {
         return std::make_unique<TfcxCubeChangeAlert>(ccht_FieldList, 0,
                                                      TfcxChangesInCube{chc_DeletedField});
       },
       true, false, 0},
      {"groups",
       [] {
         return std::make_unique<TfcxCubeChangeAlert>(ccht_Field,
                                                      TfcxChangesInCube{chc_GroupsChanged});
       },
       false, true, 1},
      {"nothing",
       [] { return std::make_unique<TfcxCubeChangeAlert>(ccht_Nothing, TfcxChangesInCube{}); },
       false, true, 1},
      {"one split",
       [] {
         return std::make_unique<TfcxCubeSplitsChangeAlert>(ccht_OneSplit, 0, nullptr, 0,
                                                            TfcxChangesInCube{chc_AddedOneSplit});
       },
       false, true, 1},
      {"splits of another type",
       [] {
         return std::make_unique<TfcxCubeSplitsChangeAlert>(ccht_FieldList, 0, nullptr, 0,
                                                            TfcxChangesInCube{chc_ChangedSplits});
       },
       false, false, 1},
  };
  TListener LListener;
  FManager.ListnersManager().AddListner(&LListener);
  for (const TCase& LCase : LCases) {
    // Binding anew gives every case a fresh start. The deleted-field case leaves the manager with
    // no field although the cube still has its column, and this brings the field back. The alerts
    // of the binding itself are cleared below.
    FManager.SetCube(nullptr);
    FManager.SetCube(&FTestCube.Cube);
    FAlerts.clear();
    LListener.Senders.clear();
    FTestCube.Cube.SendChangeAlert(LCase.Alert());
    std::vector<TfcxChangesInFilters> LSent;
    for (const TAlert& LAlert : FAlerts) LSent.push_back(LAlert.Changes);
    EXPECT_EQ(LSent, LCase.FilterAlert ? std::vector<TfcxChangesInFilters>{{chf_Changed}}
                                       : std::vector<TfcxChangesInFilters>{})
        << LCase.Name;
    // The manager's own alerts reach the listener too; the cube's action is the one it passed on.
    const bool LPassed = !LListener.Senders.empty() && LListener.Senders.back() == &FTestCube.Cube;
    EXPECT_EQ(LPassed, LCase.PassedOn) << LCase.Name;
    EXPECT_EQ(FManager.FieldCount(), LCase.FieldCount) << LCase.Name;
  }
  FManager.ListnersManager().RemoveListner(&LListener);
}

TEST_F(fcxFilterManagerTest, AppendingDataSendsOneChangedAlert) {
  AddReject("reject", {1});
  FAlerts.clear();
  FTestCube.Append(2);
  ASSERT_EQ(FTestCube.Cube.RecordsCount(), 9);
  ASSERT_EQ(FAlerts.size(), 1u);
  EXPECT_EQ(FAlerts[0].Changes, TfcxChangesInFilters{chf_Changed});
  EXPECT_EQ(FAlerts[0].Type, fcht_All);
  EXPECT_EQ(FManager.RecordCount(), 9);
  // Nine records minus record 1. Appended record 8 also holds the value 1 but passes, since
  // rejection goes by index. The ninth record needs a second byte, which stays 0.
  EXPECT_EQ(FManager.GoodRecCount(), 8);
  const auto LBits = FManager.RecordBits();
  EXPECT_EQ(std::vector<uint8_t>(LBits.begin(), LBits.end()), (std::vector<uint8_t>{0x02, 0x00}));
}

TEST_F(fcxFilterManagerTest, ClosingAndOpeningTheCubeFollowsIt) {
  FTestCube.Cube.Close();
  EXPECT_FALSE(FManager.Opened());
  EXPECT_EQ(FManager.GoodRecCount(), 0);
  // Closing the cube drops the record structures but not the binding, so the manager follows when
  // the same cube opens again. Each of the two steps sends one alert.
  EXPECT_EQ(FManager.Cube(), &FTestCube.Cube);
  FTestCube.Cube.Open();
  EXPECT_TRUE(FManager.Opened());
  EXPECT_EQ(FManager.GoodRecCount(), 7);
  ASSERT_EQ(FAlerts.size(), 2u);
  EXPECT_EQ(FAlerts[1].Changes, TfcxChangesInFilters{chf_Changed});
}

TEST(fcxFilterManagerCube, TheCubesDestructionUnbindsIt) {
  TfcxFilterManager LManager;
  std::vector<TfcxChangesInFilters> LAlerts;
  {
    // The cube lives in an inner scope so that it is destroyed while the manager is still alive.
    TTestCube LCube(3);
    LManager.SetCube(&LCube.Cube);
    LManager.OnChanged = [&LAlerts](TfcxComponent*, const TfcxChangeAlert& AAlert) {
      LAlerts.push_back(static_cast<const TfcxFiltersChangeAlert&>(AAlert).ChangesInFilters());
    };
  }
  EXPECT_EQ(LManager.Cube(), nullptr);
  EXPECT_FALSE(LManager.Opened());
  ASSERT_EQ(LAlerts.size(), 1u);
  EXPECT_TRUE(LAlerts[0].Contains(chf_SetCube));
}

TEST(fcxFilterManagerCube, TheManagersDestructionLeavesTheCube) {
  TTestCube LCube(3);
  {
    TfcxFilterManager LManager;
    LManager.SetCube(&LCube.Cube);
    ASSERT_TRUE(LCube.Cube.ListnersManager().Contains(&LManager));
  }
  EXPECT_EQ(LCube.Cube.ListnersManager().Count(), 0);
  // Sends an alert through the cube's listener list. A manager still in that list would be called
  // after its destruction.
  LCube.Cube.SetCaption("still alive");
}

TEST(fcxFilterManagerCube, AManagerOfASliceBindsOnlyTheSlicesCube) {
  TTestCube LFirst(3);
  TTestCube LSecond(4);
  TFakeSlice LSlice;
  LSlice.WorksOn = &LFirst.Cube;
  // The slice owns the manager, so the plain pointer is not deleted here. That ownership is also
  // what makes SetCube ask the slice whether it works on the given cube.
  auto* LManager = LSlice.CreateOwned<TfcxFilterManager>();
  LManager->SetCube(&LFirst.Cube);
  ASSERT_EQ(LManager->Cube(), &LFirst.Cube);

  // The slice does not work on this cube, so the binding is refused and the old cube stays. The
  // manager has left the old cube's listener list by then, so it is bound but no longer hears
  // alerts.
  LManager->SetCube(&LSecond.Cube);
  EXPECT_EQ(LManager->Cube(), &LFirst.Cube);
  EXPECT_FALSE(LFirst.Cube.ListnersManager().Contains(LManager));
  EXPECT_FALSE(LSecond.Cube.ListnersManager().Contains(LManager));

  // Still bound without listening: the cube's destruction must still reach the manager.
  auto LDoomed = std::make_unique<TTestCube>(2);
  LSlice.WorksOn = &LDoomed->Cube;
  LManager->SetCube(&LDoomed->Cube);
  // Brings about that state for the doomed cube: with WorksOn null the next SetCube is refused,
  // and the manager keeps pointing at a cube that it does not listen to.
  LSlice.WorksOn = nullptr;
  LManager->SetCube(&LSecond.Cube);
  ASSERT_EQ(LManager->Cube(), &LDoomed->Cube);
  LDoomed.reset();
  EXPECT_EQ(LManager->Cube(), nullptr);
}

TEST(fcxFilterManagerCube, SlicesOnAnotherCubeLetGoOfTheManager) {
  TTestCube LFirst(3);
  TTestCube LSecond(4);
  TfcxFilterManager LManager;
  TFakeSlice LOnFirst;
  TFakeSlice LOnSecond;
  LOnFirst.WorksOn = &LFirst.Cube;
  LOnSecond.WorksOn = &LSecond.Cube;
  LManager.ListnersManager().AddListner(&LOnFirst);
  LManager.ListnersManager().AddListner(&LOnSecond);
  // Of the two slices, only the one working on a cube other than the newly bound one is told to
  // let go of the manager, and just once.
  LManager.SetCube(&LSecond.Cube);
  EXPECT_EQ(LOnFirst.Cleared, 1);
  EXPECT_EQ(LOnSecond.Cleared, 0);
  EXPECT_EQ(LManager.RecordCount(), 4);
}

}  // namespace
