// The report pack's string-resource table: user-visible texts looked up by key. Keys match
// without regard to (ASCII) case; a missing key yields the key itself. The table starts from the
// built-in English texts and takes further entries at run time (engine script templates, other
// languages). Not synchronised: fill it before several threads read it.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

struct TrpStringEntry {
  std::string_view Name;
  std::string_view Value;
};

class TrpStringResources {
 public:
  // An empty table.
  TrpStringResources() = default;
  explicit TrpStringResources(std::span<const TrpStringEntry> ATable);

  // The built-in English texts.
  static std::span<const TrpStringEntry> EnglishTable();

  // Adds an entry or replaces the value of the entry with that key (in any case).
  void Add(std::string_view AName, std::string_view AValue);
  void AddTable(std::span<const TrpStringEntry> ATable);

  // The text of AName, or AName itself when no entry has that key; a leading "!" of the result
  // is removed.
  std::string Get(std::string_view AName) const;
  bool Contains(std::string_view AName) const;
  int Count() const { return static_cast<int>(FTexts.size()); }

 private:
  std::unordered_map<std::string, std::string> FTexts;  // by ASCII-lower-case key
};
