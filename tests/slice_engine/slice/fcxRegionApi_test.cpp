/*
 * Drives the region methods that move fields and measures on a real slice with a cube. Each test
 * starts from one layout, places the measures, makes a call and compares three things: the fields
 * of the regions, the position of the measures and the change flags sent. The slice's events feed
 * the recorders, which PlaceMeasures empties so that only the tested call is seen. A field
 * position counts fields alone, while a level also counts the measures. A measures position of -1
 * means after the last field and stays so when fields come and go.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "cube_store/component/fcxAlerts.h"
#include "platform/xml/rpXML.h"
#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxPageContainer.h"
#include "slice_engine/slice/fcxSlice.h"
#include "slice_engine/slice/fcxSliceFields.h"
#include "tests/slice_engine/support/fcxSliceTestCube.h"

namespace {

using Names = std::vector<std::string>;

// A slice on the test cube with X = region, product, qty and the page = price; year stands in
// no region. The measures stand in AMeasures at APosition.
class fcxRegionApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FSlice.SetCube(&FCube.Cube());
    Layout();
    // Attached after the first Layout, so building the start state records nothing.
    FSlice.OnChanged = [this](TfcxComponent*, const TfcxChangeAlert& AAlert) {
      // The alert arrives as its base type; the cast relies on this event carrying slice change
      // alerts.
      FAlerts.push_back(static_cast<const TfcxSliceChangeAlert&>(AAlert).ChangesInSlice());
    };
    FSlice.OnStartChange = [this](TfcxComponent*) { ++FStarts; };
  }

  // Every region emptied, then the layout above.
  void Layout() {
    FSlice.Clear();
    // A failed ASSERT leaves only this helper, not the test that called it, and it needs a
    // function returning void.
    ASSERT_TRUE(X()->AddSliceFieldToRegion(Field("region"), 0, true));
    ASSERT_TRUE(X()->AddSliceFieldToRegion(Field("product"), 1, true));
    ASSERT_TRUE(X()->AddSliceFieldToRegion(Field("qty"), 2, true));
    ASSERT_EQ(FSlice.PageContainer()->AddFilterField(Field("price")), 0);
  }

  // Moves the measures first and sets the position second, because a position counts within the
  // container that holds them. The asserts confirm the starting point, and clearing the records
  // keeps the setup out of what the test checks.
  void PlaceMeasures(TfcxRegionOfField ARegion, int APosition) {
    TfcxMeasuresContainer& LMeasures = *FSlice.MeasuresContainer();
    LMeasures.MoveToContainer(FSlice.GetContainerOfRegion(ARegion));
    LMeasures.SetPosition(APosition);
    ASSERT_EQ(LMeasures.Container(), FSlice.GetContainerOfRegion(ARegion));
    ASSERT_EQ(LMeasures.Position(), APosition);
    FAlerts.clear();
    FStarts = 0;
  }

  TfcxSliceField* Field(const std::string& AName) { return FSlice.GetSliceFieldByName(AName); }
  TfcxAxisContainer* X() { return FSlice.XAxisContainer(); }
  TfcxAxisContainer* Y() { return FSlice.YAxisContainer(); }
  // Reads the names of the slice fields, so a caption or name given in the region does not affect
  // the comparison.
  Names Region(TfcxRegionOfField ARegion) {
    Names LNames;
    const TfcxAxisFields& LFields = FSlice.GetContainerOfRegion(ARegion)->Fields();
    for (int I = 0; I < LFields.Count(); ++I)
      LNames.push_back(LFields[I]->SliceField()->FieldName());
    return LNames;
  }
  // All changes of the alerts sent, and whether one was sent.
  TfcxChangesInSlice Sent() const {
    // Joins the flags of all alerts, so a test does not depend on how many alerts carried them.
    TfcxChangesInSlice LChanges;
    for (const TfcxChangesInSlice& A : FAlerts) LChanges |= A;
    return LChanges;
  }

  // Must outlive the slice that points to it, hence its place before FSlice.
  TfcxSliceTestCube FCube;
  TfcxSlice FSlice;
  std::vector<TfcxChangesInSlice> FAlerts;
  int FStarts = 0;
};

// One move and the state expected after it. Index is the place asked for among the fields, and
// BeforeMeasures settles on which side of the measures the field lands when both meet at that
// place. X, Y and Page list the regions afterwards; empty Changes mean that no alert may be sent.
struct TMoveCase {
  const char* Name;
  const char* Field;
  TfcxRegionOfField Target;
  int Index;
  bool BeforeMeasures;
  TfcxRegionOfField MeasuresIn;
  int Position;
  Names X, Y, Page;
  int PositionAfter;
  TfcxChangesInSlice Changes;
};

// The flags sent when the measures move within X while the fields keep their places; a moved field
// sends chs_CapXAxis instead.
const TfcxChangesInSlice CMeasuresOnX{chs_MeasuresFieldPosition, chs_Fact, chs_NeedFillVisibleX,
                                      chs_XAxis};

// Writing M for the measures, the first case starts as region, product, M, qty. Moving region to
// index 2 gives product, qty, M, region, so the position is 2. Asked to go before the measures,
// region lands in front of M and the position becomes 3. When a field is dropped on its own index,
// only the measures can change sides. A field entering a region sends that region's flag, and the
// one it leaves sends its own.
const TMoveCase CMoveCases[] = {
    {"right onto the measures, after them",
     "region",
     rf_CapXAx,
     2,
     false,
     rf_CapXAx,
     2,
     {"product", "qty", "region"},
     {},
     {"price"},
     2,
     {chs_CapXAxis}},
    {"right onto the measures, before them",
     "region",
     rf_CapXAx,
     2,
     true,
     rf_CapXAx,
     2,
     {"product", "qty", "region"},
     {},
     {"price"},
     3,
     {chs_CapXAxis}},
    {"right past the measures",
     "region",
     rf_CapXAx,
     2,
     false,
     rf_CapXAx,
     1,
     {"product", "qty", "region"},
     {},
     {"price"},
     0,
     {chs_CapXAxis}},
    {"left past the measures",
     "qty",
     rf_CapXAx,
     0,
     false,
     rf_CapXAx,
     1,
     {"qty", "region", "product"},
     {},
     {"price"},
     2,
     {chs_CapXAxis}},
    {"left onto the measures, before them",
     "qty",
     rf_CapXAx,
     1,
     true,
     rf_CapXAx,
     1,
     {"region", "qty", "product"},
     {},
     {"price"},
     2,
     {chs_CapXAxis}},
    {"left onto the measures, after them",
     "qty",
     rf_CapXAx,
     1,
     false,
     rf_CapXAx,
     1,
     {"region", "qty", "product"},
     {},
     {"price"},
     1,
     {chs_CapXAxis}},
    {"beyond the end within the region",
     "region",
     rf_CapXAx,
     7,
     true,
     rf_CapXAx,
     -1,
     {"product", "qty", "region"},
     {},
     {"price"},
     -1,
     {chs_CapXAxis}},
    {"own index, measures just after, not before them",
     "product",
     rf_CapXAx,
     1,
     false,
     rf_CapXAx,
     2,
     {"region", "product", "qty"},
     {},
     {"price"},
     1,
     CMeasuresOnX},
    {"own index, measures at it, before them",
     "product",
     rf_CapXAx,
     1,
     true,
     rf_CapXAx,
     1,
     {"region", "product", "qty"},
     {},
     {"price"},
     2,
     CMeasuresOnX},
    {"own index, nothing moves",
     "product",
     rf_CapXAx,
     1,
     true,
     rf_CapXAx,
     0,
     {"region", "product", "qty"},
     {},
     {"price"},
     0,
     {}},
    {"measures in another region stay",
     "region",
     rf_CapXAx,
     2,
     true,
     rf_Page,
     0,
     {"product", "qty", "region"},
     {},
     {"price"},
     0,
     {chs_CapXAxis}},
    {"from the page before the measures",
     "price",
     rf_CapXAx,
     1,
     true,
     rf_CapXAx,
     1,
     {"region", "price", "product", "qty"},
     {},
     {},
     2,
     {chs_CapXAxis, chs_CapPage}},
    {"from the page after the measures",
     "price",
     rf_CapXAx,
     1,
     false,
     rf_CapXAx,
     1,
     {"region", "price", "product", "qty"},
     {},
     {},
     1,
     {chs_CapXAxis, chs_CapPage}},
    {"from the page, the page's measures move up",
     "price",
     rf_CapXAx,
     0,
     true,
     rf_Page,
     1,
     {"price", "region", "product", "qty"},
     {},
     {},
     0,
     {chs_CapXAxis, chs_CapPage}},
    {"to the page, the measures after it move up",
     "product",
     rf_Page,
     0,
     true,
     rf_CapXAx,
     2,
     {"region", "qty"},
     {},
     {"product", "price"},
     1,
     {chs_Page, chs_CapXAxis}},
    {"to Y",
     "qty",
     rf_CapYAx,
     0,
     true,
     rf_CapXAx,
     -1,
     {"region", "product"},
     {"qty"},
     {"price"},
     -1,
     {chs_CapYAxis, chs_CapXAxis}},
    {"a new field, index beyond the end",
     "year",
     rf_CapYAx,
     5,
     true,
     rf_CapXAx,
     1,
     {"region", "product", "qty"},
     {"year"},
     {"price"},
     1,
     {chs_CapYAxis}},
    {"a new field before the measures",
     "year",
     rf_CapXAx,
     1,
     true,
     rf_CapXAx,
     1,
     {"region", "year", "product", "qty"},
     {},
     {"price"},
     2,
     {chs_CapXAxis}},
};

// Joins the shared layout with the table of cases; each case gets a fresh fixture and so a fresh
// slice.
class fcxRegionMoveTest : public fcxRegionApiTest,
                          public ::testing::WithParamInterface<TMoveCase> {};

TEST_P(fcxRegionMoveTest, PlacesTheFieldAndTheMeasures) {
  const TMoveCase& C = GetParam();
  PlaceMeasures(C.MeasuresIn, C.Position);
  EXPECT_TRUE(FSlice.GetContainerOfRegion(C.Target)->AddSliceFieldToRegion(Field(C.Field), C.Index,
                                                                           C.BeforeMeasures));
  EXPECT_EQ(Region(rf_CapXAx), C.X);
  EXPECT_EQ(Region(rf_CapYAx), C.Y);
  EXPECT_EQ(Region(rf_Page), C.Page);
  // Moving a field may shift the measures within their region but must not take them to another
  // one.
  EXPECT_EQ(FSlice.MeasuresContainer()->Container(), FSlice.GetContainerOfRegion(C.MeasuresIn));
  EXPECT_EQ(FSlice.MeasuresContainer()->Position(), C.PositionAfter);
  EXPECT_EQ(Sent(), C.Changes);
  // Where nothing moves there must be no alert at all, not one with an empty set; the joined set
  // alone could not tell these apart.
  EXPECT_EQ(FAlerts.empty(), C.Changes.Empty());
  // A count other than 0 would mean that the call left an update bracket open.
  EXPECT_EQ(FSlice.ChangeCount(), 0);
}

// GoogleTest takes only letters, digits and underscores in these names, so other characters become
// underscores: "to Y" turns into "to_Y". The names must also differ from each other.
INSTANTIATE_TEST_SUITE_P(Moves, fcxRegionMoveTest, ::testing::ValuesIn(CMoveCases),
                         [](const auto& AInfo) {
                           std::string LName;
                           for (char C : std::string(AInfo.param.Name))
                             LName += std::isalnum(static_cast<unsigned char>(C)) ? C : '_';
                           return LName;
                         });

// With the measures at position 1 the levels are region 0, measures 1, product 2, qty 3. Level 1
// puts the new field in front of the measures and pushes them to 2, while level 2 puts it right
// after them and leaves them at 1. Both give field index 1. For a field already in the region the
// level counts in the layout before the move: level 3 is the place before qty, so region ends at
// index 1.
TEST_F(fcxRegionApiTest, InsertAtLevelCountsTheMeasuresLevel) {
  const struct {
    const char* Name;
    const char* Field;
    int Level;
    TfcxRegionOfField MeasuresIn;
    int Position;
    Names X;
    int PositionAfter;
  } LCases[] = {
      {"before the measures", "year", 0, rf_CapXAx, 1, {"year", "region", "product", "qty"}, 2},
      {"at the measures level", "year", 1, rf_CapXAx, 1, {"region", "year", "product", "qty"}, 2},
      {"after the measures", "year", 2, rf_CapXAx, 1, {"region", "year", "product", "qty"}, 1},
      {"a field of the region moving right",
       "region",
       3,
       rf_CapXAx,
       1,
       {"product", "region", "qty"},
       1},
      {"measures elsewhere", "year", 1, rf_Page, 1, {"region", "year", "product", "qty"}, 1},
      // Measures after the last field: their level is the field count.
      {"measures at the end, level 0",
       "year",
       0,
       rf_CapXAx,
       -1,
       {"year", "region", "product", "qty"},
       -1},
      {"measures at the end, last level",
       "year",
       3,
       rf_CapXAx,
       -1,
       {"region", "product", "qty", "year"},
       -1},
  };
  for (const auto& C : LCases) {
    // Rebuilt for every case, since the previous one has changed the regions.
    Layout();
    PlaceMeasures(C.MeasuresIn, C.Position);
    EXPECT_TRUE(X()->InsertAtLevel(Field(C.Field), C.Level)) << C.Name;
    EXPECT_EQ(Region(rf_CapXAx), C.X) << C.Name;
    EXPECT_EQ(FSlice.MeasuresContainer()->Position(), C.PositionAfter) << C.Name;
  }
}

TEST_F(fcxRegionApiTest, InsertMeasuresField) {
  PlaceMeasures(rf_CapXAx, 1);
  // At their own place nothing moves and nothing is recomputed.
  EXPECT_EQ(X()->InsertMeasuresField(1), 1);
  EXPECT_TRUE(FAlerts.empty());
  // Index 3 equals the number of fields, so the measures go behind qty.
  EXPECT_EQ(X()->InsertMeasuresField(3), 3);
  EXPECT_EQ(FSlice.MeasuresContainer()->Position(), 3);
  EXPECT_EQ(Sent(), CMeasuresOnX);
  FAlerts.clear();
  EXPECT_EQ(Y()->InsertMeasuresField(0), 0);
  EXPECT_EQ(FSlice.MeasuresContainer()->Container(), Y());
  // Both axes need work: X lost the measures and Y gained them.
  EXPECT_EQ(Sent(), (TfcxChangesInSlice{chs_MeasuresFieldPosition, chs_Fact, chs_NeedFillVisibleX,
                                        chs_XAxis, chs_NeedFillVisibleY, chs_YAxis}));
  // Measures after the last field stay there, reported as position 0.
  PlaceMeasures(rf_CapXAx, -1);
  // The return value 0 is not the stored position, which stays -1; callers need Position to tell
  // the two apart.
  EXPECT_EQ(FSlice.PageContainer()->InsertMeasuresField(1), 0);
  EXPECT_EQ(FSlice.MeasuresContainer()->Position(), -1);
  EXPECT_EQ(X()->AddMeasuresField(), 0);
  EXPECT_EQ(X()->InsertMeasuresAtLevel(2), 0);
  EXPECT_EQ(FSlice.MeasuresContainer()->Position(), -1);
  PlaceMeasures(rf_CapXAx, 0);
  EXPECT_EQ(X()->InsertMeasuresAtLevel(2), 1);  // the level after the measures is field index 1
}

// The measures start on the page. With the cube inactive the call returns -1 and leaves them
// there.
TEST_F(fcxRegionApiTest, MeasuresNeedAnActiveCubeToMove) {
  FCube.Cube().SetActive(false);
  EXPECT_EQ(X()->InsertMeasuresField(0), -1);
  EXPECT_EQ(FSlice.MeasuresContainer()->Container(), FSlice.PageContainer());
}

// Deleting does not remove the measures from the slice: they go back to the page at position 0.
// The page therefore refuses, and so does a region that does not hold them.
TEST_F(fcxRegionApiTest, DeleteMeasuresField) {
  EXPECT_FALSE(FSlice.PageContainer()->DeleteMeasuresField());
  PlaceMeasures(rf_CapXAx, 2);
  EXPECT_FALSE(Y()->DeleteMeasuresField());
  EXPECT_TRUE(X()->DeleteMeasuresField());
  EXPECT_EQ(FSlice.MeasuresContainer()->Container(), FSlice.PageContainer());
  EXPECT_EQ(FSlice.MeasuresContainer()->Position(), 0);
}

TEST_F(fcxRegionApiTest, RemoveField) {
  PlaceMeasures(rf_CapXAx, 2);
  EXPECT_FALSE(X()->RemoveField(3));
  EXPECT_FALSE(X()->RemoveField(-1));
  // A bad index is turned away before any bracket opens.
  EXPECT_EQ(FStarts, 0);
  EXPECT_TRUE(X()->RemoveField(0));
  EXPECT_EQ(Region(rf_CapXAx), (Names{"product", "qty"}));
  // The removed field stood in front of the measures, so they move from 2 to 1 and keep their
  // place between product and qty.
  EXPECT_EQ(FSlice.MeasuresContainer()->Position(), 1);
  EXPECT_EQ(Sent(), TfcxChangesInSlice{chs_CapXAxis});
  FAlerts.clear();
  EXPECT_TRUE(FSlice.PageContainer()->RemoveSliceField(Field("price")));
  EXPECT_EQ(Sent(), (TfcxChangesInSlice{chs_Page, chs_CapPage}));
  // The field has already left the page, so a second removal reports false.
  EXPECT_FALSE(FSlice.PageContainer()->RemoveSliceField(Field("price")));
}

// Both events refuse. The order of the recorded calls shows that a refused add stops before the
// remove event is asked, and that the measures go through the add event under the name "Measures".
TEST_F(fcxRegionApiTest, RefusalsLeaveTheRegionsAndOpenNoBracket) {
  std::vector<std::string> LAsked;
  FSlice.OnBeforeAddSliceFieldToRegion = [&](const TfcxString& AName, TfcxRegionOfField ARegion,
                                             bool& AAllow) {
    // The region enters the text as its enum number: 2 is Y and 1 is X.
    LAsked.push_back(AName + "@" + std::to_string(ARegion));
    AAllow = false;
  };
  FSlice.OnBeforeRemoveSliceFieldFromRegion = [&](const TfcxString& AName,
                                                  TfcxRegionOfField ARegion, bool& AAllow) {
    LAsked.push_back("-" + AName + "@" + std::to_string(ARegion));
    AAllow = false;
  };
  EXPECT_FALSE(Y()->AddSliceFieldToRegion(Field("region"), 0, true));
  EXPECT_FALSE(X()->RemoveField(0));
  EXPECT_EQ(Y()->InsertMeasuresField(0), -1);
  EXPECT_EQ(LAsked, (std::vector<std::string>{"region@2", "-region@1", "Measures@2"}));
  EXPECT_EQ(Region(rf_CapXAx), (Names{"region", "product", "qty"}));
  EXPECT_EQ(FSlice.MeasuresContainer()->Container(), FSlice.PageContainer());
  EXPECT_EQ(FStarts, 0);
  // While a layout loads the events are not asked.
  FSlice.SetLoading(true);
  EXPECT_TRUE(Y()->AddSliceFieldToRegion(Field("region"), 0, true));
  // Still three entries: this move took region out of X and into Y without asking either event.
  EXPECT_EQ(LAsked.size(), 3u);
}

// Three calls give two reports. Index 4 in the empty Y ends as 0. Index 9 for qty is reported as 2
// although qty was already last, whereas region placed on its own index 0 reports nothing.
TEST_F(fcxRegionApiTest, TheAfterEventTellsWhereTheFieldWent) {
  std::vector<std::pair<int, TfcxRegionOfField>> LTold;
  FSlice.OnAfterAddSliceFieldToRegion = [&](int AIndex, TfcxRegionOfField ARegion) {
    LTold.emplace_back(AIndex, ARegion);
  };
  EXPECT_TRUE(Y()->AddSliceFieldToRegion(Field("year"), 4, true));
  EXPECT_TRUE(X()->AddSliceFieldToRegion(Field("qty"), 9, true));  // already the last one
  EXPECT_TRUE(X()->AddSliceFieldToRegion(Field("region"), 0, true));
  EXPECT_EQ(LTold,
            (std::vector<std::pair<int, TfcxRegionOfField>>{{0, rf_CapYAx}, {2, rf_CapXAx}}));
}

TEST_F(fcxRegionApiTest, ANewFieldTakesTheSliceFieldsNameAndCaption) {
  Field("year")->SetCaption("Year of sale");
  ASSERT_TRUE(Y()->AddSliceFieldToRegion(Field("year"), 0, true));
  EXPECT_EQ(Y()->Fields()[0]->Name(), "year");
  EXPECT_EQ(Y()->Fields()[0]->Caption(), "Year of sale");
  ASSERT_TRUE(Y()->AddSliceFieldToRegion(Field("price"), 1, true, "Cost", "cost"));
  // A field that moves keeps its own name and caption.
  EXPECT_EQ(Y()->Fields()[1]->Name(), "price");
  // Below zero the index throws, while one beyond the end is cut to the last place. A null field
  // just gives false.
  EXPECT_THROW(Y()->AddSliceFieldToRegion(Field("qty"), -1, true), rtl::EListError);
  EXPECT_FALSE(Y()->AddSliceFieldToRegion(nullptr, 0, true));
}

// The width is copied when the field enters Y, so both the option and the width are set before the
// call.
TEST_F(fcxRegionApiTest, AFieldEnteringYTakesItsWidthAsCaptionWidthWhenSynchronised) {
  FSlice.SetSyncronizeYFieldsWidth(true);
  Field("year")->SetWidth(150);
  ASSERT_TRUE(Y()->AddSliceFieldToRegion(Field("year"), 0, true));
  EXPECT_EQ(Y()->Fields()[0]->CaptionWidth(), 150);
}

TEST_F(fcxRegionApiTest, ARegionElementRoundTrips) {
  X()->SetAlignment(rtl::taCenter);
  X()->Fields()[1]->SetCaption("Article");
  TrpXMLDocument LDocument;
  X()->SaveToXML(LDocument.Root());
  EXPECT_EQ(LDocument.Root().Name(), "xaxis_fields");
  TrpXMLDocument LRead;
  LRead.LoadFromString(LDocument.SaveToString());
  TfcxSliceTestCube LOtherCube;
  // This slice has a cube of its own, so the fields read must be found by name among its own slice
  // fields, not those of the first slice.
  TfcxSlice LOther;
  LOther.SetCube(&LOtherCube.Cube());
  LOther.XAxisContainer()->LoadFromXML(LRead.Root());
  TfcxAxisFields& LFields = LOther.XAxisContainer()->Fields();
  ASSERT_EQ(LFields.Count(), 3);
  EXPECT_EQ(LFields[0]->SliceField(), LOther.GetSliceFieldByName("region"));
  EXPECT_EQ(LFields[1]->Caption(), "Article");
  EXPECT_EQ(LOther.XAxisContainer()->Alignment(), rtl::taCenter);
  TrpXMLDocument LAgain;
  LOther.XAxisContainer()->SaveToXML(LAgain.Root());
  // Saving the loaded region again must give the same text, which also covers properties not
  // checked one by one above.
  EXPECT_EQ(LAgain.SaveToString(), LDocument.SaveToString());
}

}  // namespace
