// A formula text handed to the slice's interpreter. UseFields: names in brackets are slice fields
// of the current record rather than measures and dimensions of the current cell.
#pragma once

#include <vector>

#include "cube_store/base/fcxTypes.h"

struct TfcxExpression {
  TfcxString Text;
  bool UseFields = false;

  bool operator==(const TfcxExpression&) const = default;
};

using TfcxExpressions = std::vector<TfcxExpression>;
