/*
 * Exports one sales slice in every kind of the case table and recognises each file by its first
 * bytes. It then makes an export fail and checks that the target and the folder are left as they
 * were.
 */
#include "controls/export/fcxSliceExport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "cube_store/base/fcxError.h"
#include "tests/controls/export/fcxExportTestFolder.h"
#include "tests/controls/support/fcxSalesTestSlice.h"

namespace {

// Cuts the result to the bytes really read, so a short file gives a shorter string and a file that
// cannot be opened an empty one, rather than zero bytes as padding.
std::string Head(const std::string& AFile, size_t ACount) {
  std::ifstream LIn(AFile, std::ios::binary);
  std::string L(ACount, '\0');
  LIn.read(L.data(), static_cast<std::streamsize>(ACount));
  L.resize(static_cast<size_t>(LIn.gcount()));
  return L;
}

TEST(fcxSliceExportTest, EveryKindWritesItsFormAndAFailureKeepsTheOldFile) {
  TfcxSalesTestSlice LFixture;
  TfcxExportTestFolder LFolder("export");
  const struct {
    TfcxSliceExportKind Kind;
    const char* Start;
  } CCases[] = {
      {TfcxSliceExportKind::TabSeparated, "\t\tGrand total"},
      {TfcxSliceExportKind::PlainText, "              Grand total"},
      {TfcxSliceExportKind::Xlsx, "PK"},
      {TfcxSliceExportKind::Xml, "<?xml"},
      {TfcxSliceExportKind::Pdf, "%PDF-"},
  };
  for (const auto& C : CCases) {
    const std::string LFile = LFolder.File(std::string("s") + fcxSliceExportExtension(C.Kind));
    SCOPED_TRACE(LFile);
    fcxExportSlice(LFixture.Slice(), C.Kind, LFile);
    EXPECT_EQ(Head(LFile, std::string(C.Start).size()), C.Start);
  }
  EXPECT_EQ(LFolder.EntryCount(), 4);  // both texts are .txt
  // A file that cannot be replaced stays as it was: a folder in the way of the target.
  std::filesystem::create_directory(LFolder.File("busy.xlsx"));
  EXPECT_THROW(fcxExportSlice(LFixture.Slice(), TfcxSliceExportKind::Xlsx, LFolder.File("busy.xlsx")),
               EfcError);
  EXPECT_TRUE(std::filesystem::is_directory(LFolder.File("busy.xlsx")));
  // Four files and the blocking folder make five entries, so the failed export left no partial
  // file behind.
  EXPECT_EQ(LFolder.EntryCount(), 5);
}

}  // namespace
