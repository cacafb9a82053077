/*
 * Wires a query, a dataset adapter, a data source, a cube, a filter manager and a slice into one
 * document, then runs, saves and loads it. Rows flow from the query through the adapter and the
 * data source into the cube, which the slice and the filter manager work on; RunCube sets up that
 * path afresh. Files and streams go through TtsrCubeReaderWriter, which leaves a text in
 * FLoadProblem for rows it cannot take, and both save methods check that text before they touch
 * anything. Changes made here and those the query reports meet in SetChangeCount.
 */
#include "workbench/documents/tsrCube.h"

#include <climits>
#include <exception>
#include <filesystem>
#include <system_error>

#include "platform/base/rtlExceptions.h"
#include "platform/streaming/rtlClassRegistry.h"
#include "workbench/documents/tsrCubeReaderWriter.h"
#include "workbench/documents/tsrRowTable.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kNoConnection =
    "There is no connection. Cannot do action without connection.";

// A saved item's index: false for -1 and beyond the end.
bool InRange(int AIndex, int ACount) { return AIndex >= 0 && AIndex < ACount; }

// Whether two paths name one file (links and relative parts resolved).
bool SameFile(const std::string& A, const std::string& B) {
  // The error_code overloads keep a bad path from throwing. equivalent needs existing files, so a
  // path not yet on disk is settled by comparing the resolved names. If neither name can be
  // resolved, both results are empty and compare equal, so the answer is then "same file".
  std::error_code error;
  if (fs::equivalent(A, B, error)) return true;
  return fs::weakly_canonical(A, error) == fs::weakly_canonical(B, error);
}

}  // namespace

bool TtsrChartItem::LoadStorageFromStream(rtl::TStream& AStream) {
  AStream.SetPosition(0);
  FStorage.resize(static_cast<size_t>(AStream.Size()));
  AStream.ReadBuffer(FStorage.data(), FStorage.size());
  return true;
}

// The stream is cut to zero before writing so that no tail of longer old content survives: 4 bytes
// saved into a stream that held 10 leave a stream of 4.
bool TtsrChartItem::SaveStorageToStream(rtl::TStream& AStream) const {
  AStream.SetPosition(0);
  AStream.SetSize(0);
  AStream.WriteBuffer(FStorage.data(), FStorage.size());
  AStream.SetPosition(0);
  return true;
}

TtsrCube::TtsrCube()
    : FQuery(std::make_unique<TtsrQuery>()),
      FDataSet(std::make_unique<TfcxDBDataSet>()),
      FDataSource(std::make_unique<TfcxDataSource>()),
      FCube(std::make_unique<TfcxCube>()),
      FFilterManager(std::make_unique<TfcxFilterManager>()),
      FSlice(std::make_unique<TfcxSlice>()),
      FSliceGrid(std::make_unique<TtsrSliceGridSettings>()),
      FChart(std::make_unique<TtsrChartSettings>()),
      FSlices(std::make_unique<rtl::TCollectionOf<TtsrSliceItem>>()),
      FCharts(std::make_unique<rtl::TCollectionOf<TtsrChartItem>>()) {
  FFilterManager->SetCube(FCube.get());
  FSlice->SetCube(FCube.get());
  FSlice->SetFilterManager(FFilterManager.get());
  // The query made in the initializer list is passed through AdoptQuery so that it gets the same
  // source mode, prompt and change hook as one that arrives from a file.
  AdoptQuery(std::move(FQuery));
  FDataSource->SetDataSet(FDataSet.get());
  FChart->SetActive(true);
}

TtsrCube::~TtsrCube() { Destroying(); }

// The adapter lets go of its dataset first, because assigning FQuery destroys the old query and
// the dataset inside it. The adapter then stays detached until RunCube attaches the new query's
// dataset.
void TtsrCube::AdoptQuery(std::unique_ptr<TtsrQuery> AQuery) {
  FDataSet->SetDataSet(nullptr);
  FQuery = std::move(AQuery);
  FQuery->SetQuerySource(qsSource);
  FQuery->SetPrompt(FPrompt);
  FQuery->OnChangeCount = ChangeCounter();
}

// The callback can be held by a connection controller that outlives this document, so it keeps a
// weak reference to FAlive beside the raw this. FAlive is the last member declared and so the
// first destroyed: events fired while the other members go down are already ignored.
std::function<void()> TtsrCube::ChangeCounter() {
  return [alive = std::weak_ptr<bool>(FAlive), this] {
    if (alive.lock()) SetChangeCount(FChangeCount + 1);
  };
}

void TtsrCube::SetPrompt(TtsrDocumentPrompt* APrompt) {
  FPrompt = APrompt;
  FQuery->SetPrompt(APrompt);
}

void TtsrCube::SetChangeCount(int AValue) {
  FChangeCount = AValue;
  if (OnChangeCount) OnChangeCount();
}

// The cube's flag is set before the reload, so under csmFile the file's content has the last word.
// The result of LoadFromFile is dropped, but its exceptions reach the caller.
void TtsrCube::SetActive(bool AValue) {
  FActive = AValue;
  FCube->SetActive(AValue);
  if (FSourceMode == csmFile) LoadFromFile(FFilePath);
}

// Counts up from the last identity given: with FCounter at 0, a slice and then a chart get 1 and
// 2. The check comes before the increment because going past INT_MAX would be signed overflow.
int TtsrCube::NextIdentity() {
  // A loaded identity may have left none.
  if (FCounter == INT_MAX) throw rtl::EListError("No identity is left for a saved slice or chart");
  return ++FCounter;
}

TtsrSliceItem& TtsrCube::AddSlice() {
  // Taken before the item is added, so that a throw leaves the list as it was.
  const int identity = NextIdentity();
  TtsrSliceItem& item = FSlices->Add();
  item.SetIdentity(identity);
  SetChangeCount(FChangeCount + 1);
  return item;
}

TtsrChartItem& TtsrCube::AddChart() {
  const int identity = NextIdentity();
  TtsrChartItem& item = FCharts->Add();
  item.SetIdentity(identity);
  SetChangeCount(FChangeCount + 1);
  return item;
}

void TtsrCube::DeleteSlice(int AIndex) { FSlices->Delete(AIndex); }

void TtsrCube::DeleteChart(int AIndex) { FCharts->Delete(AIndex); }

bool TtsrCube::SaveSliceToSlices(int AIndex) {
  if (!InRange(AIndex, FSlices->Count())) return false;
  TtsrBytesWriter bytes;
  // Groups and filters are asked for here, while RunCube passes an empty set for its temporary
  // copy of the layout.
  FSlice->SaveToStream(bytes, {fcxiss_Groups, fcxiss_Filters});
  FSlices->Items(AIndex).Storage() = bytes.TakeBytes();
  SetChangeCount(FChangeCount + 1);
  return true;
}

bool TtsrCube::LoadSliceFromSlices(int AIndex) {
  if (!InRange(AIndex, FSlices->Count())) return false;
  TtsrBytesStream bytes(FSlices->Items(AIndex).Storage());
  // The answer is the slice reader's own, and no change is counted, unlike LoadChartFromCharts.
  return FSlice->LoadFromStream(bytes);
}

bool TtsrCube::SaveChartToCharts(int AIndex) {
  if (!InRange(AIndex, FCharts->Count())) return false;
  TtsrBytesWriter bytes;
  FChart->SaveToStream(bytes);
  FCharts->Items(AIndex).Storage() = bytes.TakeBytes();
  SetChangeCount(FChangeCount + 1);
  return true;
}

bool TtsrCube::LoadChartFromCharts(int AIndex) {
  // A chart just made by AddChart has no bytes until SaveChartToCharts fills it; stopping here
  // keeps the current settings instead of handing an empty text to the parser.
  if (!InRange(AIndex, FCharts->Count()) || FCharts->Items(AIndex).Storage().empty()) return false;
  TtsrBytesStream bytes(FCharts->Items(AIndex).Storage());
  FChart->LoadFromStream(bytes);
  SetChangeCount(FChangeCount + 1);
  return true;
}

// FCounter and FFilePath are kept. If the last identity given was 3, the next slice or chart added
// after closing gets 4.
void TtsrCube::Close() {
  FCube->Close();
  FQuery->Query().Close();
  FSlices->Clear();
  FCharts->Clear();
  FLoadProblem.clear();
  FChangeCount = 0;
}

bool TtsrCube::RunCube() {
  TtsrConnection* connection = ConnectionLinker().Connection();
  FQuery->BindToLinkedConnection();
  rtl::TDBConnection* database = FQuery->Query().Connection();
  if (!database) {
    ShowDocumentMessage(FPrompt, kNoConnection);
    return false;
  }
  try {
    if (!database->Connected()) {
      // When the query's database is the one inside the linked connection, it is opened through
      // that connection object; any other database is opened directly.
      if (connection && &connection->Connection() == database) {
        connection->SetConnected(true);
      } else {
        database->Open();
      }
    }
  } catch (const std::exception& error) {
    ShowDocumentMessage(FPrompt, error.what());
    return false;
  }
  // The layout has to be taken while the cube is still active, since the steps below deactivate
  // it. With an inactive cube there is nothing to keep, and the slice is left alone.
  std::vector<uint8_t> layout;
  const bool keptLayout = FCube->Active();
  if (keptLayout) {
    TtsrBytesWriter bytes;
    FSlice->SaveToStream(bytes, {});
    layout = bytes.TakeBytes();
  }
  try {
    FQuery->Query().Close();
    FCube->SetActive(false);
    FCube->SetCubeSource(fccs_DataSource);
    FCube->SetDataSource(FDataSource.get());
    FDataSource->SetDataSet(FDataSet.get());
    // The fields follow the query's columns of this run, not those of an earlier SQL text.
    FDataSource->DeleteFields();
    // AdoptQuery leaves the adapter without a dataset, so it is attached on every run, before the
    // cube is activated and reads through it.
    FDataSet->SetDataSet(&FQuery->Query());
    FQuery->UpdateQuery();
    FCube->SetActive(true);
    SetChangeCount(FChangeCount + 1);
  } catch (const std::exception& error) {
    ShowDocumentMessage(FPrompt, error.what());
    // Leaving here skips the clearing of FLoadProblem, so a damaged document stays protected after
    // a failed run.
    return false;
  }
  // The cube now holds everything the query gives: nothing of an earlier load is left to lose.
  FLoadProblem.clear();
  if (keptLayout) {
    TtsrBytesStream bytes(layout);
    FSlice->LoadFromStream(bytes);
  }
  return FCube->Active();
}

// For a damaged document read from a.wcb, saving to b.wcb is let through, while a.wcb, another
// spelling of it, or an empty path is refused. If FFilePath is empty there is nothing to compare
// with, and any path is refused.
bool TtsrCube::RefuseDamagedSave(const std::string& APath) {
  if (!Damaged() || (!APath.empty() && !FFilePath.empty() && !SameFile(APath, FFilePath))) {
    return false;
  }
  ShowDocumentMessage(FPrompt, "The file cannot be saved.\rThe document was not read whole from '" +
                                   FFilePath + "'; saving it would lose what was not read.");
  return true;
}

bool TtsrCube::SaveToStream(rtl::TStream& AStream) {
  if (RefuseDamagedSave("")) return false;
  // The state is captured before the connections are deactivated and lives to the end of the
  // method, so they are still inactive while the writer works.
  TtsrConnectedState state(ConnectionLinker().Connection());
  if (OnBeforeSave) OnBeforeSave();
  if (TtsrConnectionController* controller = ConnectionLinker().ConnectionController()) {
    controller->DeactivateConnections();
  }
  TtsrCubeReaderWriter writer(*this);
  return writer.SaveToStream(AStream);
}

bool TtsrCube::SaveToFile(const std::string& APath) {
  if (RefuseDamagedSave(APath)) return false;
  // The inner block ends the life of the connection state before the counters are reset and
  // OnAfterSave runs, so changes reported while the connections are restored do not remain in the
  // count.
  bool saved = false;
  {
    TtsrConnectedState state(ConnectionLinker().Connection());
    if (OnBeforeSave) OnBeforeSave();
    if (TtsrConnectionController* controller = ConnectionLinker().ConnectionController()) {
      controller->DeactivateConnections();
    }
    const fs::path folder = fs::path(APath).parent_path();
    if (!folder.empty()) fs::create_directories(folder);
    TtsrCubeReaderWriter writer(*this);
    saved = writer.SaveToFile(APath);
  }
  if (!saved) return false;
  // The new file holds all the document holds; the file it was read from stays as it was.
  FLoadProblem.clear();
  FFilePath = APath;
  // Written directly to the field, because the query's change event would add one to this
  // document's count.
  FQuery->FChangeCount = 0;
  SetChangeCount(0);
  if (OnAfterSave) OnAfterSave();
  return true;
}

bool TtsrCube::SaveToFileDialog() {
  std::string path = FFilePath;
  // The prompt gets the current path as its starting value and replaces it with the chosen one.
  // Without a prompt nobody can choose, so the answer is false, as after a cancel.
  if (!FPrompt || !FPrompt->SaveFileName(FileFilter, ".wcb", path)) return false;
  std::error_code error;
  if (fs::exists(path, error) && !FPrompt->Confirm("File exists. Do you want to replace file?")) {
    return false;
  }
  return SaveToFile(path);
}

bool TtsrCube::LoadFromFile(const std::string& APath) {
  std::error_code error;
  if (TrimText(APath).empty() || !fs::is_regular_file(APath, error)) return true;
  // The path is known before the rows are read, so that a damaged row names its file.
  const std::string previous = FFilePath;
  FFilePath = APath;
  TtsrCubeReaderWriter reader(*this);
  bool loaded = false;
  try {
    loaded = reader.LoadFromFile(APath);
  } catch (...) {
    // Only an exception brings the old path back. A load that returns false keeps the new one,
    // since rows of that file may already be in the document and RefuseDamagedSave compares
    // against this path.
    FFilePath = previous;
    throw;
  }
  if (!loaded) return false;
  SetChangeCount(0);
  if (OnAfterOpen) OnAfterOpen();
  return true;
}

bool TtsrCube::LoadFromFileDialog() {
  std::string path = FFilePath;
  if (!FPrompt || !FPrompt->OpenFileName(FileFilter, path)) return false;
  return LoadFromFile(path);
}

bool TtsrCube::LoadFromStream(rtl::TStream& AStream) {
  TtsrCubeReaderWriter reader(*this);
  if (!reader.LoadFromStream(AStream)) return false;
  SetChangeCount(1);
  if (OnAfterOpen) OnAfterOpen();
  return true;
}

void TtsrCube::ShowConnection(TtsrConnectionEditor& AEditor) {
  TtsrConnection* connection = ConnectionLinker().Connection();
  if (!connection) return;
  // The controller may be shared with other documents, so its hook is the guarded callback, not a
  // plain capture of this.
  ConnectionLinker().ConnectionController()->OnChangeCount = ChangeCounter();
  connection->Show(AEditor);
}

bool TtsrCube::ShowConnectionController() {
  if (!ConnectionLinker().ChooseConnection(FReadOnly, FSolutionController)) return false;
  // The query is bound again because the linker may now point to another connection than the one
  // it used.
  FQuery->BindToLinkedConnection();
  SetChangeCount(FChangeCount + 1);
  return true;
}

void RegisterCubeClasses() {
  RegisterQueryClasses();
  RegisterSliceGridSettingsClass();
  RegisterChartSettingsClass();
  rtl::TClassRegistry& registry = rtl::TClassRegistry::Global();
  // Storage is not a property: the bytes travel in the container's own slice and chart rows, and
  // the component text holds just identity, name and description.
  registry.Register<TtsrSliceItem>("TtsrSliceItem")
      .Property("Identity", &TtsrSliceItem::Identity, &TtsrSliceItem::SetIdentity)
      .Default(int64_t{0})
      .Property("SliceName", &TtsrSliceItem::SliceName, &TtsrSliceItem::SetSliceName)
      .Default(std::string())
      .Property("SliceDescription", &TtsrSliceItem::SliceDescription,
                &TtsrSliceItem::SetSliceDescription)
      .Default(std::string());
  registry.Register<TtsrChartItem>("TtsrChartItem")
      .Property("Identity", &TtsrChartItem::Identity, &TtsrChartItem::SetIdentity)
      .Default(int64_t{0})
      .Property("ChartName", &TtsrChartItem::ChartName, &TtsrChartItem::SetChartName)
      .Default(std::string())
      .Property("ChartDescription", &TtsrChartItem::ChartDescription,
                &TtsrChartItem::SetChartDescription)
      .Default(std::string());
  // The linker is the query's and is stored once, inside the query.
  registry.Register<TtsrCube>("TtsrCube")
      .Creatable()
      .Object("SliceGrid", &TtsrCube::SliceGrid)
      .Object("Query", &TtsrCube::Query)
      .Object("Slices", &TtsrCube::Slices)
      .Object("Charts", &TtsrCube::Charts);
}
