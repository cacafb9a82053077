/*
 * Renders a slice table as text, either joined by tabs or padded into aligned columns, and writes
 * it to a file. The padded form first computes all column widths from the texts, indents and
 * spans, then turns them into start offsets and builds each line from them. Widths count
 * characters rather than bytes, so UTF-8 text lines up.
 */
#include "controls/export/fcxSliceTextExport.h"

#include <algorithm>
#include <vector>

#include "controls/export/fcxExportFile.h"

namespace {

// Characters, not bytes: a UTF-8 continuation byte starts no character.
int TextExportWidth(const TfcxString& AText) {
  // In a two-byte letter such as C3 A9 the second byte masked with C0 gives 80 and is not counted,
  // so the letter has width 1.
  return static_cast<int>(std::count_if(AText.begin(), AText.end(), [](char C) {
    return (static_cast<unsigned char>(C) & 0xC0) != 0x80;
  }));
}

// The columns' widths: single-column texts first; a spanning text then widens the last column it
// spans by what the spanned columns and their gaps lack.
std::vector<int> TextExportColumnWidths(const TfcxSliceTable& ATable, int AGap) {
  std::vector<int> LWidths(ATable.ColCount(), 0);
  for (int R = 0; R < ATable.RowCount(); ++R)
    for (int C = 0; C < ATable.ColCount(); ++C) {
      const TfcxSliceTableCell& LCell = ATable.Cell(R, C);
      if (LCell.ColSpan == 1)
        LWidths[C] = std::max(LWidths[C], TextExportWidth(LCell.Text) + 2 * LCell.Indent);
    }
  for (int R = 0; R < ATable.RowCount(); ++R)
    for (int C = 0; C < ATable.ColCount(); ++C) {
      const TfcxSliceTableCell& LCell = ATable.Cell(R, C);
      if (LCell.ColSpan <= 1) continue;
      // With a gap of 2, columns of 5 and 4 offer 2 + 5 + 4 = 11; a text of 15 then widens the
      // last one to 8.
      int LAvailable = AGap * (LCell.ColSpan - 1);
      for (int I = C; I < C + LCell.ColSpan; ++I) LAvailable += LWidths[I];
      const int LNeeded = TextExportWidth(LCell.Text) + 2 * LCell.Indent;
      if (LNeeded > LAvailable) LWidths[C + LCell.ColSpan - 1] += LNeeded - LAvailable;
    }
  return LWidths;
}

}  // namespace

TfcxString fcxSliceTableToTabText(const TfcxSliceTable& ATable) {
  TfcxString LResult;
  for (int R = 0; R < ATable.RowCount(); ++R) {
    if (R > 0) LResult += "\r\n";
    for (int C = 0; C < ATable.ColCount(); ++C) {
      if (C > 0) LResult += '\t';
      // Covered cells add their empty text but keep their tab, so columns stay in step under
      // spanning headers.
      LResult += ATable.Cell(R, C).Text;
    }
  }
  return LResult;
}

TfcxString fcxSliceTableToPlainText(const TfcxSliceTable& ATable) {
  constexpr int CGap = 2;
  const std::vector<int> LWidths = TextExportColumnWidths(ATable, CGap);
  TfcxString LResult;
  std::vector<int> LStart(LWidths.size(), 0);
  // Widths of 5 and 8 give starts of 0 and 7, and a span over both is 7 + 8 - 0 = 15 wide, the gap
  // included.
  for (size_t C = 1; C < LWidths.size(); ++C) LStart[C] = LStart[C - 1] + LWidths[C - 1] + CGap;
  for (int R = 0; R < ATable.RowCount(); ++R) {
    TfcxString LLine;
    int LSkipTo = 0;
    for (int C = 0; C < ATable.ColCount(); ++C) {
      if (C < LSkipTo) continue;
      const TfcxSliceTableCell& LCell = ATable.Cell(R, C);
      // A cell covered from the row above has a ColSpan of 0; it counts as one column here, so it
      // is padded like a blank cell.
      const int LSpan = std::max(LCell.ColSpan, 1);
      LSkipTo = C + LSpan;
      const int LEnd = C + LSpan - 1;
      const int LWidth = LStart[LEnd] + LWidths[LEnd] - LStart[C];
      const TfcxString LText = TfcxString(static_cast<size_t>(2 * LCell.Indent), ' ') + LCell.Text;
      const int LPad = std::max(LWidth - TextExportWidth(LText), 0);
      TfcxString LPiece = LCell.Alignment == rtl::taRightJustify
                              ? TfcxString(static_cast<size_t>(LPad), ' ') + LText
                          : LCell.Alignment == rtl::taCenter
                              ? TfcxString(static_cast<size_t>(LPad / 2), ' ') + LText +
                                    TfcxString(static_cast<size_t>(LPad - LPad / 2), ' ')
                              : LText + TfcxString(static_cast<size_t>(LPad), ' ');
      if (C > 0) LLine.append(CGap, ' ');
      LLine += LPiece;
    }
    // On a line of blanks alone find_last_not_of returns npos, and npos + 1 wraps to 0, so the
    // whole line is erased.
    LLine.erase(LLine.find_last_not_of(' ') + 1);
    if (R > 0) LResult += '\n';
    LResult += LLine;
  }
  return LResult;
}

void fcxExportSliceTableToText(const TfcxSliceTable& ATable, TfcxTextExportKind AKind,
                               const std::string& AFileName) {
  // The text is complete before the file is touched, so the writer only has one buffer to pass on.
  const TfcxString LText = AKind == TfcxTextExportKind::TabSeparated
                               ? fcxSliceTableToTabText(ATable)
                               : fcxSliceTableToPlainText(ATable);
  fcxWriteExportFile(AFileName,
                     [&](rtl::TStream& AFile) { AFile.WriteBuffer(LText.data(), LText.size()); });
}
