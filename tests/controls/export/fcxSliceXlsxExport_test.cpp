/*
 * Exports slice tables to xlsx and reads the result back from the raw parts of the zip, so the
 * checks see what a spreadsheet program would be given. A small reader joins the sheet, the shared
 * strings and the styles into one map of cells by reference, plus the set of merged ranges. The
 * tests look up single references in it for text, number, format and boldness. The last test
 * covers a write that fails, including the scratch files. The unzip command has to be installed
 * for the reader to work.
 */
#include "controls/export/fcxSliceXlsxExport.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cube_store/base/fcxError.h"
#include "platform/base/rtlDateTime.h"
#include "tests/controls/export/fcxExportTestFolder.h"
#include "tests/controls/support/fcxCommandOutput.h"
#include "tests/controls/support/fcxSalesTestSlice.h"
#include "tests/slice_engine/support/fcxValueTestSlice.h"

namespace {

// One member of a zip file, through unzip; "" when it is missing.
std::string ZipMember(const std::string& AZip, const std::string& AMember) {
  // The names go into the shell command within single quotes, so neither may contain a single
  // quote. Since error output is dropped, a missing member just comes back empty.
  return fcxCommandOutput("unzip -p '" + AZip + "' '" + AMember + "' 2>/dev/null");
}

// What a sheet holds: cell texts or values by reference ("C3"), their style's number format and
// boldness, and the merged ranges.
struct TXlsxSheet {
  struct TCell {
    std::string Text;  // the shared string, or the number as written
    bool Number = false;
    std::string NumberFormat;
    bool Bold = false;
  };
  std::map<std::string, TCell> Cells;
  std::set<std::string> Merged;
};

// Follows the indexes that link the parts: a cell's "s" picks an xf, whose numFmtId and fontId
// pick the format code and the font; for type "s" the value is an index into the shared strings.
// Problems with the sheet or style XML are reported as test failures, but reading goes on.
TXlsxSheet ReadSheet(const std::string& AZip) {
  pugi::xml_document LSheet, LStrings, LStyles;
  const std::string LSheetXml = ZipMember(AZip, "xl/worksheets/sheet1.xml");
  const std::string LStringsXml = ZipMember(AZip, "xl/sharedStrings.xml");
  const std::string LStylesXml = ZipMember(AZip, "xl/styles.xml");
  EXPECT_TRUE(LSheet.load_string(LSheetXml.c_str()));
  // The result isn't checked, as a workbook without text cells may have no shared strings. A cell
  // that does point to a missing string makes LShared.at throw.
  LStrings.load_string(LStringsXml.c_str());
  EXPECT_TRUE(LStyles.load_string(LStylesXml.c_str()));
  std::vector<std::string> LShared;
  for (pugi::xml_node SI : LStrings.child("sst").children("si")) LShared.push_back(SI.child("t").text().get());
  std::map<int, std::string> LCodes;
  for (pugi::xml_node F : LStyles.child("styleSheet").child("numFmts").children("numFmt"))
    LCodes[F.attribute("numFmtId").as_int()] = F.attribute("formatCode").value();
  // The position in this list is the fontId that an xf refers to, so every font is added, bold or
  // not.
  std::vector<bool> LBoldFonts;
  for (pugi::xml_node F : LStyles.child("styleSheet").child("fonts").children("font"))
    LBoldFonts.push_back(bool(F.child("b")));
  std::vector<std::pair<std::string, bool>> LXfs;
  for (pugi::xml_node X : LStyles.child("styleSheet").child("cellXfs").children("xf")) {
    const int LFmt = X.attribute("numFmtId").as_int();
    const size_t LFont = X.attribute("fontId").as_uint();
    // Built-in formats aren't listed in numFmts, so their id stands in for the code: id 0 is kept
    // as "0", while a listed id gives its format code.
    LXfs.emplace_back(LCodes.count(LFmt) ? LCodes[LFmt] : std::to_string(LFmt),
                      LFont < LBoldFonts.size() && LBoldFonts[LFont]);
  }
  TXlsxSheet LResult;
  pugi::xml_node LWorksheet = LSheet.child("worksheet");
  for (pugi::xml_node Row : LWorksheet.child("sheetData").children("row"))
    for (pugi::xml_node C : Row.children("c")) {
      TXlsxSheet::TCell& LCell = LResult.Cells[C.attribute("r").value()];
      const std::string LType = C.attribute("t").value();
      const std::string LValue = C.child("v").text().get();
      if (LType == "s") LCell.Text = LShared.at(std::stoul(LValue));
      else {
        LCell.Text = LValue;
        // A styled cell without a value stays Number = false with empty text, so it isn't mistaken
        // for a zero.
        LCell.Number = !LValue.empty();
      }
      const size_t LStyle = C.attribute("s").as_uint();
      if (LStyle < LXfs.size()) {
        LCell.NumberFormat = LXfs[LStyle].first;
        LCell.Bold = LXfs[LStyle].second;
      }
    }
  for (pugi::xml_node M : LWorksheet.child("mergeCells").children("mergeCell"))
    LResult.Merged.insert(M.attribute("ref").value());
  return LResult;
}

TEST(fcxSliceXlsxExportTest, TheSheetHoldsNumbersHeadersAndMergedSpans) {
  TfcxSalesTestSlice LFixture;
  TfcxExportTestFolder LFolder("xlsx");
  const std::string LFile = LFolder.File("slice.xlsx");
  fcxExportSliceTableToXlsx(TfcxSliceTable::FromSlice(LFixture.Slice()), LFile);
  // A whole zip, with the parts a workbook needs.
  EXPECT_EQ(std::system(("unzip -tqq '" + LFile + "'").c_str()), 0);
  EXPECT_FALSE(ZipMember(LFile, "xl/workbook.xml").empty());
  const TXlsxSheet S = ReadSheet(LFile);
  // Rows: 1 years, 2 measures, 3 the grand total, 4 east/pear, 5 north total, 6 north/pear.
  // Columns: A region, B product, C/D the grand total, E/F 2023, G/H 2024.
  for (const char* LRange : {"C1:D1", "E1:F1", "G1:H1", "A3:B3", "A5:A7"})
    EXPECT_EQ(S.Merged.count(LRange), 1u) << LRange;
  // The Number column separates headers from values: the year 2023 is expected as a shared string,
  // while 16 and 7.25 are expected as numbers. B5 is the total under north, so it and its value in
  // F5 are bold, while the pear line below it is not.
  const struct {
    const char* Ref;
    const char* Text;
    bool Number;
    const char* Format;  // "" any
    bool Bold;
  } CCases[] = {
      {"C1", "Grand total", false, "", true},
      {"E1", "2023", false, "", false},
      {"E2", "Qty", false, "", false},
      {"A3", "Grand total", false, "", true},
      {"A5", "north", false, "", false},
      {"B5", "Total", false, "", true},
      {"B6", "pear", false, "", false},
      {"C3", "16", true, "", true},
      {"D3", "7.25", true, "#,##0.00", true},
      {"E6", "5", true, "", false},
      {"F6", "1.5", true, "#,##0.00", false},
      {"F5", "4.5", true, "#,##0.00", true},
  };
  for (const auto& C : CCases) {
    SCOPED_TRACE(C.Ref);
    // Looked up with count first, because Cells.at on a missing reference would throw and end the
    // whole test.
    ASSERT_EQ(S.Cells.count(C.Ref), 1u);
    const TXlsxSheet::TCell& LCell = S.Cells.at(C.Ref);
    EXPECT_EQ(LCell.Text, C.Text);
    EXPECT_EQ(LCell.Number, C.Number);
    // An empty Format skips only this check; text, number and boldness are still compared.
    if (*C.Format) {
      EXPECT_EQ(LCell.NumberFormat, C.Format);
    }
    EXPECT_EQ(LCell.Bold, C.Bold);
  }
  // The empty cell of east in 2023 holds no value.
  EXPECT_TRUE(S.Cells.count("E4") == 0 || S.Cells.at("E4").Text.empty());
}

TEST(fcxSliceXlsxExportTest, DatesAreDatesAndSharesArePercentages) {
  TfcxValueTestSlice V;
  const int LDay = V.AddMeasure("day", af_Max);
  V.AddMeasure("amount", af_Sum);
  const int LShare = V.AddMeasure("amount", af_Sum);
  V.M().GetMeasure(LShare)->SetDisplayAs(da_GrandTotalPercent);
  V.M().GetMeasure(LDay)->SetCaption("Last day");
  // Puts the measures on the columns, so that the three measures of the grand total stand side by
  // side in B, C and D.
  V.Slice().XAxisContainer()->InsertMeasuresField(1);
  TfcxExportTestFolder LFolder("xlsxdates");
  const std::string LFile = LFolder.File("v.xlsx");
  const TfcxSliceTable T = TfcxSliceTable::FromSlice(V.Slice());
  fcxExportSliceTableToXlsx(T, LFile);
  const TXlsxSheet S = ReadSheet(LFile);
  // The grand-total line: row 3; columns B..D the grand total's three measures.
  ASSERT_EQ(S.Cells.count("B3"), 1u);
  const TXlsxSheet::TCell& LDate = S.Cells.at("B3");
  EXPECT_TRUE(LDate.Number);
  // The sheet stores a date as a plain day number, and it must equal the one EncodeDate gives;
  // only the number format makes it look like a date.
  EXPECT_EQ(std::stod(LDate.Text), rtl::EncodeDate(2024, 3, 1));
  EXPECT_NE(LDate.NumberFormat.find("yy"), std::string::npos) << LDate.NumberFormat;
  const TXlsxSheet::TCell& LPercent = S.Cells.at("D3");
  EXPECT_TRUE(LPercent.Number);
  // The grand total is the whole of itself, so the share is stored as the fraction 1.0 and not as
  // 100; the format "0.00%" does the scaling on display.
  EXPECT_DOUBLE_EQ(std::stod(LPercent.Text), 1.0);
  EXPECT_EQ(LPercent.NumberFormat, "0.00%");
}

TEST(fcxSliceXlsxExportTest, AFailedWriteRaisesAndLeavesNoFile) {
  TfcxSalesTestSlice LFixture;
  const TfcxSliceTable T = TfcxSliceTable::FromSlice(LFixture.Slice());
  TfcxExportTestFolder LFolder("xlsxfail");
  // The scratch workbook goes to a temporary folder of this test's own.
  const std::filesystem::path LScratch = LFolder.Path() / "tmp";
  std::filesystem::create_directory(LScratch);
  const char* LOldTmp = std::getenv("TMPDIR");
  // Copied to a string, because the pointer from getenv may stop being valid once setenv changes
  // the variable.
  const std::string LKeptTmp = LOldTmp != nullptr ? LOldTmp : "";
  ::setenv("TMPDIR", LScratch.c_str(), 1);
  const std::string LFile = LFolder.File("missing/slice.xlsx");
  try {
    fcxExportSliceTableToXlsx(T, LFile);
    ADD_FAILURE() << "no error";
  } catch (const EfcError& E) {
    EXPECT_NE(std::string(E.what()).find(LFile), std::string::npos) << E.what();
  }
  // Put back before the checks below, so later tests in this process see the old setting. A
  // variable that was unset is removed again, not left as an empty string.
  if (LOldTmp != nullptr) ::setenv("TMPDIR", LKeptTmp.c_str(), 1);
  else ::unsetenv("TMPDIR");
  // The one entry is the "tmp" folder made above, so neither the target nor its missing folder was
  // created.
  EXPECT_EQ(LFolder.EntryCount(), 1);
  EXPECT_TRUE(std::filesystem::is_empty(LScratch));
}

}  // namespace
