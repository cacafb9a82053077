#include "slice_engine/highlight/fcxHighlightStatistics.h"

// No calculators are built in yet: every request reads as for an empty group.
std::unique_ptr<TfcxHighlightStatistics> fcxCreateHighlightStatistics(const TfcxMeasuresContainer&,
                                                                      int) {
  return nullptr;
}
