/*
 * Turns an active slice into a self-contained grid of cells. FromSlice copies the measures'
 * descriptions, sizes the grid from the visible nodes and header depths of both axes, and then
 * fills it in three passes: column headers, row headers, measure cells. Each header met in a
 * traversal is first clipped to the visible range, then converted to a cell, then written by
 * PlaceSpan together with the cells it covers. Positions that no pass fills stay default corner
 * cells.
 */
#include "controls/export/fcxSliceTable.h"

#include <algorithm>

#include "cube_store/format/fcxFormats.h"
#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/measure/fcxMeasureField.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxSlice.h"

namespace {

// Where a header cell of an axis lands along the axis and across it (its header level, or the
// one column or row of a tree axis).
struct TSliceTableHeaderPlace {
  int Across = 0;
  int AcrossSpan = 1;
  int Along = 0;
  int AlongSpan = 1;
};

// Header lines (X) or columns (Y) an axis needs: its visible levels on a grid axis; on a tree
// axis one, and one more for the measure lines when the measures stand on it.
int SliceTableHeaderDepth(const TfcxAxisContainer& AAxis) {
  if (AAxis.AxisType() != at_Tree) return AAxis.VisibleLevelCount();
  if (AAxis.VisibleNodeCount() == 0) return 0;
  return AAxis.GetMeasuresLevel() >= 0 ? 2 : 1;
}

// False for a cell outside the visible levels or positions.
bool SliceTableHeaderPlace(const TfcxAxisContainer& AAxis, const TfcxSliceDrawHeader& ARec,
                           TSliceTableHeaderPlace& APlace) {
  // The header is clipped to the visible positions: one with Cell -2 and SizeCell 5 reaches from
  // -2 to 2, so it lands at 0 with a span of 3. One entirely outside gives LFirst > LLast and is
  // dropped.
  const TfcxCellRect& R = ARec.TreeRect;
  const int LFirst = std::max(R.Cell, 0);
  const int LLast = std::min(R.Cell + R.SizeCell - 1, AAxis.VisibleNodeCount() - 1);
  if (LFirst > LLast) return false;
  APlace.Along = LFirst;
  APlace.AlongSpan = LLast - LFirst + 1;
  if (AAxis.AxisType() == at_Tree) {
    APlace.Across = ARec.CellProperties.Contains(pca_TreeMeasureCell) ? 1 : 0;
    APlace.AcrossSpan = 1;
    return true;
  }
  const int LLevels = AAxis.VisibleLevelCount();
  if (R.Level < 0 || R.Level >= LLevels) return false;
  APlace.Across = R.Level;
  // The span is cut at the last visible level: level 1 with SizeLevel 5 on an axis of 3 levels
  // gives 2. It is at least 1, because a span of 0 would mark the cell as covered.
  APlace.AcrossSpan = std::max(std::min(R.Level + R.SizeLevel, LLevels) - R.Level, 1);
  return true;
}

TfcxSliceTableCell SliceTableHeaderCell(const TfcxAxisContainer& AAxis,
                                        const TfcxSliceDrawHeader& ARec,
                                        TfcxSliceTableCellKind AKind) {
  TfcxSliceTableCell LCell;
  LCell.Kind = AKind;
  LCell.Text = ARec.Text;
  LCell.Alignment = ARec.Alignment;
  LCell.MeasureIndex = ARec.MeasureIndex;
  LCell.IsGrandTotal = ARec.CellProperties.Contains(pca_GrandTotal);
  // A grand total also counts as a total, so code that only asks for totals need not test both
  // flags.
  LCell.IsTotal = LCell.IsGrandTotal || ARec.CellProperties.Contains(pca_StartTotal) ||
                  ARec.TotalIndex >= 0;
  if (AAxis.AxisType() == at_Tree) LCell.Indent = std::max<int>(ARec.TreeRect.Level, 0);
  // Totals and headers with a ValueIndex of -2 keep the default Value; for the others it is looked
  // up by level and index of the node.
  if (ARec.ValueIndex != -2 && !LCell.IsTotal)
    LCell.Value = AAxis.GetNodeValue(ARec.NodeLevel, ARec.NodeIndex);
  return LCell;
}

}  // namespace

// A cell's MeasureIndex can be passed untested, since -1 simply gives nullptr.
const TfcxSliceTableMeasure* TfcxSliceTable::Measure(int AIndex) const {
  if (AIndex < 0 || AIndex >= MeasureCount()) return nullptr;
  return &FMeasures[AIndex];
}

// ARow and ACol must lie inside the table; only the spans are clipped. A span of 2 rows by 3
// columns at (0, 4) in a table of 6 columns shrinks to 2 by 2: (0, 4) holds the text and both
// spans, the other three cells get spans of 0.
void TfcxSliceTable::PlaceSpan(int ARow, int ACol, int ARowSpan, int AColSpan,
                               TfcxSliceTableCell ACell) {
  ARowSpan = std::min(ARowSpan, FRowCount - ARow);
  AColSpan = std::min(AColSpan, FColCount - ACol);
  for (int R = ARow; R < ARow + ARowSpan; ++R)
    for (int C = ACol; C < ACol + AColSpan; ++C) {
      TfcxSliceTableCell& LCovered = At(R, C);
      LCovered = TfcxSliceTableCell();
      LCovered.Kind = ACell.Kind;
      LCovered.RowSpan = 0;
      LCovered.ColSpan = 0;
    }
  ACell.RowSpan = ARowSpan;
  ACell.ColSpan = AColSpan;
  // This must follow the loop, which blanks the first cell too and still reads ACell.Kind.
  At(ARow, ACol) = std::move(ACell);
}

TfcxSliceTable TfcxSliceTable::FromSlice(const TfcxSlice& ASlice) {
  TfcxSliceTable LTable;
  if (!ASlice.Active()) return LTable;
  TfcxAxisContainer& LX = *ASlice.XAxisContainer();
  TfcxAxisContainer& LY = *ASlice.YAxisContainer();
  const TfcxMeasuresContainer& LMeasures = *ASlice.MeasuresContainer();
  // The measures keep the container's order, so a measure index of the slice is also an index into
  // FMeasures. One without a display format stays at fkText with an empty format string.
  for (int I = 0; I < LMeasures.Count(); ++I) {
    const TfcxMeasureField& LMeasure = *LMeasures.GetMeasure(I);
    TfcxSliceTableMeasure& LInfo = LTable.FMeasures.emplace_back();
    LInfo.Caption = LMeasure.Caption();
    if (const TfcxFormat* LFormat = LMeasure.DisplayFormat()) {
      LInfo.FormatKind = LFormat->TypeFormat().Kind();
      LInfo.FormatStr = LFormat->TypeFormat().FormatStr();
    }
    LInfo.DisplayAs = LMeasure.DisplayAs();
    LInfo.AgrFunc = LMeasure.AgrFunc();
  }

  const int LCols = LX.VisibleNodeCount();
  const int LRows = LY.VisibleNodeCount();
  LTable.FHeaderRows = SliceTableHeaderDepth(LX);
  LTable.FHeaderCols = SliceTableHeaderDepth(LY);
  LTable.FRowCount = LTable.FHeaderRows + LRows;
  LTable.FColCount = LTable.FHeaderCols + LCols;
  LTable.FCells.assign(static_cast<size_t>(LTable.FRowCount) * LTable.FColCount, {});

  // Without this test a grid axis with no visible levels would be traversed up to level -1.
  if (LCols > 0 && LTable.FHeaderRows > 0)
    LX.TraverseAxis(0, static_cast<int16_t>(LX.VisibleLevelCount() - 1), 0,
                    [&](TfcxAxisContainer*, const TfcxSliceDrawHeader& ARec) {
                      TSliceTableHeaderPlace P;
                      if (SliceTableHeaderPlace(LX, ARec, P))
                        LTable.PlaceSpan(P.Across, LTable.FHeaderCols + P.Along, P.AcrossSpan,
                                         P.AlongSpan,
                                         SliceTableHeaderCell(
                                             LX, ARec, TfcxSliceTableCellKind::ColumnHeader));
                      return false;
                    });
  // The same for the Y axis with the directions swapped: the position along the axis now gives the
  // row, and the level gives the column.
  if (LRows > 0 && LTable.FHeaderCols > 0)
    LY.TraverseAxis(0, static_cast<int16_t>(LY.VisibleLevelCount() - 1), 0,
                    [&](TfcxAxisContainer*, const TfcxSliceDrawHeader& ARec) {
                      TSliceTableHeaderPlace P;
                      if (SliceTableHeaderPlace(LY, ARec, P))
                        LTable.PlaceSpan(LTable.FHeaderRows + P.Along, P.Across, P.AlongSpan,
                                         P.AcrossSpan,
                                         SliceTableHeaderCell(LY, ARec,
                                                              TfcxSliceTableCellKind::RowHeader));
                      return false;
                    });

  for (int R = 0; R < LRows; ++R)
    for (int C = 0; C < LCols; ++C) {
      TfcxSliceTableCell& LCell = LTable.At(LTable.FHeaderRows + R, LTable.FHeaderCols + C);
      // Kind and alignment are set before the position is checked, so blank positions are still
      // measure cells for the exports.
      LCell.Kind = TfcxSliceTableCellKind::Measure;
      LCell.Alignment = rtl::taRightJustify;
      // A position without a cell reads as blank, as in the slice's own text.
      TfcxDataCellPos LPos;
      // The slice's calls take the column first, while the table's own accessors take the row
      // first.
      if (!ASlice.ColRowToDataCellPos(C, R, LPos)) continue;
      TfcxMeasureCell LValue = ASlice.GetMeasureCell(C, R);
      LCell.Text = std::move(LValue.StrValue);
      LCell.Value = std::move(LValue.Value);
      LCell.MeasureIndex = LValue.MeasureIndex;
      LCell.IsTotal = LValue.IsTotal;
      LCell.IsGrandTotal = LValue.IsGrandTotal;
      LCell.Alignment = LValue.Alignment;
    }
  return LTable;
}
