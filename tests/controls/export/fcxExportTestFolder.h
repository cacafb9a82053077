// The export tests' folder for the files they write.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

// A fresh folder below the system's temporary folder, removed with its content at the end.
class TfcxExportTestFolder {
 public:
  explicit TfcxExportTestFolder(const std::string& AName)
      : FPath(std::filesystem::temp_directory_path() /
              ("tessar-" + AName + "-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(FPath);
    std::filesystem::create_directories(FPath);
  }
  ~TfcxExportTestFolder() {
    std::error_code LError;
    std::filesystem::permissions(FPath, std::filesystem::perms::owner_all, LError);
    std::filesystem::remove_all(FPath, LError);
  }
  std::string File(const std::string& AName) const { return (FPath / AName).string(); }
  const std::filesystem::path& Path() const { return FPath; }
  // The entries of the folder.
  int EntryCount() const {
    int N = 0;
    for ([[maybe_unused]] const auto& E : std::filesystem::directory_iterator(FPath)) ++N;
    return N;
  }

 private:
  std::filesystem::path FPath;
};
