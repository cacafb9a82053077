// A slice over the small sales cube of the slice tests with the sums of qty and price as its
// measures. The default one: region and product down, year across with the measures below it,
// captioned "Qty" and "Price".
#pragma once

#include <initializer_list>

#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxSlice.h"
#include "tests/controls/support/fcxTestSliceLayout.h"
#include "tests/slice_engine/support/fcxSliceTestCube.h"

class TfcxSalesTestSlice {
 public:
  TfcxSalesTestSlice() : TfcxSalesTestSlice({"region", "product"}, {"year"}, "Qty", true) {}
  // ADown on the rows, AAcross on the columns, the qty measure captioned AQtyCaption; the
  // measures field after the column fields when AMeasuresAcross, else the slice places it.
  TfcxSalesTestSlice(std::initializer_list<const char*> ADown,
                     std::initializer_list<const char*> AAcross, const char* AQtyCaption,
                     bool AMeasuresAcross) {
    fcxLayOutTestSlice(FSlice, FCube.Cube(), ADown, AAcross,
                       {{"qty", "qty", AQtyCaption, af_Sum}, {"price", "price", "Price", af_Sum}},
                       AMeasuresAcross);
  }
  TfcxSalesTestSlice(const TfcxSalesTestSlice&) = delete;
  TfcxSalesTestSlice& operator=(const TfcxSalesTestSlice&) = delete;

  TfcxSlice& Slice() { return FSlice; }
  TfcxCube& Cube() { return FCube.Cube(); }
  TfcxAxisContainer& X() { return *FSlice.XAxisContainer(); }
  TfcxAxisContainer& Y() { return *FSlice.YAxisContainer(); }
  TfcxMeasuresContainer& M() { return *FSlice.MeasuresContainer(); }

 private:
  TfcxSliceTestCube FCube;
  TfcxSlice FSlice;
};
