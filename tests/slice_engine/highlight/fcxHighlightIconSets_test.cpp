/*
 * Checks the built-in icon sets and the image files behind them. The first test compares the sets
 * with the expected order, sizes and index range; the second walks the index file in the resource
 * folder and loads each listed SVG. Both are tied to the same icon count, so sets and images have
 * to change together.
 */
#include "slice_engine/highlight/fcxHighlightIconSets.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/rtlExceptions.h"
#include "platform/xml/rpXML.h"

namespace {

// Copies the span into a vector, which can be compared and printed by the checks.
std::vector<int> SetOf(int AIndex) {
  const std::span<const int> LItems = fcxContinuousHighlightIconSets().Items(AIndex);
  return {LItems.begin(), LItems.end()};
}

TEST(fcxHighlightIconSets, TwentySetsInTheirOrder) {
  const TfcxContinuousHighlightIconSets& LSets = fcxContinuousHighlightIconSets();
  ASSERT_EQ(LSets.Count(), 20);
  const struct {
    int Set;
    std::vector<int> Images;
  } kCases[] = {{0, {1, 2, 0}},          {5, {33, 32, 28}},        {9, {51, 50, 49}},
                {10, {1, 4, 3, 0}},      {14, {31, 30, 29, 28}},   {15, {1, 4, 2, 3, 0}},
                {18, {17, 16, 15, 14, 13}}, {19, {27, 26, 25, 24, 23}}};
  for (const auto& C : kCases) EXPECT_EQ(SetOf(C.Set), C.Images) << C.Set;
  // Sets 0-9 have three icons, 10-14 four, 15-19 five; every image is in the image list.
  std::set<int> LUsed;
  for (int S = 0; S < LSets.Count(); ++S) {
    EXPECT_EQ(static_cast<int>(LSets.Items(S).size()), S < 10 ? 3 : S < 15 ? 4 : 5) << S;
    for (int LImage : LSets.Items(S)) {
      EXPECT_GE(LImage, 0);
      EXPECT_LT(LImage, fcxHighlightIconCount);
      LUsed.insert(LImage);
    }
  }
  // All indexes are in range, so as many different ones as there are icons means that no icon is
  // left unused.
  EXPECT_EQ(static_cast<int>(LUsed.size()), fcxHighlightIconCount);
  EXPECT_THROW(LSets.Items(20), rtl::EListError);
  EXPECT_THROW(LSets.Items(-1), rtl::EListError);
}

// The image list the views load: one SVG of the icon size per index, listed in order.
TEST(fcxHighlightIconSets, EveryIndexHasItsImage) {
  // The source folder comes from the environment; without the variable the test fails instead of
  // being skipped.
  const char* LSource = std::getenv("TESSAR_SOURCE_DIR");
  ASSERT_NE(LSource, nullptr);
  const std::filesystem::path LFolder =
      std::filesystem::path(LSource) / "resources" / "icons" / "highlight";
  std::ifstream LIndex(LFolder / "index.txt");
  ASSERT_TRUE(LIndex.is_open());
  std::string LLine;
  int LExpected = 0;
  while (std::getline(LIndex, LLine)) {
    if (LLine.empty() || LLine[0] == '#') continue;
    std::istringstream LFields(LLine);
    int LNumber = -1;
    std::string LFile;
    LFields >> LNumber >> LFile;
    // The numbers must run 0, 1, 2 and so on, so a gap, a repeat or a swapped line shows up here.
    EXPECT_EQ(LNumber, LExpected) << LLine;
    ++LExpected;
    SCOPED_TRACE(LFile);
    TrpXMLDocument LSvg;
    // Fatal, since the checks below need a loaded document.
    ASSERT_NO_THROW(LSvg.LoadFromFile((LFolder / LFile).string()));
    EXPECT_EQ(LSvg.Root().Name(), "svg");
    EXPECT_EQ(LSvg.Root().GetPropAsInteger("width"), fcxHighlightIconSize);
    EXPECT_EQ(LSvg.Root().GetPropAsInteger("height"), fcxHighlightIconSize);
    EXPECT_GT(LSvg.Root().Count(), 0);
  }
  // Catches a list that ends early or goes on past the last icon.
  EXPECT_EQ(LExpected, fcxHighlightIconCount);
}

}  // namespace
