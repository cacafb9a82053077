// Entries and raw values of the unique-value dictionaries.
// An entry (TfcxCommonUV) is a stable 32-bit id, handed out by a dictionary's processor in
// ascending order and never moved or reused; the record store keeps one per record and field.
// A raw value carries one value of a data type between a data source and a dictionary: a plain
// value on the stack (no heap block), or no value at all for a null. Which member holds the value
// depends on the data type; the others are ignored.
// A value batch carries many values of one column at once, as a typed column holds them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/rtlBcd.h"
#include "platform/base/rtlSqlTimeStamp.h"

using TfcxCommonUV = uint32_t;
inline constexpr TfcxCommonUV fcxNoUV = 0xFFFFFFFF;

struct TfcxRawValue {
  // False: no value (a null); the members below are then ignored.
  bool Assigned = false;
  // The integer types; Boolean (0 = False, anything else True); Date (day number, 1 = 0001-01-01);
  // Time (milliseconds since midnight).
  int64_t Int = 0;
  // Double, Currency, Single, DateTime (days since 1899-12-30; a dataset's native form before
  // CorrectBuffer: milliseconds since 0001-01-01).
  double Float = 0;
  rtl::TBcd Bcd;
  rtl::TSQLTimeStamp TimeStamp;
  std::string Text;         // String, UTF-8
  std::u16string WideText;  // WideString

  static TfcxRawValue OfInt(int64_t AValue) {
    TfcxRawValue R;
    R.Assigned = true;
    R.Int = AValue;
    return R;
  }
  static TfcxRawValue OfFloat(double AValue) {
    TfcxRawValue R;
    R.Assigned = true;
    R.Float = AValue;
    return R;
  }
  static TfcxRawValue OfBcd(const rtl::TBcd& AValue) {
    TfcxRawValue R;
    R.Assigned = true;
    R.Bcd = AValue;
    return R;
  }
  static TfcxRawValue OfTimeStamp(const rtl::TSQLTimeStamp& AValue) {
    TfcxRawValue R;
    R.Assigned = true;
    R.TimeStamp = AValue;
    return R;
  }
  static TfcxRawValue OfText(std::string_view AValue) {
    TfcxRawValue R;
    R.Assigned = true;
    R.Text = AValue;
    return R;
  }
  static TfcxRawValue OfWideText(std::u16string_view AValue) {
    TfcxRawValue R;
    R.Assigned = true;
    R.WideText = AValue;
    return R;
  }
};

// Values of one batch in a column's form: value I is a null when Nulls is given and Nulls[I] is
// not 0; otherwise it is Ints[I] (the raw value's Int), Floats[I] (its Float) or Texts[I] (its
// Text), as Kind says. The arrays are the caller's.
struct TfcxValueBatch {
  enum TKind : uint8_t { vbInt, vbFloat, vbText };
  TKind Kind = vbInt;
  int Count = 0;
  const uint8_t* Nulls = nullptr;
  const int64_t* Ints = nullptr;
  const double* Floats = nullptr;
  const std::string_view* Texts = nullptr;

  bool IsNull(int AIndex) const { return Nulls != nullptr && Nulls[AIndex] != 0; }
  // ARaw receives value AIndex (without a value for a null); its text buffer is reused.
  void GetRaw(int AIndex, TfcxRawValue& ARaw) const {
    ARaw.Assigned = !IsNull(AIndex);
    if (!ARaw.Assigned) return;
    switch (Kind) {
      case vbInt: ARaw.Int = Ints[AIndex]; break;
      case vbFloat: ARaw.Float = Floats[AIndex]; break;
      case vbText: ARaw.Text.assign(Texts[AIndex]); break;
    }
  }
};
