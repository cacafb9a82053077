// The program's data module, made before the main window and living until the program ends: the
// six document kinds with their recent and pinned list files in the settings folder, and the one
// repository client that the pages share. It owns the client and refers to the prompt and the
// dialogs, which must outlive it.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "workbench/repository/tsrServerController.h"
#include "workbench/windows/tsrPrompt.h"

// One document kind: its extension (with the dot, lower case), its title (the open dialog's filter
// name) and the full paths of its two list files.
struct TtsrFileIniRecord {
  std::string FFileExt;
  std::string FFileTitle;
  std::string FRecentFileIni;
  std::string FPinnedFileIni;
};

// The per-user data folder: the XDG data location ($XDG_DATA_HOME, else ~/.local/share).
std::string UserDataFolder();
// AUserData + "/Corvel Soft/Orvo Tessar BI/version N/recent files".
std::string SettingsFolder(const std::string& AUserData, int AVersion = 3);

class TtsrDataModuleForm {
 public:
  // AUserData is the per-user data folder (tests pass their own). Runs InitFileRecords and makes
  // the repository client, whose connection file lies where DefaultDbIniFiles says (AFiles, when
  // given, instead).
  TtsrDataModuleForm(TtsrPrompt& APrompt, TtsrServerDialogs& ADialogs,
                     std::string AUserData = UserDataFolder(), const TtsrDbIniFiles* AFiles = nullptr);
  // Logs the repository user off.
  ~TtsrDataModuleForm();
  TtsrDataModuleForm(const TtsrDataModuleForm&) = delete;
  TtsrDataModuleForm& operator=(const TtsrDataModuleForm&) = delete;

  // Fills the six records with the list files of the settings folder. When that folder does not
  // exist and the version-2 folder does, the older one is copied there first; a failed copy
  // leaves no partial folder behind and the lists empty. Nothing is created otherwise: the list
  // routines make the folder when they first write.
  void InitFileRecords();

  const std::string& SettingsFolder() const { return FSettingsFolder; }
  TtsrServerController& ServerController() { return *FServerController; }
  // The six records in the order solution, dashboard, cube, report, prepared report, query.
  std::array<const TtsrFileIniRecord*, 6> FileRecords() const;
  // The record of the extension (lower case, with the dot), or nullptr.
  const TtsrFileIniRecord* RecordOfExtension(const std::string& AExtension) const;

  TtsrFileIniRecord FSolutionFileRecord;
  TtsrFileIniRecord FDashboardFileRecord;
  TtsrFileIniRecord FCubeFileRecord;
  TtsrFileIniRecord FReportFileRecord;
  TtsrFileIniRecord FPreparedFileRecord;
  TtsrFileIniRecord FQueryFileRecord;

 private:
  std::string FUserData;
  std::string FSettingsFolder;
  std::unique_ptr<TtsrServerController> FServerController;
};
