/*
 * Starts the data module over a fresh temporary folder and checks which list files it names and
 * what it copies from an older version's folder. The fixture puts the ini file and the default
 * database into that folder too, and Start() passes it on as the base of the settings folder. The
 * prompt and the dialogs belong to the fixture, so they outlive the modules that the tests start.
 */
#include "workbench/windows/tsrDataModule.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "workbench/documents/tsrTools.h"
#include "workbench/windows/tsrPendingServerDialogs.h"
#include "workbench/windows/tsrScriptedPrompt.h"

namespace fs = std::filesystem;

namespace {

class tsrDataModule : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X's in place, so the pattern has to be a writable string, and it
    // holds the real folder name afterwards.
    std::string pattern = (fs::temp_directory_path() / "tessar-data.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    FDir = pattern;
    FFiles.ReadPath = FFiles.WritePath = (FDir / "db.ini").string();
    FFiles.DefaultDatabase = (FDir / "repository.sqlite").string();
  }
  void TearDown() override { fs::remove_all(FDir); }

  std::unique_ptr<TtsrDataModuleForm> Start() {
    return std::make_unique<TtsrDataModuleForm>(FPrompt, FDialogs, FDir.string(), &FFiles);
  }
  static std::string Read(const fs::path& APath) {
    std::ifstream in(APath);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path FDir;
  TtsrDbIniFiles FFiles;
  TtsrScriptedPrompt FPrompt;
  // Built from FPrompt, so it must stay declared after it: members are constructed in the order of
  // declaration.
  TtsrPendingServerDialogs FDialogs{FPrompt};
};

TEST_F(tsrDataModule, TheSixKindsAndTheirListFiles) {
  const auto module = Start();
  const std::string folder =
      (FDir / "Corvel Soft" / "Orvo Tessar BI" / "version 3" / "recent files").string();
  EXPECT_EQ(module->SettingsFolder(), folder);
  EXPECT_FALSE(fs::exists(folder));  // made when a list is first written
  struct TCase {
    const char* Ext;
    const char* Title;
    const char* Recent;
    const char* Pinned;
  };
  const TCase cases[] = {
      {".wsol", "Solution Files", "recent_solutions.ini", "pinned_solutions.ini"},
      {".wdash", "Dashboard Files", "recent_dashboard.ini", "pinned_dashboard.ini"},
      {".wcb", "Cube Files", "recent_cubes.ini", "pinned_cubes.ini"},
      {".fr3", "Report Files", "recent_reports.ini", "pinned_reports.ini"},
      {".fp3", "Prepared Report Files", "recent_prepared.ini", "pinned_prepared.ini"},
      {".wqb", "Query Files", "recent_queries.ini", "pinned_queries.ini"},
  };
  // Records and cases are walked with one index, so the cases must stand in the order in which
  // FileRecords() gives the records.
  const auto records = module->FileRecords();
  for (size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(cases[i].Ext);
    EXPECT_EQ(records[i]->FFileExt, cases[i].Ext);
    EXPECT_EQ(records[i]->FFileTitle, cases[i].Title);
    EXPECT_EQ(records[i]->FRecentFileIni, folder + "/" + cases[i].Recent);
    EXPECT_EQ(records[i]->FPinnedFileIni, folder + "/" + cases[i].Pinned);
    EXPECT_EQ(module->RecordOfExtension(cases[i].Ext), records[i]);
  }
  // The lookup minds the case: ".wcb" finds its record, ".WCB" finds none.
  EXPECT_EQ(module->RecordOfExtension(".WCB"), nullptr);
  EXPECT_EQ(&module->FCubeFileRecord, records[2]);
  EXPECT_FALSE(module->ServerController().Connected());
}

TEST_F(tsrDataModule, TheOlderVersionsListsAreCopiedOnce) {
  const fs::path old = FDir / "Corvel Soft" / "Orvo Tessar BI" / "version 2" / "recent files";
  fs::create_directories(old);
  // The three leading bytes are the UTF-8 byte order mark, which the copy must carry over
  // unchanged.
  std::ofstream(old / "recent_cubes.ini") << "\xEF\xBB\xBF/data/a.wcb\n";
  std::ofstream(old / "pinned_cubes.ini") << "\xEF\xBB\xBF/data/b.wcb\n";
  {
    const auto module = Start();
    EXPECT_EQ(Read(module->FCubeFileRecord.FRecentFileIni), "\xEF\xBB\xBF/data/a.wcb\n");
    EXPECT_EQ(Read(module->FCubeFileRecord.FPinnedFileIni), "\xEF\xBB\xBF/data/b.wcb\n");
  }
  // The first start has already made the version 3 lists, so this later change in version 2 must
  // not reach them: the second start still reads a.wcb.
  std::ofstream(old / "recent_cubes.ini") << "\xEF\xBB\xBF/data/changed.wcb\n";
  const auto module = Start();
  EXPECT_EQ(Read(module->FCubeFileRecord.FRecentFileIni), "\xEF\xBB\xBF/data/a.wcb\n");
  EXPECT_FALSE(fs::exists(module->SettingsFolder() + ".copying"));
}

TEST_F(tsrDataModule, AFailedCopyIsIgnoredAndLeavesNoHalfFolder) {
  const fs::path base = FDir / "Corvel Soft" / "Orvo Tessar BI";
  fs::create_directories(base / "version 2" / "recent files");
  std::ofstream(base / "version 2" / "recent files" / "recent_cubes.ini") << "x\n";
  // A regular file of this name keeps "version 3/recent files" from being created below it, which
  // makes the copy fail.
  std::ofstream(base / "version 3") << "a file where the folder belongs";
  const auto module = Start();
  EXPECT_TRUE(fs::is_regular_file(base / "version 3"));
  EXPECT_EQ(module->FCubeFileRecord.FFileExt, ".wcb");
  rtl::TMemDataSet table;  // the program starts with empty lists
  EXPECT_EQ(LoadFileListToTable(table, module->FCubeFileRecord.FRecentFileIni), "");
  EXPECT_EQ(table.RecordCount(), 0);
}

}  // namespace
