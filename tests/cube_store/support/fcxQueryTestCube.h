// A cube of the tests over a database query: the query on the connection given, the test data
// source that reads it and the cube on that source, opened.
#pragma once

#include <string>

#include "cube_store/cube/fcxCube.h"
#include "platform/db/rtlDBConnection.h"
#include "platform/db/rtlDBQuery.h"
#include "tests/cube_store/support/fcxTestDataSource.h"

class TfcxQueryTestCube {
 public:
  TfcxQueryTestCube(rtl::TDBConnection& AConnection, const std::string& ASql) {
    FQuery.SetConnection(&AConnection);
    FQuery.SetSQL(ASql);
    FCube.SetDataSource(&FSource);
    FCube.SetCubeSource(fccs_DataSource);
    FCube.Open();
  }
  TfcxQueryTestCube(const TfcxQueryTestCube&) = delete;
  TfcxQueryTestCube& operator=(const TfcxQueryTestCube&) = delete;

  TfcxCube& Cube() { return FCube; }

 private:
  rtl::TDBQuery FQuery;
  TfcxTestDataSource FSource{&FQuery};
  TfcxCube FCube;
};
