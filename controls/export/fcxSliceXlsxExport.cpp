/*
 * Writes a slice table as an XLSX workbook through libxlsxwriter. The export first checks the
 * table against the worksheet limits, then builds the workbook in a scratch file and finally
 * copies the bytes to the target. Header cells become merged or single cells, and measure cells
 * become numbers with an Excel format where XlsxMeasureNumber allows it, otherwise text. The
 * workbook must be closed before the copy, because closing is what writes its file.
 */
#include "controls/export/fcxSliceXlsxExport.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <unistd.h>
#include <vector>

#include "controls/export/fcxExcelNumberFormat.h"
#include "controls/export/fcxExportFile.h"
#include "cube_store/base/fcxError.h"

namespace {

constexpr int CXlsxMaxRows = 1048576;
constexpr int CXlsxMaxCols = 16384;
constexpr lxw_color_t CXlsxHeaderFill = 0xEEF1F5;
constexpr lxw_color_t CXlsxGridLine = 0xC8CDD4;

// The scratch workbook libxlsxwriter writes: a file of its own in the temporary folder, removed
// whatever happens; its bytes then go to the target through the one replacing write.
class TXlsxScratchFile {
 public:
  TXlsxScratchFile() {
    std::string LTemplate =
        (std::filesystem::temp_directory_path() / "tessar-xlsx-XXXXXX").string();
    // mkstemp replaces the X characters in place, so it needs a writable buffer, and it creates
    // the file at once. The descriptor is not needed, since the library opens the file by name.
    const int LFd = ::mkstemp(LTemplate.data());
    if (LFd < 0) throw EfcError(0, "Cannot create a temporary file for the XLSX export");
    ::close(LFd);
    FName = LTemplate;
  }
  ~TXlsxScratchFile() {
    std::error_code LError;
    // The overload with an error code reports failure without throwing, which matters in a
    // destructor that may run while another exception is under way.
    std::filesystem::remove(FName, LError);
  }
  // A copy would hold the same name, and the first of the two to be destroyed would remove the
  // file under the other.
  TXlsxScratchFile(const TXlsxScratchFile&) = delete;
  TXlsxScratchFile& operator=(const TXlsxScratchFile&) = delete;
  const std::string& Name() const { return FName; }

 private:
  std::string FName;
};

struct TXlsxWorkbookCloser {
  // Closing also frees the workbook, so this serves as the deleter when an exception leaves
  // WriteXlsxWorkbook early; its error code is dropped there.
  void operator()(lxw_workbook* AWorkbook) const { workbook_close(AWorkbook); }
};

// The formats of a workbook, made once per combination of their traits.
class TXlsxFormats {
 public:
  explicit TXlsxFormats(lxw_workbook* AWorkbook) : FWorkbook(AWorkbook) {}

  lxw_format* Get(bool AHeader, bool ABold, const std::string& ANumberFormat,
                  rtl::TAlignment AAlignment, int AIndent) {
    // The number format comes last in the key because it is free text and may itself contain the
    // separator. The pointers in the map belong to the workbook and are invalid once it is closed.
    const std::string LKey = std::to_string(AHeader) + std::to_string(ABold) +
                             std::to_string(static_cast<int>(AAlignment)) + "|" +
                             std::to_string(AIndent) + "|" + ANumberFormat;
    auto LFound = FFormats.find(LKey);
    if (LFound != FFormats.end()) return LFound->second;
    lxw_format* F = workbook_add_format(FWorkbook);
    if (ABold) format_set_bold(F);
    if (!ANumberFormat.empty() && ANumberFormat != "General") format_set_num_format(F, ANumberFormat.c_str());
    format_set_align(F, AAlignment == rtl::taRightJustify ? LXW_ALIGN_RIGHT
                        : AAlignment == rtl::taCenter     ? LXW_ALIGN_CENTER
                                                          : LXW_ALIGN_LEFT);
    // Horizontal and vertical alignment are separate settings behind the same call, so this one
    // does not undo the one above.
    format_set_align(F, LXW_ALIGN_VERTICAL_TOP);
    // The indent is limited before it is narrowed to uint8_t: a tree level of 20 is written as 15.
    if (AIndent > 0) format_set_indent(F, static_cast<uint8_t>(std::min(AIndent, 15)));
    format_set_border(F, LXW_BORDER_THIN);
    format_set_border_color(F, CXlsxGridLine);
    if (AHeader) format_set_bg_color(F, CXlsxHeaderFill);
    FFormats.emplace(LKey, F);
    return F;
  }

 private:
  lxw_workbook* FWorkbook;
  std::map<std::string, lxw_format*> FFormats;
};

// The message names the user's target file, although the failing call works on the scratch file.
void XlsxCheck(lxw_error AError, const std::string& AFileName) {
  if (AError != LXW_NO_ERROR)
    throw EfcError(0, "Cannot export to \"" + AFileName + "\": " + lxw_strerror(AError));
}

bool XlsxIsPercent(TfcxDisplayAs A) {
  return A == da_RowPercentTotal || A == da_ColPercentTotal || A == da_RowPercentLevel ||
         A == da_ColPercentLevel || A == da_GrandTotalPercent;
}

// A measure cell as a number with its format; false when it is written as its caption.
bool XlsxMeasureNumber(const TfcxSliceTableCell& ACell, const TfcxSliceTableMeasure* AMeasure,
                       const rtl::TFormatSettings& ASettings, double& ANumber,
                       std::string& AFormat) {
  // The first matching case below decides. This test also guarantees a non-empty text for the
  // back() call further down.
  if (AMeasure == nullptr || ACell.Value.IsEmptyOrNull() || ACell.Text.empty()) return false;
  if (AMeasure->AgrFunc == af_ListOfUnique) return false;
  const rtl::Variant& V = ACell.Value;
  // A rank stands in the text, not in Value. The whole text must parse: "3" becomes the number 3,
  // while "3 x" stays text.
  if (AMeasure->DisplayAs == da_RowRank || AMeasure->DisplayAs == da_ColRank) {
    char* LEnd = nullptr;
    ANumber = std::strtod(ACell.Text.c_str(), &LEnd);
    AFormat = "0";
    return LEnd != ACell.Text.c_str() && *LEnd == 0;
  }
  // The value is a share, so 0.25 is written unchanged and the format shows it as 25.00%.
  if (XlsxIsPercent(AMeasure->DisplayAs) && ACell.Text.back() == '%' && V.IsNumeric()) {
    ANumber = V.AsDouble();
    AFormat = "0.00%";
    return true;
  }
  // A date value counts as a date under any format kind, and a plain number does so only when the
  // measure's format is a date-time one. Date values without such a format get the short date
  // format of the settings.
  if (V.VarType() == rtl::varDate || (AMeasure->FormatKind == fkDateTime && V.IsNumeric())) {
    // Day numbers from 1899-12-30, the epoch of Excel's serial dates after February 1900.
    ANumber = V.AsDouble();
    AFormat = AMeasure->FormatKind == fkDateTime
                  ? fcxExcelNumberFormat(fkDateTime, AMeasure->FormatStr, ASettings)
                  : fcxExcelDateTimeFormat(ASettings.ShortDateFormat, ASettings);
    return true;
  }
  // Booleans are excluded by name before the numeric test, so they keep their caption.
  if (V.VarType() == rtl::varBoolean || !V.IsNumeric()) return false;
  if (AMeasure->FormatKind != fkNumeric) return false;
  ANumber = V.AsDouble();
  AFormat = fcxExcelNumberFormat(fkNumeric, AMeasure->FormatStr, ASettings);
  return true;
}

// Characters of a text, for the column widths.
int XlsxTextWidth(const std::string& AText) {
  return static_cast<int>(std::count_if(AText.begin(), AText.end(), [](char C) {
    return (static_cast<unsigned char>(C) & 0xC0) != 0x80;
  }));
}

void WriteXlsxWorkbook(const TfcxSliceTable& ATable, const std::string& AScratch,
                       const std::string& AFileName, const rtl::TFormatSettings& ASettings) {
  // The smart pointer closes the workbook on each path that throws before the release at the end.
  std::unique_ptr<lxw_workbook, TXlsxWorkbookCloser> LBook(workbook_new(AScratch.c_str()));
  if (!LBook) throw EfcError(0, "Cannot export to \"" + AFileName + "\": no workbook");
  lxw_worksheet* LSheet = workbook_add_worksheet(LBook.get(), "Slice");
  TXlsxFormats LFormats(LBook.get());
  std::vector<int> LWidths(static_cast<size_t>(ATable.ColCount()), 4);
  for (int R = 0; R < ATable.RowCount(); ++R)
    for (int C = 0; C < ATable.ColCount(); ++C) {
      const TfcxSliceTableCell& LCell = ATable.Cell(R, C);
      // Covered cells must not be written, as that would replace what the merge put there; corner
      // cells stay unformatted.
      if (LCell.Covered() || LCell.Kind == TfcxSliceTableCellKind::Corner) continue;
      const bool LBold = LCell.IsTotal || LCell.IsGrandTotal;
      // A text of 10 characters at indent 1 asks for 10 + 2 + 2 = 14. Texts spanning several
      // columns do not widen any column.
      if (LCell.ColSpan == 1)
        LWidths[C] = std::max(LWidths[C], XlsxTextWidth(LCell.Text) + 2 * LCell.Indent + 2);
      if (LCell.Kind != TfcxSliceTableCellKind::Measure) {
        const bool LDate = LCell.Value.VarType() == rtl::varDate;
        lxw_format* F =
            LFormats.Get(true, LBold,
                         LDate ? fcxExcelDateTimeFormat(ASettings.ShortDateFormat, ASettings) : "",
                         LCell.Alignment, LCell.Indent);
        // The merge writes the text into the first cell and formats the whole range. It is used
        // only for real spans, since the library refuses to merge a single cell.
        if (LCell.RowSpan > 1 || LCell.ColSpan > 1)
          XlsxCheck(worksheet_merge_range(LSheet, R, C, R + LCell.RowSpan - 1,
                                          C + LCell.ColSpan - 1, LCell.Text.c_str(), F),
                    AFileName);
        // This has to come after the merge: the date number replaces the text in the first cell
        // and keeps the merged format. Merged headers without a date need no second write.
        if (LDate)
          XlsxCheck(worksheet_write_number(LSheet, R, C, LCell.Value.AsDouble(), F), AFileName);
        else if (LCell.RowSpan == 1 && LCell.ColSpan == 1)
          XlsxCheck(worksheet_write_string(LSheet, R, C, LCell.Text.c_str(), F), AFileName);
        continue;
      }
      // Three outcomes follow: a number, the text as the slice shows it, or a blank cell that is
      // written only to carry the border.
      double LNumber = 0;
      std::string LNumberFormat;
      if (XlsxMeasureNumber(LCell, ATable.Measure(LCell.MeasureIndex), ASettings, LNumber,
                            LNumberFormat))
        XlsxCheck(worksheet_write_number(
                      LSheet, R, C, LNumber,
                      LFormats.Get(false, LBold, LNumberFormat, LCell.Alignment, 0)),
                  AFileName);
      else if (!LCell.Text.empty())
        XlsxCheck(worksheet_write_string(LSheet, R, C, LCell.Text.c_str(),
                                         LFormats.Get(false, LBold, "", LCell.Alignment, 0)),
                  AFileName);
      else
        XlsxCheck(worksheet_write_blank(LSheet, R, C,
                                        LFormats.Get(false, LBold, "", LCell.Alignment, 0)),
                  AFileName);
    }
  // The cap comes before the factor, so the widest column is 60 * 1.1 = 66, and a width of 20
  // becomes 22.
  for (int C = 0; C < ATable.ColCount(); ++C)
    worksheet_set_column(LSheet, C, C, std::min(LWidths[C], 60) * 1.1, nullptr);
  // The header counts are also the first scrolling row and column, so exactly the headers stay in
  // view.
  if (ATable.HeaderRowCount() > 0 || ATable.HeaderColCount() > 0)
    worksheet_freeze_panes(LSheet, ATable.HeaderRowCount(), ATable.HeaderColCount());
  // release() gives up ownership so that the deleter does not close the workbook a second time,
  // and this close has its result checked.
  XlsxCheck(workbook_close(LBook.release()), AFileName);
}

}  // namespace

void fcxExportSliceTableToXlsx(const TfcxSliceTable& ATable, const std::string& AFileName,
                               const rtl::TFormatSettings& ASettings) {
  // Checked before the scratch file is created, so an oversized table leaves nothing on disk.
  if (ATable.RowCount() > CXlsxMaxRows || ATable.ColCount() > CXlsxMaxCols)
    throw EfcError(0, "Cannot export to \"" + AFileName + "\": the slice has " +
                          std::to_string(ATable.RowCount()) + " rows and " +
                          std::to_string(ATable.ColCount()) +
                          " columns; a worksheet holds at most 1048576 rows and 16384 columns");
  // Declared ahead of the writing so that its destructor removes the file after success and after
  // an exception alike.
  TXlsxScratchFile LScratch;
  WriteXlsxWorkbook(ATable, LScratch.Name(), AFileName, ASettings);
  fcxWriteExportFile(AFileName, [&](rtl::TStream& AFile) {
    std::ifstream LIn(LScratch.Name(), std::ios::binary);
    std::vector<char> LBuffer(1 << 16);
    while (LIn) {
      LIn.read(LBuffer.data(), static_cast<std::streamsize>(LBuffer.size()));
      // The last read usually comes up short and ends the loop, yet its bytes still count: a file
      // of 100000 bytes arrives as 65536 and then 34464.
      if (LIn.gcount() > 0) AFile.WriteBuffer(LBuffer.data(), static_cast<size_t>(LIn.gcount()));
    }
    if (LIn.bad()) throw EfcError(0, "Cannot read the temporary XLSX file");
  });
}
