/*
 * Holds connection parameters as an ordered list of lines and finds a value by scanning for the
 * first line with a matching name. The list is the only state, so edits by line and by name act on
 * the same data. Add and SetValues refuse line breaks, while SetText splits at them, so no stored
 * line contains one.
 */
#include "platform/db/rtlConnectionParams.h"

#include "platform/base/rtlExceptions.h"
#include "platform/base/rtlText.h"
#include "platform/data/rtlDataSet.h"

namespace rtl {

namespace {

bool HasLineBreak(std::string_view AText) {
  return AText.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace

const std::string& TConnectionParams::Lines(int AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) {
    throw EListError("Line index out of range (" + std::to_string(AIndex) + ")");
  }
  return FLines[AIndex];
}

// Adds no break after the last line. Feeding the result to SetText restores the list, except for
// empty lines, which Add accepts and SetText drops.
std::string TConnectionParams::Text() const {
  std::string result;
  for (size_t i = 0; i < FLines.size(); ++i) {
    if (i > 0) result += '\n';
    result += FLines[i];
  }
  return result;
}

void TConnectionParams::SetText(std::string_view AText) {
  FLines.clear();
  size_t start = 0;
  // After a final line break start equals the size; substr then gives an empty piece and the loop
  // ends. In "a=1\r\nb=2" the empty piece between CR and LF is dropped the same way.
  while (start <= AText.size()) {
    const size_t end = AText.find_first_of("\r\n", start);
    const std::string_view line =
        AText.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!line.empty()) FLines.emplace_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
}

void TConnectionParams::Add(std::string ALine) {
  if (HasLineBreak(ALine)) throw EDatabaseError("A connection parameter cannot hold a line break");
  FLines.push_back(std::move(ALine));
}

int TConnectionParams::IndexOfName(std::string_view AName) const {
  for (size_t i = 0; i < FLines.size(); ++i) {
    const std::string_view line = FLines[i];
    const size_t eq = line.find('=');
    // Lines without "=" have no name and are passed over. Spaces count, so "user =x" is not found
    // as "user".
    if (eq != std::string_view::npos && SameAsciiText(line.substr(0, eq), AName)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

std::string TConnectionParams::Values(std::string_view AName) const {
  const int index = IndexOfName(AName);
  if (index < 0) return {};
  const std::string& line = FLines[index];
  // Cuts at the first "=" only: "opt=a=b" gives "a=b".
  return line.substr(line.find('=') + 1);
}

void TConnectionParams::SetValues(std::string_view AName, std::string_view AValue) {
  if (AName.empty() || AName.find('=') != std::string_view::npos || HasLineBreak(AName)) {
    throw EDatabaseError("Invalid connection parameter name '" + std::string(AName) + "'");
  }
  if (HasLineBreak(AValue)) {
    throw EDatabaseError("The value of connection parameter '" + std::string(AName) +
                         "' cannot hold a line break");
  }
  const int index = IndexOfName(AName);
  if (AValue.empty()) {
    // Only the first match goes; a later line with the same name then becomes the one Values
    // finds.
    if (index >= 0) FLines.erase(FLines.begin() + index);
    return;
  }
  std::string line = std::string(AName) + "=" + std::string(AValue);
  if (index >= 0) {
    FLines[index] = std::move(line);
  } else {
    FLines.push_back(std::move(line));
  }
}

}  // namespace rtl
