/*
 * Turns the header cells of an axis range into tab-separated plain text, with GetAsPlainText
 * picking the column or row builder. BuildText runs the axis traversal, which feeds cells to the
 * virtual DrawCell; that clips a cell to the range and adds its caption and tabs to the shared
 * buffer FPlainText. Lines are numbered from the start of the range for rows, but from level 0 for
 * columns. The finished buffer is moved out to the caller.
 */
#include "slice_engine/axis/fcxAxisTextBuilder.h"

#include <algorithm>

#include "platform/base/rtlDelimitedText.h"
#include "slice_engine/axis/fcxAxisContainer.h"

// An axis without visible nodes gives a stop of -1, below the start, so BuildText skips the
// traversal and returns no lines.
TCustomAxisTextBuilder::TCustomAxisTextBuilder(TfcxAxisContainer& AAxisContainer, int AStartCell,
                                               int AStopCell, bool ACloneHeaders)
    : FAxisContainer(AAxisContainer),
      FStartCell(std::max(AStartCell, 0)),
      FStopCell(std::min(AStopCell, AAxisContainer.VisibleNodeCount() - 1)),
      FCloneHeaders(ACloneHeaders) {}

TfcxString& TCustomAxisTextBuilder::Line(int AIndex) {
  if (static_cast<int>(FPlainText.size()) <= AIndex) FPlainText.resize(AIndex + 1);
  return FPlainText[AIndex];
}

// For the range 5..9, a cell at 3 of size 4 covers 3..6 and yields 0..1.
bool TCustomAxisTextBuilder::Clip(const TfcxCellRect& ARect, int& AFirst, int& ALast) const {
  AFirst = std::max(ARect.Cell, FStartCell) - FStartCell;
  ALast = std::min(ARect.Cell + ARect.SizeCell - 1, FStopCell) - FStartCell;
  return AFirst <= ALast;
}

int TCustomAxisTextBuilder::VisibleLevels(const TfcxCellRect& ARect) const {
  return std::min(ARect.Level + ARect.SizeLevel, FAxisContainer.VisibleLevelCount()) - ARect.Level;
}

bool TCustomAxisTextBuilder::Done(const TfcxSliceDrawHeader& ARec) const {
  // A tree's measure cell comes before the node cell that spans its line.
  return ARec.TreeRect.Level == 0 && !ARec.CellProperties.Contains(pca_TreeMeasureCell) &&
         ARec.TreeRect.Cell + ARec.TreeRect.SizeCell - 1 >= FStopCell;
}

std::vector<TfcxString> TCustomAxisTextBuilder::BuildText() {
  FPlainText.clear();
  if (FStartCell <= FStopCell)
    FAxisContainer.TraverseAxis(0, FAxisContainer.VisibleLevelCount() - 1, FStartCell,
                                [this](TfcxAxisContainer* ASender, const TfcxSliceDrawHeader& ARec) {
                                  return DrawCell(ASender, ARec);
                                });
  // Every piece added ends in a tab, so this never cuts a caption. Only one goes: a last header
  // spanning three positions keeps two tabs.
  for (TfcxString& LLine : FPlainText)
    if (!LLine.empty()) LLine.pop_back();
  return std::move(FPlainText);
}

bool TXAxisPlainTextBuilder::DrawCell(TfcxAxisContainer*, const TfcxSliceDrawHeader& ARec) {
  const TfcxCellRect& R = ARec.TreeRect;
  int LFirst = 0, LLast = 0;
  // Line only grows the buffer upwards, so a negative level would index before its first element.
  if (R.Level >= 0 && Clip(R, LFirst, LLast))
    for (int I = R.Level; I < R.Level + VisibleLevels(R); ++I) {
      TfcxString& LLine = Line(I);
      if (I == R.Level || FCloneHeaders) LLine += ARec.Text;
      // One tab per position the header spans within the range.
      LLine.append(static_cast<size_t>(LLast - LFirst + 1), '\t');
    }
  return Done(ARec);
}

bool TYAxisPlainTextBuilder::DrawCell(TfcxAxisContainer*, const TfcxSliceDrawHeader& ARec) {
  const TfcxCellRect& R = ARec.TreeRect;
  int LFirst = 0, LLast = 0;
  if (Clip(R, LFirst, LLast))
    for (int I = LFirst; I <= LLast; ++I) {
      // One tab per level the header spans.
      TfcxString LPiece = I == LFirst || FCloneHeaders ? ARec.Text : TfcxString();
      // At least one tab is needed even when no level is visible, because BuildText strips the
      // last character.
      LPiece.append(static_cast<size_t>(std::max(VisibleLevels(R), 1)), '\t');
      Line(I).insert(0, LPiece);
    }
  return Done(ARec);
}

TfcxString TfcxAxisContainer::GetAsPlainText(int AStartCell, int AStopCell, bool ACloneHeaders) {
  if (IsX())
    return rtl::DelimitedText(
        TXAxisPlainTextBuilder(*this, AStartCell, AStopCell, ACloneHeaders).BuildText());
  return rtl::DelimitedText(
      TYAxisPlainTextBuilder(*this, AStartCell, AStopCell, ACloneHeaders).BuildText());
}
