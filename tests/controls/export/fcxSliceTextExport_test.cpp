/*
 * Checks the two text forms of a slice table, tab-separated and laid out in columns, and the
 * function that writes them to a file. The strings are checked first, against the slice's own text
 * or by character positions. The written file must then hold the same bytes as the tab string.
 * Failed writes must raise an error that names the target and leave nothing new in the folder.
 */
#include "controls/export/fcxSliceTextExport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "cube_store/base/fcxError.h"
#include "tests/controls/export/fcxExportTestFolder.h"
#include "tests/controls/support/fcxSalesTestSlice.h"

namespace {

// Binary mode keeps CRLF as it is, so the comparison with the string in memory is byte for byte.
std::string ReadFile(const std::string& AName) {
  std::ifstream LFile(AName, std::ios::binary);
  std::stringstream LText;
  LText << LFile.rdbuf();
  return LText.str();
}

TEST(fcxSliceTextExportTest, TabTextIsTheSlicesPlainText) {
  TfcxSalesTestSlice LFixture;
  TfcxSlice& S = LFixture.Slice();
  const TfcxSliceTable LTable = TfcxSliceTable::FromSlice(S);
  // The slice cuts the empty last cell of a line; a table line keeps every cell.
  std::string LExpected = S.GetAsPlainText(0, 0, S.ColCount() - 1, S.RowCount() - 1);
  std::string LText = fcxSliceTableToTabText(LTable);
  // Brings both texts to one form: CR and trailing tabs go, and each line ends in a plain line
  // feed. "a\t\t\r\n" and "a\r\n" both become "a\n".
  auto LTrim = [](std::string A) {
    std::string R;
    std::istringstream L(A);
    for (std::string LLine; std::getline(L, LLine);) {
      if (!LLine.empty() && LLine.back() == '\r') LLine.pop_back();
      // For a line of tabs only, find_last_not_of gives npos; adding 1 wraps to 0 and the whole
      // line is erased.
      LLine.erase(LLine.find_last_not_of('\t') + 1);
      R += LLine + "\n";
    }
    return R;
  };
  EXPECT_EQ(LTrim(LText), LTrim(LExpected));

  TfcxExportTestFolder LFolder("textexport");
  fcxExportSliceTableToText(LTable, TfcxTextExportKind::TabSeparated, LFolder.File("s.txt"));
  EXPECT_EQ(ReadFile(LFolder.File("s.txt")), LText);
}

TEST(fcxSliceTextExportTest, PlainTextLaysTheGridOutInColumns) {
  TfcxSalesTestSlice LFixture;
  const std::string LText = fcxSliceTableToPlainText(TfcxSliceTable::FromSlice(LFixture.Slice()));
  std::istringstream LLines(LText);
  std::string L0, L1, L2;
  std::getline(LLines, L0);
  std::getline(LLines, L1);
  std::getline(LLines, L2);
  // Column headers start where the measure columns start, numbers end where their columns end.
  const size_t LQty = L1.find("Qty");
  ASSERT_NE(LQty, std::string::npos);
  EXPECT_EQ(L0.find("Grand total"), LQty);
  EXPECT_EQ(L2.find("Grand total"), 0u);
  // Both sides are the position just past a text: "16" is two characters long and "Qty" three.
  // With LQty at 20, "16" must start at 21, so that both end at 23.
  EXPECT_EQ(L2.find("16") + 2, LQty + 3);
}

TEST(fcxSliceTextExportTest, AFailedWriteRaisesAndLeavesNoFile) {
  TfcxSalesTestSlice LFixture;
  const TfcxSliceTable LTable = TfcxSliceTable::FromSlice(LFixture.Slice());
  TfcxExportTestFolder LFolder("textfail");
  // A folder that is not there, and one that is a file.
  fcxExportSliceTableToText(LTable, TfcxTextExportKind::PlainText, LFolder.File("file"));
  for (const std::string& LTarget : {LFolder.File("missing/s.txt"), LFolder.File("file/s.txt")})
    for (TfcxTextExportKind K : {TfcxTextExportKind::TabSeparated, TfcxTextExportKind::PlainText}) {
      SCOPED_TRACE(LTarget);
      try {
        fcxExportSliceTableToText(LTable, K, LTarget);
        ADD_FAILURE() << "no error";
      } catch (const EfcError& E) {
        // The message must contain the full target path, so the user can tell which file failed.
        EXPECT_NE(std::string(E.what()).find(LTarget), std::string::npos) << E.what();
      }
    }
  // The one entry is "file", written above on purpose; four failed exports must add nothing to it.
  EXPECT_EQ(LFolder.EntryCount(), 1);
}

}  // namespace
