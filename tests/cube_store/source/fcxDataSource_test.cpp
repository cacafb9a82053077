/*
 * Checks the data source that stands between dataset adapters and the cube, first on in-memory
 * data, then on SQLite and PostgreSQL. ReadThrough plays the part of the cube: it opens the
 * source, tests it, creates fields if there are none, binds them to columns and walks the rows as
 * text. Fields form a tree, because a field can have attributes that read from a lookup adapter of
 * their own, and opening or testing covers those adapters too. Much of the rest is about state:
 * what was open before stays open, what the source opened is closed again, and adapters that are
 * destroyed are dropped.
 */
#include "cube_store/source/fcxDataSource.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cube_store/cube/fcxCube.h"
#include "cube_store/dictionary/fcxBaseUniqueValues.h"
#include "cube_store/dictionary/fcxDataTypeProcessor.h"
#include "platform/base/rtlBcd.h"
#include "platform/base/rtlCollation.h"
#include "platform/base/rtlDateTime.h"
#include "platform/data/rtlMemDataSet.h"
#include "platform/db/rtlDBConnection.h"
#include "platform/db/rtlDBQuery.h"
#include "support/dbTestSupport.h"

namespace {

using rtl::Variant;

// A fresh folder, removed with what it holds.
class TTempDir {
 public:
  TTempDir() {
    // mkdtemp replaces the X characters in place, so it needs a writable buffer; afterwards
    // LPattern holds the name of the folder it made.
    std::string LPattern =
        (std::filesystem::temp_directory_path() / "tessar-datasource-test.XXXXXX").string();
    if (mkdtemp(LPattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    FPath = LPattern;
  }
  ~TTempDir() {
    std::error_code LIgnored;
    // The overload with an error code is used because a destructor must not throw; a folder that
    // cannot be removed is left behind.
    std::filesystem::remove_all(FPath, LIgnored);
  }
  const std::filesystem::path& Path() const { return FPath; }

 private:
  std::filesystem::path FPath;
};

// A value in the representation of ADataType as text; "null" without a value.
std::string RawText(TfcxDataType ADataType, const TfcxRawValue& ARaw) {
  // Assigned is looked at first, since without a value there is nothing for the type's processor
  // to convert.
  if (!ARaw.Assigned) return "null";
  return fcxDataTypeProcessorClass(ADataType).PointerAsVariant(ARaw).AsString();
}

// Reads ASource the way the cube does: open, test, fields, rows ("v1|v2|..." of the initialised
// fields), close.
std::vector<std::string> ReadThrough(TfcxDataSource& ASource, bool ASkipFieldsWithError = false) {
  std::vector<std::string> LRows;
  // A failed open is reported as a test failure with its reason, and the caller gets no rows to
  // compare.
  if (!ASource.Open()) {
    ADD_FAILURE() << "Open: " << ASource.OpenErrorMessage();
    return LRows;
  }
  TfcxString LMessage;
  EXPECT_TRUE(ASource.Test(LMessage, ASkipFieldsWithError)) << LMessage;
  // Fields set up by the test are kept. Otherwise the loadable columns are taken, and they stay in
  // ASource, so a second call reads through the same fields.
  if (ASource.SourceFieldCount() == 0) ASource.AddFields();
  ASource.InitFields(false);
  IfcxCubeDataSet& LAdapter = *ASource.DataSet();
  TfcxRawValue LRaw;
  for (LAdapter.First(); !LAdapter.Eof(); LAdapter.Next()) {
    // After a move to a follow-up dataset the fields are still bound to the previous one's
    // columns; they must be bound again before GetData reads the row.
    if (LAdapter.NeedInitDataSource()) {
      ASource.InitFields(false);
      LAdapter.SetNeedInitDataSource(false);
    }
    std::string LRow;
    for (int I = 0; I < ASource.SourceFieldCount(); ++I) {
      TfcxSourceField& LField = *ASource.SourceField(I);
      // A field that was skipped leaves no gap: with Name, Gone and Qty the row reads "north|5",
      // not "north||5".
      if (!LField.Initialised()) continue;
      LField.GetData(LRaw);
      LRow += (LRow.empty() ? "" : "|") + RawText(LField.ValueDataType(), LRaw);
    }
    LRows.push_back(LRow);
  }
  ASource.Close();
  return LRows;
}

// The values of a cube field's dictionary in dictionary order.
std::vector<std::string> Dictionary(const TfcxCube& ACube, int AField) {
  // The cast is unchecked, so AField must name a field that keeps a dictionary of unique values.
  const auto* LField = static_cast<const TfcxCommonUVField*>(ACube.Fields().GetItem(AField));
  std::vector<std::string> LValues;
  for (int I = 0; I < LField->UniqueValues()->Count(); ++I) {
    const Variant LValue = LField->GetValueAsVariantAtIndex(I);
    LValues.push_back(LValue.IsEmptyOrNull() ? "null" : LValue.AsString());
  }
  return LValues;
}

class fcxDataSourceTest : public testing::Test {
 protected:
  void SetUp() override {
    // Text order depends on the locale, so it is fixed here rather than taken from the machine.
    rtl::SetCollationLocale("en_US");
    FOrders.AddFieldDef("Name", rtl::ftString, 20);
    FOrders.AddFieldDef("Qty", rtl::ftInteger);
    // Memo, GUID and blob columns cannot be loaded and Secret is hidden, which gives AddFields
    // something to leave out in both of its modes.
    FOrders.AddFieldDef("Note", rtl::ftMemo);
    FOrders.AddFieldDef("Key", rtl::ftGuid, 38);
    FOrders.AddFieldDef("Secret", rtl::ftString, 10).SetVisible(false);
    FOrders.AddFieldDef("Photo", rtl::ftBlob);
    FOrders.AddFieldDef("Price", rtl::ftFloat);
    FOrders.CreateDataSet();
    FOrders.AppendRecord({"north", int32_t(5), "n", "{0}", "s", "", 1.5});
    FOrders.AppendRecord({"south", int32_t(3), "n", "{1}", "s", "", Variant::Null()});
    // Closed again so that a test can tell whether the data source opened it; tests that need it
    // active open it themselves.
    FOrders.Close();
    FMain.SetName("Orders");
    FMain.SetDataSet(&FOrders);
    FSource.SetDataSet(&FMain);
  }

  TfcxSourceField& AddReference(const char* AColumn, TfcxSourceFields* AFields = nullptr) {
    TfcxSourceField& LField = (AFields ? *AFields : FSource.Fields()).Add();
    // The type has to be set before the cast below, which relies on the data field being a
    // TfcxReferenceDataField.
    LField.SetSourceFieldType(fcxsft_Reference);
    static_cast<TfcxReferenceDataField&>(LField.GetDataField()).SetDataFieldName(AColumn);
    return LField;
  }
  static TfcxSourceFields& AttributesOf(TfcxSourceField& AField) {
    return AField.SourceFieldProperties().SplitProperty().Attributes();
  }
  static void SetLookup(TfcxSourceField& AAttribute, TfcxDataSet* AAdapter) {
    // Valid for attributes made with AddReference, as the cast relies on reference properties.
    static_cast<TfcxReferenceAttributeSFProperties&>(AAttribute.SourceFieldProperties())
        .SetDataSet(AAdapter);
  }

  // Members are destroyed in reverse order, so the source goes before its adapter and the adapter
  // before its dataset.
  rtl::TMemDataSet FOrders;
  TfcxDBDataSet FMain;
  TfcxDataSource FSource;
};

TEST_F(fcxDataSourceTest, TestDataSetListsTheAdaptersOrTellsWhatIsMissing) {
  rtl::TMemDataSet LCities;
  TfcxDBDataSet LLookup;
  LLookup.SetDataSet(&LCities);
  TfcxDBDataSet LEmpty;  // no dataset
  // The tree is Name with City below it and Region below City, then Qty with Unit below it. Each
  // attribute has its own lookup adapter, though two of them share LLookup.
  TfcxSourceField& LName = AddReference("Name");
  TfcxSourceField& LCity = AddReference("City", &AttributesOf(LName));
  SetLookup(LCity, &LLookup);
  TfcxSourceField& LRegion = AddReference("Region", &AttributesOf(LCity));
  TfcxSourceField& LQty = AddReference("Qty");
  TfcxSourceField& LUnit = AddReference("Unit", &AttributesOf(LQty));
  SetLookup(LRegion, &FMain);
  SetLookup(LUnit, &LLookup);

  std::vector<TfcxDataSetListItem> LList;
  TfcxString LMessage = "kept\r\n";
  // The list follows the tree depth first, so Region comes before Unit. An adapter used twice is
  // listed twice, and a passed check leaves the message as it was.
  ASSERT_TRUE(FSource.TestDataSet(LMessage, &LList));
  EXPECT_EQ(LMessage, "kept\r\n");
  ASSERT_EQ(LList.size(), 4u);
  const std::pair<const char*, TfcxDataSet*> LExpected[] = {
      {"Fact table", &FMain},
      {"Reference DataSet for field City", &LLookup},
      {"Reference DataSet for field Region", &FMain},
      {"Reference DataSet for field Unit", &LLookup}};
  for (size_t I = 0; I < LList.size(); ++I) {
    EXPECT_EQ(LList[I].Name, LExpected[I].first);
    EXPECT_EQ(LList[I].DataSet, LExpected[I].second);
  }

  // The first attribute without an adapter with a dataset ends the check.
  SetLookup(LRegion, &LEmpty);
  // Unit now lacks an adapter as well, yet the message names Region alone, which shows that the
  // check stops there.
  SetLookup(LUnit, nullptr);
  LMessage.clear();
  LList.clear();
  EXPECT_FALSE(FSource.TestDataSet(LMessage, &LList));
  EXPECT_EQ(LMessage, "Reference DataSet for field Region is not assigned;\r\n");
  // The fact table and City passed before the failure, but a failed check hands out no partial
  // list.
  EXPECT_TRUE(LList.empty());

  TfcxString LTest;
  // Test makes the same check of the adapters before it looks at the fields, and reports the same
  // text.
  EXPECT_FALSE(FSource.Test(LTest, false));
  EXPECT_EQ(LTest, "Reference DataSet for field Region is not assigned;\r\n");

  // An adapter without a dataset and a missing adapter give the same message. The list may be null
  // when just the verdict is wanted.
  FMain.SetDataSet(nullptr);
  LMessage.clear();
  EXPECT_FALSE(FSource.TestDataSet(LMessage, nullptr));
  EXPECT_EQ(LMessage, "Main DataSet is not assigned;\r\n");
  FSource.SetDataSet(nullptr);
  LMessage.clear();
  EXPECT_FALSE(FSource.TestDataSet(LMessage, nullptr));
  EXPECT_EQ(LMessage, "Main DataSet is not assigned;\r\n");
}

TEST_F(fcxDataSourceTest, TestMessages) {
  // Opened directly, because these cases call Test without opening the source.
  FOrders.Open();
  // Columns not given are null, which ends the loop that adds fields. The cases show that names
  // and labels are compared without regard to case, that the message shows the later spelling, and
  // that a field on a missing column still counts for duplicate labels when errors are skipped.
  const struct {
    const char* Columns[3];
    const char* Labels[3];  // nullptr: as set by the column
    bool Skip;
    const char* Message;
  } LCases[] = {
      {{"Name", "Qty"}, {}, false, ""},
      {{"Name", "NAME"}, {"First", "Second"}, false, "Duplicate Field Name: NAME;\r\n"},
      // The column's label is taken by both fields.
      {{"Name", "NAME"},
       {},
       false,
       "Duplicate Field Name: NAME;\r\nDuplicate Field Label: Name;\r\n"},
      {{"Name", "Qty"}, {"Same", "SAME"}, false, "Duplicate Field Label: SAME;\r\n"},
      {{"Name", "Qty", "NAME"},
       {"A", "a", "B"},
       false,
       "Duplicate Field Name: NAME;\r\nDuplicate Field Label: a;\r\n"},
      // The first field that fails its own test stops the rest.
      {{"Gone", "Qty", "Lost"}, {}, false, "Field Gone not exists in DataSet Orders;\r\n"},
      {{"Gone", "Qty", "Lost"}, {}, true, ""},
      {{"Name", "Gone"}, {"A", "A"}, true, "Duplicate Field Label: A;\r\n"},
  };
  for (const auto& LCase : LCases) {
    SCOPED_TRACE(LCase.Message);
    FSource.DeleteFields();
    for (int I = 0; I < 3 && LCase.Columns[I] != nullptr; ++I) {
      TfcxSourceField& LField = AddReference(LCase.Columns[I]);
      if (LCase.Labels[I] != nullptr) LField.GetDataField().SetCubeFieldDisplayLabel(LCase.Labels[I]);
    }
    // Unlike TestDataSet, Test replaces what the message held before; the old text must be gone
    // even when the test passes.
    TfcxString LMessage = "old text";
    // An empty expected message stands for success, so the result must be true in just those
    // cases.
    EXPECT_EQ(FSource.Test(LMessage, LCase.Skip), *LCase.Message == 0);
    EXPECT_EQ(LMessage, LCase.Message);
    if (*LCase.Message != 0) {
      // A failed test leaves no reference field initialised or tested.
      for (int I = 0; I < FSource.SourceFieldCount(); ++I) {
        auto& LField = static_cast<TfcxReferenceDataField&>(FSource.SourceField(I)->GetDataField());
        EXPECT_FALSE(LField.Initialised());
        EXPECT_FALSE(LField.TestResult());
      }
    }
  }
}

// With ASkipFieldsWithError a field on a missing column passes, is not initialised, and is left
// out of the rows; the others are read.
TEST_F(fcxDataSourceTest, SkipFieldsWithError) {
  AddReference("Name");
  // The missing column sits between two good ones, so the test also shows that the field after it
  // is still initialised.
  AddReference("Gone");
  AddReference("Qty");
  ASSERT_TRUE(FSource.Open());
  TfcxString LMessage;
  ASSERT_TRUE(FSource.Test(LMessage, true));
  EXPECT_EQ(LMessage, "");
  FSource.InitFields(false);
  EXPECT_TRUE(FSource.SourceField(0)->Initialised());
  EXPECT_FALSE(FSource.SourceField(1)->Initialised());
  EXPECT_TRUE(FSource.SourceField(2)->Initialised());
  FSource.Close();
  // The three fields are still there, so ReadThrough adds none and the bad one is skipped again on
  // a fresh open.
  EXPECT_EQ(ReadThrough(FSource, true), (std::vector<std::string>{"north|5", "south|3"}));
}

TEST_F(fcxDataSourceTest, AddFieldsTakesTheLoadableColumns) {
  FOrders.Open();
  const struct {
    bool OnlyVisible;
    std::vector<std::string> Names;
  } LCases[] = {
      {false, {"Name", "Qty", "Secret", "Price"}},  // no memo, GUID or blob
      {true, {"Name", "Qty", "Price"}},
  };
  for (const auto& LCase : LCases) {
    // An extra field makes sure that AddFields starts from an empty list; in the second round the
    // four fields of the first round have to go too.
    FSource.Fields().Add();  // replaced
    FSource.SetUseOnlyVisibleFields(LCase.OnlyVisible);
    FSource.AddFields();
    std::vector<std::string> LNames;
    for (int I = 0; I < FSource.SourceFieldCount(); ++I) {
      TfcxSourceField& LField = *FSource.SourceField(I);
      LNames.push_back(LField.SourceFieldName());
      EXPECT_EQ(LField.SourceFieldType(), fcxsft_Reference);
      // AddFields binds the new fields itself; no InitFields call comes before this check.
      EXPECT_TRUE(LField.Initialised());
      EXPECT_EQ(LField.CubeFieldName(), LField.SourceFieldName());
    }
    EXPECT_EQ(LNames, LCase.Names);
  }
  // The list is that of the second case, Name, Qty, Price, so index 1 is the integer column.
  EXPECT_EQ(FSource.SourceField(1)->CubeFieldType(), fcdt_Integer);
  FMain.SetDataSet(nullptr);
  // With no dataset there are no columns to take, but the old fields are removed all the same.
  FSource.AddFields();
  EXPECT_EQ(FSource.SourceFieldCount(), 0);
}

TEST_F(fcxDataSourceTest, OpenOpensWhatWasClosedAndCloseClosesOnlyThat) {
  rtl::TMemDataSet LCities;
  LCities.AddFieldDef("Name", rtl::ftString, 20);
  LCities.AddFieldDef("City", rtl::ftString, 20);
  // This leaves the lookup dataset open while FOrders is closed, so one Open meets both states and
  // Close has to treat them differently.
  LCities.CreateDataSet();
  TfcxDBDataSet LLookup;
  LLookup.SetDataSet(&LCities);
  TfcxSourceField& LName = AddReference("Name");
  SetLookup(AddReference("City", &AttributesOf(LName)), &LLookup);
  ASSERT_TRUE(FSource.Open());
  EXPECT_EQ(FSource.OpenErrorMessage(), "");
  EXPECT_TRUE(FOrders.Active());
  EXPECT_TRUE(LCities.Active());
  FSource.Close();
  EXPECT_FALSE(FOrders.Active());
  EXPECT_TRUE(LCities.Active());
  FSource.Close();  // nothing more to close

  FOrders.Open();
  ASSERT_TRUE(FSource.Open());
  // Closing the first open must not touch FOrders, which was active before it. The second open
  // then finds it active again, so the final Close leaves it open too.
  ASSERT_TRUE(FSource.Open());  // closes the previous open first
  FSource.Close();
  EXPECT_TRUE(FOrders.Active());
}

TEST_F(fcxDataSourceTest, OpenKeepsTheReasonOfAFailure) {
  // The expected text is taken from a direct attempt to open the query, so the test does not
  // depend on the wording of the error.
  rtl::TDBQuery LBroken;  // no connection: opening fails
  std::string LExpected;
  try {
    LBroken.Open();
  } catch (const std::exception& E) {
    LExpected = E.what();
  }
  ASSERT_FALSE(LExpected.empty());
  TfcxDBDataSet LLookup;
  LLookup.SetDataSet(&LBroken);
  TfcxSourceField& LName = AddReference("Name");
  SetLookup(AddReference("City", &AttributesOf(LName)), &LLookup);
  // Open turns the exception into a false result and keeps its text. What it had opened by then
  // stays open, so Close is needed after a failure too.
  EXPECT_FALSE(FSource.Open());
  EXPECT_EQ(FSource.OpenErrorMessage(), LExpected);
  EXPECT_TRUE(FOrders.Active());  // opened before the lookup failed ...
  FSource.Close();
  EXPECT_FALSE(FOrders.Active());  // ... and closed by Close

  FSource.SetDataSet(nullptr);
  EXPECT_FALSE(FSource.Open());
  EXPECT_EQ(FSource.OpenErrorMessage(), "Main DataSet is not assigned;\r\n");
  FSource.SetDataSet(&FMain);
  // Deleting the fields takes the broken lookup out of play. The open that follows succeeds and
  // must also clear the message of the earlier failure.
  FSource.DeleteFields();
  EXPECT_TRUE(FSource.Open());
  EXPECT_EQ(FSource.OpenErrorMessage(), "");
  FSource.Close();
}

// Three datasets one after another; afterwards each has its earlier state back, also when the
// first was open before (the data source then leaves it open and current).
TEST_F(fcxDataSourceTest, MultiLoadOverThreeDataSets) {
  // Builds a dataset with the columns Name and Qty. The follow-ups need the same columns as the
  // first, because the source's fields are bound to them again by name.
  auto LRows = [](std::vector<std::pair<const char*, int>> AValues, bool AActive) {
    auto LData = std::make_unique<rtl::TMemDataSet>();
    LData->AddFieldDef("Name", rtl::ftString, 20);
    LData->AddFieldDef("Qty", rtl::ftInteger);
    LData->CreateDataSet();
    for (const auto& [LName, LQty] : AValues) LData->AppendRecord({LName, int32_t(LQty)});
    if (!AActive) LData->Close();
    return LData;
  };
  auto LFirst = LRows({{"a", 1}, {"b", 2}}, false);
  auto LSecond = LRows({{"c", 3}}, true);
  auto LThird = LRows({{"d", 4}}, false);
  TfcxDBDataSet LAdapter;
  LAdapter.SetDataSet(LFirst.get());
  LAdapter.SetUseMultiLoad(true);
  size_t LAsked = 0;
  LAdapter.OnGetNextDataset = [&](TfcxDBDataSet*, rtl::TDataSet*& ADataSet) {
    const rtl::TDataSet* LQueue[] = {LSecond.get(), LThird.get()};
    if (LAsked == 2) return false;
    // The array is local and declared with const pointers; the datasets themselves are not const,
    // so casting that away is allowed.
    ADataSet = const_cast<rtl::TDataSet*>(LQueue[LAsked++]);
    return true;
  };
  TfcxDataSource LSource;
  LSource.SetDataSet(&LAdapter);
  const std::vector<std::string> LAll{"a|1", "b|2", "c|3", "d|4"};
  // The first pass creates the two fields and the second one reuses them, so binding after a move
  // is tried with new and with existing fields.
  EXPECT_EQ(ReadThrough(LSource), LAll);
  EXPECT_FALSE(LFirst->Active());
  EXPECT_TRUE(LSecond->Active());
  EXPECT_FALSE(LThird->Active());
  EXPECT_EQ(LAdapter.DataSet(), LFirst.get());

  LFirst->Open();
  // Without this the handler would refuse at once and the second pass would deliver just the rows
  // a and b.
  LAsked = 0;
  EXPECT_EQ(ReadThrough(LSource), LAll);
  EXPECT_TRUE(LFirst->Active());
  EXPECT_FALSE(LThird->Active());
  EXPECT_EQ(LAdapter.DataSet(), LFirst.get());
}

TEST_F(fcxDataSourceTest, CustomValuesAndEvents) {
  Variant LValue;
  // Without a handler both calls answer false, which means that there is no value.
  EXPECT_FALSE(FSource.GetCustomValue("Bonus", LValue));
  EXPECT_FALSE(FSource.GetCustomAttributeValue("Name", "Len", Variant("north"), LValue));
  // The handler gets the master field's name, the attribute's path and the master value. Here the
  // result is the length of the text, so "north" gives 5, and another master field is refused.
  FSource.OnGetCustomAttributeValue = [&](rtl::TComponent* ASender, const TfcxString& AMaster,
                                          const TfcxString& APath, const Variant& AMasterValue,
                                          Variant& AResult) {
    EXPECT_EQ(ASender, &FSource);
    if (AMaster != "Name" || APath != "Len") return false;
    AResult = Variant(int32_t(AMasterValue.AsString().size()));
    return true;
  };
  ASSERT_TRUE(FSource.GetCustomAttributeValue("Name", "Len", Variant("north"), LValue));
  EXPECT_EQ(LValue.AsInteger(), 5);
  EXPECT_FALSE(FSource.GetCustomAttributeValue("Qty", "Len", Variant("x"), LValue));

  AddReference("Name");
  // The field reads no column; its values come from OnGetCustomValue, which is asked by the cube
  // field name set here.
  TfcxSourceField& LBonus = FSource.Fields().Add();
  LBonus.GetDataField().SetCubeFieldName("Bonus");
  LBonus.GetDataField().SetCubeFieldType(fcdt_Integer);
  int LCalls = 0;
  FSource.OnGetCustomValue = [&](rtl::TComponent*, const TfcxString& AName, Variant& AResult) {
    // The counter moves for Bonus alone, since the name is compared first. The first row makes it
    // 1 and gives 10; the second makes it 2 and is refused, which shows as null in the row.
    if (AName != "Bonus" || ++LCalls == 2) return false;
    AResult = Variant(LCalls * 10.0);
    return true;
  };
  FSource.Loaded();  // custom fields are ready once read from a form
  EXPECT_TRUE(LBonus.Initialised());
  EXPECT_EQ(ReadThrough(FSource), (std::vector<std::string>{"north|10", "south|null"}));
}

TEST_F(fcxDataSourceTest, AnAdapterThatGoesAwayIsForgotten) {
  FOrders.Open();
  // Both adapters are held by pointer so that the test can destroy them while the source is open
  // and its fields are initialised.
  auto LLookup = std::make_unique<TfcxDBDataSet>();
  LLookup->SetDataSet(&FOrders);
  auto LMain = std::make_unique<TfcxDBDataSet>();
  LMain->SetDataSet(&FOrders);
  FSource.SetDataSet(LMain.get());
  TfcxSourceField& LName = AddReference("Name");
  TfcxSourceField& LQty = AddReference("Qty", &AttributesOf(LName));
  auto& LAttribute = static_cast<TfcxReferenceAttributeSFProperties&>(LQty.SourceFieldProperties());
  LAttribute.SetDataSet(LLookup.get());
  // The lookup needs a key column as well; IdField is bound to the lookup's dataset and so has to
  // be reset along with the attribute.
  LAttribute.IdField().SetDataFieldName("Name");
  ASSERT_TRUE(LAttribute.InitField());
  ASSERT_TRUE(LName.Initialised());
  ASSERT_TRUE(FSource.Open());
  // The lookup goes first, so its effect on the attribute can be seen while the main adapter is
  // still there.
  LLookup.reset();
  EXPECT_EQ(LAttribute.DataSet(), nullptr);
  EXPECT_FALSE(LQty.Initialised());
  EXPECT_FALSE(LAttribute.IdField().Initialised());
  LMain.reset();
  EXPECT_EQ(FSource.DataSet(), nullptr);
  EXPECT_FALSE(LName.Initialised());
  // The source was opened through adapters that no longer exist, so Close must not reach for them.
  FSource.Close();
}

// ---- real databases ----

void Exec(rtl::TDBConnection& AConnection, std::initializer_list<const char*> AStatements) {
  // The statements run in the order given, so a table can be created and filled in one call. One
  // query object serves for them all, with its SQL replaced each time.
  rtl::TDBQuery LQuery;
  LQuery.SetConnection(&AConnection);
  for (const char* LSql : AStatements) {
    LQuery.SetSQL(LSql);
    LQuery.ExecSQL();
  }
}

class fcxDataSourceSqliteTest : public testing::Test {
 protected:
  void SetUp() override {
    rtl::SetCollationLocale("en_US");
    FConnection.SetDriverName("SQLite");
    // The folder is new and holds no database yet, so the connection has to create the file.
    FConnection.Params().SetValues("OpenMode", "CreateUTF8");
    FConnection.Params().SetValues("Database", (FDir.Path() / "sales.db").string());
    Exec(FConnection, {"create table sales(region varchar(10), qty integer, price double)",
                       "insert into sales values ('north', 5, 1.5), ('south', 3, null),"
                       " (null, 7, 0.25), ('north', 1, 2), ('east', 3, 1.5)"});
    for (rtl::TDBQuery* LQuery : {&FQuery, &FSecond, &FThird}) LQuery->SetConnection(&FConnection);
    // Ordering by region as well settles the tie at quantity 3, where east comes before south;
    // without it the expected rows would not be certain.
    FQuery.SetSQL("select region, qty, price from sales where qty >= :minqty order by qty, region");
    // The parameter is found although its case differs from :minqty in the SQL. The value 3 shuts
    // out the row with quantity 1, so four of the five rows are left.
    FQuery.ParamByName("MINQTY").SetValue(Variant(int32_t(3)));
    FAdapter.SetDataSet(&FQuery);
    FSource.SetDataSet(&FAdapter);
  }

  // Declared first and therefore destroyed last: the connection is gone before the folder with its
  // database file is removed.
  TTempDir FDir;
  rtl::TDBConnection FConnection;
  rtl::TDBQuery FQuery;
  rtl::TDBQuery FSecond;
  rtl::TDBQuery FThird;
  TfcxDBDataSet FAdapter;
  TfcxDataSource FSource;
};

TEST_F(fcxDataSourceSqliteTest, ReadsAQueryWithABoundParameter) {
  EXPECT_EQ(ReadThrough(FSource), (std::vector<std::string>{"east|3|1.5", "south|3|null",
                                                            "north|5|1.5", "null|7|0.25"}));
  EXPECT_FALSE(FQuery.Active());
  ASSERT_EQ(FSource.SourceFieldCount(), 3);
  EXPECT_EQ(FSource.SourceField(0)->CubeFieldType(), fcdt_String);
  // The column was declared as integer, but with this driver it arrives as a large integer.
  EXPECT_EQ(FSource.SourceField(1)->CubeFieldType(), fcdt_LargeInteger);
  EXPECT_EQ(FSource.SourceField(2)->CubeFieldType(), fcdt_Double);
}

TEST_F(fcxDataSourceSqliteTest, CubeOpensFromTheDataSource) {
  TfcxCube LCube;
  LCube.SetDataSource(&FSource);
  LCube.SetCubeSource(fccs_DataSource);
  LCube.SetActive(true);
  ASSERT_TRUE(LCube.Active());
  // Four rows reach the cube, but the dictionaries hold distinct values: quantities 3, 3, 5 and 7
  // give three entries. A missing region is an entry too and comes first.
  EXPECT_EQ(LCube.RecordsCount(), 4);
  EXPECT_EQ(Dictionary(LCube, 0), (std::vector<std::string>{"null", "east", "north", "south"}));
  EXPECT_EQ(Dictionary(LCube, 1), (std::vector<std::string>{"3", "5", "7"}));
  EXPECT_FALSE(FQuery.Active());
  LCube.SetActive(false);

  // Converted on the way: the quantity as text.
  auto& LQty = static_cast<TfcxReferenceDataField&>(FSource.SourceField(1)->GetDataField());
  LQty.SetConvert(true);
  LQty.SetCubeFieldType(fcdt_String);
  LCube.SetActive(true);
  ASSERT_TRUE(LCube.Active());
  EXPECT_EQ(LCube.Fields().GetItem(1)->DataType(), fcdt_String);
  EXPECT_EQ(Dictionary(LCube, 1), (std::vector<std::string>{"3", "5", "7"}));
}

TEST_F(fcxDataSourceSqliteTest, CubeLoadsSeveralQueriesOneAfterAnother) {
  // This is the complement of the first query's condition, so it adds the one row with quantity 1.
  // The third query makes up a row without any table, and the total is 4 + 1 + 1 = 6.
  FSecond.SetSQL("select region, qty, price from sales where qty < :minqty");
  FSecond.ParamByName("minqty").SetValue(Variant(int32_t(3)));
  FThird.SetSQL("select 'west' as region, 9 as qty, 4.5 as price");
  std::vector<rtl::TDataSet*> LQueue{&FSecond, &FThird};
  size_t LAsked = 0;
  FAdapter.SetUseMultiLoad(true);
  FAdapter.OnGetNextDataset = [&](TfcxDBDataSet*, rtl::TDataSet*& ADataSet) {
    if (LAsked == LQueue.size()) return false;
    ADataSet = LQueue[LAsked++];
    return true;
  };
  TfcxCube LCube;
  LCube.SetDataSource(&FSource);
  LCube.SetCubeSource(fccs_DataSource);
  LCube.SetActive(true);
  ASSERT_TRUE(LCube.Active());
  EXPECT_EQ(LCube.RecordsCount(), 6);
  EXPECT_EQ(Dictionary(LCube, 0),
            (std::vector<std::string>{"null", "east", "north", "south", "west"}));
  EXPECT_EQ(Dictionary(LCube, 1), (std::vector<std::string>{"1", "3", "5", "7", "9"}));
  // The queries were all closed before the load, and the cube has to leave them like that once it
  // holds the data.
  for (const rtl::TDataSet* LQuery : {&FQuery, &FSecond, &FThird}) EXPECT_FALSE(LQuery->Active());
  LCube.SetActive(false);

  // A follow-up query that cannot be opened fails the load with its error.
  rtl::TDBQuery LBroken;
  LBroken.SetConnection(&FConnection);
  LBroken.SetSQL("select * from no_such_table");
  // The handler captured the queue and the position by reference, so changing both here is enough
  // for the next load.
  LQueue = {&FSecond, &LBroken};
  LAsked = 0;
  // The failure comes after the first two queries have been read. It must pass through SetActive
  // as a database error that still names the table.
  try {
    LCube.SetActive(true);
    ADD_FAILURE() << "the load succeeded";
  } catch (const rtl::EDatabaseError& E) {
    EXPECT_NE(std::string(E.what()).find("no_such_table"), std::string::npos) << E.what();
  }
  EXPECT_FALSE(LCube.Active());
  // The five rows read before the failure are dropped; the cube does not keep part of a load.
  EXPECT_EQ(LCube.RecordsCount(), 0);
  for (const rtl::TDataSet* LQuery : {&FQuery, &FSecond, &LBroken}) EXPECT_FALSE(LQuery->Active());
  EXPECT_EQ(FAdapter.DataSet(), &FQuery);
}

TEST(fcxDataSourcePgTest, ReadsAQueryWithABoundParameter) {
  rtl::TDBConnection LConnection;
  LConnection.SetDriverName("PG");
  // The helper fills in the connection parameters and answers false when no server is set up, in
  // which case the test is skipped rather than failed.
  if (!rtl::test::PgTestParams(LConnection.Params()))
    GTEST_SKIP() << "PostgreSQL test server not running: TESSAR_PG_HOST, TESSAR_PG_PORT, "
                    "TESSAR_PG_USER and TESSAR_PG_DBNAME are not set (eval \"$(scripts/pg-test-server "
                    "start)\" sets them)";
  rtl::SetCollationLocale("en_US");
  Exec(LConnection,
       {"create temporary table ds_sales(region varchar(10), qty int4, price numeric(10,2), "
        "day date)",
        "insert into ds_sales values ('north', 5, 1.5, '2024-03-01'), ('south', 3, null, null),"
        " (null, 7, 0.25, '2023-12-31'), ('north', 1, 2, '2024-03-01')"});
  rtl::TDBQuery LQuery;
  LQuery.SetConnection(&LConnection);
  // Quantities 3, 5 and 7 are distinct, so ordering by qty alone fixes the order of the rows.
  LQuery.SetSQL("select region, qty, price, day from ds_sales where qty >= :minqty order by qty");
  LQuery.ParamByName("minqty").SetValue(Variant(int32_t(3)));
  TfcxDBDataSet LAdapter;
  LAdapter.SetDataSet(&LQuery);
  TfcxDataSource LSource;
  LSource.SetDataSet(&LAdapter);
  const std::vector<std::string> LRows = ReadThrough(LSource);
  ASSERT_EQ(LSource.SourceFieldCount(), 4);
  EXPECT_EQ(LSource.SourceField(1)->CubeFieldType(), fcdt_Integer);
  // A numeric column keeps its exact decimal form as BCD; its text drops trailing zeros, so the
  // expected value below is 1.5 although the column has two decimals.
  EXPECT_EQ(LSource.SourceField(2)->CubeFieldType(), fcdt_BCD);
  EXPECT_EQ(LSource.SourceField(3)->CubeFieldType(), fcdt_Date);
  // The expected dates go through the same conversion to text as the rows, so the test does not
  // depend on the date format.
  const std::string LMarch = Variant::FromDate(rtl::EncodeDate(2024, 3, 1)).AsString();
  const std::string LDecember = Variant::FromDate(rtl::EncodeDate(2023, 12, 31)).AsString();
  EXPECT_EQ(LRows, (std::vector<std::string>{"south|3|null|null", "north|5|1.5|" + LMarch,
                                             "null|7|0.25|" + LDecember}));
  EXPECT_FALSE(LQuery.Active());
}

}  // namespace
