// The cube document: a cube filled from its source query, one slice over it with the settings of
// its grid and chart views, and the saved slice layouts and chart settings kept with it. Stored
// as a .wcb file, a document container of the rows "component", "cube", "slice" n and "chart" n.
// The document owns everything it holds; its linker is its query's.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cube_store/cube/fcxCube.h"
#include "cube_store/filter/fcxFilterManager.h"
#include "cube_store/source/fcxDataSet.h"
#include "cube_store/source/fcxDataSource.h"
#include "platform/base/rtlComponent.h"
#include "platform/streaming/rtlCollection.h"
#include "slice_engine/slice/fcxSlice.h"
#include "workbench/documents/tsrChartSettings.h"
#include "workbench/documents/tsrDocumentPrompt.h"
#include "workbench/documents/tsrQuery.h"
#include "workbench/documents/tsrSliceGridSettings.h"

enum TWCubeSourceMode { csmNone, csmFile, csmStream };

// A saved slice layout (the slice's stream form) or saved chart settings, with a name.
class TtsrSliceItem : public rtl::TCollectionItem {
 public:
  int Identity() const { return FIdentity; }
  void SetIdentity(int AValue) { FIdentity = AValue; }
  const std::string& SliceName() const { return FName; }
  void SetSliceName(std::string AValue) { FName = std::move(AValue); }
  const std::string& SliceDescription() const { return FDescription; }
  void SetSliceDescription(std::string AValue) { FDescription = std::move(AValue); }
  std::vector<uint8_t>& Storage() { return FStorage; }

 private:
  int FIdentity = 0;
  std::string FName;
  std::string FDescription;
  std::vector<uint8_t> FStorage;
};

class TtsrChartItem : public rtl::TCollectionItem {
 public:
  int Identity() const { return FIdentity; }
  void SetIdentity(int AValue) { FIdentity = AValue; }
  const std::string& ChartName() const { return FName; }
  void SetChartName(std::string AValue) { FName = std::move(AValue); }
  const std::string& ChartDescription() const { return FDescription; }
  void SetChartDescription(std::string AValue) { FDescription = std::move(AValue); }
  std::vector<uint8_t>& Storage() { return FStorage; }
  // Takes the whole of AStream, from its start; true.
  bool LoadStorageFromStream(rtl::TStream& AStream);
  // Makes AStream hold exactly the buffer, positioned at its start; true.
  bool SaveStorageToStream(rtl::TStream& AStream) const;

 private:
  int FIdentity = 0;
  std::string FName;
  std::string FDescription;
  std::vector<uint8_t> FStorage;
};

// What the cube window offers for the source (not stored).
class TtsrConnectionOptions : public rtl::TPersistent {
 public:
  bool ShowSource = true;
  bool ShowRun = true;
  bool ShowQuery = true;
  bool ShowParameters = true;
  bool ShowConnection = true;
  TWConnectionControllerDesignMode ConnectionControllerDesignMode = sdmConnections;
};

class TtsrCubeOptions : public rtl::TPersistent {};

class TtsrCube : public rtl::TComponent {
 public:
  static constexpr const char* FileFilter = "Cube files (*.wcb)|*.wcb|All files (*.*)|*.*";

  TtsrCube();
  ~TtsrCube() override;

  TtsrConnectionObjectLinker& ConnectionLinker() { return FQuery->ConnectionLinker(); }
  TtsrSliceGridSettings& SliceGrid() { return *FSliceGrid; }
  TtsrQuery& Query() { return *FQuery; }
  rtl::TCollectionOf<TtsrSliceItem>& Slices() { return *FSlices; }
  rtl::TCollectionOf<TtsrChartItem>& Charts() { return *FCharts; }

  int Identity() const { return FIdentity; }
  void SetIdentity(int AValue) { FIdentity = AValue; }
  bool SingleObject() const { return FSingleObject; }
  void SetSingleObject(bool AValue) { FSingleObject = AValue; }
  TWCubeSourceMode SourceMode() const { return FSourceMode; }
  void SetSourceMode(TWCubeSourceMode AValue) { FSourceMode = AValue; }
  bool Active() const { return FActive; }
  // Stores the flag and sets the cube's; under csmFile the document is loaded again from
  // FilePath.
  void SetActive(bool AValue);
  const std::string& FilePath() const { return FFilePath; }
  void SetFilePath(std::string AValue) { FFilePath = std::move(AValue); }
  TfcxCube& Cube() { return *FCube; }
  TfcxFilterManager& FilterManager() { return *FFilterManager; }
  TfcxSlice& Slice() { return *FSlice; }
  TtsrChartSettings& Chart() { return *FChart; }
  TfcxDataSource& CubeDataSource() { return *FDataSource; }
  TfcxDBDataSet& CubeDataSet() { return *FDataSet; }
  TtsrConnectionOptions& ConnectionOptions() { return FConnectionOptions; }
  TtsrCubeOptions& Options() { return FOptions; }
  int ChangeCount() const { return FChangeCount; }
  // Stores the value, then fires OnChangeCount.
  void SetChangeCount(int AValue);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool AValue) { FReadOnly = AValue; }
  rtl::TPersistent* SolutionController() const { return FSolutionController; }
  void SetSolutionController(rtl::TPersistent* AValue) { FSolutionController = AValue; }
  // Not owned; nullptr tells nothing. The source query uses it too.
  TtsrDocumentPrompt* Prompt() const { return FPrompt; }
  void SetPrompt(TtsrDocumentPrompt* APrompt);
  // The last load left rows unread (a cube, slice or chart row that could not be read, or a row
  // of an unknown kind): saving would lose them, so the document refuses to be saved over the
  // file it was read from, or into a stream, until it is run, closed, loaded again or saved to
  // another file. LoadProblem says what went wrong.
  bool Damaged() const { return !FLoadProblem.empty(); }
  const std::string& LoadProblem() const { return FLoadProblem; }

  std::function<void()> OnBeforeSave;
  std::function<void()> OnAfterOpen;
  std::function<void()> OnAfterSave;
  std::function<void()> OnChangeProperties;
  std::function<void()> OnChangeCount;

  // Saved slices and charts take their identities from one counter; each add counts a change.
  // Raise rtl::EListError, adding nothing, when the counter has no identity left.
  TtsrSliceItem& AddSlice();
  TtsrChartItem& AddChart();
  // Raise rtl::EListError for an index out of range; the change count is the caller's.
  void DeleteSlice(int AIndex);
  void DeleteChart(int AIndex);
  // False for an index out of range (-1 included). The current slice with its groups and filters
  // into saved slice AIndex; counts a change.
  bool SaveSliceToSlices(int AIndex);
  // False for an index out of range or an empty saved slice; the saved layout into the current
  // slice. Errors of the slice's reader pass on.
  bool LoadSliceFromSlices(int AIndex);
  // As the slice forms, for the chart settings; loading counts a change too, and an empty saved
  // chart gives false.
  bool SaveChartToCharts(int AIndex);
  bool LoadChartFromCharts(int AIndex);

  // Closes the cube and the query, empties both lists; change count 0 without OnChangeCount.
  void Close();
  // Reads the data again through the query and keeps the slice's layout. Failures are shown and
  // give false: no connection, a connection that does not open, a query or load that fails (the
  // layout is then not restored).
  bool RunCube();

  // The container at AStream's position; no connection is stored as connected, and each keeps its
  // state afterwards. A damaged document is refused (shown, false). Errors of the container pass
  // on after the connections are restored.
  bool SaveToStream(rtl::TStream& AStream);
  // The whole file or none; on success FilePath is APath and the change counts are 0. A damaged
  // document is refused over its own file (shown, false); a failed save raises and keeps the
  // change count.
  bool SaveToFile(const std::string& APath);
  bool SaveToFileDialog();
  // A blank path or a missing file: true, nothing loaded. A file that is no sound container
  // raises EtsrContainerError and leaves the document as it was. A row that cannot be read is
  // shown and marks the document Damaged; a row of an unknown kind ends the load with false.
  bool LoadFromFile(const std::string& APath);
  bool LoadFromFileDialog();
  // As LoadFromFile from AStream's position; change count 1 afterwards.
  bool LoadFromStream(rtl::TStream& AStream);

  // As the query document's, counting the changes here.
  void ShowConnection(TtsrConnectionEditor& AEditor);
  bool ShowConnectionController();

 private:
  friend class TtsrCubeReaderWriter;
  // The query as the source of this document: its change events count here.
  void AdoptQuery(std::unique_ptr<TtsrQuery> AQuery);
  // Shows why and returns true when the document is damaged and APath is the file it was read
  // from ("" for a stream, which could be that file's place in a solution).
  bool RefuseDamagedSave(const std::string& APath);
  // Raises rtl::EListError when the counter has reached the largest Integer.
  int NextIdentity();
  std::function<void()> ChangeCounter();

  int FIdentity = 0;
  bool FSingleObject = false;
  TWCubeSourceMode FSourceMode = csmNone;
  bool FActive = false;
  std::string FFilePath;
  // Destroyed in reverse order: the slice and the filter manager let go of the cube, the cube of
  // its data source, the adapter of the query's dataset.
  std::unique_ptr<TtsrQuery> FQuery;
  std::unique_ptr<TfcxDBDataSet> FDataSet;
  std::unique_ptr<TfcxDataSource> FDataSource;
  std::unique_ptr<TfcxCube> FCube;
  std::unique_ptr<TfcxFilterManager> FFilterManager;
  std::unique_ptr<TfcxSlice> FSlice;
  std::unique_ptr<TtsrSliceGridSettings> FSliceGrid;
  std::unique_ptr<TtsrChartSettings> FChart;
  std::unique_ptr<rtl::TCollectionOf<TtsrSliceItem>> FSlices;
  std::unique_ptr<rtl::TCollectionOf<TtsrChartItem>> FCharts;
  TtsrConnectionOptions FConnectionOptions;
  TtsrCubeOptions FOptions;
  int FChangeCount = 0;
  int FCounter = 0;
  bool FReadOnly = false;
  rtl::TPersistent* FSolutionController = nullptr;
  TtsrDocumentPrompt* FPrompt = nullptr;
  std::string FLoadProblem;
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

// Registers the cube document and everything its text form holds. Registering again replaces
// the entries.
void RegisterCubeClasses();
