// The parameters of a database connection as "name=value" lines (the name is the text before the
// first "="). Names are looked up ignoring ASCII case; a line is never split, so no value can carry
// another line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rtl {

class TConnectionParams {
 public:
  int Count() const { return static_cast<int>(FLines.size()); }
  // Raises EListError unless 0 <= AIndex < Count().
  const std::string& Lines(int AIndex) const;
  // The lines joined with "\n".
  std::string Text() const;
  // Replaces the lines by those of AText (split at CR, LF or CR LF; empty lines dropped).
  void SetText(std::string_view AText);
  // Raises EDatabaseError for a line holding CR or LF.
  void Add(std::string ALine);
  void Clear() { FLines.clear(); }

  // The value of the first line named AName; "" when there is none.
  std::string Values(std::string_view AName) const;
  // Replaces the value of the first line named AName or appends a line; an empty value removes the
  // line. Raises EDatabaseError for a name that is empty or holds "=", CR or LF, and for a value
  // holding CR or LF.
  void SetValues(std::string_view AName, std::string_view AValue);

 private:
  int IndexOfName(std::string_view AName) const;

  std::vector<std::string> FLines;
};

}  // namespace rtl
