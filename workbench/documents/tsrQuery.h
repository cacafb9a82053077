// The query document: an SQL statement in a database query, the parameters defined for it and a
// linker to a connection. Saved alone as a .wqb file (the component text form) and kept inside
// every cube document as its source. The document owns its parameters and its database query; it
// shares its linker with the documents cloned from it, so the linker lives while one of them does.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/base/rtlComponent.h"
#include "platform/base/rtlFormatSettings.h"
#include "platform/base/rtlStreams.h"
#include "platform/base/rtlVariant.h"
#include "platform/data/rtlFieldType.h"
#include "platform/db/rtlDBQuery.h"
#include "platform/streaming/rtlCollection.h"
#include "workbench/documents/tsrDocumentPrompt.h"
#include "workbench/documents/tsrSource.h"

class TtsrQuery;

enum TQuerySource { qsFile, qsSource };
enum TQueryShowParamMode { qspmView, qspmChangeValue, qspmEdit };

// An SQL editor attached to a query: the query takes its text before every save. Whichever of
// the two is destroyed first detaches the other, so no pointer outlives its window.
class TtsrSQLTextEditor {
 public:
  TtsrSQLTextEditor() = default;
  TtsrSQLTextEditor(const TtsrSQLTextEditor&) = delete;
  TtsrSQLTextEditor& operator=(const TtsrSQLTextEditor&) = delete;
  virtual ~TtsrSQLTextEditor();
  virtual std::string SQLText() const = 0;

 private:
  friend class TtsrQuery;
  TtsrQuery* FQuery = nullptr;
};

class TtsrParameter : public rtl::TCollectionItem {
 public:
  rtl::TFieldType DataType() const { return FDataType; }
  void SetDataType(rtl::TFieldType AType) { FDataType = AType; }
  const std::string& ParameterName() const { return FParameterName; }
  void SetParameterName(std::string AName) { FParameterName = std::move(AName); }
  const std::string& Alias() const { return FAlias; }
  void SetAlias(std::string AAlias) { FAlias = std::move(AAlias); }
  // Null at creation.
  const rtl::Variant& Value() const { return FValue; }
  void SetValue(const rtl::Variant& AValue) { FValue = AValue; }
  const std::string& LookupDefinition() const { return FLookupDefinition; }
  void SetLookupDefinition(std::string AText) { FLookupDefinition = std::move(AText); }
  const std::string& LookupValue() const { return FLookupValue; }
  void SetLookupValue(std::string AText) { FLookupValue = std::move(AText); }
  const std::string& LabelText() const { return FLabelText; }
  void SetLabelText(std::string AText) { FLabelText = std::move(AText); }

  // AValue converted as DataType asks (integers and floats from their text, dates and times to
  // their text in ASettings' forms); Null and the other types unchanged. A value that does not
  // convert is returned as it is, with AError set and the reason shown through APrompt.
  rtl::Variant FormatValue(const rtl::Variant& AValue, const rtl::TFormatSettings& ASettings,
                           bool& AError, TtsrDocumentPrompt* APrompt = nullptr) const;

 private:
  rtl::TFieldType FDataType = rtl::ftUnknown;
  std::string FParameterName;
  std::string FAlias;
  rtl::Variant FValue = rtl::Variant::Null();
  std::string FLookupDefinition;
  std::string FLookupValue;
  std::string FLabelText;
};

using TtsrParameters = rtl::TCollectionOf<TtsrParameter>;

class TtsrQuery : public rtl::TComponent {
 public:
  static constexpr const char* FileFilter = "Query files (*.wqb)|*.wqb|All files (*.*)|*.*";

  TtsrQuery();
  ~TtsrQuery() override;

  TtsrConnectionObjectLinker& ConnectionLinker() { return *FLinker; }
  TtsrParameters& Parameters() { return *FParameters; }
  rtl::TDBQuery& Query() { return *FQuery; }

  int Identity() const { return FIdentity; }
  void SetIdentity(int AValue) { FIdentity = AValue; }
  bool SingleObject() const { return FSingleObject; }
  void SetSingleObject(bool AValue) { FSingleObject = AValue; }
  const std::string& FilePath() const { return FFilePath; }
  // Also sets FileName, the path's last part.
  void SetFilePath(const std::string& APath);
  const std::string& FileName() const { return FFileName; }
  TQuerySource QuerySource() const { return FQuerySource; }
  void SetQuerySource(TQuerySource AValue) { FQuerySource = AValue; }
  int ChangeCount() const { return FChangeCount; }
  // Stores the value, then fires OnChangeCount.
  void SetChangeCount(int AValue);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool AValue) { FReadOnly = AValue; }
  rtl::TPersistent* SolutionController() const { return FSolutionController; }
  void SetSolutionController(rtl::TPersistent* AValue) { FSolutionController = AValue; }
  // Not owned; nullptr tells nothing.
  TtsrDocumentPrompt* Prompt() const { return FPrompt; }
  void SetPrompt(TtsrDocumentPrompt* APrompt) { FPrompt = APrompt; }
  // The user's regional settings and those of US English, taken at creation.
  const rtl::TFormatSettings& LocalFormatSettings() const { return FLocalFormatSettings; }
  const rtl::TFormatSettings& USFormatSettings() const { return FUSFormatSettings; }

  std::function<void()> OnBeforeSave;
  std::function<void()> OnAfterOpen;
  std::function<void()> OnAfterSave;
  std::function<void()> OnChangeProperties;
  std::function<void()> OnChangeCount;

  // Detaches the editor attached before; nullptr detaches.
  void SetSQLTextEditor(TtsrSQLTextEditor* AEditor);
  TtsrSQLTextEditor* SQLTextEditor() const { return FEditor; }

  // Counts a change when the trimmed texts differ; the text is replaced in any case, then the
  // parameters are brought in step.
  void ApplySQL(const std::string& AText);
  // Appends a parameter for each marker of the SQL text that has none (names compared ignoring
  // case), then deletes the parameters whose marker is gone.
  void UpdateParameters();
  // Hands each parameter's data type and value to the first query parameter of its name.
  void UpdateQuery();
  // Takes the attached editor's text (ApplySQL), or brings the parameters in step with the SQL
  // text without an editor; runs before every save.
  void TakeSQLFromEditor();
  // Binds the database query to the linked connection; false when the linker has none.
  bool BindToLinkedConnection();
  // Closes the database query; the change count becomes 0 without OnChangeCount.
  void Close();

  // The text form at AStream's position. The parameters are derived from the SQL text (an
  // attached editor's text first) and never lost; no connection is stored as connected, and
  // each keeps its state afterwards. Errors of the writer pass on.
  bool SaveToStream(rtl::TStream& AStream);
  // Makes the missing folders and writes the whole file or none; on success FilePath is APath and
  // the change count 0. A failed save raises and keeps the change count.
  bool SaveToFile(const std::string& APath);
  // Replaces the document's SQL, parameters, connection and source indexes with the text form of
  // the whole of AStream; a document that shares a project's controller keeps it and takes only
  // the indexes. Change count 1. Broken text raises rtl::EParserError and changes nothing.
  bool LoadFromStream(rtl::TStream& AStream);
  // A blank path or a missing file: true, nothing loaded. Otherwise LoadFromStream; FilePath is
  // APath and the change count 0 afterwards.
  bool LoadFromFile(const std::string& APath);
  // Ask for a file through the prompt; false when cancelled (or without a prompt), or when the
  // user declines to replace an existing file.
  bool LoadFromFileDialog();
  bool SaveToFileDialog();

  // ADestination becomes a copy that shares this document's linker: identity, read-only state,
  // file, a new database query with the same SQL, the parameters, the source kind, the solution
  // controller and the events. A failure is shown and leaves ADestination without a connection.
  void Clone(TtsrQuery& ADestination);
  // ADestination holds copies of every parameter, and nothing else.
  void CloneParameters(TtsrParameters& ADestination) const;

  // Lets AEditor edit the linked connection (nothing without one); a confirmed edit counts a
  // change of this document.
  void ShowConnection(TtsrConnectionEditor& AEditor);
  // Opens the connection window on the linker's controller; when a connection was chosen the
  // linker takes it and its source, the query is bound to it and a change is counted. False when
  // nothing was chosen.
  bool ShowConnectionController();

 private:
  friend class TtsrCube;
  friend class TtsrSQLTextEditor;
  // Counts one change of this document from a controller's OnChangeCount; harmless after the
  // document is gone.
  std::function<void()> ChangeCounter();

  std::shared_ptr<TtsrConnectionObjectLinker> FLinker;
  std::unique_ptr<TtsrParameters> FParameters;
  std::unique_ptr<rtl::TDBQuery> FQuery;
  int FIdentity = 0;
  bool FSingleObject = false;
  std::string FFilePath;
  std::string FFileName;
  TQuerySource FQuerySource = qsFile;
  int FChangeCount = 0;
  bool FReadOnly = false;
  rtl::TPersistent* FSolutionController = nullptr;
  TtsrDocumentPrompt* FPrompt = nullptr;
  TtsrSQLTextEditor* FEditor = nullptr;
  rtl::TFormatSettings FLocalFormatSettings;
  rtl::TFormatSettings FUSFormatSettings;
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

// Registers the query document, its parameters and the database query it stores (with the
// classes of connections and sources). Registering again replaces the entries.
void RegisterQueryClasses();

// The text without leading and trailing characters up to the blank.
std::string TrimText(const std::string& AText);
