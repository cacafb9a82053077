/*
 * Keeps an SQL statement, its parameters and a linked connection together, and moves them to and
 * from streams, files and clones. New SQL text enters through ApplySQL, after which
 * UpdateParameters makes the parameter list match the text's markers; UpdateQuery carries types
 * and values the other way, into the database query. A save first takes the attached editor's text
 * and then writes the properties that RegisterQueryClasses describes, so that registration has to
 * come before saving, loading or cloning. The change count grows with edits and returns to 0 after
 * a file is saved or loaded.
 */
#include "workbench/documents/tsrQuery.h"

#include <climits>
#include <exception>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/base/rtlConvert.h"
#include "platform/base/rtlExceptions.h"
#include "platform/base/rtlText.h"
#include "platform/streaming/rtlApplicationComponents.h"
#include "platform/streaming/rtlClassRegistry.h"
#include "platform/streaming/rtlFormReader.h"
#include "workbench/documents/tsrGlobal.h"

namespace fs = std::filesystem;

// Cuts everything up to the blank (code 32) from both ends, so tabs and line ends go too. The
// bytes are compared as unsigned, since a signed char would make bytes above 127 negative and trim
// them as blanks. Text of blanks alone ends with both indexes equal and gives an empty string.
std::string TrimText(const std::string& AText) {
  size_t first = 0;
  size_t last = AText.size();
  while (first < last && static_cast<unsigned char>(AText[first]) <= ' ') ++first;
  while (last > first && static_cast<unsigned char>(AText[last - 1]) <= ' ') --last;
  return AText.substr(first, last - first);
}

// The counterpart of the detaching in TtsrQuery's destructor: without it the query would ask a
// destroyed editor for its text at the next save.
TtsrSQLTextEditor::~TtsrSQLTextEditor() {
  if (FQuery) FQuery->FEditor = nullptr;
}

namespace {

bool IsIntegerType(rtl::TFieldType AType) {
  return AType == rtl::ftSmallint || AType == rtl::ftInteger || AType == rtl::ftLargeint ||
         AType == rtl::ftShortint;
}

bool IsFloatType(rtl::TFieldType AType) {
  return AType == rtl::ftFloat || AType == rtl::ftCurrency || AType == rtl::ftBCD ||
         AType == rtl::ftFMTBcd || AType == rtl::ftSingle;
}

// Goes by the family of AType: numbers are parsed from the value's trimmed text, dates and times
// become formatted text and not date values. Text that is no number raises EConvertError, which
// FormatValue turns into its error flag.
rtl::Variant ConvertValue(rtl::TFieldType AType, const rtl::Variant& AValue,
                          const rtl::TFormatSettings& ASettings) {
  if (IsIntegerType(AType)) {
    const std::string text = AValue.AsString(ASettings);
    int64_t number = 0;
    // Types other than ftLargeint are returned as 32-bit values, so the range is checked before
    // the cast: "3000000000" is refused for ftInteger but accepted for ftLargeint.
    if (!rtl::TryStrToInt64(TrimText(text), number) ||
        (AType != rtl::ftLargeint && (number < INT_MIN || number > INT_MAX))) {
      throw rtl::EConvertError("'" + text + "' is not a valid integer value");
    }
    if (AType == rtl::ftLargeint) return rtl::Variant(number);
    return rtl::Variant(static_cast<int32_t>(number));
  }
  if (IsFloatType(AType)) {
    const std::string text = AValue.AsString(ASettings);
    double number = 0;
    if (!rtl::TryStrToFloat(TrimText(text), number, ASettings)) {
      throw rtl::EConvertError("'" + text + "' is not a valid floating point value");
    }
    return rtl::Variant(number);
  }
  switch (AType) {
    case rtl::ftDate:
      return rtl::Variant(
          rtl::FormatDateTime(ASettings.ShortDateFormat, AValue.AsDate(ASettings), ASettings));
    case rtl::ftTime:
    case rtl::ftTimeStamp:
    case rtl::ftOraTimeStamp:
      return rtl::Variant(
          rtl::FormatDateTime(ASettings.LongTimeFormat, AValue.AsDate(ASettings), ASettings));
    case rtl::ftDateTime:
      return rtl::Variant(rtl::DateTimeToStr(AValue.AsDate(ASettings), ASettings));
    default:
      return AValue;
  }
}

std::string ReadWholeText(rtl::TStream& AStream) {
  AStream.SetPosition(0);
  std::string text(static_cast<size_t>(AStream.Size()), '\0');
  AStream.ReadBuffer(text.data(), text.size());
  return text;
}

}  // namespace

rtl::Variant TtsrParameter::FormatValue(const rtl::Variant& AValue,
                                        const rtl::TFormatSettings& ASettings, bool& AError,
                                        TtsrDocumentPrompt* APrompt) const {
  AError = false;
  if (AValue.IsNull()) return AValue;
  try {
    return ConvertValue(FDataType, AValue, ASettings);
  } catch (const std::bad_alloc&) {
    // Running out of memory says nothing about the value, so it is passed on and not reported as a
    // failed conversion.
    throw;
  } catch (const std::exception& error) {
    AError = true;
    ShowDocumentMessage(APrompt, error.what());
    return AValue;
  }
}

TtsrQuery::TtsrQuery()
    : FLinker(std::make_shared<TtsrConnectionObjectLinker>()),
      FParameters(std::make_unique<TtsrParameters>()),
      FQuery(std::make_unique<rtl::TDBQuery>()),
      FLocalFormatSettings(rtl::UserFormatSettings()),
      FUSFormatSettings(rtl::TFormatSettings::EnglishUS()) {}

// The editor is detached first, while the document is still whole, so that it keeps no pointer to
// a destroyed query.
TtsrQuery::~TtsrQuery() {
  SetSQLTextEditor(nullptr);
  Destroying();
}

void TtsrQuery::SetFilePath(const std::string& APath) {
  FFilePath = APath;
  FFileName = fs::path(APath).filename().string();
}

void TtsrQuery::SetChangeCount(int AValue) {
  FChangeCount = AValue;
  if (OnChangeCount) OnChangeCount();
}

// Keeps the two pointers mutual: an editor has one query and a query one editor. The old editor is
// released first, then the new editor's former query. Attaching the same editor again works as
// well: the first step clears its FQuery, the check finds nothing to release, and the last step
// sets it back.
void TtsrQuery::SetSQLTextEditor(TtsrSQLTextEditor* AEditor) {
  if (FEditor) FEditor->FQuery = nullptr;
  FEditor = AEditor;
  if (FEditor) {
    if (FEditor->FQuery) FEditor->FQuery->FEditor = nullptr;
    FEditor->FQuery = this;
  }
}

void TtsrQuery::ApplySQL(const std::string& AText) {
  // Compared before SetSQL replaces the old text. A difference in outer blanks alone, such as
  // "select 1" against "select 1 ", counts no change, though the new text is still stored.
  if (TrimText(AText) != TrimText(FQuery->SQL())) SetChangeCount(FChangeCount + 1);
  FQuery->SetSQL(AText);
  UpdateParameters();
}

// Existing parameters are left in place and keep their values, aliases and lookups; a marker that
// is already known changes nothing, not even the data type.
void TtsrQuery::UpdateParameters() {
  const rtl::TParams& marked = FQuery->Params();
  auto find = [this](const std::string& AName) {
    const std::string name = rtl::UpperCase(AName);
    for (int i = 0; i < FParameters->Count(); ++i) {
      if (rtl::UpperCase(FParameters->Items(i).ParameterName()) == name) return i;
    }
    return -1;
  };
  for (int i = 0; i < marked.Count(); ++i) {
    const rtl::TParam& param = marked.Items(i);
    // The search covers parameters added earlier in this loop, so a marker listed twice, or once
    // as :id and once as :ID, gets one parameter.
    if (find(param.Name()) >= 0) continue;
    TtsrParameter& added = FParameters->Add();
    added.SetParameterName(param.Name());
    added.SetDataType(param.DataType());
  }
  // Runs from the end, because deleting item i moves the items after it, and those have been
  // checked already.
  for (int i = FParameters->Count() - 1; i >= 0; --i) {
    const std::string name = rtl::UpperCase(FParameters->Items(i).ParameterName());
    bool found = false;
    for (int j = 0; j < marked.Count() && !found; ++j) {
      found = rtl::UpperCase(marked.Items(j).Name()) == name;
    }
    if (!found) FParameters->Delete(i);
  }
}

void TtsrQuery::UpdateQuery() {
  for (int i = 0; i < FParameters->Count(); ++i) {
    const TtsrParameter& parameter = FParameters->Items(i);
    rtl::TParam* target = FQuery->Params().FindParam(parameter.ParameterName());
    // A parameter without a marker in the SQL text has no counterpart to fill and is passed over.
    if (!target) continue;
    target->SetParamType(rtl::ptInput);
    target->SetDataType(parameter.DataType());
    target->SetValue(parameter.Value());
  }
}

// Compares addresses, so a query that already has the linked connection is not given it again.
bool TtsrQuery::BindToLinkedConnection() {
  TtsrConnection* connection = FLinker->Connection();
  if (!connection) return false;
  if (FQuery->Connection() != &connection->Connection()) {
    FQuery->SetConnection(&connection->Connection());
  }
  return true;
}

void TtsrQuery::Close() {
  FQuery->Close();
  FChangeCount = 0;
}

void TtsrQuery::TakeSQLFromEditor() {
  // The query's own parameters follow its SQL text at all times, so bringing the document's in
  // step never loses one.
  if (FEditor) {
    ApplySQL(FEditor->SQLText());
  } else {
    UpdateParameters();
  }
}

bool TtsrQuery::SaveToStream(rtl::TStream& AStream) {
  // Stands ahead of the deactivation below, so that it meets the connection in its present state,
  // and ends on each way out, a throwing writer included.
  TtsrConnectedState state(FLinker->Connection());
  if (OnBeforeSave) OnBeforeSave();
  TakeSQLFromEditor();
  if (TtsrConnectionController* controller = FLinker->ConnectionController()) {
    controller->DeactivateConnections();
  }
  SaveComponentToStream(this, AStream);
  UpdateQuery();
  return true;
}

bool TtsrQuery::SaveToFile(const std::string& APath) {
  const fs::path folder = fs::path(APath).parent_path();
  // A bare file name such as "a.wqb" has an empty parent path, which names no folder to create.
  if (!folder.empty()) fs::create_directories(folder);
  if (OnBeforeSave) OnBeforeSave();
  TakeSQLFromEditor();
  bool saved = false;
  // The callback returns nothing, so the result comes out through the captured flag. Path and
  // change count are set after this call, which keeps both as they were when the writing raises.
  rtl::WriteFileReplacing(APath, [&](rtl::TStream& AFile) { saved = SaveToStream(AFile); });
  if (!saved) return false;
  SetFilePath(APath);
  SetChangeCount(0);
  if (OnAfterSave) OnAfterSave();
  return true;
}

bool TtsrQuery::LoadFromStream(rtl::TStream& AStream) {
  // The text is read into a fresh document, so that what the text leaves out (properties at
  // their defaults, empty lists) does not keep this document's old values.
  TtsrQuery loaded;
  // Parsing comes before any change to this document; an error here leaves its query open and its
  // linker in place.
  rtl::ReadComponentText(ReadWholeText(AStream), loaded);
  FQuery->Close();
  std::shared_ptr<TtsrConnectionObjectLinker> linker = loaded.FLinker;
  // Set when this document's linker works with a controller of its own; null when the controller
  // comes from outside, and then the loaded linker is pointed at that one below.
  TtsrConnectionController* own =
      FLinker->UseSelfConnectionController() ? FLinker->ConnectionController() : nullptr;
  if (own) {
    TtsrConnectionController& controller = *linker->ConnectionController();
    controller.SetAllPropertiesAfterLoad();
    // The handlers are carried over from the old controller, so that those who listen to it or
    // answer its password requests serve the loaded one too.
    controller.OnChangeCount = own->OnChangeCount;
    controller.OnNeedPassword = own->OnNeedPassword;
    controller.OnNeedToSetProjectToForm = own->OnNeedToSetProjectToForm;
    linker->SetUseSelfConnectionController(true);
  } else {
    linker->SetConnectionController(FLinker->ConnectionController());
  }
  // Replaces this document's pointer alone: clones made earlier go on sharing the old linker.
  FLinker = std::move(linker);
  // After the two swaps the old parameters and the old database query belong to the local document
  // and are destroyed with it on return.
  std::swap(FParameters, loaded.FParameters);
  std::swap(FQuery, loaded.FQuery);
  rtl::TApplicationComponents::Global().Add(this);
  // The stored database query consists of its SQL, so the types and values of its parameters have
  // to come from the loaded parameter list.
  UpdateQuery();
  SetChangeCount(1);
  if (OnAfterOpen) OnAfterOpen();
  return true;
}

bool TtsrQuery::LoadFromFile(const std::string& APath) {
  std::error_code error;
  // The error_code form makes a path that cannot be examined count as missing instead of raising.
  if (TrimText(APath).empty() || !fs::is_regular_file(APath, error)) return true;
  rtl::TFileStream file(APath, rtl::TFileMode::fmOpenRead);
  if (!LoadFromStream(file)) return false;
  SetFilePath(APath);
  SetChangeCount(0);
  if (OnAfterOpen) OnAfterOpen();
  return true;
}

bool TtsrQuery::LoadFromFileDialog() {
  // A copy serves as the proposal, so a cancelled dialog leaves FilePath alone.
  std::string path = FFilePath;
  if (!FPrompt || !FPrompt->OpenFileName(FileFilter, path)) return false;
  return LoadFromFile(path);
}

bool TtsrQuery::SaveToFileDialog() {
  std::string path = FFilePath;
  if (!FPrompt || !FPrompt->SaveFileName(FileFilter, ".wqb", path)) return false;
  std::error_code error;
  if (fs::exists(path, error) && !FPrompt->Confirm("File exists. Do you want to replace file?")) {
    return false;
  }
  return SaveToFile(path);
}

// ADestination must not be this document's own list, which Clear would empty before it is copied.
// The fields are copied one by one, so a field added to TtsrParameter needs a line here as well as
// in RegisterQueryClasses.
void TtsrQuery::CloneParameters(TtsrParameters& ADestination) const {
  ADestination.Clear();
  for (int i = 0; i < FParameters->Count(); ++i) {
    const TtsrParameter& from = FParameters->Items(i);
    TtsrParameter& to = ADestination.Add();
    to.SetDataType(from.DataType());
    to.SetParameterName(from.ParameterName());
    to.SetAlias(from.Alias());
    to.SetValue(from.Value());
    to.SetLookupValue(from.LookupValue());
    to.SetLookupDefinition(from.LookupDefinition());
    to.SetLabelText(from.LabelText());
  }
}

// The destination keeps its own prompt, editor, change count and SingleObject flag. A failure is
// shown through this document's prompt and skips the source kind, solution controller and events,
// while identity and read-only state, set before the try block, stay copied.
void TtsrQuery::Clone(TtsrQuery& ADestination) {
  if (&ADestination == this) return;
  ADestination.FIdentity = FIdentity;
  ADestination.FReadOnly = FReadOnly;
  try {
    ADestination.FQuery->Close();
    ADestination.FLinker = FLinker;
    ADestination.FFileName = FFileName;
    ADestination.FFilePath = FFilePath;
    // Filled aside and then moved in, so a failing copy never leaves the destination with a
    // half-filled query. Binding and UpdateQuery follow, since they work on the new query and the
    // cloned parameters.
    auto dataset = std::make_unique<rtl::TDBQuery>();
    CopyPublishedProperties(*FQuery, *dataset);
    ADestination.FQuery = std::move(dataset);
    CloneParameters(*ADestination.FParameters);
    ADestination.BindToLinkedConnection();
    ADestination.UpdateQuery();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& error) {
    ShowDocumentMessage(FPrompt, error.what());
    // Without a linker of its own: a fresh one that links nothing.
    ADestination.FLinker = std::make_shared<TtsrConnectionObjectLinker>();
    ADestination.FLinker->SetConnectionController(nullptr);
    return;
  }
  ADestination.FQuerySource = FQuerySource;
  ADestination.FSolutionController = FSolutionController;
  ADestination.OnBeforeSave = OnBeforeSave;
  ADestination.OnAfterOpen = OnAfterOpen;
  ADestination.OnAfterSave = OnAfterSave;
  ADestination.OnChangeProperties = OnChangeProperties;
  ADestination.OnChangeCount = OnChangeCount;
}

// A controller can outlive the document through a linker shared with clones. The weak pointer
// expires together with FAlive, so a late call ends before it touches the destroyed object.
std::function<void()> TtsrQuery::ChangeCounter() {
  return [alive = std::weak_ptr<bool>(FAlive), this] {
    if (alive.lock()) SetChangeCount(FChangeCount + 1);
  };
}

void TtsrQuery::ShowConnection(TtsrConnectionEditor& AEditor) {
  TtsrConnection* connection = FLinker->Connection();
  if (!connection) return;
  FLinker->ConnectionController()->OnChangeCount = ChangeCounter();
  connection->Show(AEditor);
}

bool TtsrQuery::ShowConnectionController() {
  if (!FLinker->ChooseConnection(FReadOnly, FSolutionController)) return false;
  BindToLinkedConnection();
  SetChangeCount(FChangeCount + 1);
  return true;
}

void RegisterQueryClasses() {
  RegisterSourceClasses();
  rtl::TClassRegistry& registry = rtl::TClassRegistry::Global();
  registry.Register<rtl::TDBQuery>("TDBQuery")
      .Property("SQL", &rtl::TDBQuery::SQL, &rtl::TDBQuery::SetSQL)
      .Default(std::string());
  std::vector<std::string> types;
  // A name's place in the list is its enum value, so the names are gathered in numeric order
  // without gaps.
  for (int i = 0; i < rtl::FieldTypeCount; ++i) {
    types.emplace_back(rtl::FieldTypeName(static_cast<rtl::TFieldType>(i)));
  }
  registry.Register<TtsrParameter>("TtsrParameter")
      .Enum("DataType", &TtsrParameter::DataType, &TtsrParameter::SetDataType, std::move(types))
      .Default(int64_t{rtl::ftUnknown})
      .Property("ParameterName", &TtsrParameter::ParameterName, &TtsrParameter::SetParameterName)
      .Default(std::string())
      .Property("Alias", &TtsrParameter::Alias, &TtsrParameter::SetAlias)
      .Default(std::string())
      .Property("Value", &TtsrParameter::Value, &TtsrParameter::SetValue)
      .Property("LookupDefinition", &TtsrParameter::LookupDefinition,
                &TtsrParameter::SetLookupDefinition)
      .Default(std::string())
      .Property("LookupValue", &TtsrParameter::LookupValue, &TtsrParameter::SetLookupValue)
      .Default(std::string())
      .Property("LabelText", &TtsrParameter::LabelText, &TtsrParameter::SetLabelText)
      .Default(std::string());
  // Three sub-objects make up the stored form. File path, identity, read-only state and change
  // count are not registered and therefore never reach a .wqb file.
  registry.Register<TtsrQuery>("TtsrQuery")
      .Creatable()
      .Object("ConnectionLinker", &TtsrQuery::ConnectionLinker)
      .Object("Parameters", &TtsrQuery::Parameters)
      .Object("Query", &TtsrQuery::Query);
}
