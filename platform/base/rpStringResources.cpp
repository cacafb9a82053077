/*
 * Stores and looks up texts under a key folded to ASCII lower case; adding, getting and testing
 * share FoldKey, so they agree on which keys are the same.
 */
#include "platform/base/rpStringResources.h"

namespace {

// Keys are ASCII identifiers; folding only ASCII keeps the match independent of the locale.
std::string FoldKey(std::string_view AName) {
  std::string LKey(AName);
  for (char& C : LKey)
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
  return LKey;
}

}  // namespace

TrpStringResources::TrpStringResources(std::span<const TrpStringEntry> ATable) { AddTable(ATable); }

void TrpStringResources::Add(std::string_view AName, std::string_view AValue) {
  FTexts.insert_or_assign(FoldKey(AName), std::string(AValue));
}

void TrpStringResources::AddTable(std::span<const TrpStringEntry> ATable) {
  // An upper bound, since entries whose key is already present replace a text and add none.
  FTexts.reserve(FTexts.size() + ATable.size());
  for (const TrpStringEntry& LEntry : ATable) Add(LEntry.Name, LEntry.Value);
}

std::string TrpStringResources::Get(std::string_view AName) const {
  const auto LFound = FTexts.find(FoldKey(AName));
  std::string_view LText = LFound == FTexts.end() ? AName : std::string_view(LFound->second);
  // One mark goes, so "!!a" gives "!a". A missing key is treated alike: "!x" without an entry
  // gives "x".
  if (!LText.empty() && LText.front() == '!') LText.remove_prefix(1);
  return std::string(LText);
}

bool TrpStringResources::Contains(std::string_view AName) const {
  return FTexts.contains(FoldKey(AName));
}
