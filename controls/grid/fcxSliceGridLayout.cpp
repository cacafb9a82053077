/*
 * Places the parts of a pivot grid in pixels and finds the part under a point. The setters only
 * store their values, so rectangles, bands and line offsets stay as they were until Update
 * rebuilds them in one pass: header bands first, then the areas stacked from the band sizes, then
 * the scroll limits, and last the offsets of the lines in view. Cell rectangles and hit tests read
 * the same tables, so they agree with each other. Where a method takes AX, true means columns and
 * the column header, false means rows and the row header.
 */
#include "controls/grid/fcxSliceGridLayout.h"

#include <algorithm>

#include "cube_store/base/fcxMulDiv.h"
#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/slice/fcxSlice.h"

// The lower limit also keeps FZoom above zero, which LevelSizeForBand divides by.
void TfcxSliceGridLayout::SetZoom(int AValue) { FZoom = std::clamp(AValue, 25, 400); }

int TfcxSliceGridLayout::Scaled(int ASize) const { return fcxMulDiv(ASize, FZoom, 100); }

// Only negative positions are cut here; the upper limit depends on the line sizes and the data
// area, so Update applies it.
void TfcxSliceGridLayout::SetScroll(int AFirstCol, int AFirstRow) {
  FFirstCol = std::max(AFirstCol, 0);
  FFirstRow = std::max(AFirstRow, 0);
}

int TfcxSliceGridLayout::ButtonHeight() const { return Scaled(FFontHeight + 6); }

TfcxAxisContainer* TfcxSliceGridLayout::Axis(bool AX) const {
  if (FSlice == nullptr) return nullptr;
  return AX ? FSlice->XAxisContainer() : FSlice->YAxisContainer();
}

// A tree axis has at most two bands, the tree column and the measures column; without field levels
// band 0 is the measures column. The first field level is level 1 when the measures take level 0,
// and level 0 otherwise.
int TfcxSliceGridLayout::BandLevel(bool AX, int ABand) const {
  const TfcxAxisContainer* LAxis = Axis(AX);
  if (LAxis == nullptr || ABand < 0) return -1;
  if (LAxis->AxisType() != at_Tree) return LAxis->GetIndexOfVisibleLevel(ABand);
  const int LMeasures = LAxis->GetMeasuresLevel();
  if (LAxis->LevelCount() == 0) return ABand == 0 ? LMeasures : -1;
  if (ABand == 1) return LMeasures;
  if (ABand != 0) return -1;
  return LMeasures == 0 ? 1 : 0;
}

// The result is not zoomed; BuildBands does that. A row tree with a level size of 100 and three
// levels gives 100 + 14 * 2 = 128.
int TfcxSliceGridLayout::BandSizeOf(bool AX, int ABand) const {
  const TfcxAxisContainer* LAxis = Axis(AX);
  const int LLevel = BandLevel(AX, ABand);
  if (LAxis == nullptr || LLevel < 0) return 0;
  int LSize = LAxis->GetLevelSize(LLevel);
  // The tree column holds every level, each indented one step further.
  if (LAxis->AxisType() == at_Tree && ABand == 0 && AX == false)
    LSize += CTreeIndent * std::max(LAxis->LevelCount() - 1, 0);
  return LSize;
}

// Undoes the zoom and then the indent of BandSizeOf: at 200 %, 256 pixels on a row tree of three
// levels become 128, less 28 of indent, so 100. The result is at least 8.
int TfcxSliceGridLayout::LevelSizeForBand(bool AX, int ABand, int APixels) const {
  int LSize = fcxMulDiv(APixels, 100, FZoom);
  const TfcxAxisContainer* LAxis = Axis(AX);
  if (LAxis != nullptr && LAxis->AxisType() == at_Tree && ABand == 0 && !AX)
    LSize -= CTreeIndent * std::max(LAxis->LevelCount() - 1, 0);
  return std::max(LSize, 8);
}

void TfcxSliceGridLayout::BuildBands(bool AX, std::vector<TfcxGridBand>& ABands) const {
  ABands.clear();
  const TfcxAxisContainer* LAxis = Axis(AX);
  if (LAxis == nullptr) return;
  const int LMeasureBands = LAxis->GetMeasuresLevel() >= 0 ? 1 : 0;
  const int LCount = LAxis->AxisType() == at_Tree
                         ? (LAxis->LevelCount() > 0 ? 1 : 0) + LMeasureBands
                         : LAxis->VisibleLevelCount();
  int LOffset = 0;
  for (int B = 0; B < LCount; ++B) {
    // Sizes are scaled before they are added up, so the bands meet without gaps. A band of size 0
    // still gets its entry, which keeps the index equal to the band number.
    const int LSize = Scaled(BandSizeOf(AX, B));
    ABands.push_back({LOffset, LSize});
    LOffset += LSize;
  }
}

// Needs a slice; Update reaches this only after its null check. The floor of 2 pixels makes the
// loop in BuildLines advance even over a line of size 0.
int TfcxSliceGridLayout::LineSize(bool AX, int AIndex) const {
  return std::max(Scaled(AX ? FSlice->GetColWidth(AIndex) : FSlice->GetRowHeight(AIndex)), 2);
}

// Writes one offset more than there are lines, the last being the end of the last line, which may
// lie past the extent. From 100 with an extent of 100, lines of 40 give 100, 140, 180, 220. With
// no room or no lines only AStart remains.
void TfcxSliceGridLayout::BuildLines(bool AX, int AFirst, int ACount, int AStart, int AExtent,
                                     std::vector<int>& AOffsets) const {
  AOffsets.assign(1, AStart);
  int LPos = AStart;
  for (int I = AFirst; I < ACount && LPos < AStart + AExtent; ++I) {
    LPos += LineSize(AX, I);
    AOffsets.push_back(LPos);
  }
}

// Walks back from the last line while the sum still fits. Ten lines of 40 in 100 pixels give 8, as
// a third line would need 120. The last line counts even when it alone is larger than the extent.
int TfcxSliceGridLayout::MaxFirst(bool AX, int ACount, int AExtent) const {
  if (ACount <= 0) return 0;
  int LFirst = ACount - 1;
  int LSum = LineSize(AX, LFirst);
  while (LFirst > 0) {
    const int LNext = LSum + LineSize(AX, LFirst - 1);
    if (LNext > AExtent) break;
    LSum = LNext;
    --LFirst;
  }
  return LFirst;
}

void TfcxSliceGridLayout::Update() {
  const int W = FViewport.width();
  const int H = FViewport.height();
  const int LAreaHeight = ButtonHeight() + Scaled(6);
  BuildBands(true, FXBands);
  BuildBands(false, FYBands);
  int LXSum = 0, LYSum = 0;
  for (const TfcxGridBand& B : FXBands) LXSum += B.Size;
  for (const TfcxGridBand& B : FYBands) LYSum += B.Size;

  int Y = 0;
  FCaption = FShowCaptionZone ? QRect(0, 0, W, LAreaHeight) : QRect();
  // A default QRect has height 0, so a hidden caption zone takes no space.
  Y += FCaption.height();
  FPageArea = QRect(0, Y, W, LAreaHeight);
  Y += LAreaHeight;
  // The row field buttons widen the row header, up to half the view.
  const int LYWidth = std::max({LYSum, Scaled(100), std::min(FRowAreaWidth, W / 2)});
  FMeasureArea = QRect(0, Y, LYWidth, LAreaHeight);
  FColumnArea = QRect(LYWidth, Y, std::max(W - LYWidth, 0), LAreaHeight);
  Y += LAreaHeight;
  // The header is at least one area high, so that the row field area fits beside its lower end.
  // With bands of 20 and an area of 27 pixels, the bands move down by 7 below.
  const int LXHeight = std::max(LXSum, LAreaHeight);
  FXHeader = QRect(LYWidth, Y, std::max(W - LYWidth, 0), LXHeight);
  FRowArea = QRect(0, Y + LXHeight - LAreaHeight, LYWidth, LAreaHeight);
  // The column header's bands sit on its bottom, next to the row field area.
  for (TfcxGridBand& B : FXBands) B.Offset += LXHeight - LXSum;
  Y += LXHeight;
  FYHeader = QRect(0, Y, LYWidth, std::max(H - Y, 0));
  FData = QRect(LYWidth, Y, std::max(W - LYWidth, 0), std::max(H - Y, 0));

  FColCount = FSlice != nullptr ? FSlice->ColCount() : 0;
  FRowCount = FSlice != nullptr ? FSlice->RowCount() : 0;
  if (FSlice == nullptr) {
    FMaxFirstCol = FMaxFirstRow = FFirstCol = FFirstRow = 0;
    // One offset means no lines: LastCol and LastRow become -1, while back() in ColLeft and RowTop
    // stays valid.
    FColX.assign(1, FData.left());
    FRowY.assign(1, FData.top());
    return;
  }
  // The limits need the final data area, and the offsets need the clamped scroll position, so this
  // order must hold.
  FMaxFirstCol = MaxFirst(true, FColCount, FData.width());
  FMaxFirstRow = MaxFirst(false, FRowCount, FData.height());
  FFirstCol = std::clamp(FFirstCol, 0, FMaxFirstCol);
  FFirstRow = std::clamp(FFirstRow, 0, FMaxFirstRow);
  BuildLines(true, FFirstCol, FColCount, FData.left(), FData.width(), FColX);
  BuildLines(false, FFirstRow, FRowCount, FData.top(), FData.height(), FRowY);
}

int TfcxSliceGridLayout::PageCols() const {
  int N = 0;
  // An offset is the first pixel after a line, and right() is the last pixel inside, hence the +
  // 1. A column that ends exactly at the edge counts as whole.
  for (size_t I = 1; I < FColX.size(); ++I) N += FColX[I] <= FData.right() + 1;
  return std::max(N, 1);
}

int TfcxSliceGridLayout::PageRows() const {
  int N = 0;
  for (size_t I = 1; I < FRowY.size(); ++I) N += FRowY[I] <= FData.bottom() + 1;
  return std::max(N, 1);
}

// Update must have run first, since the offset table is empty before it. The column right after
// the window gets the table's last offset exactly, which is what ColRight needs for the last
// column shown.
int TfcxSliceGridLayout::ColLeft(int ACol) const {
  const int I = ACol - FFirstCol;
  if (I >= 0 && I + 1 < static_cast<int>(FColX.size())) return FColX[I];
  // Outside the window: as far off as the lines between, at the default size.
  const int LDefault = Scaled(FSlice != nullptr ? FSlice->DefaultColWidth() : 0);
  if (I < 0) return FData.left() + I * LDefault;
  return FColX.back() + (ACol - LastCol() - 1) * LDefault;
}

int TfcxSliceGridLayout::ColRight(int ACol) const { return ColLeft(ACol + 1) - 1; }

int TfcxSliceGridLayout::RowTop(int ARow) const {
  const int I = ARow - FFirstRow;
  if (I >= 0 && I + 1 < static_cast<int>(FRowY.size())) return FRowY[I];
  const int LDefault = Scaled(FSlice != nullptr ? FSlice->DefaultRowHeight() : 0);
  if (I < 0) return FData.top() + I * LDefault;
  return FRowY.back() + (ARow - LastRow() - 1) * LDefault;
}

int TfcxSliceGridLayout::RowBottom(int ARow) const { return RowTop(ARow + 1) - 1; }

// The rectangle may reach past the data area when the last column or row is only partly shown.
QRect TfcxSliceGridLayout::CellRect(int ACol, int ARow) const {
  if (ACol < FFirstCol || ACol > LastCol() || ARow < FFirstRow || ARow > LastRow()) return {};
  return QRect(QPoint(ColLeft(ACol), RowTop(ARow)), QPoint(ColRight(ACol), RowBottom(ARow)));
}

bool TfcxSliceGridLayout::CellBands(bool AX, const TfcxSliceDrawHeader& ACell, int& AFirst,
                                    int& ACount) const {
  const TfcxAxisContainer* LAxis = Axis(AX);
  const std::vector<TfcxGridBand>& LBands = AX ? FXBands : FYBands;
  if (LAxis == nullptr || LBands.empty()) return false;
  if (LAxis->AxisType() == at_Tree) {
    // When the measures are the only band, their cells use band 0.
    AFirst = ACell.CellProperties.Contains(pca_TreeMeasureCell) && LBands.size() > 1 ? 1 : 0;
    ACount = 1;
    return true;
  }
  AFirst = -1;
  ACount = 0;
  // Hidden levels are skipped. A cell over levels 1 to 3, with level 2 hidden and the others at
  // visible places 1 and 2, gets first band 1 and count 2.
  for (int L = ACell.TreeRect.Level; L < ACell.TreeRect.Level + ACell.TreeRect.SizeLevel; ++L) {
    const int V = LAxis->GetVisibleIndexOfLevel(L);
    if (V < 0 || V >= static_cast<int>(LBands.size())) continue;
    if (AFirst < 0) AFirst = V;
    ++ACount;
  }
  return AFirst >= 0;
}

// A cell that starts before the window or ends after it keeps its overhang, whose length is
// estimated from the default line size in ColLeft and RowTop.
QRect TfcxSliceGridLayout::HeaderCellRect(bool AX, const TfcxSliceDrawHeader& ACell) const {
  int LFirst = 0, LCount = 0;
  if (!CellBands(AX, ACell, LFirst, LCount)) return {};
  const std::vector<TfcxGridBand>& LBands = AX ? FXBands : FYBands;
  const TfcxGridBand& LBegin = LBands[LFirst];
  const TfcxGridBand& LEnd = LBands[LFirst + LCount - 1];
  const int LLast = ACell.TreeRect.Cell + ACell.TreeRect.SizeCell - 1;
  if (AX) {
    const int Y0 = FXHeader.top() + LBegin.Offset;
    const int Y1 = FXHeader.top() + LEnd.Offset + LEnd.Size - 1;
    return QRect(QPoint(ColLeft(ACell.TreeRect.Cell), Y0), QPoint(ColRight(LLast), Y1));
  }
  const int X0 = FYHeader.left() + LBegin.Offset;
  const int X1 = FYHeader.left() + LEnd.Offset + LEnd.Size - 1;
  return QRect(QPoint(X0, RowTop(ACell.TreeRect.Cell)), QPoint(X1, RowBottom(LLast)));
}

int TfcxSliceGridLayout::BandAt(const std::vector<TfcxGridBand>& ABands, int AOffset,
                                bool& ABorder) {
  ABorder = false;
  for (int B = 0; B < static_cast<int>(ABands.size()); ++B) {
    const int LEnd = ABands[B].Offset + ABands[B].Size;
    // The grip reaches past the band's end, and the earlier band is tested first, so it wins
    // there. With bands 0 to 50 and 50 to 100, offsets 47 to 52 are the border of band 0, and 53
    // is plain band 1.
    if (AOffset >= ABands[B].Offset && AOffset < LEnd + CBorderGrip) {
      ABorder = AOffset >= LEnd - CBorderGrip;
      return B;
    }
  }
  return -1;
}

TfcxGridHit TfcxSliceGridLayout::HitTest(QPoint P) const {
  TfcxGridHit R;
  // The line under a coordinate of the window and whether it lies on that line's far border;
  // the near border of a line is the far border of the line before it.
  // The line under a coordinate of the window; with ABorder whether the coordinate lies on a
  // border of lines, which belongs to the line before it.
  auto LineAt = [](const std::vector<int>& AOffsets, int AFirst, int AValue, bool* ABorder) {
    const int LCount = static_cast<int>(AOffsets.size()) - 1;
    for (int I = 0; I < LCount; ++I) {
      if (AValue < AOffsets[I] || AValue >= AOffsets[I + 1]) continue;
      if (ABorder == nullptr) return AFirst + I;
      // With offsets 100, 140, 180, both 137 and 141 give the border of the first line. The near
      // edge of the first line in view is no border, as the line before it is not shown.
      if (AValue >= AOffsets[I + 1] - CBorderGrip) {
        *ABorder = true;
      } else if (I > 0 && AValue < AOffsets[I] + CBorderGrip) {
        *ABorder = true;
        return AFirst + I - 1;
      }
      return AFirst + I;
    }
    // The last line's border can still be gripped up to 3 pixels past its end, where no line
    // follows.
    if (ABorder != nullptr && LCount > 0 && AValue >= AOffsets.back() &&
        AValue < AOffsets.back() + CBorderGrip) {
      *ABorder = true;
      return AFirst + LCount - 1;
    }
    return -1;
  };
  if (FCaption.contains(P)) {
    R.Zone = TfcxGridZone::Caption;
  } else if (FPageArea.contains(P)) {
    R.Zone = TfcxGridZone::PageArea;
  } else if (FMeasureArea.contains(P)) {
    R.Zone = TfcxGridZone::MeasureArea;
  } else if (FColumnArea.contains(P)) {
    R.Zone = TfcxGridZone::ColumnArea;
  } else if (FRowArea.contains(P)) {
    R.Zone = TfcxGridZone::RowArea;
  } else if (FXHeader.contains(P)) {
    R.Zone = TfcxGridZone::XHeader;
    R.Col = LineAt(FColX, FFirstCol, P.x(), &R.ColBorder);
    R.Band = BandAt(FXBands, P.y() - FXHeader.top(), R.BandBorder);
  } else if (FYHeader.contains(P)) {
    R.Zone = TfcxGridZone::YHeader;
    R.Row = LineAt(FRowY, FFirstRow, P.y(), &R.RowBorder);
    R.Band = BandAt(FYBands, P.x() - FYHeader.left(), R.BandBorder);
  } else if (FData.contains(P)) {
    R.Col = LineAt(FColX, FFirstCol, P.x(), nullptr);
    R.Row = LineAt(FRowY, FFirstRow, P.y(), nullptr);
    // Beyond the last column or row the zone is None, though the other coordinate may still be
    // set.
    R.Zone = R.Col >= 0 && R.Row >= 0 ? TfcxGridZone::Data : TfcxGridZone::None;
  }
  return R;
}
