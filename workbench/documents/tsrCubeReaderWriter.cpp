/*
 * Turns a cube document into container rows and back. Saving writes the component text first, then
 * the cube, then the bytes of the saved slices and charts. Loading goes through the rows in their
 * stored order, and the component row has to come first: it closes the document and brings the
 * lists whose lengths decide which slice and chart rows are accepted. Rows that cannot be used are
 * collected through Problem in the document's FLoadProblem.
 */
#include "workbench/documents/tsrCubeReaderWriter.h"

#include <exception>
#include <string>

#include "workbench/documents/tsrCube.h"
#include "workbench/documents/tsrGlobal.h"

namespace {

// The cube row is written at zlib's highest level: the smallest file, for about five times the
// save time of the default level.
constexpr rtl::TCompressionLevel kCubeRowCompression = rtl::TCompressionLevel::clMax;

}  // namespace

// FBuffer is a scratch document. Component text is read into it first, so text that fails to parse
// does not reach the real document's query and lists.
TtsrCubeReaderWriter::TtsrCubeReaderWriter(TtsrCube& ADocument)
    : FDocument(ADocument), FBuffer(std::make_unique<TtsrCube>()) {}

TtsrCubeReaderWriter::~TtsrCubeReaderWriter() = default;

bool TtsrCubeReaderWriter::CreateSaveData() {
  TtsrRowTable& table = RWStorage();
  table.Close();
  table.Open();
  TtsrQuery& query = FDocument.Query();
  // Must precede the component row, which carries the query and its SQL.
  query.TakeSQLFromEditor();
  {
    TtsrBytesWriter component;
    SaveComponentToStream(&FDocument, component);
    table.AppendRow("component", 0, component.TakeBytes());
  }
  // An inactive cube still gets a row, with no bytes in it; LoadCube takes that as no cube.
  TtsrBytesWriter cube;
  if (FDocument.Cube().Active()) {
    FDocument.Cube().SaveToStream(cube, kCubeRowCompression);
  }
  table.AppendRow("cube", 0, cube.TakeBytes());
  // The row index is the position in the list, not the Identity: a first slice with identity 5 is
  // stored as slice 0. Loading relies on the component text giving the items back in the same
  // order.
  for (int i = 0; i < FDocument.Slices().Count(); ++i) {
    table.AppendRow("slice", i, FDocument.Slices().Items(i).Storage());
  }
  for (int i = 0; i < FDocument.Charts().Count(); ++i) {
    table.AppendRow("chart", i, FDocument.Charts().Items(i).Storage());
  }
  query.UpdateQuery();
  return true;
}

// Any text added here makes Damaged() true. Several problems are joined by a carriage return,
// while the user is shown each one as it occurs.
void TtsrCubeReaderWriter::Problem(const std::string& AText) {
  if (!FDocument.FLoadProblem.empty()) FDocument.FLoadProblem += "\r";
  FDocument.FLoadProblem += AText;
  ShowDocumentMessage(FDocument.FPrompt, AText);
}

void TtsrCubeReaderWriter::LoadComponent(const TtsrRow& ARow) {
  TtsrBytesStream bytes(ARow.Storage);
  FBuffer = std::make_unique<TtsrCube>();
  LoadComponentFromStream(FBuffer.get(), bytes);
  // Closing waits until the text has been read, so a parse error thrown above leaves the cube and
  // the lists in place.
  FDocument.Close();
  TtsrConnectionObjectLinker& current = FDocument.ConnectionLinker();
  std::unique_ptr<TtsrQuery> query = std::move(FBuffer->FQuery);
  // The scratch document gets a new query because its ConnectionLinker() dereferences FQuery.
  FBuffer->FQuery = std::make_unique<TtsrQuery>();
  TtsrConnectionObjectLinker& loaded = query->ConnectionLinker();
  // A document with its own controller takes the loaded one and hands over its event handlers;
  // otherwise the controller in use is carried across to the new query. This must happen before
  // AdoptQuery, which destroys the old query and with it the linker that current refers to.
  if (current.UseSelfConnectionController()) {
    TtsrConnectionController& controller = *loaded.ConnectionController();
    const TtsrConnectionController& own = *current.ConnectionController();
    controller.SetAllPropertiesAfterLoad();
    controller.OnNeedPassword = own.OnNeedPassword;
    controller.OnNeedToSetProjectToForm = own.OnNeedToSetProjectToForm;
    loaded.SetUseSelfConnectionController(true);
  } else {
    loaded.SetConnectionController(current.ConnectionController());
  }
  FDocument.AdoptQuery(std::move(query));
  std::swap(FDocument.FSlices, FBuffer->FSlices);
  std::swap(FDocument.FCharts, FBuffer->FCharts);
  std::swap(FDocument.FSliceGrid, FBuffer->FSliceGrid);
  // Saved slices and charts share one counter, which resumes above every stored identity.
  for (int i = 0; i < FDocument.Slices().Count(); ++i) {
    FDocument.FCounter = std::max(FDocument.FCounter, FDocument.Slices().Items(i).Identity());
  }
  for (int i = 0; i < FDocument.Charts().Count(); ++i) {
    FDocument.FCounter = std::max(FDocument.FCounter, FDocument.Charts().Items(i).Identity());
  }
}

void TtsrCubeReaderWriter::LoadCube(const TtsrRow& ARow) {
  // A cube that was never run is stored as an empty row: the document has no cube then.
  if (ARow.Storage.empty()) return;
  TtsrBytesStream bytes(ARow.Storage);
  try {
    FDocument.Cube().LoadFromStream(bytes);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& error) {
    Problem(std::string("The cube of the document cannot be read.\r") + error.what());
  }
}

bool TtsrCubeReaderWriter::CreateLoadData() {
  FDocument.FLoadProblem.clear();
  for (const TtsrRow& row : RWStorage().Rows()) {
    if (row.Code == "component") {
      LoadComponent(row);
    } else if (row.Code == "cube") {
      LoadCube(row);
    } else if (row.Code == "slice" || row.Code == "chart") {
      const bool slice = row.Code == "slice";
      const int count = slice ? FDocument.Slices().Count() : FDocument.Charts().Count();
      // With two saved slices, rows 0 and 1 are taken; row 2 is reported and skipped, and the load
      // goes on.
      if (row.Index < 0 || row.Index >= count) {
        Problem("The document holds a " + row.Code + " row " + std::to_string(row.Index) +
                " that none of its saved " + row.Code + "s owns.");
        continue;
      }
      if (slice) {
        FDocument.Slices().Items(row.Index).Storage() = row.Storage;
      } else {
        FDocument.Charts().Items(row.Index).Storage() = row.Storage;
      }
    } else {
      Problem("The document holds a row of the unknown kind '" + row.Code + "'.");
      // Rows read before this one stay in the document, and the ones after it are not looked at.
      return false;
    }
  }
  FDocument.Query().UpdateQuery();
  return true;
}
