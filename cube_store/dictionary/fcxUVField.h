// What a unique-value dictionary needs from the cube field that owns it (and, through the field,
// from the cube). The cube's field classes implement it; the field outlives its dictionary.
#pragma once

#include <cstdint>
#include <string>

#include "cube_store/base/fcxTypes.h"

class TfcxFormat;

class IfcxUVField {
 public:
  virtual ~IfcxUVField() = default;

  virtual TfcxDataType DataType() const = 0;
  // False: texts are compared and hashed ignoring case.
  virtual bool CaseSensitive() const = 0;
  // The caption of the null value.
  virtual const std::string& NullStr() const = 0;
  virtual void SetNullStr(const std::string& AValue) = 0;
  virtual const std::string& CubeFieldName() const = 0;
  // The field's position in its list.
  virtual int Index() const = 0;
  // True while the cube loads or appends from a cube stream whose 8-bit texts are legacy bytes
  // (older than 01.04 and written by the VCL framework).
  virtual bool LegacyTextLoad() const = 0;
  // True while the cube appends data.
  virtual bool CubeAppending() const = 0;
  // The cube's default display format for ADataType; nullptr when the field has no cube, in which
  // case the process-wide default settings apply.
  virtual const TfcxFormat* DefaultFormat(TfcxDataType ADataType) const = 0;
  // Adds AMilliseconds spent sorting to the cube's time statistics.
  virtual void AddSortTime(uint32_t AMilliseconds) = 0;
};
