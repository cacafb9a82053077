// The icon sets of the continuous highlight: the global list of twenty sets, each a list of
// indexes into the views' image list of highlight icons (resources/icons/highlight/, numbered
// 0 .. fcxHighlightIconCount - 1, fcxHighlightIconSize pixels square). The engine knows only the
// indexes; the views load the images.
#pragma once

#include <span>
#include <vector>

constexpr int fcxHighlightIconCount = 52;
constexpr int fcxHighlightIconSize = 16;

// The sets in their fixed order; each set lists its image indexes from the icon for the lowest
// values to the one for the highest. Built on first use, never changed.
class TfcxContinuousHighlightIconSets {
 public:
  TfcxContinuousHighlightIconSets();
  TfcxContinuousHighlightIconSets(const TfcxContinuousHighlightIconSets&) = delete;
  TfcxContinuousHighlightIconSets& operator=(const TfcxContinuousHighlightIconSets&) = delete;

  int Count() const { return static_cast<int>(FSets.size()); }
  // The image indexes of set AIndex; raises rtl::EListError "List index out of bounds (%d)"
  // outside 0 .. Count() - 1.
  std::span<const int> Items(int AIndex) const;

 private:
  std::vector<std::vector<int>> FSets;
};

const TfcxContinuousHighlightIconSets& fcxContinuousHighlightIconSets();
