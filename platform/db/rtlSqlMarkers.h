// The parameter markers of an SQL text: ":name" outside quoted text and comments. The scan gives
// the parameter list of a query (one entry per name, names compared ignoring case) and the text
// handed to the database driver, in which every marker has a name of its own so that one value can
// be bound to each occurrence of a parameter on every driver.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rtl {

struct TSqlMarkers {
  // The distinct parameter names in order of first appearance, spelled as first written.
  std::vector<std::string> Names;
  // For each marker in text order, its index in Names.
  std::vector<int> Occurrences;
  // The text with comments removed and the i-th marker (0-based) written as ":p<i+1>".
  std::string DriverText;
  // Whether a ':' stands inside a double-quoted or back-quoted identifier. Drivers that rewrite
  // markers themselves (all but SQLite) would take it for a marker.
  bool ColonInQuotedName = false;
};

// Markers: ':' followed by a letter, '_' or a non-ASCII character, then letters, digits, '_' and
// non-ASCII characters. Skipped: '...' texts, "..." and `...` identifiers (a doubled quote stays
// inside), -- comments to the end of the line, /* */ comments, the cast "::" and the assignment
// ":=". A comment becomes a blank (a line comment keeps its line end); an unterminated quote or
// comment runs to the end of the text.
TSqlMarkers ScanSqlMarkers(std::string_view ASql);

// The name of the marker occurrence AIndex (0-based) in DriverText, without the colon: "p1", ...
std::string DriverMarkerName(size_t AIndex);

}  // namespace rtl
