#include "cube_store/base/fcxTextCollation.h"

#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/base/rtlCollation.h"

namespace {

constexpr char CFirst = 0x20;
constexpr char CLast = 0x7E;

// Builds the model and checks it against the collation: every character is non-ignorable; equal
// ignoring case exactly within a primary rank; equal with case only to itself; and every text of
// two characters is ordered as the ranks say (which also rules out contractions of two ASCII
// characters). Any disagreement leaves the model invalid.
TfcxAsciiCollation Build() {
  TfcxAsciiCollation M;
  std::vector<std::string> LChars;
  for (char C = CFirst; C <= CLast; ++C) LChars.emplace_back(1, C);
  for (const std::string& S : LChars)
    if (rtl::CompareText(S, "") == 0 || rtl::CompareStr(S, "") == 0) return M;

  std::vector<std::string> LSorted = LChars;
  std::stable_sort(LSorted.begin(), LSorted.end(), [](const std::string& A, const std::string& B) {
    const int P = rtl::CompareText(A, B);
    return P != 0 ? P < 0 : rtl::CompareStr(A, B) < 0;
  });
  uint8_t LPrimary = 1, LTertiary = 0;
  char LFold = 0;
  for (size_t I = 0; I < LSorted.size(); ++I) {
    const unsigned char C = static_cast<unsigned char>(LSorted[I][0]);
    if (I == 0 || rtl::CompareText(LSorted[I - 1], LSorted[I]) != 0) {
      ++LPrimary;
      LTertiary = 0;
      LFold = static_cast<char>(C);
    }
    M.Primary[C] = LPrimary;
    M.Tertiary[C] = ++LTertiary;
    M.Fold[C] = static_cast<uint8_t>(LFold);
  }

  for (const std::string& A : LChars)
    for (const std::string& B : LChars) {
      const unsigned char CA = static_cast<unsigned char>(A[0]), CB = static_cast<unsigned char>(B[0]);
      if ((rtl::CompareText(A, B) == 0) != (M.Primary[CA] == M.Primary[CB])) return M;
      if ((rtl::CompareStr(A, B) == 0) != (CA == CB)) return M;
    }

  for (const bool LCase : {false, true}) {
    std::vector<std::pair<std::string, std::string>> LPairs;  // (model key, text)
    for (const std::string& A : LChars)
      for (const std::string& B : LChars) {
        std::string K;
        fcxAppendSimpleKey<char>(A + B, M, LCase, K);
        LPairs.emplace_back(std::move(K), A + B);
      }
    std::sort(LPairs.begin(), LPairs.end());
    for (size_t I = 1; I < LPairs.size(); ++I) {
      const int LModel = LPairs[I - 1].first < LPairs[I].first ? -1 : 0;
      const int LActual = LCase ? rtl::CompareStr(LPairs[I - 1].second, LPairs[I].second)
                                : rtl::CompareText(LPairs[I - 1].second, LPairs[I].second);
      if (LModel != LActual) return M;
    }
  }
  M.Valid = true;
  return M;
}

}  // namespace

const TfcxAsciiCollation& fcxAsciiCollation() {
  static std::mutex LLock;
  static std::map<std::string, std::unique_ptr<TfcxAsciiCollation>> LModels;
  const std::string& LLocale = rtl::CollationLocale();
  std::lock_guard LGuard(LLock);
  std::unique_ptr<TfcxAsciiCollation>& LModel = LModels[LLocale];
  if (!LModel) LModel = std::make_unique<TfcxAsciiCollation>(Build());
  return *LModel;
}
