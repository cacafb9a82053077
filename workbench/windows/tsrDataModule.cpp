/*
 * Works out where the settings live, brings a version-2 folder forward when no version-3 one
 * exists, and fills six records with the paths of their list files. The constructor depends on
 * that order, because the repository client's default connection files are placed relative to the
 * settings folder. Lookups by extension scan the same six records.
 */
#include "workbench/windows/tsrDataModule.h"

#include <cstdlib>
#include <filesystem>

#include "workbench/documents/tsrTools.h"

namespace fs = std::filesystem;

std::string UserDataFolder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // Only an absolute XDG path counts; an empty or relative one falls through to HOME. With neither
  // usable the result is the relative path .local/share.
  if (xdg != nullptr && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  return (fs::path(home != nullptr ? home : "") / ".local" / "share").string();
}

std::string SettingsFolder(const std::string& AUserData, int AVersion) {
  return (fs::path(AUserData) / "Corvel Soft" / "Orvo Tessar BI" /
          ("version " + std::to_string(AVersion)) / "recent files")
      .string();
}

TtsrDataModuleForm::TtsrDataModuleForm(TtsrPrompt& APrompt, TtsrServerDialogs& ADialogs,
                                       std::string AUserData, const TtsrDbIniFiles* AFiles)
    : FUserData(std::move(AUserData)) {
  InitFileRecords();
  // The repository's default SQLite file lies in the version folder, beside "recent files".
  const std::string versionFolder = fs::path(FSettingsFolder).parent_path().string();
  FServerController = std::make_unique<TtsrServerController>(
      APrompt, ADialogs, AFiles != nullptr ? *AFiles : DefaultDbIniFiles(versionFolder));
}

TtsrDataModuleForm::~TtsrDataModuleForm() {
  // An exception that left a destructor would terminate the program.
  try {
    FServerController->UserConnect(false);
  } catch (const std::exception&) {
    // The program is ending; a connection that fails to close has nothing left to tell.
  }
}

void TtsrDataModuleForm::InitFileRecords() {
  // The leading :: picks the free function, which the member of the same name would otherwise
  // hide.
  FSettingsFolder = ::SettingsFolder(FUserData, 3);
  const std::string oldFolder = ::SettingsFolder(FUserData, 2);
  std::error_code error;
  // With an error code passed, a failed query reads as false instead of throwing. An existing
  // settings folder, even an empty one, prevents the copy.
  if (!fs::exists(FSettingsFolder, error) && fs::is_directory(oldFolder, error)) {
    // Copied beside its place and renamed into it, so that a failed copy leaves no half folder
    // that would stop the next start from copying again.
    const std::string partial = FSettingsFolder + ".copying";
    try {
      // Clears what an interrupted earlier start may have left, so that old and new files do not
      // mix.
      fs::remove_all(partial, error);
      CopyFolder(oldFolder, partial);
      fs::rename(partial, FSettingsFolder);
    } catch (const fs::filesystem_error&) {
      // Only file system errors end here; other exceptions pass on to the constructor's caller.
      fs::remove_all(partial, error);
    }
  }
  struct TKind {
    TtsrFileIniRecord* Record;
    const char* Ext;
    const char* Title;
    const char* Recent;
    const char* Pinned;
  };
  // One row for each kind; the record pointers let the loop below write straight into the members.
  const TKind kinds[] = {
      {&FSolutionFileRecord, ".wsol", "Solution Files", "recent_solutions.ini",
       "pinned_solutions.ini"},
      {&FDashboardFileRecord, ".wdash", "Dashboard Files", "recent_dashboard.ini",
       "pinned_dashboard.ini"},
      {&FCubeFileRecord, ".wcb", "Cube Files", "recent_cubes.ini", "pinned_cubes.ini"},
      {&FReportFileRecord, ".fr3", "Report Files", "recent_reports.ini", "pinned_reports.ini"},
      {&FPreparedFileRecord, ".fp3", "Prepared Report Files", "recent_prepared.ini",
       "pinned_prepared.ini"},
      {&FQueryFileRecord, ".wqb", "Query Files", "recent_queries.ini", "pinned_queries.ini"},
  };
  for (const TKind& kind : kinds) {
    kind.Record->FFileExt = kind.Ext;
    kind.Record->FFileTitle = kind.Title;
    kind.Record->FRecentFileIni = (fs::path(FSettingsFolder) / kind.Recent).string();
    kind.Record->FPinnedFileIni = (fs::path(FSettingsFolder) / kind.Pinned).string();
  }
}

// The pointers lead into this object and are valid only while it lives.
std::array<const TtsrFileIniRecord*, 6> TtsrDataModuleForm::FileRecords() const {
  return {&FSolutionFileRecord, &FDashboardFileRecord, &FCubeFileRecord,
          &FReportFileRecord,   &FPreparedFileRecord,  &FQueryFileRecord};
}

const TtsrFileIniRecord* TtsrDataModuleForm::RecordOfExtension(const std::string& AExtension) const {
  for (const TtsrFileIniRecord* record : FileRecords()) {
    // The comparison is exact: ".wcb" finds the cube record, while ".WCB" and "wcb" give nullptr.
    if (record->FFileExt == AExtension) return record;
  }
  return nullptr;
}
