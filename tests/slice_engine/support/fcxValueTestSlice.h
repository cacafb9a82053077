// A 2 x 2 slice for the value readers: region (a, b) on X, kind (k1, k2) on Y, over rows with an
// amount, a count, a flag and a day. Cells: a/k1 (rows 0, 1), b/k1 (row 3), b/k2 (row 2); a/k2
// has no record. Nodes lie in value order, so a and k1 are node 0 of their level.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/rtlDateTime.h"
#include "platform/base/rtlFormatSettings.h"
#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxSlice.h"
#include "slice_engine/slice/fcxSliceField.h"
#include "tests/cube_store/support/fcxMemTestCube.h"

class TfcxValueTestSlice {
 public:
  TfcxValueTestSlice()
      : FCube([](rtl::TMemDataSet& AData) {
          AData.AddFieldDef("region", rtl::ftString, 10);
          AData.AddFieldDef("kind", rtl::ftString, 10);
          AData.AddFieldDef("amount", rtl::ftFloat);
          AData.AddFieldDef("n", rtl::ftInteger);
          AData.AddFieldDef("flag", rtl::ftBoolean);
          AData.AddFieldDef("day", rtl::ftDate);
          AData.CreateDataSet();
          AData.AppendRecord({"a", "k1", 1000.25, int32_t(40), true,
                              rtl::Variant::FromDate(rtl::EncodeDate(2024, 3, 1))});
          AData.AppendRecord({"a", "k1", 234.25, int32_t(2), true,
                              rtl::Variant::FromDate(rtl::EncodeDate(2024, 2, 1))});
          AData.AppendRecord({"b", "k2", -1234.5, int32_t(0), false,
                              rtl::Variant::FromDate(rtl::EncodeDate(2023, 12, 24))});
          AData.AppendRecord({"b", "k1", 0.5, int32_t(14), false,
                              rtl::Variant::FromDate(rtl::EncodeDate(2023, 1, 2))});
        }) {
    FSlice.SetCube(&FCube.Cube());
    FSlice.BeginUpdate();
    X().AddDimension(FSlice.GetSliceFieldByName("region"));
    Y().AddDimension(FSlice.GetSliceFieldByName("kind"));
    FSlice.EndUpdate();
  }

  TfcxSlice& Slice() { return FSlice; }
  TfcxAxisContainer& X() { return *FSlice.XAxisContainer(); }
  TfcxAxisContainer& Y() { return *FSlice.YAxisContainer(); }
  TfcxMeasuresContainer& M() { return *FSlice.MeasuresContainer(); }
  // A measure of AFunc over AField (empty: none); its index.
  int AddMeasure(const std::string& AField, TfcxAgrFunc AFunc) {
    return M().AddMeasure(AField.empty() ? nullptr : FSlice.GetSliceFieldByName(AField),
                          "m" + std::to_string(M().Count()), "", AFunc);
  }

 private:
  TfcxMemTestCube FCube;
  TfcxSlice FSlice;
};

// A second regional form: continental separators, a day-first date and the currency behind the
// amount.
inline rtl::TFormatSettings ContinentalCurrencySettings() {
  rtl::TFormatSettings LSettings = rtl::TFormatSettings::EnglishUS();
  LSettings.DecimalSeparator = ",";
  LSettings.ThousandSeparator = ".";
  LSettings.DateSeparator = ".";
  LSettings.ShortDateFormat = "dd/mm/yyyy";
  LSettings.CurrencyString = "EUR";
  LSettings.CurrencyFormat = 3;
  LSettings.NegCurrFormat = 8;
  return LSettings;
}
