// Reads arbitrary bytes as a cube stream, once into a closed cube and once appended to a small open
// cube. Either read succeeds or raises EfcError, leaving its cube closed and empty, or as it was;
// a cube that was read saves a stream that reads back to the same stream.
#include <cstdint>
#include <string>

#include "cube_store/base/fcxError.h"
#include "cube_store/cube/fcxCube.h"
#include "cube_store/source/fcxDataSet.h"
#include "cube_store/source/fcxDataSource.h"
#include "platform/base/rtlCollation.h"
#include "platform/base/rtlStreams.h"
#include "platform/data/rtlMemDataSet.h"

namespace {

// A cube of two fields and a few rows, opened once for every input.
struct TFuzzCube {
  TFuzzCube() {
    rtl::SetCollationLocale("en_US");
    Data.AddFieldDef("n", rtl::ftInteger);
    Data.AddFieldDef("name", rtl::ftString, 10);
    Data.CreateDataSet();
    Data.AppendRecord({int32_t(5), "north"});
    Data.AppendRecord({rtl::Variant::Null(), "south"});
    Data.AppendRecord({int32_t(-2), rtl::Variant::Null()});
    Rows.SetDataSet(&Data);
    Source.SetDataSet(&Rows);
    Cube.SetDataSource(&Source);
    Cube.SetCubeSource(fccs_DataSource);
    Cube.SetActive(true);
  }
  rtl::TMemDataSet Data;
  TfcxDBDataSet Rows;
  TfcxDataSource Source;
  TfcxCube Cube;
};

std::string Saved(TfcxCube& ACube) {
  rtl::TMemoryStream LStream;
  TfcxCubeStream::Save(ACube, LStream, rtl::TCompressionLevel::clNone, nullptr,
                       [] { return rtl::TDateTime(45000.5); });
  return {reinterpret_cast<const char*>(LStream.Memory()), static_cast<size_t>(LStream.Size())};
}

void Fill(rtl::TMemoryStream& AStream, const void* AData, size_t ASize) {
  AStream.Clear();
  AStream.WriteBuffer(AData, ASize);
  AStream.SetPosition(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  static TFuzzCube* LOpen = new TFuzzCube();
  rtl::TMemoryStream LStream;

  TfcxCube LCube;
  Fill(LStream, AData, ASize);
  bool LRead = false;
  try {
    LRead = LCube.LoadFromStream(LStream);
  } catch (const EfcError&) {
    if (LCube.Active() || LCube.Fields().Count() != 0 || LCube.RecordsCount() != 0)
      __builtin_trap();
  }
  if (LRead) {
    const std::string LFirst = Saved(LCube);
    TfcxCube LCopy;
    Fill(LStream, LFirst.data(), LFirst.size());
    if (!LCopy.LoadFromStream(LStream)) __builtin_trap();
    if (Saved(LCopy) != LFirst) __builtin_trap();
  }

  const std::string LBefore = Saved(LOpen->Cube);
  Fill(LStream, AData, ASize);
  try {
    LOpen->Cube.AppendFromStream(LStream);
  } catch (const EfcError&) {
    if (Saved(LOpen->Cube) != LBefore) __builtin_trap();
  }
  // Appends that succeeded are taken back by reopening, so that the cube stays small.
  if (LOpen->Cube.RecordsCount() > 3) {
    LOpen->Cube.SetActive(false);
    LOpen->Cube.SetActive(true);
  }
  return 0;
}
