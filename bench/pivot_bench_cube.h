// An open cube over the group-by rows of pivot_bench, loaded through the in-memory dataset, and a
// slice bound to it with every region empty: the start of the benchmarks that time one slice.
#pragma once

#include <cstdint>

#include "bench/pivot_bench_data.h"
#include "cube_store/cube/fcxCube.h"
#include "cube_store/source/fcxDataSet.h"
#include "cube_store/source/fcxDataSource.h"
#include "platform/data/rtlMemDataSet.h"
#include "slice_engine/slice/fcxSlice.h"

class TPivotBenchCube {
 public:
  explicit TPivotBenchCube(int64_t ARows) {
    FillPivotDataSet(FData, ARows, 1);
    FData.Open();
    FRows.SetDataSet(&FData);
    FSource.SetDataSet(&FRows);
    FCube.SetDataSource(&FSource);
    FCube.SetCubeSource(fccs_DataSource);
    FCube.Open();
    FSlice.SetCube(&FCube);
  }
  TPivotBenchCube(const TPivotBenchCube&) = delete;
  TPivotBenchCube& operator=(const TPivotBenchCube&) = delete;

  TfcxSlice& Slice() { return FSlice; }

 private:
  rtl::TMemDataSet FData;
  TfcxDBDataSet FRows;
  TfcxDataSource FSource;
  TfcxCube FCube;
  TfcxSlice FSlice;
};
