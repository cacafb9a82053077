// The formula object model as the script engine sees it: the classes of Dimensions, Measures,
// SliceFields and CustomObject with their members, which read and write the slice's own script
// objects (fcxScriptMeasures.h, fcxScriptDimensions.h, fcxSliceFields.h). Every class derives
// from "TPersistent"; indexed properties are read-only.
#pragma once

namespace rtl {
class TScript;
}

class TfcxFunctionsZezaVozi2 {
 public:
  // Declares the classes and the enumeration TfcxRegionOfField on AEngine (again: no change).
  static void Declare(rtl::TScript& AEngine);
};
