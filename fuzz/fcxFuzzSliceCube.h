#pragma once

// The small open cube that the slice fuzz targets read their layouts into: three fields (a text,
// an integer and a date) and three rows.

#include <cstdint>

#include "cube_store/cube/fcxCube.h"
#include "cube_store/source/fcxDataSet.h"
#include "cube_store/source/fcxDataSource.h"
#include "platform/base/rtlCollation.h"
#include "platform/data/rtlMemDataSet.h"

struct TFuzzSliceCube {
  TFuzzSliceCube() {
    rtl::SetCollationLocale("en_US");
    Data.AddFieldDef("region", rtl::ftString, 20);
    Data.AddFieldDef("qty", rtl::ftInteger);
    Data.AddFieldDef("day", rtl::ftDate);
    Data.CreateDataSet();
    Data.AppendRecord({"north", int32_t(5), rtl::Variant::FromDate(45000.0)});
    Data.AppendRecord({"south", int32_t(3), rtl::Variant::FromDate(45001.0)});
    Data.AppendRecord({"east", int32_t(7), rtl::Variant::FromDate(45300.0)});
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
