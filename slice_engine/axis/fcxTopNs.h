// The Top N list of a slice: it coordinates the Top N rules of the axis fields of both axes
// through the two passes of a recomputation (the first computes without Top N, the second marks
// the records outside the top values and lets the axes and cells be computed again). Until the
// ranking is built no record is marked. Owned by the slice; the rules belong to their fields.
#pragma once

class TfcxAxisContainer;
class TfcxSlice;

class TfcxTopNs {
 public:
  // No active rule, not filtering, step 0.
  explicit TfcxTopNs(TfcxSlice* ASlice);
  TfcxTopNs(const TfcxTopNs&) = delete;
  TfcxTopNs& operator=(const TfcxTopNs&) = delete;

  TfcxSlice* Slice() const { return FSlice; }
  // Active rules on the fields of both axes.
  int ActiveCount() const;
  // The active rule removes the records outside its top values instead of gathering them.
  bool AsFilter() const { return FAsFilter; }
  // 0 = the marks are not applied (first pass), 1 = applied.
  int Step() const { return FStep; }
  // Not filtering, a rule is active, and a field of that axis has an active rule.
  bool NeedSortXAxis() const;
  bool NeedSortYAxis() const;

  // Start of a recomputation that rebuilds axes: every mark cleared, step 0.
  void Reset();
  // The Top N step after the first pass: ranks the values of every field with an active rule
  // and marks the records outside the top; step 1. Nothing without an active rule.
  void ApplyMarks();

 private:
  bool NeedSortAxis(const TfcxAxisContainer* AAxis) const;

  TfcxSlice* FSlice;
  bool FAsFilter = false;
  int FStep = 0;
};
