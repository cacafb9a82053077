/*
 * Holds the ASCII collation model and the sort keys made from it to the platform's own text
 * comparison, which is the reference here. Equal Fold entries must mean equal characters, and
 * plain byte order of the keys must match the collation's order. The fixture sets en_US before
 * each test, so the reference compares under a known locale.
 */
#include "cube_store/base/fcxTextCollation.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/base/rtlCollation.h"

namespace {

class TextCollation : public testing::Test {
 protected:
  void SetUp() override { rtl::SetCollationLocale("en_US"); }
};

TEST_F(TextCollation, ModelAgreesWithTheCollationOnSingleCharacters) {
  const TfcxAsciiCollation& M = fcxAsciiCollation();
  ASSERT_TRUE(M.Valid);
  for (int A = 0x20; A <= 0x7E; ++A)
    for (int B = 0x20; B <= 0x7E; ++B) {
      const std::string SA(1, static_cast<char>(A)), SB(1, static_cast<char>(B));
      EXPECT_EQ(rtl::CompareText(SA, SB) == 0, M.Fold[A] == M.Fold[B]) << SA << SB;
      // Tested in both directions, so two single characters that fold differently may not share a
      // hash.
      EXPECT_EQ(fcxFoldHash<char>(SA, M) == fcxFoldHash<char>(SB, M), M.Fold[A] == M.Fold[B]);
    }
  EXPECT_FALSE(fcxIsSimpleText<char>("a\x01"));
  EXPECT_FALSE(fcxIsSimpleText<char>("\xC3\xA9"));
  EXPECT_TRUE(fcxIsSimpleText<char16_t>(u"It's a-b ~"));
}

// Keys of random simple texts order them as the collation does, ignoring case and with case.
TEST_F(TextCollation, KeysOrderSimpleTextsAsTheCollation) {
  const TfcxAsciiCollation& M = fcxAsciiCollation();
  std::mt19937 LRandom(11);
  // Lengths of 0 to 6 over a small alphabet make empty, equal and prefix-sharing texts frequent,
  // and the fixed seed repeats the same pairs on each run.
  const std::string LAlphabet = "aAbB-' zZ09_.";
  for (int I = 0; I < 20000; ++I) {
    std::string A, B;
    for (int L = LRandom() % 7; L > 0; --L) A += LAlphabet[LRandom() % LAlphabet.size()];
    for (int L = LRandom() % 7; L > 0; --L) B += LAlphabet[LRandom() % LAlphabet.size()];
    for (const bool LCase : {false, true}) {
      std::string KA, KB;
      fcxAppendSimpleKey<char>(A, M, LCase, KA);
      fcxAppendSimpleKey<char>(B, M, LCase, KB);
      const int LKeys = KA < KB ? -1 : (KB < KA ? 1 : 0);
      const int LActual = LCase ? rtl::CompareStr(A, B) : rtl::CompareText(A, B);
      ASSERT_EQ(LKeys, LActual) << "\"" << A << "\" \"" << B << "\" " << LCase;
    }
  }
}

TEST_F(TextCollation, SortByKeysGoesPastCommonPrefixes) {
  const std::vector<std::string> LKeys = {"prefix-0123456789-b", "prefix-0123456789", "b",
                                          "prefix-0123456789-a", "prefix-", "a", "a", ""};
  std::vector<uint32_t> LItems = {0, 1, 2, 3, 4, 5, 6, 7};
  // The second callback settles equal keys: items 5 and 6 are both "a", and A > B puts 6 first.
  fcxSortByKeys(
      LItems, [&](uint32_t I) { return std::string_view(LKeys[I]); },
      [](uint32_t A, uint32_t B) { return A > B; });
  EXPECT_EQ(LItems, (std::vector<uint32_t>{7, 6, 5, 2, 4, 1, 3, 0}));
}

}  // namespace
