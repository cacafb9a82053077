// A cube of the tests over an in-memory dataset: the dataset, the test data source that reads it
// and the cube on that source. AFill defines and fills the dataset before the cube is bound.
#pragma once

#include <functional>

#include "cube_store/cube/fcxCube.h"
#include "platform/data/rtlMemDataSet.h"
#include "tests/cube_store/support/fcxTestDataSource.h"

class TfcxMemTestCube {
 public:
  // Open unless AOpen is false.
  explicit TfcxMemTestCube(const std::function<void(rtl::TMemDataSet&)>& AFill, bool AOpen = true) {
    AFill(FData);
    FSource.SetSourceDataSet(&FData);
    FCube.SetDataSource(&FSource);
    FCube.SetCubeSource(fccs_DataSource);
    if (AOpen) FCube.SetActive(true);
  }
  TfcxMemTestCube(const TfcxMemTestCube&) = delete;
  TfcxMemTestCube& operator=(const TfcxMemTestCube&) = delete;

  TfcxCube& Cube() { return FCube; }

 private:
  rtl::TMemDataSet FData;
  TfcxTestDataSource FSource;
  TfcxCube FCube;
};
