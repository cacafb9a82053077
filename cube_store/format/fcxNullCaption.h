// What a display format asks of the data type processor whose value it shows: the text of the
// null value. The processors answer it with the null caption of their field.
#pragma once

#include "cube_store/base/fcxTypes.h"

class IfcxNullCaption {
 public:
  virtual ~IfcxNullCaption() = default;
  virtual TfcxString NullCaption() const = 0;
};
