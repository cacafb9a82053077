/*
 * Runs TfcxCube through loading, appending, closing, field changes, change alerts, group XML and
 * file lookup, using in-memory datasets and a temporary SQLite database. Data flows from a dataset
 * through TfcxTestDataSource into the cube, where a record is read back as an index into a field's
 * sorted dictionary of unique values. The main fixture writes the cube's events to one string log,
 * so a test checks order and absence of events by comparing whole lists. A data source and
 * fccs_DataSource must both be set before the cube will open. Failure tests compare the cube
 * afterwards with its closed state or with a snapshot taken before the call.
 */
#include "cube_store/cube/fcxCube.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "cube_store/base/fcxError.h"
#include "cube_store/dictionary/fcxBaseUniqueValues.h"
#include "cube_store/dictionary/fcxSplitManager.h"
#include "platform/base/rtlDateTime.h"
#include "platform/data/rtlMemDataSet.h"
#include "platform/db/rtlDBConnection.h"
#include "platform/db/rtlDBQuery.h"
#include "platform/xml/rpXML.h"
#include "tests/cube_store/support/fcxTestDataSource.h"

namespace {

using rtl::Variant;

// A value as text for comparisons: "null", dates as their day count, the rest as AsString.
std::string Text(const Variant& AValue) {
  if (AValue.IsEmptyOrNull()) return "null";
  // Day counts go through std::to_string, so an expected date must be built with the same function
  // from EncodeDate; a hand-written number could differ in its decimals.
  if (AValue.VarType() == rtl::varDate) return std::to_string(AValue.AsDouble());
  return AValue.AsString();
}

// The sales rows: a text with a repeat and a null, an integer, a float and a date.
void FillSales(rtl::TMemDataSet& ADataSet) {
  ADataSet.AddFieldDef("region", rtl::ftString, 20);
  ADataSet.AddFieldDef("qty", rtl::ftInteger);
  ADataSet.AddFieldDef("price", rtl::ftFloat);
  ADataSet.AddFieldDef("day", rtl::ftDate);
  ADataSet.CreateDataSet();
  const Variant LDay1 = Variant::FromDate(rtl::EncodeDate(2024, 3, 1));
  const Variant LDay2 = Variant::FromDate(rtl::EncodeDate(2023, 12, 31));
  // Row order matters, because tests address records by position: "north" is records 0 and 4, the
  // null region is record 2. The repeats also matter: five rows give four distinct regions (null
  // included) and four distinct quantities, since 5 occurs twice.
  ADataSet.AppendRecord({"north", int32_t(5), 1.5, LDay1});
  ADataSet.AppendRecord({"south", int32_t(3), 2.25, LDay2});
  ADataSet.AppendRecord({Variant::Null(), int32_t(5), Variant::Null(), LDay1});
  ADataSet.AppendRecord({"east", int32_t(-1), 1.5, Variant::Null()});
  ADataSet.AppendRecord({"north", int32_t(7), 0.5, LDay2});
}

// Every record of ACube shows the values of the rows of ADataSet, field by field.
void ExpectRecordsMatchRows(TfcxCube& ACube, rtl::TDataSet& ADataSet) {
  // ASSERT here ends this helper but not the calling test, so the lines after the call still run.
  // The counts must agree first because the loops below use the dataset's field index to pick the
  // cube's field.
  ASSERT_EQ(ACube.Fields().Count(), ADataSet.FieldCount());
  // A source may have closed the dataset after the load, as the SQLite test expects, so it is
  // reopened here to walk its rows again.
  if (!ADataSet.Active()) ADataSet.Open();
  int LRow = 0;
  for (ADataSet.First(); !ADataSet.Eof(); ADataSet.Next(), ++LRow) {
    // Stops before reading a record past the cube's end when the dataset has more rows; the final
    // comparison of LRow catches the opposite case, a cube with too many records.
    ASSERT_LT(LRow, ACube.RecordsCount());
    for (int F = 0; F < ADataSet.FieldCount(); ++F)
      EXPECT_EQ(Text(ACube.SourceHolder().GetUniqueValueAsVariant(LRow, *ACube.Fields().GetItem(F))),
                Text(ADataSet.Fields(F)->Value()))
          << "row " << LRow << " field " << F;
  }
  EXPECT_EQ(LRow, ACube.RecordsCount());
}

// The values of a field's dictionary in dictionary order.
std::vector<std::string> Dictionary(const TfcxCube& ACube, int AField) {
  // The cast is unchecked: AField must be a valid top-level index whose field really is a
  // TfcxCommonUVField, as the fields loaded in these tests are.
  const auto* LField = static_cast<const TfcxCommonUVField*>(ACube.Fields().GetItem(AField));
  std::vector<std::string> LValues;
  for (int I = 0; I < LField->UniqueValues()->Count(); ++I)
    LValues.push_back(Text(LField->GetValueAsVariantAtIndex(I)));
  return LValues;
}

// Wires dataset, source and cube together but leaves the cube closed, so a test can still change
// the source, references or handlers before it opens. FLog collects the events in the order they
// fire; a test that replaces a handler must write to FLog itself if it wants those entries.
class fcxCubeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FillSales(FData);
    FSource.SetSourceDataSet(&FData);
    FCube.SetDataSource(&FSource);
    FCube.SetCubeSource(fccs_DataSource);
    // An alert is logged as the bit value of its change set, so expected entries are built from
    // the same TfcxChangesInCube expression and don't depend on the numeric values of the flags.
    FCube.OnChanged = [this](TfcxComponent*, const TfcxChangeAlert& AAlert) {
      const auto& LAlert = static_cast<const TfcxCubeChangeAlert&>(AAlert);
      FLog.push_back("alert " + std::to_string(LAlert.ChangesInCube().Bits()));
    };
    FCube.BeforeOpen = [this](TfcxComponent*) { FLog.push_back("BeforeOpen"); };
    FCube.AfterOpen = [this](TfcxComponent*) { FLog.push_back("AfterOpen"); };
    FCube.BeforeClose = [this](TfcxComponent*) { FLog.push_back("BeforeClose"); };
    FCube.AfterClose = [this](TfcxComponent*) { FLog.push_back("AfterClose"); };
    FCube.OnProgressStart = [this](TfcxCube*, TfcxProgressType, int) {
      FLog.push_back("start");
    };
    FCube.OnProgress = [this](TfcxCube*, TfcxProgressType, int AProgress) {
      FLog.push_back(std::to_string(AProgress));
    };
    FCube.OnProgressStop = [this](TfcxCube*, TfcxProgressType, int) { FLog.push_back("stop"); };
  }

  const std::string AfterOpenAlert = "alert " + std::to_string(TfcxChangesInCube{chc_AfterOpen}.Bits());
  rtl::TMemDataSet FData;
  TfcxTestDataSource FSource;
  TfcxCube FCube;
  std::vector<std::string> FLog;
};

// Checks the full result of one load. Dictionaries hold distinct values in ascending order with
// null first; qty has no null row, so its list starts at -1.
TEST_F(fcxCubeTest, LoadsFieldsDictionariesAndRecords) {
  FCube.SetActive(true);
  ASSERT_TRUE(FCube.Active());
  EXPECT_EQ(FCube.CubeState(), fcst_Active);
  const struct {
    const char* Name;
    TfcxDataType Type;
    std::vector<std::string> Values;
  } LFields[] = {
      {"region", fcdt_String, {"null", "east", "north", "south"}},
      {"qty", fcdt_Integer, {"-1", "3", "5", "7"}},
      {"price", fcdt_Double, {"null", "0.5", "1.5", "2.25"}},
      {"day",
       fcdt_Date,
       {"null", std::to_string(rtl::EncodeDate(2023, 12, 31)),
        std::to_string(rtl::EncodeDate(2024, 3, 1))}},
  };
  ASSERT_EQ(FCube.Fields().Count(), 4);
  for (int I = 0; I < 4; ++I) {
    const TfcxCommonField& LField = *FCube.Fields().GetItem(I);
    EXPECT_EQ(LField.CubeFieldName(), LFields[I].Name);
    EXPECT_EQ(LField.DataType(), LFields[I].Type);
    EXPECT_EQ(LField.Index(), I);
    EXPECT_TRUE(LField.Saved());
    EXPECT_EQ(LField.DataLoaderType(), dlt_None);  // loaders go with the load
    EXPECT_EQ(Dictionary(FCube, I), LFields[I].Values) << LField.CubeFieldName();
  }
  EXPECT_EQ(FCube.RecordsCount(), 5);
  EXPECT_EQ(FCube.SourceHolder().Capacity(), 5);  // trimmed after the load
  ExpectRecordsMatchRows(FCube, FData);
}

TEST_F(fcxCubeTest, UniqueValueIndexOfATopLevelField) {
  FCube.SetActive(true);
  const TfcxCommonField& LRegion = *FCube.Fields().GetItem(0);
  const TfcxSourceHolder& LHolder = FCube.SourceHolder();
  // null, east, north, south
  const int LExpected[] = {2, 3, 0, 1, 2};
  // Record 0 is "north", the third entry of the dictionary, so its index is 2; record 2 is null
  // and gets index 0. Both index getters must agree, and the value returned by the second must be
  // the dictionary entry at that index.
  for (int LRow = 0; LRow < 5; ++LRow) {
    EXPECT_EQ(LHolder.GetUniqueValueIndex(LRow, LRegion), LExpected[LRow]) << LRow;
    Variant LValue;
    EXPECT_EQ(LHolder.GetUniqueValueIndexAndAsVariant(LRow, LRegion, LValue), LExpected[LRow]);
    EXPECT_EQ(Text(LValue), Dictionary(FCube, 0)[LExpected[LRow]]);
  }
  // The caption of a null is the text "Null" from the cube, not the lower-case "null" that the
  // Text helper makes up for comparisons.
  EXPECT_EQ(LHolder.GetUniqueValueCaption(2, LRegion), "Null");
  EXPECT_EQ(LHolder.GetUniqueValueCaption(1, LRegion), "south");
}

// No rows is not an error: the fields are still created from the dataset's columns, and the
// dictionaries stay empty without even a null entry. The log has start and stop but no progress
// number, as there is no row to report.
TEST_F(fcxCubeTest, EmptyDataSetGivesAnActiveEmptyCube) {
  FData.EmptyDataSet();
  FCube.SetActive(true);
  EXPECT_TRUE(FCube.Active());
  EXPECT_EQ(FCube.Fields().Count(), 4);
  EXPECT_EQ(FCube.RecordsCount(), 0);
  for (int I = 0; I < 4; ++I) EXPECT_TRUE(Dictionary(FCube, I).empty());
  EXPECT_EQ(FLog, (std::vector<std::string>{"BeforeOpen", "start", "stop", AfterOpenAlert,
                                            "AfterOpen"}));
}

TEST_F(fcxCubeTest, ProgressEventsInOrder) {
  // Progress numbers are zero-based row positions, so five rows report 0 to 4. The alert comes
  // after "stop" and before AfterOpen, which means an OnChanged handler runs ahead of the
  // AfterOpen handler.
  FCube.Open();
  EXPECT_EQ(FLog, (std::vector<std::string>{"BeforeOpen", "start", "0", "1", "2", "3", "4", "stop",
                                            AfterOpenAlert, "AfterOpen"}));
  FLog.clear();
  FCube.Close();
  const std::string LClosed =
      "alert " + std::to_string(TfcxChangesInCube{chc_AfterClose}.Bits());
  // Closing alerts between its two events, and it drops both fields and records, so field pointers
  // taken while the cube was open must not be used afterwards.
  EXPECT_EQ(FLog, (std::vector<std::string>{"BeforeClose", LClosed, "AfterClose"}));
  EXPECT_EQ(FCube.Fields().Count(), 0);
  EXPECT_EQ(FCube.RecordsCount(), 0);
  FLog.clear();
  FCube.Close();  // closed already: nothing fires
  EXPECT_TRUE(FLog.empty());
}

TEST_F(fcxCubeTest, AbortInTheFirstProgressCallLeavesTheCubeClosed) {
  // Replaces the fixture's handler, hence its own logging. The flag is raised at row 0, and the
  // log ends with "0" and "stop": no further row is reported, and neither the alert nor AfterOpen
  // fires. An abort is not an exception, so the caller has to look at Active to notice it.
  FCube.OnProgress = [this](TfcxCube* ACube, TfcxProgressType, int AProgress) {
    FLog.push_back(std::to_string(AProgress));
    ACube->AbortLoading = true;
  };
  FCube.SetActive(true);
  EXPECT_FALSE(FCube.Active());
  EXPECT_EQ(FCube.CubeState(), fcst_NotActive);
  EXPECT_EQ(FCube.Fields().Count(), 0);
  EXPECT_EQ(FCube.RecordsCount(), 0);
  EXPECT_EQ(FLog, (std::vector<std::string>{"BeforeOpen", "start", "0", "stop"}));
}

TEST_F(fcxCubeTest, AbortSetInProgressStartHasNoEffect) {
  // The start event comes before the point from which the flag counts, so all five rows still
  // load. A handler that wants to cancel has to raise the flag from OnProgress instead.
  FCube.OnProgressStart = [](TfcxCube* ACube, TfcxProgressType, int) {
    ACube->AbortLoading = true;
  };
  FCube.SetActive(true);
  EXPECT_TRUE(FCube.Active());
  EXPECT_EQ(FCube.RecordsCount(), 5);
}

TEST_F(fcxCubeTest, OpenWithoutSourceOrWithAFailingTest) {
  // With fccs_None the open returns quietly, before even BeforeOpen, although a data source is
  // assigned.
  FCube.SetCubeSource(fccs_None);
  FCube.Open();
  EXPECT_TRUE(FLog.empty());
  EXPECT_FALSE(FCube.Active());

  FCube.SetCubeSource(fccs_DataSource);
  // Without references all columns of the dataset are loaded; once references exist they select
  // the columns. "nowhere" matches no column, so the test of the source fails and the open raises.
  FSource.AddReference("region");
  FSource.AddReference("nowhere");
  try {
    FCube.SetActive(true);
    FAIL() << "the test of the data source must fail";
  } catch (const EfcError& AError) {
    // The error carries code 0, so the message text is what tells it apart from others; the test
    // looks for the part naming the missing field.
    EXPECT_EQ(AError.ErrorCode(), 0);
    EXPECT_NE(std::string(AError.what()).find("Field nowhere not exists in DataSet"),
              std::string::npos)
        << AError.what();
  }
  EXPECT_EQ(FCube.CubeState(), fcst_NotActive);
  EXPECT_EQ(FCube.Fields().Count(), 0);

  // Skipping fields with errors loads the others.
  FCube.SetSkipFieldsWithError(true);
  FCube.SetActive(true);
  ASSERT_TRUE(FCube.Active());
  // One field remains out of two references: "region" loads, "nowhere" is dropped, and qty, price
  // and day stay out because they are not referenced.
  ASSERT_EQ(FCube.Fields().Count(), 1);
  EXPECT_EQ(FCube.Fields().GetItem(0)->CubeFieldName(), "region");
}

TEST_F(fcxCubeTest, ActiveReadFromAFormOpensInLoaded) {
  // While the component is loading, SetActive(true) is remembered rather than carried out, as the
  // other properties may not have been read yet. Loaded then performs the open.
  FCube.SetLoading(true);
  FCube.SetActive(true);
  EXPECT_FALSE(FCube.Active());
  FCube.Loaded();
  EXPECT_TRUE(FCube.Active());
  FCube.SetActive(true);  // active already: nothing
  // One open of five rows logs BeforeOpen, start, 0 to 4, stop, the alert and AfterOpen, which
  // makes 1 + 1 + 5 + 1 + 1 + 1 = 10. A second open would add to that.
  EXPECT_EQ(FLog.size(), 10u);  // one open only
}

TEST(fcxCubeDataSource, DestroyingTheDataSourceClearsTheBinding) {
  TfcxCube LCube;
  {
    // The inner scope destroys the source while the cube still lives. The cube must drop its
    // pointer at that moment, or the open below would work on a destroyed object.
    TfcxTestDataSource LSource;
    LCube.SetDataSource(&LSource);
    EXPECT_EQ(LCube.DataSource(), &LSource);
  }
  EXPECT_EQ(LCube.DataSource(), nullptr);
  LCube.SetCubeSource(fccs_DataSource);
  LCube.SetActive(true);  // no data source: stays closed
  EXPECT_FALSE(LCube.Active());
}

TEST_F(fcxCubeTest, DataSourceThatDoesNotOpenRaisesAndLeavesTheCubeClosed) {
  // The source itself stays assigned but has no dataset, so this differs from a cube without a
  // source: the open raises instead of staying quietly closed. BeforeOpen has fired by then,
  // progress has not started.
  FSource.SetSourceDataSet(nullptr);
  try {
    FCube.SetActive(true);
    ADD_FAILURE() << "the open succeeded";
  } catch (const EfcError& E) {
    EXPECT_EQ(E.ErrorCode(), 0);
    EXPECT_EQ(std::string(E.what()), "ZazuRora error: Main DataSet is not assigned;\r\n");
  }
  EXPECT_FALSE(FCube.Active());
  EXPECT_EQ(FCube.Fields().Count(), 0);
  EXPECT_EQ(FLog, (std::vector<std::string>{"BeforeOpen"}));
}

// The sales rows, closed; closing them raises while FailClose is set.
class TClosingFails : public rtl::TMemDataSet {
 public:
  // Starts closed so that the data source has to open it for the load and close it again, which is
  // where DoClose can raise.
  TClosingFails() {
    FillSales(*this);
    Close();
  }
  bool FailClose = false;

 protected:
  void DoClose() override {
    // The base class closes first, so the dataset really is closed when the error leaves; a later
    // open starts from a clean state.
    rtl::TMemDataSet::DoClose();
    if (FailClose) throw rtl::EDatabaseError("the close failed");
  }
};

// An error of any step leaves the cube closed (a load) or as it was (an append): here the close of
// the dataset after every row was read.
TEST_F(fcxCubeTest, AnErrorClosingTheDataSetFailsTheLoad) {
  TClosingFails LData;
  FSource.SetSourceDataSet(&LData);
  LData.FailClose = true;
  EXPECT_THROW(FCube.Open(), rtl::EDatabaseError);
  EXPECT_FALSE(FCube.Active());
  EXPECT_EQ(FCube.Fields().Count(), 0);
  // All five rows and "stop" are logged before the error reaches the caller, yet neither the alert
  // nor AfterOpen follows. Fully read data is still thrown away when a later step fails.
  EXPECT_EQ(FLog, (std::vector<std::string>{"BeforeOpen", "start", "0", "1", "2", "3", "4", "stop"}));

  LData.FailClose = false;
  FCube.Open();
  ASSERT_EQ(FCube.RecordsCount(), 5);
  const std::vector<std::string> LRegions = Dictionary(FCube, 0);
  LData.FailClose = true;
  // The append reads the same five rows again, so without a rollback the cube would hold ten
  // records. It must still show five, with the region dictionary unchanged.
  EXPECT_THROW(FCube.AppendData(), rtl::EDatabaseError);
  EXPECT_TRUE(FCube.Active());
  EXPECT_EQ(FCube.RecordsCount(), 5);
  EXPECT_EQ(Dictionary(FCube, 0), LRegions);
}

// A failing handler of the open's last steps leaves the cube closed.
TEST_F(fcxCubeTest, AnErrorOfAfterOpenLeavesTheCubeClosed) {
  // AfterOpen fires last, once data is loaded and the alert sent. An exception from it still
  // undoes the open, and it reaches the caller with its own type.
  FCube.AfterOpen = [](TfcxComponent*) { throw std::runtime_error("no"); };
  EXPECT_THROW(FCube.Open(), std::runtime_error);
  EXPECT_FALSE(FCube.Active());
  EXPECT_EQ(FCube.Fields().Count(), 0);
}

TEST_F(fcxCubeTest, ConvertsToTheCubeFieldType) {
  const std::pair<const char*, TfcxDataType> LConversions[] = {{"qty", fcdt_String},
                                                               {"price", fcdt_Integer}};
  for (const auto& [LColumn, LType] : LConversions) {
    TfcxDataField& LField = FSource.AddReference(LColumn).GetDataField();
    LField.SetConvert(true);
    LField.SetCubeFieldType(LType);
  }
  FCube.SetActive(true);
  ASSERT_TRUE(FCube.Active());
  EXPECT_EQ(FCube.Fields().GetItem(0)->DataType(), fcdt_String);
  EXPECT_EQ(Dictionary(FCube, 0), (std::vector<std::string>{"-1", "3", "5", "7"}));
  EXPECT_EQ(FCube.Fields().GetItem(1)->DataType(), fcdt_Integer);
  // Halves round to the even neighbour: 0.5 becomes 0 and 1.5 becomes 2, while 2.25 also becomes
  // 2. The four values 1.5, 2.25, 1.5 and 0.5 therefore leave two entries, and the null row adds
  // the null.
  EXPECT_EQ(Dictionary(FCube, 1), (std::vector<std::string>{"null", "0", "2"}));
}

TEST_F(fcxCubeTest, CustomAttributeValueAsksTheDataSourceThenTheEvent) {
  // One handler serves both: the sender tells who asks.
  std::vector<std::string> LAsked;
  const TfcxGetCustomAttributeValue LHandler =
      [&](rtl::TComponent* ASender, const TfcxString& AMaster, const TfcxString& APath,
          const Variant&, Variant& AValue) {
        // The sender is the object whose event is asked, so the handler can answer "region" for
        // the source and "qty" for the cube. Returning false passes the question on.
        const bool LBySource = ASender == &FSource;
        LAsked.push_back(LBySource ? "source" : ASender == &FCube ? "cube" : "other");
        if (AMaster != (LBySource ? "region" : "qty")) return false;
        AValue = Variant(LAsked.back() + " " + APath);
        return true;
      };
  FSource.OnGetCustomAttributeValue = LHandler;
  FCube.OnGetCustomAttributeValue = LHandler;
  const struct {
    const char* Master;
    bool Found;
    const char* Value;
    std::vector<std::string> Asked;
  } LCases[] = {
      {"region", true, "source len", {"source"}},
      {"qty", true, "cube len", {"source", "cube"}},
      {"price", false, "null", {"source", "cube"}},
  };
  // For "region" the source answers and the cube's event is not asked. For "qty" the source
  // declines and the cube answers "cube len". For "price" both decline, the call returns false and
  // the value stays null.
  for (const auto& LCase : LCases) {
    LAsked.clear();
    Variant LValue;
    EXPECT_EQ(FCube.GetCustomAttributeValue(LCase.Master, "len", Variant(1), LValue), LCase.Found)
        << LCase.Master;
    EXPECT_EQ(Text(LValue), LCase.Value);
    EXPECT_EQ(LAsked, LCase.Asked) << LCase.Master;
  }
}

// ---- appending ----

class fcxCubeAppendTest : public fcxCubeTest {
 protected:
  // Opens the cube with the sales rows and then switches it to a second source with three rows and
  // just two of the four fields. The snapshot is taken and the log cleared last, so a test sees
  // the events of the append alone.
  void SetUp() override {
    fcxCubeTest::SetUp();
    FCube.SetActive(true);
    FMore.AddFieldDef("region", rtl::ftString, 20);
    FMore.AddFieldDef("qty", rtl::ftInteger);
    FMore.CreateDataSet();
    FMore.AppendRecord({"west", int32_t(5)});
    FMore.AppendRecord({"north", int32_t(100)});
    FMore.AppendRecord({"aaa", Variant::Null()});
    FMoreSource.SetSourceDataSet(&FMore);
    FCube.SetDataSource(&FMoreSource);
    FBefore = Snapshot();
    FLog.clear();
  }
  // Dictionaries and every record's values.
  std::vector<std::vector<std::string>> Snapshot() {
    // The result alternates per field: entry 2*F is the dictionary and entry 2*F+1 the column of
    // record values. Field 2, price, thus has its dictionary at index 4.
    std::vector<std::vector<std::string>> LResult;
    for (int F = 0; F < FCube.Fields().Count(); ++F) {
      LResult.push_back(Dictionary(FCube, F));
      std::vector<std::string> LColumn;
      for (int R = 0; R < FCube.RecordsCount(); ++R)
        LColumn.push_back(Text(
            FCube.SourceHolder().GetUniqueValueAsVariant(R, *FCube.Fields().GetItem(F))));
      LResult.push_back(LColumn);
    }
    return LResult;
  }
  // Capacity and loader type are checked as well as the values, because a rolled-back append must
  // also give back the extra room and the loaders it set up.
  void ExpectUnchanged() {
    EXPECT_TRUE(FCube.Active());
    EXPECT_EQ(FCube.RecordsCount(), 5);
    EXPECT_EQ(FCube.SourceHolder().Capacity(), 5);
    EXPECT_EQ(Snapshot(), FBefore);
    for (int F = 0; F < FCube.Fields().Count(); ++F)
      EXPECT_EQ(FCube.Fields().GetItem(F)->DataLoaderType(), dlt_None);
  }

  rtl::TMemDataSet FMore;
  TfcxTestDataSource FMoreSource;
  std::vector<std::vector<std::string>> FBefore;
};

TEST_F(fcxCubeAppendTest, AppendsRowsAndKeepsTheOldOnes) {
  FCube.AppendData();
  ASSERT_TRUE(FCube.Active());
  ASSERT_EQ(FCube.RecordsCount(), 8);
  // "aaa" sorts between null and "east", so indexes of existing entries move: "north" goes from 2
  // to 3. Old records must be renumbered to keep reading the same value, which the loop below
  // verifies through records 0 to 4.
  EXPECT_EQ(Dictionary(FCube, 0),
            (std::vector<std::string>{"null", "aaa", "east", "north", "south", "west"}));
  // The quantities are ordered as numbers, so 100 follows 7. The null is new here and comes from
  // the "aaa" row.
  EXPECT_EQ(Dictionary(FCube, 1), (std::vector<std::string>{"null", "-1", "3", "5", "7", "100"}));
  // The fields the source does not have read as null in the new records.
  EXPECT_EQ(Dictionary(FCube, 2), FBefore[4]);
  const std::vector<std::string> LRegion = {"north", "south", "null", "east",
                                            "north", "west",  "north", "aaa"};
  const std::vector<std::string> LPrice = {"1.5", "2.25", "null", "1.5", "0.5", "null", "null", "null"};
  for (int R = 0; R < 8; ++R) {
    EXPECT_EQ(Text(FCube.SourceHolder().GetUniqueValueAsVariant(R, *FCube.Fields().GetItem(0))),
              LRegion[R]);
    EXPECT_EQ(Text(FCube.SourceHolder().GetUniqueValueAsVariant(R, *FCube.Fields().GetItem(2))),
              LPrice[R]);
  }
  const std::string LAppended =
      "alert " + std::to_string(TfcxChangesInCube{chc_AppendedData}.Bits());
  // Progress restarts at 0 and counts the appended rows, not the total. BeforeOpen and AfterOpen
  // don't fire, since the cube stays open throughout.
  EXPECT_EQ(FLog, (std::vector<std::string>{"start", "0", "1", "2", "stop", LAppended}));
  // The next append starts a new capacity step.
  EXPECT_EQ(FCube.SourceHolder().Capacity(), 8);
}

TEST_F(fcxCubeAppendTest, FailedAppendLeavesTheCubeAsItWas) {
  FCube.OnProgress = [](TfcxCube*, TfcxProgressType, int AProgress) {
    // Fails at the third and last row, after earlier rows have been reported, so the rollback is
    // tested with the append well under way rather than before it began.
    if (AProgress == 2) throw std::runtime_error("the connection broke");
  };
  EXPECT_THROW(FCube.AppendData(), std::runtime_error);
  ExpectUnchanged();
  // And the cube still takes an append afterwards.
  FCube.OnProgress = nullptr;
  FCube.AppendData();
  EXPECT_EQ(FCube.RecordsCount(), 8);
}

TEST_F(fcxCubeAppendTest, AbortedAppendLeavesTheCubeAsItWas) {
  // Same moment as the failing append, but stopped through the flag: AppendData returns normally,
  // so the missing alert and the unchanged record count are the signs that nothing was added.
  FCube.OnProgress = [this](TfcxCube* ACube, TfcxProgressType, int AProgress) {
    FLog.push_back(std::to_string(AProgress));
    if (AProgress == 2) ACube->AbortLoading = true;
  };
  FCube.AppendData();
  ExpectUnchanged();
  EXPECT_EQ(FLog, (std::vector<std::string>{"start", "0", "1", "2", "stop"}));  // no alert
}

TEST_F(fcxCubeAppendTest, AppendWithoutMatchingFieldsRaisesAndKeepsTheCube) {
  // Making a reference limits the source to this column, and the new name "amount" matches no
  // field of the cube. With nothing to append to, the call raises instead of adding three records
  // of nulls.
  FMoreSource.AddReference("qty").GetDataField().SetCubeFieldName("amount");
  try {
    FCube.AppendData();
    FAIL();
  } catch (const EfcError& AError) {
    EXPECT_EQ(AError.ErrorCode(), 0);
  }
  ExpectUnchanged();
  // The close logs its own events, so the log is cleared after it and before the append that must
  // stay silent.
  FCube.SetActive(false);
  FLog.clear();
  FCube.AppendData();  // closed: nothing
  EXPECT_TRUE(FLog.empty());
}

// ---- SQLite ----

class fcxCubeSqliteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A file left by an earlier run with the same process id would make the create table statement
    // fail, so it is removed before the connection first uses it.
    std::filesystem::remove(FFile);
    FConnection.SetDriverName("SQLite");
    FConnection.Params().SetValues("OpenMode", "CreateUTF8");
    FConnection.Params().SetValues("Database", FFile.string());
    FQuery.SetConnection(&FConnection);
    for (const char* LSql :
         {"create table x(id1 varchar(10), id4 integer, v3 double)",
          "insert into x values('id001', 3, 1.25), ('id002', 1, null), (null, 3, 0.5),"
          " ('id001', 2, 1.25)"}) {
      FQuery.SetSQL(LSql);
      FQuery.ExecSQL();
    }
    FQuery.SetSQL("select * from x");
    FCube.SetDataSource(&FSource);
    FCube.SetCubeSource(fccs_DataSource);
  }
  void TearDown() override {
    FConnection.Close();
    std::filesystem::remove(FFile);
  }
  // What the driver says when FQuery opens with ASql.
  std::string DriverMessage(const char* ASql) {
    // The statement stays set in FQuery after the call. The failing-query test relies on this: it
    // opens the cube right after asking for the message, so the cube runs the same bad statement.
    FQuery.SetSQL(ASql);
    try {
      FQuery.Open();
    } catch (const std::exception& E) {
      return E.what();
    }
    FQuery.Close();
    return {};
  }

  // The process id in the name keeps test programs running at the same time from sharing one
  // database file.
  const std::filesystem::path FFile = std::filesystem::temp_directory_path() /
                                      ("fcxCube_test_" + std::to_string(::getpid()) + ".db");
  // The order of declaration matters: members are destroyed in reverse, so the cube goes first,
  // then the source, the query and the connection, and none outlives what it points to.
  rtl::TDBConnection FConnection;
  rtl::TDBQuery FQuery;
  TfcxTestDataSource FSource{&FQuery};
  TfcxCube FCube;
};

TEST_F(fcxCubeSqliteTest, LoadsATableOfAFileDatabase) {
  FCube.SetActive(true);
  ASSERT_TRUE(FCube.Active());
  EXPECT_FALSE(FQuery.Active());  // the source closes what it opened
  ASSERT_EQ(FCube.Fields().Count(), 3);
  EXPECT_EQ(FCube.Fields().GetItem(0)->DataType(), fcdt_String);
  EXPECT_EQ(Dictionary(FCube, 0), (std::vector<std::string>{"null", "id001", "id002"}));
  EXPECT_EQ(Dictionary(FCube, 1), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(Dictionary(FCube, 2), (std::vector<std::string>{"null", "0.5", "1.25"}));
  EXPECT_EQ(FCube.RecordsCount(), 4);
  // The helper reopens FQuery with the same statement and compares by position, so record order
  // has to follow the order in which the query returns its rows.
  ExpectRecordsMatchRows(FCube, FQuery);
}

TEST_F(fcxCubeSqliteTest, AQueryThatFailsRaisesTheDriverMessage) {
  const std::string LMessage = DriverMessage("select * from no_such_table");
  ASSERT_NE(LMessage.find("no_such_table"), std::string::npos) << LMessage;
  // Runs the work and checks that the driver's text arrives unchanged behind the library's prefix,
  // then that the failed query is not left open. It serves both the load and the append.
  const auto LExpectRaised = [&](const std::function<void()>& AWork) {
    try {
      AWork();
      ADD_FAILURE() << "no error";
    } catch (const EfcError& E) {
      EXPECT_EQ(E.ErrorCode(), 0);
      EXPECT_EQ(std::string(E.what()), "ZazuRora error: " + LMessage);
    }
    EXPECT_FALSE(FQuery.Active());
  };
  LExpectRaised([&] { FCube.Open(); });
  EXPECT_FALSE(FCube.Active());
  EXPECT_EQ(FCube.Fields().Count(), 0);

  // An append whose query fails keeps the cube as it was.
  FQuery.SetSQL("select * from x");
  FCube.Open();
  ASSERT_TRUE(FCube.Active());
  FQuery.SetSQL("select * from no_such_table");
  // The statement changes while the cube is open, which does not disturb the loaded data; the new
  // text is first used when the append opens the query.
  LExpectRaised([&] { FCube.AppendData(); });
  EXPECT_TRUE(FCube.Active());
  EXPECT_EQ(FCube.RecordsCount(), 4);
  EXPECT_EQ(Dictionary(FCube, 0), (std::vector<std::string>{"null", "id001", "id002"}));
}

// ---- fields and brackets ----

TEST_F(fcxCubeTest, CalculatedFields) {
  FCube.SetActive(true);
  FCube.OnGetCalcValue = [](TfcxCube*, const TfcxString& AName, TfcxSourceRecord& ARecord,
                            Variant& AValue) {
    if (AName != "double qty") return false;
    const Variant LQty = ARecord.GetValue("QTY");  // names ignore case
    // Returning false means no value, which the cube treats as null. No sales row has a null
    // quantity, so this branch protects the handler's arithmetic rather than showing up in the
    // result.
    if (LQty.IsNull()) return false;
    AValue = Variant(int32_t(2 * LQty.AsInteger()));
    return true;
  };
  TfcxCFieldProperties LByEvent;
  LByEvent.FieldProperties = {"double qty", "Double qty", fcdt_Integer, true, "none", false, false};
  LByEvent.CFieldType = fcft_Event;
  TfcxCFieldProperties LByScript = LByEvent;
  LByScript.FieldProperties.CubeFieldName = "scripted";
  LByScript.CFieldType = fcft_Script;
  FLog.clear();
  const TfcxCFieldProperties LNew[] = {LByEvent, LByScript};
  FCube.AddCFields(LNew);
  ASSERT_EQ(FCube.Fields().Count(), 6);
  EXPECT_EQ(FCube.SourceHolder().BaseFieldsCount(), 6);
  // The quantities 5, 3, 5, -1 and 7 double to 10, 6, 10, -2 and 14, which sort into four entries.
  // The scripted field has a null in all records and so a single entry.
  EXPECT_EQ(Dictionary(FCube, 4), (std::vector<std::string>{"-2", "6", "10", "14"}));
  EXPECT_EQ(Dictionary(FCube, 5), (std::vector<std::string>{"null"}));
  EXPECT_EQ(FCube.Fields().GetItem(4)->DataLoaderType(), dlt_Calculation);
  EXPECT_EQ(Text(FCube.SourceHolder().GetUniqueValueAsVariant(4, *FCube.Fields().GetItem(4))),
            "14");
  // Two fields are added by one call and produce one alert, so a listener rebuilds once per call
  // and not once per field.
  EXPECT_EQ(FLog, (std::vector<std::string>{
                      "alert " + std::to_string(TfcxChangesInCube{chc_AddedFields}.Bits())}));

  // A handler that fails leaves no field behind.
  FCube.OnGetCalcValue = [](TfcxCube*, const TfcxString&, TfcxSourceRecord&, Variant&) -> bool {
    throw std::runtime_error("no value");
  };
  LByEvent.FieldProperties.CubeFieldName = "again";
  // The field has to be in the cube while its values are calculated, so a throwing handler must
  // take it out again, from the field list and from the record layout, which the two counts check.
  EXPECT_THROW(FCube.AddCFields({&LByEvent, 1}), std::runtime_error);
  EXPECT_EQ(FCube.Fields().Count(), 6);
  EXPECT_EQ(FCube.SourceHolder().BaseFieldsCount(), 6);
}

TEST_F(fcxCubeTest, DeleteField) {
  FCube.SetActive(true);
  FLog.clear();
  // An unknown name and an index equal to the field count (4, with fields 0 to 3) are both ignored
  // without an error or an alert.
  FCube.DeleteField("nowhere");
  FCube.DeleteFieldAt(4);
  EXPECT_TRUE(FLog.empty());
  FCube.DeleteField("QTY");
  // Deleting qty moves the later fields down: price goes from index 2 to 1, and its records must
  // still read their own values, as 2.25 in record 1 shows. An index kept from before the deletion
  // is then wrong.
  ASSERT_EQ(FCube.Fields().Count(), 3);
  EXPECT_EQ(FCube.Fields().GetItem(1)->CubeFieldName(), "price");
  EXPECT_EQ(FCube.Fields().GetItem(1)->Index(), 1);
  EXPECT_EQ(FCube.SourceHolder().BaseFieldsCount(), 3);
  EXPECT_EQ(Text(FCube.SourceHolder().GetUniqueValueAsVariant(1, *FCube.Fields().GetItem(1))),
            "2.25");
  EXPECT_EQ(FLog.size(), 1u);
}

TEST(fcxCubeBracket, CaptionAlertsAtOnceAndOnlyOnChange) {
  TfcxCube LCube;
  int LAlerts = 0;
  int LStops = 0;
  LCube.OnChanged = [&](TfcxComponent*, const TfcxChangeAlert& AAlert) {
    ++LAlerts;
    EXPECT_EQ(static_cast<const TfcxCubeChangeAlert&>(AAlert).ChangesInCube(),
              TfcxChangesInCube{chc_Caption});
  };
  LCube.OnStopChange = [&](TfcxComponent*) { ++LStops; };
  // The second call sets the same text and must stay silent. OnStopChange doesn't fire for a
  // caption, so code that waits for that event won't hear of it.
  LCube.SetCaption("Sales");
  LCube.SetCaption("Sales");
  EXPECT_EQ(LAlerts, 1);
  EXPECT_EQ(LStops, 0);
}

// One row of the bracket table: what goes into nested StartChange and StopChange calls, and the
// single alert that must come out. The last close can pass a field, split and master that the
// alert is expected to leave out.
struct TBracketCase {
  const char* Name;
  // The inner closes (changes, field index), then the outermost close with its arguments.
  std::vector<std::pair<TfcxChangesInCube, int>> Inner;
  TfcxChangesInCube Last;
  int LastField;
  int LastSplit;
  bool LastMaster;
  // The alert sent.
  bool SplitsAlert;
  TfcxChangesInCube Set;
  int Field;
  int Split;
  bool Master;
};

TEST(fcxCubeBracket, OneAlertPerOutermostClose) {
  const TBracketCase LCases[] = {
      {"empty", {}, {}, 3, 4, true, true, {}, -1, -1, false},
      {"lone deletion keeps its field", {}, {chc_DeletedField}, 3, -1, false, false,
       {chc_DeletedField}, 3, -1, false},
      {"deletion and split change",
       {{{chc_DeletedField}, 3}},
       {chc_ChangedSplits},
       1,
       -1,
       false,
       false,
       {chc_DeletedField, chc_ChangedSplits, chc_FieldsList},
       -1,
       -1,
       false},
      {"added fields and data", {{{chc_AddedFields}, -1}}, {chc_AppendedData}, 2, -1, false, false,
       {chc_AddedFields, chc_AppendedData, chc_FieldsList}, -1, -1, false},
      {"lone split change", {}, {chc_ChangedSplits}, 2, 4, true, true, {chc_ChangedSplits}, 2, -1,
       true},
      {"one split added", {}, {chc_AddedOneSplit}, 2, 4, true, true, {chc_AddedOneSplit}, 2, 4,
       true},
      {"one split deleting", {}, {chc_DeletingOneSplit}, 2, 4, true, true,
       {chc_DeletingOneSplit}, 2, 4, true},
      {"appended data", {}, {chc_AppendedData}, 5, 1, true, false, {chc_AppendedData}, -1, -1,
       false},
  };
  // The table shows how changes merge. A lone deletion of field 3 keeps index 3; joined with a
  // split change, the set gains chc_FieldsList and the index becomes -1, since one index can't
  // describe both. The split index survives for adding or deleting one split but turns to -1 for
  // chc_ChangedSplits. An empty set still sends an alert, of the splits class.
  for (const TBracketCase& LCase : LCases) {
    TfcxCube LCube;
    TfcxCommonUVField LMaster(&LCube);
    std::vector<std::string> LAlerts;
    LCube.OnChanged = [&](TfcxComponent*, const TfcxChangeAlert& AAlert) {
      const auto& LAlert = static_cast<const TfcxCubeChangeAlert&>(AAlert);
      const auto* LSplits = dynamic_cast<const TfcxCubeSplitsChangeAlert*>(&AAlert);
      EXPECT_EQ(LSplits != nullptr, LCase.SplitsAlert) << LCase.Name;
      EXPECT_EQ(LAlert.ChangesInCube(), LCase.Set) << LCase.Name;
      EXPECT_EQ(LAlert.CubeChangeType(), fcxCubeChangeTypeOf(LCase.Set)) << LCase.Name;
      EXPECT_EQ(LAlert.FieldIndex(), LCase.Field) << LCase.Name;
      if (LSplits != nullptr) {
        EXPECT_EQ(LSplits->SplitFieldIndex(), LCase.Split) << LCase.Name;
        EXPECT_EQ(LSplits->MasterField() != nullptr, LCase.Master) << LCase.Name;
      }
      LAlerts.push_back(LCase.Name);
    };
    // This outer StartChange keeps the inner closes from alerting; their changes are collected
    // until the last StopChange. Each StartChange needs its StopChange, or the alert would stay
    // pending.
    LCube.StartChange();
    for (const auto& [LChanges, LField] : LCase.Inner) {
      LCube.StartChange();
      LCube.StopChange(LChanges, LField);
    }
    LCube.StopChange(LCase.Last, LCase.LastField, LCase.LastSplit,
                     LCase.LastMaster ? &LMaster : nullptr);
    // The checks inside the handler run only if an alert arrives, so the count is what catches a
    // missing alert, as well as a second one.
    EXPECT_EQ(LAlerts.size(), 1u) << LCase.Name;
    EXPECT_TRUE(LCube.PendingChanges().Empty()) << LCase.Name;
  }
}

TEST(fcxCubeBracket, SplitOperationsDoNothingWithoutSplits) {
  rtl::TMemDataSet LData;
  FillSales(LData);
  TfcxTestDataSource LSource(&LData);
  TfcxCube LCube;
  LCube.SetDataSource(&LSource);
  LCube.SetCubeSource(fccs_DataSource);
  LCube.SetActive(true);
  int LAlerts = 0;
  // Set after the cube is opened, so the alert of the open is not counted.
  LCube.OnChanged = [&](TfcxComponent*, const TfcxChangeAlert&) { ++LAlerts; };
  auto& LDay = static_cast<TfcxCommonUVField&>(*LCube.Fields().GetItem(3));
  // The day field has no splits yet, so these calls find nothing to work on and must return
  // without an alert instead of failing.
  LCube.AddDatePath(LDay, odt_Year);
  LCube.RemoveDatePath(LDay, odt_Year);
  LCube.AddTimePath(LDay, ott_Hour);
  LCube.SetDatePaths(3, {odt_Year});
  LCube.RemoveAttribute(LDay, "Category");
  EXPECT_EQ(LAlerts, 0);
  // An attribute that does not exist yet is made, in one bracket with chc_AddedOneSplit.
  TfcxFieldProperties LCategory;
  LCategory.CubeFieldName = "Category";
  LCategory.DataType = fcdt_String;
  LCube.AddAttribute(LDay, LCategory);
  EXPECT_EQ(LAlerts, 1);
  EXPECT_GE(LDay.UniqueValues()->SplitManager().FindAttribute("Category"), 0);
}

// AddAttribute makes a custom attribute whose values the cube's event gives, once per master
// value, and names the field and the new sub-field in its alert; asked again it does nothing.
TEST(fcxCubeBracket, AddAttributeMakesACustomAttribute) {
  rtl::TMemDataSet LData;
  FillSales(LData);
  TfcxTestDataSource LSource(&LData);
  TfcxCube LCube;
  LCube.SetDataSource(&LSource);
  LCube.SetCubeSource(fccs_DataSource);
  LCube.SetActive(true);
  int LAsked = 0;
  LCube.OnGetCustomAttributeValue = [&](rtl::TComponent*, const TfcxString& AMaster,
                                        const TfcxString& AAttribute, const Variant& AValue,
                                        Variant& AResult) {
    // The event may be asked about other attributes, so it answers for this pair of names and
    // declines the rest; LAsked counts the answered calls.
    if (AMaster != "region" || AAttribute != "Initial") return false;
    ++LAsked;
    AResult = Variant(AValue.AsString().substr(0, 1));
    return true;
  };
  std::vector<std::string> LAlerts;
  LCube.OnChanged = [&](TfcxComponent*, const TfcxChangeAlert& AAlert) {
    const auto* LSplits = dynamic_cast<const TfcxCubeSplitsChangeAlert*>(&AAlert);
    ASSERT_NE(LSplits, nullptr);
    EXPECT_EQ(LSplits->ChangesInCube(), TfcxChangesInCube{chc_AddedOneSplit});
    // Written as field index, split index and whether a master is given. Region is field 0 and
    // Initial its first sub-field, hence "0:0:master".
    LAlerts.push_back(std::to_string(LSplits->FieldIndex()) + ":" +
                      std::to_string(LSplits->SplitFieldIndex()) + ":" +
                      (LSplits->MasterField() != nullptr ? "master" : "none"));
  };
  auto& LRegion = static_cast<TfcxCommonUVField&>(*LCube.Fields().GetItem(0));
  TfcxFieldProperties LInitial;
  LInitial.CubeFieldName = "Initial";
  LInitial.CubeFieldDisplayLabel = "Initial";
  LInitial.DataType = fcdt_String;
  LInitial.NullStr = "none";
  LCube.AddAttribute(LRegion, LInitial);
  EXPECT_EQ(LAlerts, (std::vector<std::string>{"0:0:master"}));
  // north, south, east; the null region is not asked.
  EXPECT_EQ(LAsked, 3);
  const TfcxCommonField& LField = *LRegion.Fields()->GetItemAtName("Initial");
  std::string LRecords;
  for (int R = 0; R < LCube.RecordsCount(); ++R)
    LRecords += (R ? "|" : "") + LCube.SourceHolder().GetUniqueValueCaption(R, LField);
  // Records read the attribute through their region: "north" gives "n" in records 0 and 4, and
  // record 2, whose region is null, shows the NullStr "none".
  EXPECT_EQ(LRecords, "n|s|none|e|n");
  // The name is already taken in this field, so the second call adds no sub-field and sends no
  // alert.
  LCube.AddAttribute(LRegion, LInitial);
  EXPECT_EQ(LAlerts.size(), 1u);
  EXPECT_EQ(LRegion.Fields()->Count(), 1);
}

TEST(fcxCubeBracket, GroupsXmlHooks) {
  TfcxCube LCube;
  TrpXMLItem LItem;
  LCube.SaveGroupsToXMLItem(LItem, false);
  EXPECT_EQ(LItem.Name(), "groups");
  EXPECT_EQ(LItem.GetProp("version"), "2");
  EXPECT_FALSE(LItem.GetProp("timestamp").empty());
  int LAlerts = 0;
  LCube.OnChanged = [&](TfcxComponent*, const TfcxChangeAlert&) { ++LAlerts; };
  EXPECT_TRUE(LCube.LoadGroupsFromXMLItem(LItem, true));
  EXPECT_EQ(LAlerts, 1);
  TrpXMLItem LOther("filters");
  // An item with another name is refused with false and without an alert, so the caller can tell a
  // wrong item from a loaded one.
  EXPECT_FALSE(LCube.LoadGroupsFromXMLItem(LOther, true));
  EXPECT_EQ(LAlerts, 1);

  rtl::TMemoryStream LStream;
  LCube.SaveGroupsToStream(LStream);
  // Writing leaves the position at the end, so the stream is rewound before it is read.
  LStream.SetPosition(0);
  EXPECT_TRUE(LCube.LoadGroupsFromStream(LStream));
  rtl::TMemoryStream LNotXml;
  LNotXml.WriteBuffer("{}", 2);
  LNotXml.SetPosition(0);
  // Text that is not XML and, below, an empty stream both give false instead of an exception, so
  // callers have to check the result.
  EXPECT_FALSE(LCube.LoadGroupsFromStream(LNotXml));
  rtl::TMemoryStream LShort;
  EXPECT_FALSE(LCube.LoadGroupsFromStream(LShort));
}

}  // namespace

namespace {

TEST(fcxCubeFile, RelativeNamesAreLookedForBelowTheProgramFirst) {
  TfcxCube LCube;
  const std::string LFolder = "fcxCube_test_" + std::to_string(::getpid());
  const std::string LName = LFolder + "/c.mdc";
  // Nowhere: opening the file fails, the error reaches the caller and the cube stays closed.
  EXPECT_THROW(LCube.LoadFromFile(LName), rtl::EFOpenError);
  EXPECT_FALSE(LCube.Active());
  // LoadFromFile has to change the source and file properties to do its work; after a failure both
  // must be back at their earlier values, or the next open would try the missing file again.
  EXPECT_EQ(LCube.CubeSource(), fccs_None);  // restored
  EXPECT_EQ(LCube.CubeFile(), "");
  // Below the program's folder: found there (its contents are no cube).
  const std::filesystem::path LProgram =
      std::filesystem::read_symlink("/proc/self/exe").parent_path() / LFolder;
  std::filesystem::create_directories(LProgram);
  rtl::TMemoryStream LBytes;
  LBytes.WriteBuffer("MDC2", 4);
  LBytes.SaveToFile((LProgram / "c.mdc").string());
  // The type of the error tells the two cases apart: EFOpenError above means no file was found,
  // while EfcError means the file was opened and its four bytes were rejected as a cube.
  EXPECT_THROW(LCube.LoadFromFile(LName), EfcError);
  EXPECT_FALSE(LCube.Active());
  std::filesystem::remove_all(LProgram);
}

}  // namespace
