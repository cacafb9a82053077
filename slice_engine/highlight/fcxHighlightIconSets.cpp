/*
 * Keeps a fixed table of icon index lists and hands them out by position, through a single shared
 * instance built on the first call.
 */
#include "slice_engine/highlight/fcxHighlightIconSets.h"

#include <string>

#include "platform/base/rtlExceptions.h"

// Sets 0 to 9 hold three icons, 10 to 14 four, 15 to 19 five; inserting one renumbers those behind
// it.
TfcxContinuousHighlightIconSets::TfcxContinuousHighlightIconSets()
    : FSets{{1, 2, 0},          {6, 7, 5},          {36, 35, 34},       {30, 29, 28},
            {39, 38, 37},       {33, 32, 28},       {42, 41, 40},       {45, 44, 43},
            {48, 47, 46},       {51, 50, 49},       {1, 4, 3, 0},       {6, 9, 8, 5},
            {13, 12, 11, 10},   {21, 20, 19, 18},   {31, 30, 29, 28},   {1, 4, 2, 3, 0},
            {6, 9, 7, 8, 5},    {22, 21, 20, 19, 18}, {17, 16, 15, 14, 13}, {27, 26, 25, 24, 23}} {}

std::span<const int> TfcxContinuousHighlightIconSets::Items(int AIndex) const {
  if (AIndex < 0 || AIndex >= Count())
    throw rtl::EListError("List index out of bounds (" + std::to_string(AIndex) + ")");
  // The span points into FSets and is valid only while this object lives.
  return FSets[AIndex];
}

const TfcxContinuousHighlightIconSets& fcxContinuousHighlightIconSets() {
  static const TfcxContinuousHighlightIconSets LSets;
  return LSets;
}
