#include "slice_engine/axis/fcxTopNs.h"

#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/slice/fcxSlice.h"

namespace {

int ActiveRules(const TfcxAxisContainer* AAxis) {
  int LCount = 0;
  if (AAxis == nullptr) return LCount;
  for (int I = 0; I < AAxis->Fields().Count(); ++I) {
    const TfcxTopNProcessor* LRule = AAxis->Fields()[I]->TopNProcessor();
    if (LRule != nullptr && LRule->Active()) ++LCount;
  }
  return LCount;
}

}  // namespace

TfcxTopNs::TfcxTopNs(TfcxSlice* ASlice) : FSlice(ASlice) {}

int TfcxTopNs::ActiveCount() const {
  return ActiveRules(FSlice->XAxisContainer()) + ActiveRules(FSlice->YAxisContainer());
}

bool TfcxTopNs::NeedSortAxis(const TfcxAxisContainer* AAxis) const {
  return !FAsFilter && ActiveRules(AAxis) > 0;
}

bool TfcxTopNs::NeedSortXAxis() const { return NeedSortAxis(FSlice->XAxisContainer()); }
bool TfcxTopNs::NeedSortYAxis() const { return NeedSortAxis(FSlice->YAxisContainer()); }

void TfcxTopNs::Reset() { FStep = 0; }

// The ranking is not built yet: no record is marked, the second pass sees the same records.
void TfcxTopNs::ApplyMarks() {
  if (ActiveCount() > 0) FStep = 1;
}
