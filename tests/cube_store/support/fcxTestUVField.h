// A cube field stand-in for dictionary and processor tests: its properties are plain members, and
// its default formats are a TfcxDefaultFormat of its own with fixed, locale-free pictures.
#pragma once

#include <string>

#include "cube_store/dictionary/fcxUVField.h"
#include "cube_store/format/fcxDefaultSettings.h"

// The overrides read the public members at each call, so a test can change a property after
// passing the field on and the next call sees it.
class TfcxTestUVField : public IfcxUVField {
 public:
  explicit TfcxTestUVField(TfcxDataType AType, bool ACaseSensitive = true)
      : Type(AType), Sensitive(ACaseSensitive) {
    Formats.DateFormat().SetFormatStr("yyyy-mm-dd");
    Formats.TimeFormat().SetFormatStr("hh:nn:ss");
    Formats.DateTimeFormat().SetFormatStr("yyyy-mm-dd hh:nn");
    Formats.FloatFormat().SetFormatStr("%.2f");
    Formats.CurrencyFormat().SetFormatStr("%.2f");
  }

  TfcxDataType DataType() const override { return Type; }
  bool CaseSensitive() const override { return Sensitive; }
  // Returns a reference to the member, so a caller holding it sees a later SetNullStr and must not
  // outlive the field.
  const std::string& NullStr() const override { return Null; }
  void SetNullStr(const std::string& AValue) override { Null = AValue; }
  const std::string& CubeFieldName() const override { return Name; }
  int Index() const override { return FieldIndex; }
  bool LegacyTextLoad() const override { return Legacy; }
  bool CubeAppending() const override { return Appending; }
  const TfcxFormat* DefaultFormat(TfcxDataType ADataType) const override {
    // The pointer leads into Formats, is never null and stays valid as long as this object.
    return &Formats.DefaultFormatByType(ADataType);
  }
  // Times add up over all calls; a test that wants a single one sets SortTime to 0 first.
  void AddSortTime(uint32_t AMilliseconds) override { SortTime += AMilliseconds; }

  // These two have no default and come from the constructor.
  TfcxDataType Type;
  bool Sensitive;
  std::string Null = "Null";
  std::string Name = "Field";
  int FieldIndex = 0;
  bool Legacy = false;
  bool Appending = false;
  uint32_t SortTime = 0;
  TfcxDefaultFormat Formats;
};
