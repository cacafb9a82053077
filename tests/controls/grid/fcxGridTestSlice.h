// The grid tests' slice over the small sales cube: region and product on the rows, year and the
// measures on the columns (sum of qty, sum of price), and a grid of a fixed size showing it.
#pragma once

#include <QTest>

#include "controls/grid/fcxSliceGrid.h"
#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxSlice.h"
#include "tests/slice_engine/support/fcxSliceTestCube.h"

class TfcxGridTestSlice {
 public:
  TfcxGridTestSlice() {
    FSlice.SetCube(&FCube.Cube());
    FSlice.BeginUpdate();
    Y().AddDimension(FSlice.GetSliceFieldByName("region"));
    Y().AddDimension(FSlice.GetSliceFieldByName("product"));
    X().AddDimension(FSlice.GetSliceFieldByName("year"));
    M().AddMeasure(FSlice.GetSliceFieldByName("qty"), "qty", "Qty", af_Sum);
    M().AddMeasure(FSlice.GetSliceFieldByName("price"), "price", "Price", af_Sum);
    X().AddMeasuresField();
    FSlice.EndUpdate();
    Grid.resize(760, 420);
    Grid.SetShowCaptionZone(false);
    Grid.SetSlice(&FSlice);
    Grid.show();
    Grid.Relayout();
  }

  TfcxSlice& Slice() { return FSlice; }
  TfcxAxisContainer& X() { return *FSlice.XAxisContainer(); }
  TfcxAxisContainer& Y() { return *FSlice.YAxisContainer(); }
  TfcxMeasuresContainer& M() { return *FSlice.MeasuresContainer(); }
  QWidget* View() { return Grid.viewport(); }

  // The header cell of axis AX whose text is AText; nullptr when the window shows none.
  const TfcxGridHeaderCell* Header(bool AX, const std::string& AText) const {
    for (const TfcxGridHeaderCell& C : Grid.HeaderCells().Cells(AX))
      if (C.Rec.Text == AText) return &C;
    return nullptr;
  }
  // The field button captioned ACaption; nullptr when none.
  const TfcxGridFieldButton* Button(const QString& ACaption) const {
    for (const TfcxGridFieldButton& B : Grid.FieldAreas().Buttons())
      if (B.Caption == ACaption) return &B;
    return nullptr;
  }

 private:
  TfcxSliceTestCube FCube;
  TfcxSlice FSlice;

 public:
  // Last, so that it lets go of the slice first.
  TfcxSliceGrid Grid;
};
