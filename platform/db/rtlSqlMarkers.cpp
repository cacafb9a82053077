/*
 * Reads an SQL text once from left to right, building the parameter list and the driver's text
 * together. Quoted runs, comments and two-character operators are consumed whole, so a colon
 * inside them never reaches the marker branch. Names are merged ignoring case, while each marker
 * gets a numbered name of its own, and Occurrences links the two.
 */
#include "platform/db/rtlSqlMarkers.h"

#include "platform/base/rtlCollation.h"

namespace rtl {

namespace {

bool IsAsciiLetter(char C) { return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z'); }
// The cast matters where char is signed: without it, bytes from 0x80 up would be negative and fail
// the test.
bool IsNameStart(char C) {
  return IsAsciiLetter(C) || C == '_' || static_cast<unsigned char>(C) >= 0x80;
}
bool IsNameChar(char C) { return IsNameStart(C) || (C >= '0' && C <= '9'); }

// The end of a quoted run that starts at AStart (the opening quote); a doubled quote stays inside.
size_t QuotedEnd(std::string_view ASql, size_t AStart) {
  const char quote = ASql[AStart];
  size_t i = AStart + 1;
  while (i < ASql.size()) {
    if (ASql[i] == quote) {
      if (i + 1 < ASql.size() && ASql[i + 1] == quote) {
        i += 2;
        continue;
      }
      return i + 1;
    }
    ++i;
  }
  return ASql.size();
}

}  // namespace

std::string DriverMarkerName(size_t AIndex) { return "p" + std::to_string(AIndex + 1); }

TSqlMarkers ScanSqlMarkers(std::string_view ASql) {
  TSqlMarkers result;
  std::string& out = result.DriverText;
  out.reserve(ASql.size());
  size_t i = 0;
  while (i < ASql.size()) {
    const char c = ASql[i];
    const char next = i + 1 < ASql.size() ? ASql[i + 1] : '\0';
    if (c == '\'' || c == '"' || c == '`') {
      const size_t end = QuotedEnd(ASql, i);
      const std::string_view quoted = ASql.substr(i, end - i);
      if (c != '\'' && quoted.find(':') != std::string_view::npos) result.ColonInQuotedName = true;
      out.append(quoted);
      i = end;
    } else if (c == '-' && next == '-') {
      const size_t end = ASql.find('\n', i);
      i = end == std::string_view::npos ? ASql.size() : end;  // the line end is kept
    } else if (c == '/' && next == '*') {
      const size_t end = ASql.find("*/", i + 2);
      i = end == std::string_view::npos ? ASql.size() : end + 2;
      out += ' ';
    } else if (c == ':' && (next == ':' || next == '=')) {
      // Both characters go at once; otherwise the second colon of "a::int" would be read as the
      // marker ":int".
      out += c;
      out += next;
      i += 2;
    } else if (c == ':' && IsNameStart(next)) {
      size_t end = i + 1;
      while (end < ASql.size() && IsNameChar(ASql[end])) ++end;
      const std::string_view name = ASql.substr(i + 1, end - i - 1);
      int index = -1;
      for (size_t n = 0; n < result.Names.size(); ++n) {
        if (CompareText(result.Names[n], name) == 0) {
          index = static_cast<int>(n);
          break;
        }
      }
      if (index < 0) {
        index = static_cast<int>(result.Names.size());
        result.Names.emplace_back(name);
      }
      out += ':';
      // The count before the push is this marker's 0-based place: ":x, :X, :y" becomes ":p1, :p2,
      // :p3", with Names x, y and Occurrences 0, 0, 1.
      out += DriverMarkerName(result.Occurrences.size());
      result.Occurrences.push_back(index);
      i = end;
    } else {
      out += c;
      ++i;
    }
  }
  return result;
}

}  // namespace rtl
