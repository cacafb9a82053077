// Reads arbitrary bytes as a filters document into the filter manager of a small cube with
// texts, integers, floats, dates and nulls. A read either applies what it understands or raises
// EXMLError, changing nothing; filters that were read save a document that reads back to the
// same filters.
#include <cstdint>
#include <string>

#include "cube_store/cube/fcxCube.h"
#include "cube_store/filter/fcxFilterManager.h"
#include "cube_store/filter/fcxFilters.h"
#include "cube_store/source/fcxDataSet.h"
#include "cube_store/source/fcxDataSource.h"
#include "platform/base/rtlCollation.h"
#include "platform/base/rtlStreams.h"
#include "platform/data/rtlMemDataSet.h"
#include "platform/xml/rpXML.h"

namespace {

struct TFuzzCube {
  TFuzzCube() {
    rtl::SetCollationLocale("en_US");
    Data.AddFieldDef("name", rtl::ftString, 10);
    Data.AddFieldDef("n", rtl::ftInteger);
    Data.AddFieldDef("x", rtl::ftFloat);
    Data.AddFieldDef("d", rtl::ftDateTime);
    Data.CreateDataSet();
    Data.AppendRecord({"north", int32_t(5), 0.1, rtl::Variant::FromDate(45000.5)});
    Data.AppendRecord({rtl::Variant::Null(), int32_t(-2), 2.5, rtl::Variant::Null()});
    Data.AppendRecord({"south", rtl::Variant::Null(), rtl::Variant::Null(),
                       rtl::Variant::FromDate(1.0)});
    Rows.SetDataSet(&Data);
    Source.SetDataSet(&Rows);
    Cube.SetDataSource(&Source);
    Cube.SetCubeSource(fccs_DataSource);
    Cube.SetActive(true);
    Manager.SetCube(&Cube);
  }
  rtl::TMemDataSet Data;
  TfcxDBDataSet Rows;
  TfcxDataSource Source;
  TfcxCube Cube;
  TfcxFilterManager Manager;
};

// The saved document without its time stamp.
std::string Saved(TfcxFilterManager& AManager) {
  TrpXMLDocument LDocument;
  AManager.SaveToXML(LDocument);
  LDocument.Root().SetProp("timestamp", "");
  return LDocument.SaveToString();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  static TFuzzCube* LCube = new TFuzzCube();
  TfcxFilterManager& LManager = LCube->Manager;
  LManager.ResetAllFilters();
  LManager.SetStoreEnabledValues(ASize % 2 == 1);
  const std::string LBefore = Saved(LManager);
  rtl::TMemoryStream LStream;
  LStream.WriteBuffer(AData, ASize);
  LStream.SetPosition(0);
  try {
    if (!LManager.LoadFromStream(LStream)) return 0;
  } catch (const EXMLError&) {
    if (Saved(LManager) != LBefore) __builtin_trap();
    return 0;
  }
  const std::string LFirst = Saved(LManager);
  TrpXMLDocument LDocument;
  LDocument.LoadFromString(LFirst);
  if (!LManager.LoadFromXML(LDocument) || Saved(LManager) != LFirst) __builtin_trap();
  return 0;
}
