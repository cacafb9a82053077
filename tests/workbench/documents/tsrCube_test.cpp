/*
 * Exercises a cube document from query to stored file and back, against a sample SQLite database
 * and, where one is configured, PostgreSQL. A typical test links a connection, applies a query
 * with a parameter, runs the cube, lays out its slice, saves, and then loads the result into a
 * second document. Grid turns a slice into texts, so data and layout can be compared across
 * documents in a single check. Rewrite changes the rows of a stored container between saving and
 * loading, which is how damaged and unusual files are made. The order matters in the helpers: the
 * query text creates the parameters, and the layout is applied after the run.
 */
#include "workbench/documents/tsrCube.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/rtlExceptions.h"
#include "platform/base/rtlStreams.h"
#include "platform/db/rtlDBConnection.h"
#include "platform/streaming/rtlFormText.h"
#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "support/dbTestSupport.h"
#include "support/tsrTestPrompt.h"
#include "workbench/documents/tsrRowTable.h"

namespace fs = std::filesystem;

namespace {

const std::string kSampleDatabase = std::string(TESSAR_SAMPLE_DIR) + "/sales.db";

// Opened in binary so that two reads compare byte for byte on platforms that translate line ends.
// A file that cannot be opened gives an empty string, not an error.
std::string ReadFile(const fs::path& APath) {
  std::ifstream in(APath, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every visible cell as text, row by row, with the grid's size first.
std::vector<std::string> Grid(const TfcxSlice& ASlice) {
  // The size goes first because the cells alone do not give the shape: a 2x3 and a 3x2 grid can
  // hold the same six texts. It also lets a test compare just the size through front().
  std::vector<std::string> cells{std::to_string(ASlice.ColCount()) + "x" +
                                 std::to_string(ASlice.RowCount())};
  for (int r = 0; r < ASlice.RowCount(); ++r) {
    for (int c = 0; c < ASlice.ColCount(); ++c)
      cells.push_back(ASlice.GetMeasureCell(c, r).StrValue);
  }
  return cells;
}

// AY down, AX across with the measures: the sum of AMeasure and the count of records.
void LayOut(TfcxSlice& ASlice, const char* AY, const char* AX, const char* AMeasure) {
  // The ASSERT macros need a function returning void, and a failed one leaves this helper only;
  // the calling test goes on. The four changes sit in one update, closed by EndUpdate.
  ASlice.BeginUpdate();
  ASSERT_TRUE(
      ASlice.YAxisContainer()->AddSliceFieldToRegion(ASlice.GetSliceFieldByName(AY), 0, true));
  ASSERT_TRUE(
      ASlice.XAxisContainer()->AddSliceFieldToRegion(ASlice.GetSliceFieldByName(AX), 0, true));
  TfcxMeasuresContainer& measures = *ASlice.MeasuresContainer();
  // AddMeasure returns the new measure's position, so 0 and 1 also show that the slice had no
  // measures before.
  ASSERT_EQ(measures.AddMeasure(ASlice.GetSliceFieldByName(AMeasure), "total", "Total", af_Sum), 0);
  ASSERT_EQ(measures.AddMeasure(ASlice.GetSliceFieldByName(AMeasure), "count", "Count", af_Count),
            1);
  // The AX field is at position 0, so the field of the measures goes behind it at 1, which places
  // the total and the count under the AX values.
  ASSERT_EQ(ASlice.XAxisContainer()->InsertMeasuresField(1), 1);
  ASlice.EndUpdate();
}

// A connection of the document's own controller to the sample database, linked.
TtsrConnection& ConnectToSample(TtsrCube& ACube) {
  // Index 0 below is the connection added here only while the controller was empty before, so this
  // is to be called on a document that has no connections yet.
  TtsrConnection& connection = ACube.ConnectionLinker().ConnectionController()->AddConnection();
  connection.SetConnectionName("sales");
  connection.Connection().SetDriverName("SQLite");
  connection.Connection().Params().SetValues("Database", kSampleDatabase);
  ACube.ConnectionLinker().SetConnectionIndex(0);
  return connection;
}

// The sample sales rows from AMinimum pieces on.
void QuerySales(TtsrCube& ACube, int AMinimum) {
  // ApplySQL makes a parameter out of the marker :MINIMUM, so it must come before Items(0) is
  // touched.
  ACube.Query().ApplySQL(
      "select region, channel, segment, quantity, amount from sales where quantity >= :MINIMUM");
  ACube.Query().Parameters().Items(0).SetDataType(rtl::ftInteger);
  ACube.Query().Parameters().Items(0).SetValue(AMinimum);
}

// A cube of the sample sales run and laid out: region by channel.
void RunSample(TtsrCube& ACube, int AMinimum) {
  // The run needs the linked connection and the parameter's value, and the layout needs the fields
  // that the run brings, so these steps cannot change places.
  ConnectToSample(ACube);
  QuerySales(ACube, AMinimum);
  ASSERT_TRUE(ACube.RunCube());
  LayOut(ACube.Slice(), "region", "channel", "amount");
}

// The rows of a stored container, to be changed and written again.
void Rewrite(const fs::path& APath, const std::function<void(std::vector<TtsrRow>&)>& AChange) {
  TtsrRowTable table;
  {
    // The inner block closes the input before the same path is created anew for writing below.
    rtl::TFileStream in(APath.string(), rtl::TFileMode::fmOpenRead);
    table.LoadFromStream(in);
  }
  std::vector<TtsrRow> rows = table.Rows();
  AChange(rows);
  TtsrRowTable changed;
  changed.Open();
  // The rows go back in the order AChange left them, each with its own code and index. Their bytes
  // are moved, so the local rows are spent after this loop.
  for (TtsrRow& row : rows) changed.AppendRow(row.Code, row.Index, std::move(row.Storage));
  rtl::TFileStream out(APath.string(), rtl::TFileMode::fmCreate);
  changed.SaveToStream(out);
}

// GoogleTest builds a new fixture object for each test, so each has its own temporary folder, and
// the class registration runs again before each one and must bear repetition.
class tsrCube : public ::testing::Test {
 protected:
  void SetUp() override { RegisterCubeClasses(); }
  rtl::test::TTempDir FDir;
};

// Slices and charts draw their identities from one counter, here 1, 2, 3, so an identity is unique
// across both lists. Saving or loading with a bad index returns false, while deleting with one
// throws.
TEST_F(tsrCube, SavedSlicesAndChartsShareOneCounterAndRefuseBadIndexes) {
  TtsrCube document;
  EXPECT_TRUE(document.Cube().Active() || document.Cube().CubeState() == fcst_NotActive);
  EXPECT_TRUE(document.Chart().Active());
  EXPECT_EQ(document.Query().QuerySource(), qsSource);
  EXPECT_EQ(&document.ConnectionLinker(), &document.Query().ConnectionLinker());
  EXPECT_EQ(document.AddSlice().Identity(), 1);
  EXPECT_EQ(document.AddChart().Identity(), 2);
  EXPECT_EQ(document.AddSlice().Identity(), 3);
  EXPECT_EQ(document.ChangeCount(), 3);
  // With a single chart the valid index is 0; -1 and 1 are the nearest ones outside on either
  // side. For the two slices below these are -1 and 2.
  for (int index : {-1, 1}) {
    EXPECT_FALSE(document.SaveChartToCharts(index));
    EXPECT_FALSE(document.LoadChartFromCharts(index));
  }
  for (int index : {-1, 2}) {
    EXPECT_FALSE(document.SaveSliceToSlices(index));
    EXPECT_FALSE(document.LoadSliceFromSlices(index));
  }
  // The refused calls add nothing to the three changes made by the three additions.
  EXPECT_EQ(document.ChangeCount(), 3);
  document.Chart().SetTitle("Before");
  EXPECT_TRUE(document.SaveChartToCharts(0));
  document.Chart().SetTitle("After");
  document.Chart().ChartParam().SeriesFieldCount = 2;
  EXPECT_TRUE(document.LoadChartFromCharts(0));
  EXPECT_EQ(document.Chart().Title(), "Before");
  // Loading puts back the whole state of the chart and not just its title: the field count returns
  // from 2 to the 0 it had when the chart was saved.
  EXPECT_EQ(document.Chart().ChartParam().SeriesFieldCount, 0);
  EXPECT_EQ(document.ChangeCount(), 5);
  document.DeleteSlice(0);
  EXPECT_EQ(document.Slices().Count(), 1);
  EXPECT_THROW(document.DeleteChart(4), rtl::EListError);
  document.Close();
  // Close empties both lists and sets the count back to 0, so a closed document does not look
  // changed.
  EXPECT_EQ(document.ChangeCount(), 0);
  EXPECT_EQ(document.Slices().Count() + document.Charts().Count(), 0);
}

// A run that cannot be done returns false and tells the reason through the prompt instead of
// throwing.
TEST_F(tsrCube, ARunWithoutAConnectionShowsWhyAndChangesNothing) {
  TtsrCube document;
  TtsrTestPrompt prompt;
  document.SetPrompt(&prompt);
  document.Query().ApplySQL("select 1");
  // Taken after ApplySQL, which counts as a change itself, so that the comparison covers the run
  // alone.
  const int before = document.ChangeCount();
  EXPECT_FALSE(document.RunCube());
  EXPECT_EQ(
      prompt.Messages,
      (std::vector<std::string>{"There is no connection. Cannot do action without connection."}));
  EXPECT_EQ(document.ChangeCount(), before);

  // A query that the database refuses is shown too.
  ConnectToSample(document);
  document.Query().ApplySQL("select * from no_such_table");
  EXPECT_FALSE(document.RunCube());
  ASSERT_EQ(prompt.Messages.size(), 2u);
  // SQLite names the table it cannot find, so the name in the message shows that the database's
  // own text reaches the user.
  EXPECT_NE(prompt.Messages[1].find("no_such_table"), std::string::npos) << prompt.Messages[1];
  EXPECT_FALSE(document.Cube().Active());
}

// The full round trip: run, lay out, save, load, run again, and put back a saved slice. The first
// document is gone before the second one loads, so what is compared can only come from the file.
TEST_F(tsrCube, ARunCubeIsSavedAndReadBackWithItsDataAndLayout) {
  const fs::path path = FDir.Path() / "sales.wcb";
  std::vector<std::string> cells;
  {
    TtsrCube document;
    RunSample(document, 20);
    cells = Grid(document.Slice());
    // A count strictly between 0 and 40000 shows that the parameter really filters; the run with
    // the value 1 further down brings the full 40000.
    ASSERT_GT(document.Cube().RecordsCount(), 0);
    ASSERT_LT(document.Cube().RecordsCount(), 40000);
    document.AddSlice().SetSliceName("Región");
    ASSERT_TRUE(document.SaveSliceToSlices(0));
    document.AddChart().SetChartDescription("Ventas por región");
    document.Chart().SetSeriesType(cstPie);
    document.Chart().SetLegend(false);
    document.Chart().SetLabels(true);
    // The stored chart takes the state of the live one at this moment, so the series type, legend
    // and labels have to be set before this call.
    ASSERT_TRUE(document.SaveChartToCharts(0));
    document.SliceGrid().SetShowCaptionZone(false);
    document.SliceGrid().SetHeaderAreaColor(0xFFFFFF);
    TtsrConnection& connection = *document.ConnectionLinker().Connection();
    ASSERT_TRUE(connection.Connected());
    int saved = 0;
    document.OnAfterSave = [&] { ++saved; };
    // A save to a file raises OnAfterSave once, sets the change count to 0 and takes the path as
    // the document's own.
    ASSERT_TRUE(document.SaveToFile(path.string()));
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(document.ChangeCount(), 0);
    EXPECT_EQ(document.FilePath(), path.string());
    // The connection is back in the state it had.
    EXPECT_TRUE(connection.Connected());
  }
  TtsrCube loaded;
  int opened = 0;
  loaded.OnAfterOpen = [&] { ++opened; };
  ASSERT_TRUE(loaded.LoadFromFile(path.string()));
  EXPECT_EQ(opened, 1);
  EXPECT_FALSE(loaded.Damaged());
  EXPECT_EQ(loaded.ChangeCount(), 0);
  // The data came from the file: the query did not run.
  ASSERT_NE(loaded.ConnectionLinker().Connection(), nullptr);
  // The document was saved while its connection was open, yet the loaded one is closed: the open
  // state is not carried over.
  EXPECT_FALSE(loaded.ConnectionLinker().Connection()->Connected());
  ASSERT_TRUE(loaded.Cube().Active());
  EXPECT_EQ(Grid(loaded.Slice()), cells);
  EXPECT_EQ(loaded.Query().Parameters().Items(0).Value().AsInteger(), 20);
  ASSERT_EQ(loaded.Slices().Count(), 1);
  EXPECT_EQ(loaded.Slices().Items(0).SliceName(), "Región");
  EXPECT_FALSE(loaded.Slices().Items(0).Storage().empty());
  ASSERT_EQ(loaded.Charts().Count(), 1);
  EXPECT_EQ(loaded.Charts().Items(0).ChartDescription(), "Ventas por región");
  EXPECT_FALSE(loaded.SliceGrid().ShowCaptionZone());
  EXPECT_EQ(loaded.SliceGrid().HeaderAreaColor(), 0xFFFFFF);
  // The live chart takes over the stored settings by this call, the counterpart of
  // SaveChartToCharts above.
  ASSERT_TRUE(loaded.LoadChartFromCharts(0));
  EXPECT_EQ(loaded.Chart().SeriesType(), cstPie);
  EXPECT_FALSE(loaded.Chart().Legend());
  EXPECT_TRUE(loaded.Chart().Labels());
  // The counter resumes above the stored identities.
  EXPECT_EQ(loaded.AddChart().Identity(), 3);

  // Running again keeps the layout while the query now brings more rows.
  const int records = loaded.Cube().RecordsCount();
  // The parameter drops from 20 to 1, which lets all the sample rows through.
  loaded.Query().Parameters().Items(0).SetValue(1);
  ASSERT_TRUE(loaded.RunCube());
  EXPECT_EQ(loaded.Cube().RecordsCount(), 40000);
  EXPECT_GT(loaded.Cube().RecordsCount(), records);
  EXPECT_EQ(loaded.Slice().YAxisContainer()->Fields().Count(), 1);
  EXPECT_EQ(loaded.Slice().MeasuresContainer()->Count(), 2);
  EXPECT_NE(Grid(loaded.Slice()), cells);
  // The size is the same while the cell texts differ: more records change the sums and counts, but
  // the regions and channels stay.
  EXPECT_EQ(Grid(loaded.Slice()).front(), cells.front());

  // A saved slice puts its layout back.
  const std::vector<std::string> rerun = Grid(loaded.Slice());
  loaded.Slice().RemoveSliceFieldFromContainers(loaded.Slice().GetSliceFieldByName("region"));
  EXPECT_EQ(loaded.Slice().YAxisContainer()->Fields().Count(), 0);
  ASSERT_TRUE(loaded.LoadSliceFromSlices(0));
  // The slice was saved when the parameter was 20, yet the grid equals that of the second run. A
  // saved slice therefore holds the layout and not the numbers, which come from the cube as it is
  // now.
  EXPECT_EQ(Grid(loaded.Slice()), rerun);
}

// Guards the sample files themselves: the cube document must open with its data stored, and the
// separate query file must carry the same SQL as the document, or the two samples have drifted
// apart.
TEST_F(tsrCube, TheSampleCubeDocumentOpensWithItsData) {
  TtsrCube document;
  ASSERT_TRUE(document.LoadFromFile(std::string(TESSAR_SAMPLE_DIR) + "/sales.wcb"));
  ASSERT_TRUE(document.Cube().Active());
  EXPECT_EQ(document.Cube().RecordsCount(), 40000);
  EXPECT_GT(document.Slice().RowCount(), 8);
  EXPECT_EQ(document.Slices().Count(), 1);
  EXPECT_EQ(document.Charts().Count(), 1);
  TtsrQuery query;
  ASSERT_TRUE(query.LoadFromFile(std::string(TESSAR_SAMPLE_DIR) + "/sales.wqb"));
  EXPECT_EQ(query.Parameters().Count(), 1);
  EXPECT_EQ(query.Query().SQL(), document.Query().Query().SQL());
}

// An unreadable cube row does not fail the load: the other rows are taken, the reason is shown and
// the document is marked damaged. While the mark stands, the file it came from cannot be replaced,
// since that would destroy what was not read.
TEST_F(tsrCube, ADamagedCubeRowIsShownAndTheFileIsNotOverwritten) {
  const fs::path path = FDir.Path() / "damaged.wcb";
  {
    TtsrCube document;
    RunSample(document, 22);
    ASSERT_TRUE(document.SaveToFile(path.string()));
  }
  Rewrite(path, [](std::vector<TtsrRow>& ARows) {
    for (TtsrRow& row : ARows) {
      // Only the cube's bytes are halved. The container is written anew around them, so it stays
      // readable and the damage shows just when the cube is read.
      if (row.Code == "cube") row.Storage.resize(row.Storage.size() / 2);
    }
  });
  const std::string bytes = ReadFile(path);
  TtsrCube document;
  TtsrTestPrompt prompt;
  document.SetPrompt(&prompt);
  ASSERT_TRUE(document.LoadFromFile(path.string()));
  ASSERT_EQ(prompt.Messages.size(), 1u);
  // rfind with position 0 looks for a match at the start only, so this tests the prefix; the text
  // behind the line break is the cause and is left open.
  EXPECT_EQ(prompt.Messages[0].rfind("The cube of the document cannot be read.\r", 0), 0u);
  EXPECT_TRUE(document.Damaged());
  EXPECT_FALSE(document.Cube().Active());
  // The component row was read.
  EXPECT_EQ(document.Query().Parameters().Items(0).Value().AsInteger(), 22);

  EXPECT_FALSE(document.SaveToFile(path.string()));
  rtl::TMemoryStream stream;
  EXPECT_FALSE(document.SaveToStream(stream));
  EXPECT_EQ(stream.Size(), 0);
  // One message from the load and one from each of the two refused saves.
  ASSERT_EQ(prompt.Messages.size(), 3u);
  EXPECT_EQ(prompt.Messages[1].rfind("The file cannot be saved.\r", 0), 0u);
  EXPECT_EQ(ReadFile(path), bytes);

  // Saved under another name it holds all it shows; the damaged file stays as it was.
  const fs::path other = FDir.Path() / "other.wcb";
  // Another path overwrites nothing that was lost, so the save is allowed; it also clears the
  // mark, because the document now matches a complete file.
  ASSERT_TRUE(document.SaveToFile(other.string()));
  EXPECT_FALSE(document.Damaged());
  EXPECT_EQ(ReadFile(path), bytes);
  TtsrCube reread;
  ASSERT_TRUE(reread.LoadFromFile(path.string()));
  EXPECT_TRUE(reread.Damaged());
  // A run reads everything again: then the document may be saved over its file.
  ASSERT_TRUE(reread.RunCube());
  EXPECT_FALSE(reread.Damaged());
  EXPECT_TRUE(reread.SaveToFile(path.string()));
}

// 2147483647 is the largest 32-bit int, so no identity above it can be given. Adding then throws
// for both kinds, as they share the counter, and leaves both lists at their one item.
TEST_F(tsrCube, NoIdentityIsLeftAfterTheLargestOne) {
  const fs::path path = FDir.Path() / "identities.wcb";
  {
    TtsrCube document;
    // Setting an identity by hand does not use up the live counter: AddChart still succeeds below.
    // The limit takes effect after the load, where the counter resumes above the largest stored
    // identity.
    document.AddSlice().SetIdentity(2147483647);
    EXPECT_FALSE(document.LoadChartFromCharts(-1));
    document.AddChart();
    // The index is valid here, but nothing has been saved into this chart yet, so there is nothing
    // to load.
    EXPECT_FALSE(document.LoadChartFromCharts(0));
    ASSERT_TRUE(document.SaveToFile(path.string()));
  }
  TtsrCube document;
  ASSERT_TRUE(document.LoadFromFile(path.string()));
  EXPECT_THROW(document.AddSlice(), rtl::EListError);
  EXPECT_THROW(document.AddChart(), rtl::EListError);
  EXPECT_EQ(document.Slices().Count(), 1);
  EXPECT_EQ(document.Charts().Count(), 1);
}

// Unlike a damaged cube row, a component row that cannot be parsed makes the load throw, and the
// document keeps its query, its values and its empty path.
TEST_F(tsrCube, ABrokenComponentRowRaisesAndChangesNothing) {
  const fs::path path = FDir.Path() / "broken.wcb";
  {
    TtsrCube document;
    RunSample(document, 21);
    ASSERT_TRUE(document.SaveToFile(path.string()));
  }
  const std::string bytes = ReadFile(path);
  struct Case {
    const char* Name;
    std::function<void(std::vector<uint8_t>&)> Damage;
  } cases[] = {
      {"truncated", [](std::vector<uint8_t>& AText) { AText.resize(AText.size() / 2); }},
      {"not a text form", [](std::vector<uint8_t>& AText) { AText.assign(40, 0xC3); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Puts the undamaged file back first, so that the second case does not work on the bytes
    // truncated by the first. The temporary stream closes at the end of this statement, before
    // Rewrite reads the file.
    std::ofstream(path, std::ios::binary) << bytes;
    // The component row is the first in the container, which is why it is row 0 that gets damaged.
    Rewrite(path, [&](std::vector<TtsrRow>& ARows) { c.Damage(ARows[0].Storage); });
    TtsrCube document;
    // The file holds 21, so a 6 that is still there after the throw shows that no part of it was
    // taken over.
    QuerySales(document, 6);
    EXPECT_THROW(document.LoadFromFile(path.string()), rtl::EParserError);
    EXPECT_EQ(document.Query().Parameters().Items(0).Value().AsInteger(), 6);
    EXPECT_EQ(document.FilePath(), "");
  }
}

// A cube row is written even when there is no cube, with empty storage. The load must take this as
// a document without data: no message, no damage mark, and a run still works.
TEST_F(tsrCube, ACubeNeverRunLoadsAsADocumentWithoutACube) {
  const fs::path path = FDir.Path() / "empty.wcb";
  {
    TtsrCube document;
    ConnectToSample(document);
    QuerySales(document, 3);
    document.AddSlice().SetSliceName("kept");
    ASSERT_TRUE(document.SaveToFile(path.string()));
  }
  TtsrRowTable table;
  rtl::TFileStream in(path.string(), rtl::TFileMode::fmOpenRead);
  table.LoadFromStream(in);
  ASSERT_EQ(table.Rows().size(), 3u);
  EXPECT_EQ(table.Rows()[0].Code, "component");
  EXPECT_EQ(table.Rows()[1].Code, "cube");
  EXPECT_TRUE(table.Rows()[1].Storage.empty());
  EXPECT_EQ(table.Rows()[2].Code, "slice");

  TtsrCube document;
  TtsrTestPrompt prompt;
  document.SetPrompt(&prompt);
  ASSERT_TRUE(document.LoadFromFile(path.string()));
  EXPECT_TRUE(prompt.Messages.empty());
  EXPECT_FALSE(document.Damaged());
  EXPECT_FALSE(document.Cube().Active());
  EXPECT_EQ(document.Slices().Items(0).SliceName(), "kept");
  EXPECT_TRUE(document.RunCube());
}

// A row of unknown code stops the load with false instead of an exception. What was read before it
// stays, and the document counts as damaged, so its file cannot be replaced.
TEST_F(tsrCube, ARowOfAnUnknownKindEndsTheLoadAfterTheComponent) {
  const fs::path path = FDir.Path() / "unknown.wcb";
  {
    TtsrCube document;
    QuerySales(document, 4);
    ASSERT_TRUE(document.SaveToFile(path.string()));
  }
  Rewrite(path, [](std::vector<TtsrRow>& ARows) {
    // Placed between the component and the cube, so the parameter value 4 can be read before the
    // load stops.
    ARows.insert(ARows.begin() + 1, TtsrRow{"page", 0, {1, 2, 3}});
  });
  TtsrCube document;
  EXPECT_FALSE(document.LoadFromFile(path.string()));
  EXPECT_EQ(document.Query().Parameters().Items(0).Value().AsInteger(), 4);
  EXPECT_TRUE(document.Damaged());
  EXPECT_FALSE(document.SaveToFile(path.string()));

  // A file that is no container leaves the document as it was.
  std::ofstream(FDir.Path() / "text.wcb") << "no container";
  TtsrCube other;
  QuerySales(other, 5);
  // The container is checked before the document is touched: the 5 stays. A path with no file
  // behind it, as in the last check, counts as success.
  EXPECT_THROW(other.LoadFromFile((FDir.Path() / "text.wcb").string()), EtsrContainerError);
  EXPECT_EQ(other.Query().Parameters().Items(0).Value().AsInteger(), 5);
  EXPECT_TRUE(other.LoadFromFile((FDir.Path() / "missing.wcb").string()));
}

// A password is left out when a document is written but accepted when one is read, so files that
// still contain it keep working and lose it with the next save.
TEST_F(tsrCube, APasswordInClearLoadsAndIsSavedWithoutIt) {
  const fs::path path = FDir.Path() / "password.wcb";
  {
    TtsrCube document;
    TtsrConnection& connection = ConnectToSample(document);
    connection.Connection().Params().SetValues("Password", "s3cr3t-word");
    QuerySales(document, 1);
    ASSERT_TRUE(document.SaveToFile(path.string()));
    // The save must not strip the password from the live connection, which is still in use.
    EXPECT_EQ(connection.Connection().Params().Values("Password"), "s3cr3t-word");
  }
  EXPECT_EQ(ReadFile(path).find("s3cr3t-word"), std::string::npos);

  // A file written by an older program with the password in clear.
  Rewrite(path, [](std::vector<TtsrRow>& ARows) {
    std::string text(ARows[0].Storage.begin(), ARows[0].Storage.end());
    // Each connection parameter stands in the text form as a quoted name=value string. The
    // password entry goes in just ahead of the database entry, so it lands in the same list.
    const std::string database = "'Database=";
    const size_t at = text.find(database);
    ASSERT_NE(at, std::string::npos) << text;
    text.insert(at, "'Password=clear-old'\n");
    ARows[0].Storage.assign(text.begin(), text.end());
  });
  // Makes sure that the rewritten file does hold the password; otherwise the check after the last
  // save would prove nothing.
  ASSERT_NE(ReadFile(path).find("clear-old"), std::string::npos);
  TtsrCube document;
  ASSERT_TRUE(document.LoadFromFile(path.string()));
  ASSERT_NE(document.ConnectionLinker().Connection(), nullptr);
  EXPECT_EQ(document.ConnectionLinker().Connection()->Connection().Params().Values("Password"),
            "clear-old");
  ASSERT_TRUE(document.SaveToFile(path.string()));
  EXPECT_EQ(ReadFile(path).find("clear-old"), std::string::npos);
}

// A document tied to a project's controller takes just the stored indexes and resolves them among
// the project's connections; the stored connections are dropped.
TEST_F(tsrCube, ADocumentOfAProjectKeepsTheProjectsConnections) {
  const fs::path path = FDir.Path() / "project.wcb";
  {
    TtsrCube document;
    ConnectToSample(document);
    document.ConnectionLinker().ConnectionController()->AddConnection().AddSource();
    document.ConnectionLinker().SetConnectionIndex(1);
    document.ConnectionLinker().SetSourceIndex(0);
    QuerySales(document, 1);
    ASSERT_TRUE(document.SaveToFile(path.string()));
  }
  TtsrConnectionController project;
  project.AddConnection().SetConnectionName("one");
  project.AddConnection().SetConnectionName("two");
  TtsrCube document;
  document.ConnectionLinker().SetConnectionController(&project);
  // The file stores connection index 1 and source index 0. Index 1 gives the project's "two", but
  // that connection has no sources, so the source is null.
  ASSERT_TRUE(document.LoadFromFile(path.string()));
  EXPECT_EQ(document.ConnectionLinker().ConnectionController(), &project);
  EXPECT_EQ(project.ConnectionCount(), 2);
  EXPECT_EQ(document.ConnectionLinker().ConnectionIndex(), 1);
  EXPECT_EQ(document.ConnectionLinker().Connection()->ConnectionName(), "two");
  EXPECT_EQ(document.ConnectionLinker().Source(), nullptr);

  // A document of its own takes the stored controller, counter raised.
  TtsrCube single;
  ASSERT_TRUE(single.LoadFromFile(path.string()));
  TtsrConnectionController& read = *single.ConnectionLinker().ConnectionController();
  EXPECT_TRUE(single.ConnectionLinker().UseSelfConnectionController());
  EXPECT_EQ(read.ConnectionCount(), 2);
  // The two stored connections have the identities 1 and 2, so the raised counter gives 3.
  EXPECT_EQ(read.AddConnection().Identity(), 3);
}

// The path and the file mode must be set first, because SetActive(true) then does the loading; no
// explicit load call is made here.
TEST_F(tsrCube, ActiveUnderTheFileModeReadsTheFileAgain) {
  const fs::path path = FDir.Path() / "active.wcb";
  std::vector<std::string> cells;
  {
    TtsrCube document;
    RunSample(document, 23);
    cells = Grid(document.Slice());
    ASSERT_TRUE(document.SaveToFile(path.string()));
  }
  TtsrCube document;
  document.SetFilePath(path.string());
  document.SetSourceMode(csmFile);
  document.SetActive(true);
  EXPECT_TRUE(document.Active());
  ASSERT_TRUE(document.Cube().Active());
  EXPECT_EQ(Grid(document.Slice()), cells);
}

TEST_F(tsrCube, AStreamLoadCountsOneChange) {
  TtsrCube document;
  RunSample(document, 24);
  rtl::TMemoryStream stream;
  ASSERT_TRUE(document.SaveToStream(stream));
  // Saving leaves the position at the end, so the stream is rewound before it is read.
  stream.SetPosition(0);
  TtsrCube loaded;
  ASSERT_TRUE(loaded.LoadFromStream(stream));
  // A stream gives the document no file that it matches, so the load counts as a change, whereas a
  // load from a file ends with 0.
  EXPECT_EQ(loaded.ChangeCount(), 1);
  EXPECT_EQ(Grid(loaded.Slice()), Grid(document.Slice()));
}

TEST_F(tsrCube, AParameterisedQueryOnPostgreSQLRoundTrips) {
  TtsrCube document;
  TtsrConnection& connection = document.ConnectionLinker().ConnectionController()->AddConnection();
  connection.Connection().SetDriverName("PG");
  // Fills in the parameters of the test server, or returns false when there is none; the test is
  // then skipped, not failed.
  if (!rtl::test::PgTestParams(connection.Connection().Params())) {
    GTEST_SKIP() << rtl::test::kPgSkipMessage;
  }
  document.ConnectionLinker().SetConnectionIndex(0);
  connection.SetConnected(true);
  {
    rtl::TDBQuery setup;
    setup.SetConnection(&connection.Connection());
    // Dropping the table first clears what an earlier run may have left when it stopped before its
    // own drop at the end.
    for (const char* sql : {"drop table if exists tsr_cube_sales",
                            "create table tsr_cube_sales(city varchar(20), day date, qty integer, "
                            "price numeric(10,2))",
                            "insert into tsr_cube_sales values ('Köln', '2024-01-02', 3, 2.50), "
                            "('Köln', '2024-01-03', 4, null),"
                            " ('Málaga', '2024-02-01', 9, 1.25), (null, '2024-02-02', 1, 4.00), "
                            "('Málaga', null, 2, 3.00)"}) {
      setup.SetSQL(sql);
      setup.ExecSQL();
    }
  }
  document.Query().ApplySQL("select city, day, qty, price from tsr_cube_sales where qty >= :least");
  document.Query().Parameters().Items(0).SetDataType(rtl::ftInteger);
  document.Query().Parameters().Items(0).SetValue(2);
  ASSERT_TRUE(document.RunCube());
  // The quantities are 3, 4, 9, 1 and 2, and the condition is at least 2, so four rows remain.
  // Among them are a null price and a null day, which the round trip has to carry as well.
  EXPECT_EQ(document.Cube().RecordsCount(), 4);
  LayOut(document.Slice(), "city", "day", "qty");
  const std::vector<std::string> cells = Grid(document.Slice());
  const fs::path path = FDir.Path() / "pg.wcb";
  ASSERT_TRUE(document.SaveToFile(path.string()));
  EXPECT_TRUE(connection.Connected());

  TtsrCube loaded;
  ASSERT_TRUE(loaded.LoadFromFile(path.string()));
  EXPECT_EQ(Grid(loaded.Slice()), cells);
  EXPECT_EQ(loaded.ConnectionLinker().Connection()->Connection().DriverName(), "PG");
  ASSERT_TRUE(loaded.RunCube());
  EXPECT_EQ(Grid(loaded.Slice()), cells);
  rtl::TDBQuery drop;
  drop.SetConnection(&connection.Connection());
  drop.SetSQL("drop table tsr_cube_sales");
  drop.ExecSQL();
}

}  // namespace
