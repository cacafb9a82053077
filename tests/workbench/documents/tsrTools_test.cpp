/*
 * Runs the list of recent files and the folder copy on real files in a temporary folder. Adding,
 * removing and loading work on one list file, newest path first, and report failure as text, with
 * an empty string for success. Raw returns that file byte for byte, and Lines splits it into
 * paths, so a test can compare the whole list. A path is recorded only if its file exists, which
 * is why File creates it before handing out the path.
 */
#include "workbench/documents/tsrTools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

class tsrTools : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tessar-tools.XXXXXX").string();
    // mkdtemp overwrites the X characters in place, so the template must be a writable string, and
    // pattern holds the real folder name only after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    FDir = pattern;
    FList = (FDir / "settings" / "recent files" / "recent_cubes.ini").string();
  }
  void TearDown() override { fs::remove_all(FDir); }

  // A file that exists, in folder AFolder of the test folder.
  std::string File(const std::string& AName, const std::string& AFolder = "docs") {
    fs::create_directories(FDir / AFolder);
    const fs::path path = FDir / AFolder / AName;
    // The temporary stream closes at the end of the statement, so the file is complete before its
    // path is returned.
    std::ofstream(path) << "x";
    return path.string();
  }
  std::string Raw() const {
    std::ifstream in(FList, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Empty while there is no list file.
  std::vector<std::string> Lines() const {
    if (!fs::exists(FList)) return {};
    std::string text = Raw();
    // The list file starts with a UTF-8 byte order mark, which is cut off below so that the first
    // line compares equal to a plain path.
    EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
    std::istringstream in(text.substr(3));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  fs::path FDir;
  std::string FList;
};

TEST_F(tsrTools, AddingMovesToTheTopAndKeepsTheNewestFifty) {
  std::vector<std::string> paths;
  for (int i = 0; i < 3; ++i) {
    paths.push_back(File("cube" + std::to_string(i) + ".wcb"));
    EXPECT_EQ(AddToFileList(FList, paths.back()), "");  // makes the folders and the file
  }
  EXPECT_EQ(Lines(), (std::vector<std::string>{paths[2], paths[1], paths[0]}));
  // Adding cube0 again moves it instead of duplicating it, which leaves cube1 as the oldest entry
  // for the checks at the end.
  EXPECT_EQ(AddToFileList(FList, paths[0]), "");
  EXPECT_EQ(Lines(), (std::vector<std::string>{paths[0], paths[2], paths[1]}));

  // Runs up to and including the limit: with a limit of 50 these are 48 files, which together with
  // the first three make 51.
  for (int i = 3; i <= kFileListLimit; ++i) {
    paths.push_back(File("cube" + std::to_string(i) + ".wcb"));
    AddToFileList(FList, paths.back());
  }
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), static_cast<size_t>(kFileListLimit));  // the 51st dropped the oldest
  EXPECT_EQ(lines.front(), paths.back());
  EXPECT_EQ(std::count(lines.begin(), lines.end(), paths[1]), 0);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), paths[0]), 1);
}

TEST_F(tsrTools, WhatIsRecordedAndWhatIsNot) {
  struct TCase {
    std::string Path;
    bool Recorded;
  };
  const std::string upper = File("Report.fr3", "Reports");
  const TCase cases[] = {
      {File("a.wcb", "temp"), false},
      {File("a.wcb", "tmp"), false},
      {File("a.wcb", "Temp"), true},  // the exact name only
      {File("a.wcb", "tmpfiles"), true},
      {File("{5F3A}.wcb"), false},
      {File(" .wcb"), false},
      {(FDir / "docs" / "gone.wcb").string(), false},  // no such file
      {upper, true},
      {File("report.fr3", "reports"), true},  // differs only in case: another file
  };
  for (const TCase& c : cases) {
    // The rows share one list, so a row counts as recorded when its path is now the first line. A
    // refused path leaves the earlier first line in place and still returns an empty string.
    SCOPED_TRACE(c.Path);
    EXPECT_EQ(AddToFileList(FList, c.Path), "");
    const std::vector<std::string> lines = Lines();
    EXPECT_EQ(!lines.empty() && lines.front() == c.Path, c.Recorded);
  }
  // The four rows marked true, in Temp, tmpfiles, Reports and reports, each keep a line of their
  // own.
  EXPECT_EQ(Lines().size(), 4u);
  // Doubled separators collapse.
  const std::string doubled = (FDir / "docs").string() + "//b.wcb";
  File("b.wcb");
  AddToFileList(FList, doubled);
  EXPECT_EQ(Lines().front(), (FDir / "docs" / "b.wcb").string());
}

TEST_F(tsrTools, AFileThatIsGoneLeavesTheListWhenAddedAgain) {
  const std::string kept = File("kept.wcb");
  const std::string gone = File("gone.wcb");
  AddToFileList(FList, kept);
  AddToFileList(FList, gone);
  fs::remove(gone);
  EXPECT_EQ(AddToFileList(FList, gone), "");
  EXPECT_EQ(Lines(), std::vector<std::string>{kept});
}

TEST_F(tsrTools, RemovingAndLoadingIntoATable) {
  const std::string first = File("first.wcb");
  const std::string second = File("second.wcb", "more");
  AddToFileList(FList, first);
  AddToFileList(FList, second);
  const std::string before = Raw();
  EXPECT_EQ(RemoveFromFileList(FList, (FDir / "docs" / "other.wcb").string()), "");
  // Removing a path that is not in the list leaves the file identical byte for byte.
  EXPECT_EQ(Raw(), before);

  fs::remove(first);  // a missing file stays in the table
  rtl::TMemDataSet table;
  // A field from an earlier use of the table; the count of 2 below shows that loading replaces the
  // definitions instead of adding to them.
  table.AddFieldDef("Old", rtl::ftInteger);
  EXPECT_EQ(LoadFileListToTable(table, FList), "");
  ASSERT_TRUE(table.Active());
  ASSERT_EQ(table.FieldCount(), 2);
  EXPECT_EQ(table.RecordCount(), 2);
  EXPECT_EQ(table.Fields(0)->FieldName(), "FileName");
  EXPECT_EQ(table.Fields(0)->Size(), 500);
  EXPECT_EQ(table.Fields(1)->Size(), 1000);
  EXPECT_EQ(table.FieldByName("FileName").Value().AsString(), "second.wcb");
  EXPECT_EQ(table.FieldByName("FilePath").Value().AsString(), (FDir / "more").string() + "/");
  table.Next();
  EXPECT_EQ(table.FieldByName("FileName").Value().AsString(), "first.wcb");

  EXPECT_EQ(RemoveFromFileList(FList, second), "");
  EXPECT_EQ(Lines(), std::vector<std::string>{first});
}

TEST_F(tsrTools, AnUnreadableListIsLeftAsItWasAndSaysWhy) {
  fs::create_directories(FList);  // a folder where the list file should be
  const std::string path = File("a.wcb");
  EXPECT_NE(AddToFileList(FList, path).find(FList), std::string::npos);
  EXPECT_NE(RemoveFromFileList(FList, path), "");
  rtl::TMemDataSet table;
  EXPECT_NE(LoadFileListToTable(table, FList), "");
  EXPECT_FALSE(table.Active());
  EXPECT_TRUE(fs::is_directory(FList));
  // Still being empty shows that the failed writes left no temporary file inside the folder
  // either.
  EXPECT_TRUE(fs::is_empty(FList));
}

TEST_F(tsrTools, CopyFolderCopiesTheTree) {
  File("recent_cubes.ini", "old");
  File("deep.txt", "old/sub/subsub");
  // The link points back to the folder being copied, so a copy that followed it would descend
  // without end. The last check follows links too, so it would also find a link that was merely
  // recreated.
  fs::create_directory_symlink(FDir / "old", FDir / "old" / "loop");
  CopyFolder((FDir / "old").string(), (FDir / "new" / "copy").string());
  EXPECT_TRUE(fs::is_regular_file(FDir / "new" / "copy" / "recent_cubes.ini"));
  EXPECT_TRUE(fs::is_regular_file(FDir / "new" / "copy" / "sub" / "subsub" / "deep.txt"));
  EXPECT_FALSE(fs::exists(FDir / "new" / "copy" / "loop"));
}

}  // namespace
