// What a cube load changed of the values it read: per field, how many values fit no type the
// field could take and were loaded as nulls, with the first of them and its record. A value that
// a wider type holds is kept (the field widens) and is not counted here.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "cube_store/base/fcxTypes.h"

struct TfcxNulledValues {
  TfcxString FieldName;
  int64_t Count = 0;
  // The first such value, as text, and its record (0-based).
  TfcxString Example;
  int64_t ExampleRecord = -1;
};

class TfcxLoadReport {
 public:
  void Clear() { FFields.clear(); }
  bool Empty() const { return FFields.empty(); }
  // Counts one value of field AFieldName loaded as a null; the first one is the example.
  void AddNulled(const TfcxString& AFieldName, std::string_view AValue, int64_t ARecord);
  // The fields with nulled values, in the order their first one came.
  const std::vector<TfcxNulledValues>& Fields() const { return FFields; }
  // The entry of AFieldName, or nullptr.
  const TfcxNulledValues* Find(std::string_view AFieldName) const;
  int64_t NulledCount() const;
  // "name:count:'example'@record" per field, separated by ",", e.g. "v1:2:'abc'@7"; "" when
  // nothing was nulled.
  TfcxString Text() const;

 private:
  std::vector<TfcxNulledValues> FFields;
};
