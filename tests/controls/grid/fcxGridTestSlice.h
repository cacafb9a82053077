// The grid tests' slice over the small sales cube: region and product on the rows, year and the
// measures on the columns (sum of qty, sum of price), and a grid of a fixed size showing it.
#pragma once

#include <QString>
#include <QTest>
#include <string>

#include "controls/grid/fcxSliceGrid.h"
#include "tests/controls/support/fcxSalesTestSlice.h"

class TfcxGridTestSlice : public TfcxSalesTestSlice {
 public:
  TfcxGridTestSlice() {
    Grid.resize(760, 420);
    Grid.SetShowCaptionZone(false);
    Grid.SetSlice(&Slice());
    Grid.show();
    Grid.Relayout();
  }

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

  // A member, so that it lets go of the slice before the base goes.
  TfcxSliceGrid Grid;
};
