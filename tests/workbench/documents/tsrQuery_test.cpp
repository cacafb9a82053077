/*
 * Tests a query document: its SQL text, the parameters derived from the markers in it, and the
 * linker that ties it to a connection. ApplySQL keeps the parameter list in step with the text,
 * and UpdateQuery hands types and values on to the database query. Saving produces text that a
 * second document loads, so most round trips here compare that text or the described parameters.
 * Connections live in a controller that either belongs to the document or is shared by a project,
 * and several tests turn on which of the two outlives the other.
 */
#include "workbench/documents/tsrQuery.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/rtlConvert.h"
#include "platform/base/rtlDateTime.h"
#include "platform/base/rtlExceptions.h"
#include "platform/base/rtlStreams.h"
#include "platform/db/rtlDBConnection.h"
#include "platform/streaming/rtlFormText.h"
#include "support/dbTestSupport.h"
#include "support/tsrTestPrompt.h"

namespace fs = std::filesystem;

namespace {

class TTestEditor : public TtsrSQLTextEditor {
 public:
  std::string Text;
  std::string SQLText() const override { return Text; }
};

// Every parameter as "name:type:value" in order.
std::vector<std::string> Describe(TtsrParameters& AParameters) {
  std::vector<std::string> result;
  for (int i = 0; i < AParameters.Count(); ++i) {
    const TtsrParameter& p = AParameters.Items(i);
    // A null value is spelled out, so it cannot be mistaken for an empty string in the comparison.
    const std::string value = p.Value().IsNull() ? "Null" : p.Value().AsString();
    result.push_back(p.ParameterName() + ":" + rtl::FieldTypeName(p.DataType()) + ":" + value);
  }
  return result;
}

std::string SaveText(TtsrQuery& AQuery) {
  rtl::TMemoryStream stream;
  // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
  EXPECT_TRUE(AQuery.SaveToStream(stream));
  return std::string(reinterpret_cast<const char*>(stream.Memory()),
                     static_cast<size_t>(stream.Size()));
}

void LoadText(TtsrQuery& AQuery, const std::string& AText) {
  rtl::TMemoryStream stream;
  // The stream is left at its end; the load has to read from the start by itself.
  stream.WriteBuffer(AText.data(), AText.size());
  ASSERT_TRUE(AQuery.LoadFromStream(stream));
}

class tsrQuery : public ::testing::Test {
 protected:
  void SetUp() override { RegisterQueryClasses(); }
};

// A change is counted when the text differs after trimming, and a parameter survives a new text as
// long as its marker is still there.
TEST_F(tsrQuery, ApplySQLCountsOnlyARealChangeAndKeepsParametersInStep) {
  TtsrQuery query;
  int fired = 0;
  query.OnChangeCount = [&] { ++fired; };
  query.ApplySQL("select * from t where a = :A and b = :b");
  EXPECT_EQ(query.ChangeCount(), 1);
  EXPECT_EQ(Describe(query.Parameters()),
            (std::vector<std::string>{"A:ftUnknown:Null", "b:ftUnknown:Null"}));
  query.Parameters().Items(0).SetValue(5);

  // Only the blanks around the text differ, so neither the count nor the event moves. Setting the
  // value 5 before did not count either.
  query.ApplySQL("  \tselect * from t where a = :A and b = :b\n ");
  EXPECT_EQ(query.ChangeCount(), 1);
  EXPECT_EQ(fired, 1);

  // The stored parameter "customer" is the marker :CUSTOMER; the removed :b goes, :c comes.
  query.Parameters().Items(1).SetParameterName("customer");
  // Markers match parameters without regard to case, so A keeps its own spelling and its 5.
  // Parameters that stay hold their places and new ones go to the end: c comes after customer
  // although :c stands earlier in the text.
  query.ApplySQL("select * from t where a = :a and c = :c and d = :CUSTOMER");
  EXPECT_EQ(query.ChangeCount(), 2);
  EXPECT_EQ(
      Describe(query.Parameters()),
      (std::vector<std::string>{"A:ftUnknown:5", "customer:ftUnknown:Null", "c:ftUnknown:Null"}));
  query.Parameters().Items(1).SetDataType(rtl::ftString);
  query.Parameters().Items(1).SetValue("ACME");
  // Types and values set on the document's parameters reach the database query through this call.
  query.UpdateQuery();
  EXPECT_EQ(query.Query().ParamByName("CUSTOMER").Value().AsString(), "ACME");
  EXPECT_EQ(query.Query().ParamByName("CUSTOMER").DataType(), rtl::ftString);
  EXPECT_EQ(query.Query().ParamByName("a").Value().AsInteger(), 5);
}

// With no editor attached there is no text to take over, so a save must leave the SQL and the
// parameters alone.
TEST_F(tsrQuery, ASaveWithoutAnEditorKeepsEveryParameterAndValue) {
  TtsrQuery saved;
  saved.ApplySQL("select * from sales where day >= :since and city = :city and n < :n");
  // The three values cover the forms that are easily lost in text: a leap day, characters beyond
  // ASCII, and a null under a known type.
  struct Case {
    rtl::TFieldType Type;
    rtl::Variant Value;
  } values[] = {{rtl::ftDate, rtl::Variant::FromDate(rtl::EncodeDate(2024, 2, 29))},
                {rtl::ftWideString, rtl::Variant(u"Málaga – Zürich")},
                {rtl::ftInteger, rtl::Variant::Null()}};
  for (int i = 0; i < 3; ++i) {
    saved.Parameters().Items(i).SetDataType(values[i].Type);
    saved.Parameters().Items(i).SetValue(values[i].Value);
  }
  saved.Parameters().Items(1).SetAlias("City");
  saved.Parameters().Items(1).SetLabelText("Ciudad:");
  saved.Parameters().Items(1).SetLookupDefinition("select name from cities");
  const std::vector<std::string> before = Describe(saved.Parameters());
  const std::string text = SaveText(saved);
  // Saving twice, as the program does before every write, loses nothing either.
  EXPECT_EQ(SaveText(saved), text);
  EXPECT_EQ(Describe(saved.Parameters()), before);

  TtsrQuery loaded;
  LoadText(loaded, text);
  // A load from a stream counts as one change.
  EXPECT_EQ(loaded.ChangeCount(), 1);
  EXPECT_EQ(loaded.Query().SQL(), saved.Query().SQL());
  EXPECT_EQ(Describe(loaded.Parameters()), before);
  EXPECT_EQ(loaded.Parameters().Items(1).Alias(), "City");
  EXPECT_EQ(loaded.Parameters().Items(1).LabelText(), "Ciudad:");
  EXPECT_EQ(loaded.Parameters().Items(1).LookupDefinition(), "select name from cities");
  // The values are in the database query, ready to run.
  EXPECT_EQ(loaded.Query().ParamByName("since").DataType(), rtl::ftDate);
  // Saving the loaded document gives the same text, so nothing is lost or reordered by a second
  // pass.
  EXPECT_EQ(SaveText(loaded), text);
}

// The editor and the query point to each other, so whichever is destroyed first has to clear the
// other's pointer.
TEST_F(tsrQuery, AnAttachedEditorGivesTheTextAndEitherSideMayGoFirst) {
  TtsrQuery query;
  {
    TTestEditor editor;
    editor.Text = "select :x";
    query.SetSQLTextEditor(&editor);
    // With an editor attached, the save first applies its text, which also creates the parameter
    // for :x.
    SaveText(query);
    EXPECT_EQ(query.Query().SQL(), "select :x");
    EXPECT_EQ(query.Parameters().Count(), 1);
  }
  // The editor was destroyed at the end of the block, and the query no longer refers to it. The
  // next save therefore works without one and keeps the parameter.
  EXPECT_EQ(query.SQLTextEditor(), nullptr);
  SaveText(query);
  EXPECT_EQ(query.Parameters().Count(), 1);

  TTestEditor editor;
  {
    TtsrQuery shortLived;
    shortLived.SetSQLTextEditor(&editor);
    // An editor serves one query at a time: attaching it here detaches it from the earlier query,
    // whose end must then leave the new link alone.
    query.SetSQLTextEditor(&editor);
    EXPECT_EQ(shortLived.SQLTextEditor(), nullptr);
  }
  query.SetSQLTextEditor(nullptr);
}

TEST_F(tsrQuery, ALoadReplacesTheWholeDocument) {
  TtsrQuery saved;
  saved.ApplySQL("select 1");
  const std::string text = SaveText(saved);

  TtsrQuery query;
  query.ApplySQL("select :a, :b");
  TtsrConnectionController& controller = *query.ConnectionLinker().ConnectionController();
  controller.AddConnection();
  int asked = 0;
  // The comma counts the call and then returns false, which supplies no password.
  controller.OnNeedPassword = [&](const TtsrConnection&, std::string&) { return ++asked, false; };
  query.ConnectionLinker().SetConnectionIndex(0);
  LoadText(query, text);
  EXPECT_EQ(query.Query().SQL(), "select 1");
  EXPECT_EQ(query.Parameters().Count(), 0);
  // The stored document had no connection, so its -1 replaces the index 0 set above, and the
  // controller ends up empty.
  EXPECT_EQ(query.ConnectionLinker().ConnectionIndex(), -1);
  ASSERT_TRUE(query.ConnectionLinker().UseSelfConnectionController());
  EXPECT_EQ(query.ConnectionLinker().ConnectionController()->ConnectionCount(), 0);
  // The hooks the windows set stay.
  EXPECT_TRUE(static_cast<bool>(query.ConnectionLinker().ConnectionController()->OnNeedPassword));

  // Broken text changes nothing.
  rtl::TMemoryStream broken;
  // The 36 bytes end inside an open string literal, so parsing fails after the object has already
  // begun.
  broken.WriteBuffer("object Q: TtsrQuery\n  Query.SQL = 'x", 36);
  query.ApplySQL("select :kept");
  EXPECT_THROW(query.LoadFromStream(broken), rtl::EParserError);
  EXPECT_EQ(query.Parameters().Count(), 1);
}

// The same file is read twice: a document of a project resolves the stored indexes 1 and 0 in the
// shared controller, while one of its own takes over the stored connections.
TEST_F(tsrQuery, ADocumentOfAProjectKeepsTheSharedControllerAndTakesTheIndexes) {
  TtsrQuery saved;
  TtsrConnectionController& own = *saved.ConnectionLinker().ConnectionController();
  own.AddConnection().SetConnectionName("a");
  own.AddConnection().SetConnectionName("b");
  own.Connections().Items(1).AddSource().SetSourceName("orders");
  saved.ConnectionLinker().SetConnectionIndex(1);
  saved.ConnectionLinker().SetSourceIndex(0);
  const std::string text = SaveText(saved);

  TtsrConnectionController project;
  project.AddConnection().SetConnectionName("project-a");
  project.AddConnection().SetConnectionName("project-b");
  project.Connections().Items(1).AddSource();
  TtsrQuery query;
  query.ConnectionLinker().SetUseSelfConnectionController(false);
  query.ConnectionLinker().SetConnectionController(&project);
  LoadText(query, text);
  EXPECT_EQ(query.ConnectionLinker().ConnectionController(), &project);
  EXPECT_FALSE(query.ConnectionLinker().UseSelfConnectionController());
  EXPECT_EQ(project.ConnectionCount(), 2);
  EXPECT_EQ(query.ConnectionLinker().Connection()->ConnectionName(), "project-b");
  // The second project connection was given a source, so source index 0 can be resolved.
  EXPECT_NE(query.ConnectionLinker().Source(), nullptr);

  // A document of its own takes the stored connections, counters raised above them.
  TtsrQuery single;
  LoadText(single, text);
  TtsrConnectionController& read = *single.ConnectionLinker().ConnectionController();
  EXPECT_EQ(single.ConnectionLinker().Connection()->ConnectionName(), "b");
  // The connection read must point back to the controller that now holds it and not to a temporary
  // one used during the load.
  EXPECT_EQ(single.ConnectionLinker().Connection()->Controller(), &read);
  // Identities 1 and 2 are stored, so the next one is 3.
  EXPECT_EQ(read.AddConnection().Identity(), 3);
}

// Conversion follows the parameter's data type. A value that does not fit comes back unchanged
// with the error flag set and one message shown.
TEST_F(tsrQuery, FormatValueConvertsByDataType) {
  // Separators and date forms differ from the English ones, so a conversion that ignores the
  // settings passed in gives a different text and fails.
  rtl::TFormatSettings comma = rtl::TFormatSettings::EnglishUS();
  comma.DecimalSeparator = ",";
  comma.ThousandSeparator = ".";
  comma.ShortDateFormat = "dd.MM.yyyy";
  comma.LongTimeFormat = "HH:mm:ss";
  const rtl::TDateTime moment = rtl::EncodeDate(2023, 7, 4) + rtl::EncodeTime(13, 5, 9, 0);
  // 9000000000 does not fit into 32 bits, so it is an error for ftInteger but valid for
  // ftLargeint. Dates and times come back as formatted strings, and ftTimeStamp gives the time
  // alone, like ftTime.
  struct Case {
    rtl::TFieldType Type;
    rtl::Variant Value;
    std::string Expected;  // the result's text with the comma settings, or "Null"
    rtl::TVarType ExpectedType;
    bool Error;
  } cases[] = {
      {rtl::ftInteger, rtl::Variant(" 42 "), "42", rtl::varInteger, false},
      {rtl::ftSmallint, rtl::Variant(7.0), "7", rtl::varInteger, false},
      {rtl::ftLargeint, rtl::Variant("9000000000"), "9000000000", rtl::varInt64, false},
      {rtl::ftInteger, rtl::Variant("9000000000"), "9000000000", rtl::varString, true},
      {rtl::ftShortint, rtl::Variant("abc"), "abc", rtl::varString, true},
      {rtl::ftFloat, rtl::Variant("12,5"), "12,5", rtl::varDouble, false},
      {rtl::ftCurrency, rtl::Variant(2.25), "2,25", rtl::varDouble, false},
      {rtl::ftSingle, rtl::Variant("1.5x"), "1.5x", rtl::varString, true},
      {rtl::ftBoolean, rtl::Variant(true), "True", rtl::varBoolean, false},
      {rtl::ftDate, rtl::Variant::FromDate(moment), "04.07.2023", rtl::varString, false},
      {rtl::ftTime, rtl::Variant::FromDate(moment), "13:05:09", rtl::varString, false},
      {rtl::ftTimeStamp, rtl::Variant::FromDate(moment), "13:05:09", rtl::varString, false},
      {rtl::ftDateTime, rtl::Variant::FromDate(moment), "04.07.2023 13:05:09", rtl::varString,
       false},
      {rtl::ftDate, rtl::Variant("not a date"), "not a date", rtl::varString, true},
      {rtl::ftString, rtl::Variant("as is"), "as is", rtl::varString, false},
      {rtl::ftFloat, rtl::Variant::Null(), "Null", rtl::varNull, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(rtl::FieldTypeName(c.Type)) + " " + c.Expected);
    TtsrParameter parameter;
    parameter.SetDataType(c.Type);
    TtsrTestPrompt prompt;
    // Starts with the opposite of what is expected, so the check passes only if FormatValue sets
    // the flag in both outcomes.
    bool error = !c.Error;
    const rtl::Variant result = parameter.FormatValue(c.Value, comma, error, &prompt);
    EXPECT_EQ(error, c.Error);
    EXPECT_EQ(prompt.Messages.size(), c.Error ? 1u : 0u);
    EXPECT_EQ(result.VarType(), c.ExpectedType);
    EXPECT_EQ(result.IsNull() ? "Null" : result.AsString(comma), c.Expected);
  }
  TtsrParameter parameter;
  parameter.SetDataType(rtl::ftFloat);
  bool error = true;
  // The prompt can be left out. With the comma as decimal separator "12,5" is read as 12.5, and
  // the flag is cleared from true.
  EXPECT_DOUBLE_EQ(parameter.FormatValue("12,5", comma, error).AsDouble(), 12.5);
  EXPECT_FALSE(error);
}

// A clone has its own database query and parameters but holds the same linker as its source. The
// shared linker must live on when the source is destroyed, together with the connection the copy's
// query points to.
TEST_F(tsrQuery, CloneSharesTheLinkerWhichOutlivesTheSource) {
  TtsrQuery copy;
  {
    TtsrQuery source;
    source.SetIdentity(9);
    source.SetReadOnly(true);
    source.SetFilePath("/data/q/sales.wqb");
    source.ApplySQL("select * from t where a = :a");
    source.Parameters().Items(0).SetDataType(rtl::ftInteger);
    source.Parameters().Items(0).SetValue(3);
    source.ConnectionLinker().ConnectionController()->AddConnection();
    source.ConnectionLinker().SetConnectionIndex(0);
    source.SetQuerySource(qsSource);
    source.Clone(copy);
    EXPECT_EQ(&copy.ConnectionLinker(), &source.ConnectionLinker());
    // The clone is bound to the linked connection at once; no separate bind call is made.
    EXPECT_EQ(copy.Query().Connection(), &source.ConnectionLinker().Connection()->Connection());
    EXPECT_NE(&copy.Query(), &source.Query());
  }
  EXPECT_EQ(copy.Identity(), 9);
  EXPECT_TRUE(copy.ReadOnly());
  EXPECT_EQ(copy.FileName(), "sales.wqb");
  EXPECT_EQ(copy.QuerySource(), qsSource);
  EXPECT_EQ(copy.Query().SQL(), "select * from t where a = :a");
  EXPECT_EQ(Describe(copy.Parameters()), (std::vector<std::string>{"a:ftInteger:3"}));
  ASSERT_NE(copy.ConnectionLinker().Connection(), nullptr);
  EXPECT_EQ(copy.Query().Connection(), &copy.ConnectionLinker().Connection()->Connection());
}

TEST_F(tsrQuery, FilesAndDialogs) {
  rtl::test::TTempDir dir;
  const std::string path = (dir.Path() / "deep" / "folder" / "q.wqb").string();
  TtsrQuery query;
  TtsrTestPrompt prompt;
  query.SetPrompt(&prompt);
  query.ApplySQL("select :a");
  int saved = 0, opened = 0;
  query.OnAfterSave = [&] { ++saved; };
  // The folders of the path do not exist yet, so the save has to create them.
  ASSERT_TRUE(query.SaveToFile(path));
  EXPECT_EQ(query.ChangeCount(), 0);
  EXPECT_EQ(query.FilePath(), path);
  EXPECT_EQ(saved, 1);

  // A failed save raises and keeps the change count.
  query.ApplySQL("select :a, :b");
  // A folder with the target's name makes the write fail. The path was changed by no save since,
  // so the 1 below is the one ApplySQL after the good save.
  fs::create_directories(dir.Path() / "taken.wqb");
  EXPECT_ANY_THROW(query.SaveToFile((dir.Path() / "taken.wqb").string()));
  EXPECT_EQ(query.ChangeCount(), 1);

  TtsrQuery loaded;
  loaded.SetPrompt(&prompt);
  loaded.OnAfterOpen = [&] { ++opened; };
  // A blank name and a path without a file both return true, but load nothing and raise no event.
  EXPECT_TRUE(loaded.LoadFromFile("  "));
  EXPECT_TRUE(loaded.LoadFromFile((dir.Path() / "missing.wqb").string()));
  EXPECT_EQ(opened, 0);
  // The prompt's file name is still empty, which stands for a cancelled dialog; that returns
  // false.
  EXPECT_FALSE(loaded.LoadFromFileDialog());
  prompt.FileName = path;
  ASSERT_TRUE(loaded.LoadFromFileDialog());
  EXPECT_EQ(loaded.Query().SQL(), "select :a");
  EXPECT_EQ(loaded.ChangeCount(), 0);
  // OnAfterOpen has fired twice by now, with one cancelled and one successful dialog and no event
  // from the two calls before them.
  EXPECT_EQ(opened, 2);
  EXPECT_EQ(prompt.Filters[0], "Query files (*.wqb)|*.wqb|All files (*.*)|*.*");

  // Replacing an existing file is asked; No keeps the file.
  loaded.ApplySQL("select 2");
  // The prompt answers No by default, so the existing file stays and the save returns false.
  EXPECT_FALSE(loaded.SaveToFileDialog());
  EXPECT_EQ(prompt.Questions,
            (std::vector<std::string>{"File exists. Do you want to replace file?"}));
  EXPECT_EQ(prompt.Filters.back(), "Query files (*.wqb)|*.wqb|All files (*.*)|*.* .wqb");
  prompt.ConfirmAnswer = true;
  EXPECT_TRUE(loaded.SaveToFileDialog());
  TtsrQuery check;
  ASSERT_TRUE(check.LoadFromFile(path));
  EXPECT_EQ(check.Query().SQL(), "select 2");
}

TEST_F(tsrQuery, ASavedQueryRunsWithItsParametersOnSQLite) {
  rtl::test::TTempDir dir;
  const std::string database = (dir.Path() / "shop.db").string();
  {
    // The setup connection is closed with this block, before the document opens the same database.
    rtl::TDBConnection connection;
    connection.SetDriverName("SQLite");
    connection.Params().SetValues("Database", database);
    connection.Params().SetValues("OpenMode", "CreateUTF8");
    rtl::TDBQuery setup;
    setup.SetConnection(&connection);
    for (const char* sql : {"create table items(city text, qty integer)",
                            "insert into items values('Köln', 2), ('Bonn', 5), ('Köln', 7)"}) {
      setup.SetSQL(sql);
      setup.ExecSQL();
    }
  }
  TtsrQuery saved;
  TtsrConnection& connection = saved.ConnectionLinker().ConnectionController()->AddConnection();
  connection.Connection().SetDriverName("SQLite");
  connection.Connection().Params().SetValues("Database", database);
  saved.ConnectionLinker().SetConnectionIndex(0);
  saved.ApplySQL("select sum(qty) as total from items where city = :CITY");
  saved.Parameters().Items(0).SetDataType(rtl::ftWideString);
  saved.Parameters().Items(0).SetValue(u"Köln");
  // Puts the linked connection into the database query; the loaded document below needs the same
  // step before its query can open.
  ASSERT_TRUE(saved.BindToLinkedConnection());
  connection.SetConnected(true);
  const std::string text = SaveText(saved);
  EXPECT_TRUE(connection.Connected());
  // The open state is not written, so loading the text does not reopen the connection.
  EXPECT_EQ(text.find("Connected"), std::string::npos);

  TtsrQuery loaded;
  LoadText(loaded, text);
  ASSERT_TRUE(loaded.BindToLinkedConnection());
  loaded.Query().Open();
  // Two rows match Köln, with 2 and 7, which gives 9. The parameter therefore kept its non-ASCII
  // text through the save.
  EXPECT_EQ(loaded.Query().FieldByName("total").Value().AsInteger(), 9);
}

// A connection window that picks connection 0, source 0, or is cancelled.
class TPickingWindow : public TtsrConnectionWindow {
 public:
  // The log is held by reference and is also written by the destructor, so it must outlive the
  // window.
  TPickingWindow(TtsrConnectionController& AController, bool AConfirm,
                 std::vector<std::string>& ALog)
      : FController(AController), FConfirm(AConfirm), FLog(ALog) {}
  ~TPickingWindow() override { FLog.push_back("freed"); }
  void Init(bool AReadOnly) override { FLog.push_back(AReadOnly ? "init read-only" : "init"); }
  bool ShowModal() override {
    FLog.push_back("shown");
    // The choice is written even when the window is then cancelled, so that the test can tell
    // whether the caller discards it.
    FController.ReturnValues().ConnectionIndex = 0;
    FController.ReturnValues().SourceIndex = 0;
    return FConfirm;
  }

 private:
  TtsrConnectionController& FController;
  bool FConfirm;
  std::vector<std::string>& FLog;
};

TEST_F(tsrQuery, TheConnectionWindowChoosesTheConnection) {
  TtsrQuery query;
  TtsrConnectionController& controller = *query.ConnectionLinker().ConnectionController();
  controller.AddConnection().AddSource();
  SetConnectionWindowFactory({});
  EXPECT_FALSE(query.ShowConnectionController());

  std::vector<std::string> log;
  bool confirm = false;
  // Captures by reference, so setting confirm to true later changes the next window without a new
  // factory.
  SetConnectionWindowFactory([&](TtsrConnectionController& AController) {
    return std::make_unique<TPickingWindow>(AController, confirm, log);
  });
  controller.OnNeedToSetProjectToForm = [&](TtsrConnectionWindow&) { log.push_back("project"); };
  query.SetReadOnly(true);
  const int before = query.ChangeCount();
  EXPECT_FALSE(query.ShowConnectionController());
  // The project hook runs before Init, and the window is freed before the call returns.
  EXPECT_EQ(log, (std::vector<std::string>{"project", "init read-only", "shown", "freed"}));
  // After a cancel the picked 0 is reset to -1, and neither the document's index nor its change
  // count has moved.
  EXPECT_EQ(controller.ReturnValues().ConnectionIndex, -1);
  EXPECT_EQ(query.ConnectionLinker().ConnectionIndex(), -1);
  EXPECT_EQ(query.ChangeCount(), before);
  EXPECT_TRUE(controller.ShowOptions().ShowOK);

  confirm = true;
  EXPECT_TRUE(query.ShowConnectionController());
  EXPECT_EQ(query.ConnectionLinker().ConnectionIndex(), 0);
  EXPECT_EQ(query.ConnectionLinker().SourceIndex(), 0);
  EXPECT_EQ(query.Query().Connection(), &query.ConnectionLinker().Connection()->Connection());
  EXPECT_EQ(query.ChangeCount(), before + 1);
  // The factory outlasts this test but refers to its local variables, so it must be removed before
  // they go out of scope.
  SetConnectionWindowFactory({});
}

// A change in the controller is passed on to the document that uses it, and this tie must end with
// the document.
TEST_F(tsrQuery, AControllerThatOutlivesItsDocumentCountsNoMore) {
  TtsrConnectionController project;
  project.AddConnection();
  class TCancel : public TtsrConnectionEditor {
    bool Edit(rtl::TDBConnection&) override { return false; }
  } editor;
  {
    TtsrQuery query;
    query.ConnectionLinker().SetConnectionController(&project);
    query.ConnectionLinker().SetConnectionIndex(0);
    // The editor cancels, so this adds no change; the 1 checked below comes from the controller's
    // count being raised.
    query.ShowConnection(editor);
    project.SetChangeCount(project.ChangeCount() + 1);
    EXPECT_EQ(query.ChangeCount(), 1);
  }
  // The query is gone by now. There is nothing left to compare; the call just must not reach the
  // destroyed document.
  project.SetChangeCount(project.ChangeCount() + 1);
}

}  // namespace
