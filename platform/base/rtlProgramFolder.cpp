/*
 * Resolves the /proc/self/exe link to find the executable's folder; a failure gives an empty
 * string, not an exception.
 */
#include "platform/base/rtlProgramFolder.h"

#include <filesystem>
#include <system_error>

namespace rtl {

std::string ProgramFolder() {
  std::error_code LError;
  const std::filesystem::path LExe = std::filesystem::read_symlink("/proc/self/exe", LError);
  return LError ? std::string() : LExe.parent_path().string();
}

}  // namespace rtl
