/*
 * Checks a table of texts found by key without regard to case: how a text or a missing key is
 * returned, how Add treats a known key, and that the built-in English table has no two keys
 * differing only in case.
 */
#include "platform/base/rpStringResources.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(rpStringResources, LooksUpWithoutRegardToCase) {
  const TrpStringEntry LTable[] = {{"sTotal", "Total"}, {"sBang", "!Shown"}, {"sEmpty", ""}};
  TrpStringResources LTexts(LTable);
  struct TCase {
    const char* Key;
    const char* Text;
  };
  // A leading exclamation mark is removed from the result, so "!Shown" gives "Shown". A missing
  // key is returned as its own text, with the mark removed as well, whereas a key with an empty
  // text gives that empty text.
  const TCase LCases[] = {
      {"sTotal", "Total"}, {"STOTAL", "Total"},      {"stotal", "Total"},       {"sBang", "Shown"},
      {"sEmpty", ""},      {"sMissing", "sMissing"}, {"!sMissing", "sMissing"}, {"", ""},
  };
  for (const TCase& LCase : LCases) EXPECT_EQ(LTexts.Get(LCase.Key), LCase.Text) << LCase.Key;
}

TEST(rpStringResources, AddReplacesTheEntryOfAKeyInAnyCase) {
  TrpStringResources LTexts;
  EXPECT_EQ(LTexts.Count(), 0);
  LTexts.Add("sOther", "Other");
  LTexts.Add("SOTHER", "Andere");
  EXPECT_EQ(LTexts.Count(), 1);
  EXPECT_EQ(LTexts.Get("sOther"), "Andere");
  EXPECT_TRUE(LTexts.Contains("soTHer"));
  EXPECT_FALSE(LTexts.Contains("sOthers"));
}

TEST(rpStringResources, EnglishTableHasDistinctKeys) {
  std::set<std::string> LKeys;
  for (const TrpStringEntry& LEntry : TrpStringResources::EnglishTable()) {
    std::string LKey(LEntry.Name);
    // The inner cast matters because std::tolower is undefined for a negative char other than EOF.
    for (char& C : LKey) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    EXPECT_TRUE(LKeys.insert(LKey).second) << LEntry.Name;
  }
  // Loading the table must merge nothing, so the count equals the number of distinct lowered keys.
  EXPECT_EQ(TrpStringResources(TrpStringResources::EnglishTable()).Count(),
            static_cast<int>(LKeys.size()));
}

}  // namespace
