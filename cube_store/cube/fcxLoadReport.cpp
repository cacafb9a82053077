/*
 * Gathers the nulled values of a load in one entry per field name, found by scanning the vector,
 * which also keeps the order of first appearance.
 */
#include "cube_store/cube/fcxLoadReport.h"

#include <string>

// After "abc" at record 7 and "x" at record 9 for one field, its entry holds count 2, "abc" and 7.
void TfcxLoadReport::AddNulled(const TfcxString& AFieldName, std::string_view AValue,
                               int64_t ARecord) {
  for (TfcxNulledValues& LField : FFields)
    if (LField.FieldName == AFieldName) {
      ++LField.Count;
      return;
    }
  // The text is copied, since AValue is only a view of the caller's characters.
  FFields.push_back({AFieldName, 1, TfcxString(AValue), ARecord});
}

const TfcxNulledValues* TfcxLoadReport::Find(std::string_view AFieldName) const {
  for (const TfcxNulledValues& LField : FFields)
    if (LField.FieldName == AFieldName) return &LField;
  return nullptr;
}

int64_t TfcxLoadReport::NulledCount() const {
  int64_t LCount = 0;
  for (const TfcxNulledValues& LField : FFields) LCount += LField.Count;
  return LCount;
}

TfcxString TfcxLoadReport::Text() const {
  TfcxString LText;
  for (const TfcxNulledValues& LField : FFields) {
    if (!LText.empty()) LText += ",";
    LText += LField.FieldName + ":" + std::to_string(LField.Count) + ":'" + LField.Example + "'@" +
             std::to_string(LField.ExampleRecord);
  }
  return LText;
}
