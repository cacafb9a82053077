/*
 * Exports slices to PDF and reads the files back with the pdfinfo and pdftotext tools, so page
 * counts and texts are judged independently of the exporter. A large slice shows the paging, a
 * small one the single page, and a target in a folder that does not exist shows the failure.
 */
#include "controls/export/fcxSlicePdfExport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "cube_store/base/fcxError.h"
#include "tests/controls/export/fcxExportBigSlice.h"
#include "tests/controls/export/fcxExportTestFolder.h"
#include "tests/controls/support/fcxCommandOutput.h"
#include "tests/controls/support/fcxSalesTestSlice.h"

namespace {

// Returns -1 when the output has no page count, as for a missing file or tool. The 6 skips the
// label "Pages:", and stoi passes over the blanks after it.
int PdfPages(const std::string& AFile) {
  const std::string LInfo = fcxCommandOutput("pdfinfo '" + AFile + "' 2>/dev/null");
  const size_t P = LInfo.find("Pages:");
  return P == std::string::npos ? -1 : std::stoi(LInfo.substr(P + 6));
}

// The same number as first and last page limits the text to that page, and the "-" sends it to
// standard output.
std::string PdfPageText(const std::string& AFile, int APage) {
  const std::string N = std::to_string(APage);
  return fcxCommandOutput("pdftotext -layout -f " + N + " -l " + N + " '" + AFile + "' - 2>/dev/null");
}

TEST(fcxSlicePdfExportTest, PagesRepeatTheHeadersAndAreNumbered) {
  TfcxExportBigSlice LBig;
  const TfcxSliceTable T = TfcxSliceTable::FromSlice(LBig.Slice());
  TfcxExportTestFolder LFolder("pdf");
  const std::string LFile = LFolder.File("big.pdf");
  TfcxSlicePdfOptions LOptions;
  LOptions.Print.Title = "Amounts by item and year";
  const int LPages = fcxExportSliceTableToPdf(T, LFile, LOptions);
  // 300 items do not fit one page, nor do 40 years: bands down and across.
  EXPECT_GT(LPages, 4);
  EXPECT_EQ(PdfPages(LFile), LPages);
  const std::string LFirst = PdfPageText(LFile, 1);
  // The last text is the amount of item 1 in the year 2000: 1000 + 1 x 3.25 + 0 = 1003.25, shown
  // with a thousands separator.
  for (const char* LText :
       {"Amounts by item and year", "Grand total", "2000", "Amount", "item 001", "1,003.25"})
    EXPECT_NE(LFirst.find(LText), std::string::npos) << LText;
  EXPECT_NE(LFirst.find("Page 1 of " + std::to_string(LPages)), std::string::npos);
  EXPECT_EQ(LFirst.find("item 300"), std::string::npos);
  // The second page goes on down the rows under the same column headers.
  const std::string LSecond = PdfPageText(LFile, 2);
  // The year 2000 is still there while item 001 is gone, so the pages run down all the rows before
  // they move across to later years.
  EXPECT_NE(LSecond.find("2000"), std::string::npos);
  EXPECT_EQ(LSecond.find("item 001"), std::string::npos);
  EXPECT_NE(LSecond.find("Page 2 of"), std::string::npos);
  // The last page holds the last columns beside the repeated row headers.
  const std::string LLast = PdfPageText(LFile, LPages);
  EXPECT_NE(LLast.find("2039"), std::string::npos);
  EXPECT_NE(LLast.find("item 300"), std::string::npos);
  // The first year must be missing here: the row headers are repeated on this page, but the column
  // headers are those of its own columns.
  EXPECT_EQ(LLast.find("2000"), std::string::npos);
}

TEST(fcxSlicePdfExportTest, ASmallSliceIsOnePage) {
  TfcxSalesTestSlice LFixture;
  TfcxExportTestFolder LFolder("pdfsmall");
  const std::string LFile = LFolder.File("s.pdf");
  EXPECT_EQ(fcxExportSliceTableToPdf(TfcxSliceTable::FromSlice(LFixture.Slice()), LFile), 1);
  std::ifstream LIn(LFile, std::ios::binary);
  std::string LHead(5, '\0');
  LIn.read(LHead.data(), 5);
  EXPECT_EQ(LHead, "%PDF-");
  EXPECT_EQ(PdfPages(LFile), 1);
  const std::string LText = PdfPageText(LFile, 1);
  for (const char* L : {"north", "plum", "Qty", "Price", "7.25", "Page 1 of 1"})
    EXPECT_NE(LText.find(L), std::string::npos) << L;
}

TEST(fcxSlicePdfExportTest, AFailedWriteRaisesAndLeavesNoFile) {
  TfcxSalesTestSlice LFixture;
  TfcxExportTestFolder LFolder("pdffail");
  EXPECT_THROW(fcxExportSliceTableToPdf(TfcxSliceTable::FromSlice(LFixture.Slice()),
                                        LFolder.File("missing/s.pdf")),
               EfcError);
  // Neither the missing subfolder nor a partial file may have been created.
  EXPECT_EQ(LFolder.EntryCount(), 0);
}

}  // namespace
