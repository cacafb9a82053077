// The plain text of a grid area: column headers, then row headers beside the cell texts.
#include "platform/base/rtlDelimitedText.h"
#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxSlice.h"

TfcxString TfcxSlice::GetAsPlainText(int AStartCol, int AStartRow, int AStopCol,
                                     int AStopRow) const {
  // The axes hand their headers over as delimited text.
  std::vector<TfcxString> LLines =
      rtl::SplitDelimitedText(FXAxisContainer->GetAsPlainText(AStartCol, AStopCol, false));
  const size_t LHeaderLines = LLines.size();
  std::vector<TfcxString> LCells =
      FMeasuresContainer->GetAsPlainText(AStartRow, AStopRow, AStartCol, AStopCol);
  LLines.insert(LLines.end(), std::make_move_iterator(LCells.begin()),
                std::make_move_iterator(LCells.end()));
  // The column headers stand right of the row header columns.
  const TfcxString LIndent(static_cast<size_t>(FYAxisContainer->VisibleLevelCount()), '\t');
  for (size_t I = 0; I < LHeaderLines; ++I) LLines[I].insert(0, LIndent);
  const std::vector<TfcxString> LRowHeaders =
      rtl::SplitDelimitedText(FYAxisContainer->GetAsPlainText(AStartRow, AStopRow, false));
  const size_t LFirstRow = static_cast<size_t>(FXAxisContainer->VisibleLevelCount());
  for (size_t I = 0; I < LRowHeaders.size() && LFirstRow + I < LLines.size(); ++I)
    LLines[LFirstRow + I].insert(0, LRowHeaders[I] + '\t');
  TfcxString LResult;
  size_t LSize = 0;
  for (const TfcxString& LLine : LLines) LSize += LLine.size() + 2;
  LResult.reserve(LSize);
  for (size_t I = 0; I < LLines.size(); ++I) {
    if (I > 0) LResult += "\r\n";
    LResult += LLines[I];
  }
  return LResult;
}
