// The slice the chart tests draw: region on the rows (east, north, south), product on the
// columns (apple, pear, plum), the sums of qty ("Quantity") and price ("Price") as measures.
// Quantity: east/pear 7, north/pear 5, north/plum 1, south/apple 3.
#pragma once

#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "slice_engine/slice/fcxSlice.h"
#include "tests/controls/support/fcxSalesTestSlice.h"

class TfcxChartTestSlice : public TfcxSalesTestSlice {
 public:
  TfcxChartTestSlice() : TfcxSalesTestSlice({"region"}, {"product"}, "Quantity", false) {}
};

// What GetChartData hands over, one entry per call: the two texts joined, values as numbers
// (NaN for none) and the series index.
struct TfcxChartCall {
  std::vector<std::string> Data1;
  std::vector<std::string> Data2;
  std::vector<double> Values;
  int Series;
};

inline std::vector<TfcxChartCall> fcxChartCalls(TfcxSlice& ASlice, const TfcxChartParam& AParam) {
  std::vector<TfcxChartCall> LCalls;
  ASlice.GetChartData(AParam, [&](TfcxSlice*, TfcxTypeChartData, std::span<const TfcxString> A1,
                                  std::span<const TfcxString> A2,
                                  std::span<const rtl::Variant> AValues, int32_t ASeries) {
    TfcxChartCall& LCall = LCalls.emplace_back();
    LCall.Data1.assign(A1.begin(), A1.end());
    LCall.Data2.assign(A2.begin(), A2.end());
    for (const rtl::Variant& V : AValues)
      LCall.Values.push_back(V.IsEmptyOrNull() ? std::nan("") : V.AsDouble());
    LCall.Series = ASeries;
  });
  return LCalls;
}
