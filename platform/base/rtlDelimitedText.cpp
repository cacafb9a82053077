/*
 * Joins a list of strings into one comma-separated text and splits such a text back into a list.
 * DelimitedText decides item by item through NeedsQuotes, and SplitDelimitedText walks the text
 * once with a single index, taking a quoted or a bare item at each turn. Both rest on the same
 * delimiter, quote and blank characters, so a change to one side needs the same change on the
 * other.
 */
#include "platform/base/rtlDelimitedText.h"

namespace rtl {

namespace {

constexpr char CDelimiter = ',';
constexpr char CQuote = '"';

bool NeedsQuotes(std::string_view AItem) {
  for (const char C : AItem)
    if (static_cast<unsigned char>(C) <= ' ' || C == CQuote || C == CDelimiter) return true;
  return false;
}

// NUL is not a blank here: unquoted, it stays part of an item, although NeedsQuotes makes the
// writer quote it.
bool IsBlank(char C) { return C != '\0' && static_cast<unsigned char>(C) <= ' '; }

}  // namespace

std::string DelimitedText(const std::vector<std::string>& ALines) {
  // Joined plainly, one empty item would give an empty text, which splits into no items at all.
  if (ALines.size() == 1 && ALines[0].empty()) return std::string(2, CQuote);
  std::string LResult;
  for (size_t I = 0; I < ALines.size(); ++I) {
    if (I > 0) LResult += CDelimiter;
    const std::string& LItem = ALines[I];
    if (!NeedsQuotes(LItem)) {
      LResult += LItem;
      continue;
    }
    LResult += CQuote;
    for (const char C : LItem) {
      if (C == CQuote) LResult += CQuote;
      LResult += C;
    }
    LResult += CQuote;
  }
  return LResult;
}

std::vector<std::string> SplitDelimitedText(std::string_view AText) {
  std::vector<std::string> LLines;
  size_t P = 0;
  const size_t N = AText.size();
  while (P < N && IsBlank(AText[P])) ++P;
  while (P < N) {
    std::string LItem;
    if (AText[P] == CQuote) {
      // A quoted item ends at a quote that is not doubled; a missing end takes the rest.
      for (++P; P < N; ++P) {
        if (AText[P] != CQuote) {
          LItem += AText[P];
        } else if (P + 1 < N && AText[P + 1] == CQuote) {
          // A doubled quote gives one, so "a""b" in the text becomes a"b.
          LItem += CQuote;
          ++P;
        } else {
          ++P;
          break;
        }
      }
    } else {
      // At a comma nothing is copied and the item is empty, as between the commas of a,,b; the
      // comma step below then moves P on.
      const size_t LStart = P;
      while (P < N && !IsBlank(AText[P]) && AText[P] != CDelimiter) ++P;
      LItem.assign(AText.substr(LStart, P - LStart));
    }
    LLines.push_back(std::move(LItem));
    while (P < N && IsBlank(AText[P])) ++P;
    if (P < N && AText[P] == CDelimiter) {
      // The loop ends with the text, so the empty item after a final comma is added here: "a,"
      // gives "a" and "".
      if (P + 1 == N) LLines.emplace_back();
      ++P;
      while (P < N && IsBlank(AText[P])) ++P;
    }
  }
  return LLines;
}

}  // namespace rtl
