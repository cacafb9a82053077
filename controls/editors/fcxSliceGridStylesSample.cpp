/*
 * Lays out a small fixed pivot grid as a list of cells and uses that list to draw it, to find the
 * cell of a style and to find the style under a point. No state is stored: each call builds the
 * cells anew from the bounds, so the same bounds give the same layout for drawing and hit testing.
 * The list runs from back to front; drawing follows it forwards, hit testing backwards.
 */
#include "controls/editors/fcxSliceGridStylesSample.h"

#include <string>
#include <vector>

namespace {

struct TGridSampleCell {
  TfcxRect Rect;
  TfcxSliceGridStyleKind Kind;
  std::string Text;
  rtl::TAlignment Alignment;
  bool Button;  // a field button: framed and inset in its area
};

constexpr TColor CSampleGridLine = fcxRGB(214, 218, 224);

// The cells of the sample, back to front. Columns: the row header, then 2023, 2024, Total;
// rows: caption, field buttons, column headers, three regions, the grand total.
std::vector<TGridSampleCell> GridSampleCells(const TfcxRect& ABounds) {
  const int W = ABounds.Width(), H = ABounds.Height();
  // Seven rows of an eighth of the height leave a strip free below: H = 176 gives rows of 22 that
  // end at 154. Below H = 128 the minimum of 16 applies.
  const int LRowHeight = std::max(16, H / 8);
  const int LHeaderWidth = std::max(60, W * 30 / 100);
  // The division can leave a pixel or two, so the last column ends at R instead of LColumn(3): W =
  // 361 gives 108 for the row headers, 84 for two columns and 85 for the last.
  const int LColumnWidth = (W - LHeaderWidth) / 3;
  const int L = ABounds.Left, T = ABounds.Top;
  auto LColumn = [&](int AIndex) { return L + LHeaderWidth + AIndex * LColumnWidth; };
  auto LRow = [&](int AIndex) { return T + AIndex * LRowHeight; };
  std::vector<TGridSampleCell> LCells;
  auto LAdd = [&](int ALeft, int ATop, int ARight, int ABottom, TfcxSliceGridStyleKind AKind,
                  std::string AText, rtl::TAlignment AAlignment, bool AButton = false) {
    LCells.push_back({{ALeft, ATop, ARight, ABottom}, AKind, std::move(AText), AAlignment, AButton});
  };
  const int R = ABounds.Right;
  LAdd(L, LRow(0), R, LRow(1), gsCaptionArea, "Sales by region", rtl::taLeftJustify);
  // Covers both header rows and comes before the buttons and column headers that lie on it; added
  // later it would paint over them.
  LAdd(L, LRow(1), R, LRow(3), gsHeaderArea, "", rtl::taLeftJustify);
  LAdd(L + 4, LRow(1) + 3, L + 4 + LHeaderWidth / 2, LRow(2) - 2, gsFieldButtons, "Sales",
       rtl::taLeftJustify, true);
  LAdd(LColumn(0) + 4, LRow(1) + 3, LColumn(0) + 4 + LColumnWidth, LRow(2) - 2, gsFieldButtons,
       "Year", rtl::taLeftJustify, true);
  LAdd(L + 4, LRow(2) + 3, L + 4 + LHeaderWidth / 2, LRow(3) - 2, gsFieldButtons, "Region",
       rtl::taLeftJustify, true);
  LAdd(LColumn(0), LRow(2), LColumn(1), LRow(3), gsHeaderCells, "2023", rtl::taLeftJustify);
  LAdd(LColumn(1), LRow(2), LColumn(2), LRow(3), gsHeaderCells, "2024", rtl::taLeftJustify);
  LAdd(LColumn(2), LRow(2), R, LRow(3), gsTotalCells, "Total", rtl::taLeftJustify);
  static const char* const CRegions[] = {"North", "South", "East"};
  // The figures are plain texts and nothing adds them up: 1,250 + 1,980 = 3,230 across, 1,250 +
  // 870 + 640 = 2,760 down. A changed value needs its totals changed here and in CGrand.
  static const char* const CValues[3][3] = {
      {"1,250", "1,980", "3,230"}, {"870", "1,120", "1,990"}, {"640", "720", "1,360"}};
  for (int I = 0; I < 3; ++I) {
    const int LTop = LRow(3 + I), LBottom = LRow(4 + I);
    LAdd(L, LTop, LColumn(0), LBottom, gsHeaderCells, CRegions[I], rtl::taLeftJustify);
    for (int J = 0; J < 3; ++J) {
      TfcxSliceGridStyleKind LKind = J == 2 ? gsTotalCells : gsDataCells;
      // The selection: South and East in both years, South 2024 the active cell.
      if (J < 2 && I >= 1) LKind = gsSelectedCells;
      // Must follow the selection test, which South 2024 also meets: its kind goes from
      // gsDataCells to gsSelectedCells to gsActiveCell.
      if (J == 1 && I == 1) LKind = gsActiveCell;
      LAdd(LColumn(J), LTop, J == 2 ? R : LColumn(J + 1), LBottom, LKind, CValues[I][J],
           rtl::taRightJustify);
    }
  }
  LAdd(L, LRow(6), LColumn(0), LRow(7), gsGrandTotalCells, "Grand total", rtl::taLeftJustify);
  static const char* const CGrand[] = {"2,760", "3,820", "6,580"};
  for (int J = 0; J < 3; ++J)
    LAdd(LColumn(J), LRow(6), J == 2 ? R : LColumn(J + 1), LRow(7), gsGrandTotalCells, CGrand[J],
         rtl::taRightJustify);
  return LCells;
}

// Right and Bottom lie outside, so two cells that share an edge do not both match.
bool GridSampleContains(const TfcxRect& ARect, int AX, int AY) {
  return AX >= ARect.Left && AX < ARect.Right && AY >= ARect.Top && AY < ARect.Bottom;
}

}  // namespace

void fcxDrawSliceGridSample(TfcxCanvas& ACanvas, const TfcxSliceGridStyles& AStyles,
                            const TfcxRect& ABounds) {
  ACanvas.FillRect(ABounds, clWindow);
  for (const TGridSampleCell& LCell : GridSampleCells(ABounds)) {
    const TfcxCustomThemeStyle& LStyle = AStyles.Items(LCell.Kind);
    LStyle.DrawBackground(ACanvas, LCell.Rect);
    if (LCell.Button) {
      ACanvas.FrameRect(LCell.Rect, fcxRGB(160, 168, 180));
    } else if (LCell.Kind != gsCaptionArea && LCell.Kind != gsHeaderArea) {
      // Grid lines on the right and bottom edge of each cell, as the grid draws them.
      ACanvas.Line(LCell.Rect.Right - 1, LCell.Rect.Top, LCell.Rect.Right - 1, LCell.Rect.Bottom,
                   CSampleGridLine, psSolid);
      ACanvas.Line(LCell.Rect.Left, LCell.Rect.Bottom - 1, LCell.Rect.Right, LCell.Rect.Bottom - 1,
                   CSampleGridLine, psSolid);
    }
    // Drawn after the grid lines, which would otherwise cover the right and bottom edges of the
    // frame.
    if (LCell.Kind == gsActiveCell) ACanvas.FrameRect(LCell.Rect, fcxRGB(33, 100, 190));
    if (!LCell.Text.empty())
      ACanvas.DrawText(LCell.Rect.Inflated(-4, 0), LCell.Text, LStyle.Font(), LStyle.TextColor(),
                       LCell.Alignment);
  }
}

// Several cells can share a style: gsTotalCells gives the "Total" heading. Other cells may cover
// part of the result: in 360 x 176 at the origin the middle of the header area, (180, 44), lies on
// the "2023" cell.
TfcxRect fcxSliceGridSampleRect(const TfcxRect& ABounds, TfcxSliceGridStyleKind AKind) {
  for (const TGridSampleCell& LCell : GridSampleCells(ABounds))
    if (LCell.Kind == AKind) return LCell.Rect;
  return {};
}

std::optional<TfcxSliceGridStyleKind> fcxSliceGridSampleKindAt(const TfcxRect& ABounds, int AX,
                                                               int AY) {
  // In the same 360 x 176, (20, 30) lies in both the header area and the "Sales" button; searching
  // backwards meets the button first.
  const std::vector<TGridSampleCell> LCells = GridSampleCells(ABounds);
  // The front-most cell wins: buttons lie on their area.
  for (auto LCell = LCells.rbegin(); LCell != LCells.rend(); ++LCell)
    if (GridSampleContains(LCell->Rect, AX, AY)) return LCell->Kind;
  return std::nullopt;
}
