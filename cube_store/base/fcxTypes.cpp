/*
 * Gives the engine one shared text table, a sorted-list lookup that relies on the text comparison
 * here, a bounded copy and a clock reading.
 */
#include "cube_store/base/fcxTypes.h"

#include <chrono>
#include <cstring>
#include <stdexcept>

#include "platform/base/rtlCollation.h"

TrpStringResources& fcxGetResources() {
  static TrpStringResources LResources(TrpStringResources::EnglishTable());
  return LResources;
}

// Compares instead of subtracting, since a difference of two int64_t values can overflow.
int fcxCompareInt(int64_t A, int64_t B) { return A == B ? 0 : (A > B ? 1 : -1); }

int fcxCompareText(std::string_view S1, std::string_view S2) { return rtl::CompareText(S1, S2); }

bool fcxFindInSortedList(std::span<const std::string> AList, std::string_view AText, int& AIndex) {
  int LLo = 0;
  // An empty list gives -1, so the loop is skipped and AIndex becomes 0.
  int LHi = static_cast<int>(AList.size()) - 1;
  while (LLo <= LHi) {
    const int LMid = LLo + (LHi - LLo) / 2;
    const int LCmp = fcxCompareText(AList[LMid], AText);
    if (LCmp == 0) {
      AIndex = LMid;
      return true;
    }
    if (LCmp < 0)
      LLo = LMid + 1;
    else
      LHi = LMid - 1;
  }
  // LLo is now the first item above AText: "b" in {"a", "c"} gives 1.
  AIndex = LLo;
  return false;
}

void fcxCopyToBuffer(std::span<char> ADest, std::string_view AText) {
  if (ADest.size() <= AText.size())
    throw std::length_error("buffer of " + std::to_string(ADest.size()) +
                            " chars cannot hold a text of " + std::to_string(AText.size()) +
                            " chars and its terminating zero");
  std::memcpy(ADest.data(), AText.data(), AText.size());
  ADest[AText.size()] = '\0';
}

uint32_t fcxGetTickCount() {
  const auto LNow = std::chrono::steady_clock::now().time_since_epoch();
  // Unsigned subtraction of readings stays right across one wrap, for spans under about 49.7 days.
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(LNow).count());
}
