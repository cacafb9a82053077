// A slice too large for one printed page: 300 items down, 40 years across, the sum of an amount
// below each year. Item i has records in every (1 + i % 3)-th year, amount 1000 + 3.25 i + year offset.
#pragma once

#include <cstdio>

#include "slice_engine/slice/fcxSlice.h"
#include "tests/controls/support/fcxTestSliceLayout.h"
#include "tests/cube_store/support/fcxMemTestCube.h"

class TfcxExportBigSlice {
 public:
  TfcxExportBigSlice()
      : FCube([](rtl::TMemDataSet& AData) {
          AData.AddFieldDef("item", rtl::ftString, 20);
          AData.AddFieldDef("year", rtl::ftInteger);
          AData.AddFieldDef("amount", rtl::ftFloat);
          AData.CreateDataSet();
          char LName[16];
          for (int I = 1; I <= 300; ++I) {
            std::snprintf(LName, sizeof LName, "item %03d", I);
            for (int Y = 0; Y < 40; Y += 1 + I % 3)
              AData.AppendRecord({LName, int32_t(2000 + Y), 1000.0 + I * 3.25 + Y});
          }
        }) {
    fcxLayOutTestSlice(FSlice, FCube.Cube(), {"item"}, {"year"},
                       {{"amount", "amount", "Amount", af_Sum}}, true);
  }
  TfcxSlice& Slice() { return FSlice; }

 private:
  TfcxMemTestCube FCube;
  TfcxSlice FSlice;
};
