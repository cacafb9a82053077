/*
 * Keeps a capped list of file paths in a text file and copies folder trees. Each list change reads
 * the whole file into a vector of lines, edits the vector and writes it all back, so nothing is
 * held in memory between calls. Failures inside the list code travel as text, with an empty string
 * for success, while the folder copy lets filesystem exceptions through. Nothing locks the list
 * file between the read and the write, so two changes made at once end with the later one.
 */
#include "workbench/documents/tsrTools.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::string Collapse(std::string APath) {
  for (int pass = 0; pass < 2; ++pass) {
    // The search starts over after each replacement, so longer runs shrink as well: "a////b"
    // becomes "a///b", "a//b" and then "a/b".
    for (size_t at; (at = APath.find("//")) != std::string::npos;) APath.replace(at, 2, "/");
  }
  return APath;
}

std::string Trim(const std::string& AText) {
  const size_t first = AText.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return AText.substr(first, AText.find_last_not_of(" \t\r\n") - first + 1);
}

// Temporary files and generated names are not worth remembering.
bool NotRecorded(const fs::path& APath) {
  // The stem drops the last extension, so "/x/{1F}.tsr" is judged by "{1F}".
  const std::string bare = Trim(APath.stem().string());
  const std::string folder = Trim(APath.parent_path().filename().string());
  return bare.empty() || bare[0] == '{' || folder == "tmp" || folder == "temp";
}

std::string SystemReason() { return std::strerror(errno); }

// A missing file is an empty list.
std::string ReadList(const std::string& AFile, std::vector<std::string>& ALines) {
  ALines.clear();
  std::error_code error;
  const fs::file_status status = fs::status(AFile, error);
  if (status.type() == fs::file_type::not_found) return {};
  // A folder or a device under the list's name is refused here, before the stream would try to
  // read it.
  if (error || status.type() != fs::file_type::regular) {
    return "The file list '" + AFile + "' is not a readable file";
  }
  std::ifstream in(AFile, std::ios::binary);
  if (!in) return "Cannot read the file list '" + AFile + "': " + SystemReason();
  std::stringstream content;
  content << in.rdbuf();
  if (in.bad()) return "Cannot read the file list '" + AFile + "': " + SystemReason();
  std::string text = content.str();
  // With a text shorter than the mark the comparison is simply unequal, so an empty file passes
  // through and gives no lines.
  if (text.compare(0, kBom.size(), kBom) == 0) text.erase(0, kBom.size());
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // Lists with Windows line ends are read too; a kept '\r' would make the exact path comparison
    // fail.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) ALines.push_back(std::move(line));
  }
  return {};
}

// The whole list or nothing: written beside the list file and renamed over it.
std::string WriteList(const std::string& AFile, const std::vector<std::string>& ALines) {
  std::error_code error;
  const fs::path target(AFile);
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), error);
  if (error) return "Cannot make the folder of the file list '" + AFile + "': " + error.message();
  const std::string temporary = AFile + ".tmp";
  {
    // The inner block closes the stream before the rename, so that the file is complete when it
    // takes the list's name.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << kBom;
    for (const std::string& line : ALines) out << line << '\n';
    out.flush();
    if (!out) {
      // The reason is taken before the removal, which may change errno.
      const std::string reason = SystemReason();
      fs::remove(temporary, error);
      return "Cannot write the file list '" + AFile + "': " + reason;
    }
  }
  fs::rename(temporary, target, error);
  if (error) {
    std::error_code ignored;
    // A separate error code is used here, so that the rename's reason survives for the message.
    fs::remove(temporary, ignored);
    return "Cannot write the file list '" + AFile + "': " + error.message();
  }
  return {};
}

}  // namespace

std::string AddToFileList(const std::string& AListFile, const std::string& APath) {
  const std::string listFile = Collapse(AListFile);
  const std::string path = Collapse(APath);
  if (NotRecorded(fs::path(path))) return {};
  std::vector<std::string> lines;
  if (std::string error = ReadList(listFile, lines); !error.empty()) return error;
  const auto found = std::find(lines.begin(), lines.end(), path);
  std::error_code ignored;
  if (fs::exists(path, ignored)) {
    // The erase comes before the insert, because an insert would invalidate the found position. A
    // path already listed thus moves to the top instead of appearing twice.
    if (found != lines.end()) lines.erase(found);
    lines.insert(lines.begin(), path);
  } else if (found != lines.end()) {
    lines.erase(found);
  }
  if (lines.size() > static_cast<size_t>(kFileListLimit)) lines.resize(kFileListLimit);
  return WriteList(listFile, lines);
}

// Both arguments are used as given, without the slash folding of AddToFileList, so APath must be
// spelled as the list holds it.
std::string RemoveFromFileList(const std::string& AListFile, const std::string& APath) {
  std::vector<std::string> lines;
  if (std::string error = ReadList(AListFile, lines); !error.empty()) return error;
  const auto found = std::find(lines.begin(), lines.end(), APath);
  if (found == lines.end()) return {};
  lines.erase(found);
  return WriteList(AListFile, lines);
}

std::string LoadFileListToTable(rtl::TMemDataSet& ATable, const std::string& AListFile) {
  // Closed before the read, so that an early return leaves no old rows on show.
  ATable.Close();
  std::vector<std::string> lines;
  if (std::string error = ReadList(AListFile, lines); !error.empty()) return error;
  ATable.ClearFieldDefs();
  ATable.AddFieldDef("FileName", rtl::ftWideString, 500);
  ATable.AddFieldDef("FilePath", rtl::ftWideString, 1000);
  ATable.CreateDataSet();
  for (const std::string& line : lines) {
    const size_t slash = line.rfind('/');
    // "/home/a/x.tsr" splits into the folder "/home/a/" and the name "x.tsr"; a line without a
    // slash gets an empty folder.
    const std::string folder = slash == std::string::npos ? std::string() : line.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? line : line.substr(slash + 1);
    ATable.AppendRecord({rtl::Variant(name), rtl::Variant(folder)});
  }
  ATable.First();
  return {};
}

void CopyFolder(const std::string& ASource, const std::string& ATarget) {
  fs::create_directories(ATarget);
  for (const fs::directory_entry& entry : fs::directory_iterator(ASource)) {
    // symlink_status describes the link itself, so a link matches neither branch below and is
    // skipped, as are sockets and pipes.
    const fs::file_status status = entry.symlink_status();
    const fs::path target = fs::path(ATarget) / entry.path().filename();
    if (fs::is_directory(status)) {
      CopyFolder(entry.path().string(), target.string());
    } else if (fs::is_regular_file(status)) {
      fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing);
    }
  }
}
