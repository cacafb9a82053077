// The Top N rule of one axis field: keeps only the values whose total of a chosen measure ranks
// among the N largest or smallest within each parent. Owned by its axis field. Until rules can be
// configured a rule has no measure, so it stays off.
#pragma once

class TfcxAxisField;
class TfcxMeasureField;

class TfcxTopNProcessor {
 public:
  // Inactive, without measure.
  explicit TfcxTopNProcessor(TfcxAxisField* AAxisField);
  virtual ~TfcxTopNProcessor();
  TfcxTopNProcessor(const TfcxTopNProcessor&) = delete;
  TfcxTopNProcessor& operator=(const TfcxTopNProcessor&) = delete;

  TfcxAxisField* AxisField() const { return FAxisField; }
  // The ranking measure; nullptr while the rule is not configured.
  TfcxMeasureField* Measure() const { return FMeasure; }
  bool Active() const { return FActive; }
  // Nothing when unchanged; a rule without measure cannot be switched on.
  void SetActive(bool AValue);

 private:
  TfcxAxisField* FAxisField;
  TfcxMeasureField* FMeasure = nullptr;
  bool FActive = false;
};
