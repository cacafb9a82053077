/*
 * Saves and loads the settings of the repository connection through real files in a temporary
 * folder. SaveDbIni writes a connection to the paths in FFiles; LoadDbIni fills another connection
 * from them and tells whether a file was found and whether the password must be asked. A stored
 * password can be read back only with the key it was encrypted with, so the tests loosen, delete
 * and exchange the key file.
 */
#include "workbench/repository/tsrDbIni.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/dbTestSupport.h"

namespace fs = std::filesystem;

namespace {

class tsrDbIni : public ::testing::Test {
 protected:
  void SetUp() override {
    // The config folder is not created here, so SaveDbIni has to make it; a test that writes the
    // settings file itself creates the folder first.
    FFiles.ReadPath = FFiles.WritePath = (FDir.Path() / "config" / "db.ini").string();
    FFiles.KeyFile = (FDir.Path() / "config" / "db.key").string();
    FFiles.DefaultDatabase = (FDir.Path() / "repository.sqlite").string();
  }
  std::string Written() const {
    std::ifstream in(FFiles.WritePath);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  rtl::test::TTempDir FDir;
  TtsrDbIniFiles FFiles;
};

TEST_F(tsrDbIni, WithoutAFileTheRepositoryIsTheDefaultSqliteFile) {
  rtl::TDBConnection connection;
  EXPECT_FALSE(LoadDbIni(FFiles, connection).Found);
  EXPECT_EQ(connection.DriverName(), "SQLite");
  EXPECT_EQ(connection.Params().Values("Database"), FFiles.DefaultDatabase);
}

TEST_F(tsrDbIni, APasswordIsKeptEncryptedOrAsked) {
  // Holds characters that have a meaning in settings files, so the round trip also covers
  // splitting at the equals sign.
  const std::string password = "pw with = and ; 'quotes'";
  rtl::TDBConnection connection;
  connection.SetDriverName("PG");
  connection.Params().SetValues("Server", "db.example");
  connection.Params().SetValues("User_Name", "analyst");
  connection.Params().SetValues("Password", password);

  SaveDbIni(FFiles, connection, true);
  EXPECT_EQ(Written().find(password), std::string::npos);
  EXPECT_NE(Written().find("DriverID=PG\n"), std::string::npos);
  EXPECT_NE(Written().find("Password=enc:"), std::string::npos);
  struct stat info {};
  ASSERT_EQ(stat(FFiles.KeyFile.c_str(), &info), 0);
  // The mask drops the file type bits of st_mode; 0600 gives read and write access to the owner
  // alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(FFiles.WritePath.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  rtl::TDBConnection loaded;
  const TtsrDbIniLoad load = LoadDbIni(FFiles, loaded);
  EXPECT_TRUE(load.Found);
  EXPECT_FALSE(load.AskPassword);
  EXPECT_EQ(loaded.DriverName(), "PG");
  EXPECT_EQ(loaded.Params().Values("Password"), password);
  EXPECT_EQ(loaded.Params().Values("User_Name"), "analyst");
  // The driver goes into DriverName and is not repeated among the parameters.
  EXPECT_EQ(loaded.Params().Values("DriverID"), "");

  // A key file others can read is refused; another key does not decrypt.
  chmod(FFiles.KeyFile.c_str(), 0644);
  EXPECT_THROW(LoadDbIni(FFiles, loaded), rtl::Exception);
  fs::remove(FFiles.KeyFile);
  EXPECT_THROW(LoadDbIni(FFiles, loaded), rtl::Exception);
  SaveDbIni(FFiles, connection, true);  // a new key
  const std::string first = Written();
  // The text in first belongs to the key deleted here. The next save makes another key, so putting
  // first back pairs the old text with the wrong key.
  fs::remove(FFiles.KeyFile);
  SaveDbIni(FFiles, connection, true);
  std::ofstream(FFiles.WritePath) << first;
  EXPECT_THROW(LoadDbIni(FFiles, loaded), rtl::Exception);

  SaveDbIni(FFiles, connection, false);
  EXPECT_EQ(Written().find(password), std::string::npos);
  EXPECT_EQ(Written().find("Password="), std::string::npos);
  rtl::TDBConnection asked;
  EXPECT_TRUE(LoadDbIni(FFiles, asked).AskPassword);
  // The wish to be asked is reported through AskPassword and kept out of the connection's
  // parameters.
  EXPECT_EQ(asked.Params().Values("PasswordPrompt"), "");
}

TEST_F(tsrDbIni, AClearPasswordOfAnOlderFileIsUsedAsItStands) {
  fs::create_directories(fs::path(FFiles.ReadPath).parent_path());
  // The literal is split because the D of DriverID is a hex digit and would otherwise be read as
  // part of the escape before it. The byte order mark and the carriage returns must not end up in
  // names or values.
  std::ofstream(FFiles.ReadPath) << "\xEF\xBB\xBF" "DriverID=SQLite\r\nDatabase=/x.db\r\nPassword=plain\r\n";
  rtl::TDBConnection connection;
  LoadDbIni(FFiles, connection);
  EXPECT_EQ(connection.DriverName(), "SQLite");
  EXPECT_EQ(connection.Params().Values("Database"), "/x.db");
  EXPECT_EQ(connection.Params().Values("Password"), "plain");
}

TEST(tsrDbIniFiles, ReadBesideTheProgramOnlyWhenThereWrittenToTheConfigFolder) {
  rtl::test::TTempDir dir;
  setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
  const TtsrDbIniFiles files = DefaultDbIniFiles("/settings");
  const std::string config = (dir.Path() / "Corvel Soft" / "Orvo Tessar BI").string();
  EXPECT_EQ(files.WritePath, config + "/db.ini");
  EXPECT_EQ(files.KeyFile, config + "/db.key");
  EXPECT_EQ(files.ReadPath, files.WritePath);  // no db/db.ini beside the test program
  EXPECT_EQ(files.DefaultDatabase, "/settings/repository.sqlite");
  unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
