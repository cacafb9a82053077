// Display formats: how a cell or field value becomes display text. A TfcxFormat pairs a type
// format (kind, format string, decimal separator) with a date path format (how month, weekday,
// quarter and week-number parts are named); it owns both, or shares the date path format of an
// owner that keeps one for several formats. Custom formats are named functions in a process-wide
// registry. Formatting follows the user's regional settings (rtl::UserFormatSettings()).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "cube_store/base/fcxList.h"
#include "cube_store/base/fcxTypes.h"
#include "cube_store/format/fcxNullCaption.h"
#include "platform/base/rtlFormatSettings.h"
#include "platform/base/rtlVariant.h"
#include "platform/xml/rpXML.h"

class TfcxCompiledTypeFormat;

using TfcxFormatChangeEvent = std::function<void()>;

// Kind, format string and decimal separator. The format string is parsed once, on the first value
// formatted, and again only after the format or the user's settings it depends on change.
// Not thread-safe, like the rest of the engine: even formatting updates the parsed form.
class TfcxTypeFormat {
 public:
  // fkText, an empty format string, the user's decimal separator.
  TfcxTypeFormat();
  ~TfcxTypeFormat();
  TfcxTypeFormat(const TfcxTypeFormat&) = delete;
  TfcxTypeFormat& operator=(const TfcxTypeFormat&) = delete;

  TfcxFormatKind Kind() const { return FKind; }
  void SetKind(TfcxFormatKind AValue);
  const TfcxString& FormatStr() const { return FFormatStr; }
  void SetFormatStr(std::string_view AValue);
  // Replaces the user's decimal separator in numeric results when it is one character.
  const TfcxString& DecSeparator() const { return FDecSeparator; }
  void SetDecSeparator(std::string_view AValue);
  // Fired after every actual change by a setter, after every Assign and after reading XML.
  void SetOnChange(TfcxFormatChangeEvent AValue) { FOnChange = std::move(AValue); }

  void Assign(const TfcxTypeFormat& ASource);
  // Equal when kind, format string and decimal separator are equal.
  bool operator==(const TfcxTypeFormat& AOther) const;

  // Writes "decimal_separator", "format_str" and "kind" (the kind's value name) on AItem.
  void ToXML(TrpXMLItem& AItem) const;
  // Reads the three only when AItem has no "Version" or "Version" is 1; a missing attribute or an
  // unknown kind name keeps the current value.
  void FromXML(const TrpXMLItem& AItem);

 private:
  friend class TfcxFormat;

  void Changed();
  // The parsed form for ASettings, built or rebuilt as needed.
  const TfcxCompiledTypeFormat& Compiled(const rtl::TFormatSettings& ASettings) const;

  TfcxFormatKind FKind = fkText;
  TfcxString FFormatStr;
  TfcxString FDecSeparator;
  TfcxFormatChangeEvent FOnChange;
  mutable std::unique_ptr<TfcxCompiledTypeFormat> FCompiled;
};

// How the month, weekday, quarter and week-number parts of a date are named.
class TfcxDatePathFormat {
 public:
  // The defaults of SetDefaults.
  TfcxDatePathFormat() = default;
  TfcxDatePathFormat(const TfcxDatePathFormat&) = delete;
  TfcxDatePathFormat& operator=(const TfcxDatePathFormat&) = delete;

  // mdf_Long, wddf_Long, qdf_System, wndf_System.
  void SetDefaults();

  TfcxMonthDisplayFormat MonthDisplayFormat() const { return FMonthDisplayFormat; }
  void SetMonthDisplayFormat(TfcxMonthDisplayFormat AValue);
  TfcxWeekDayDisplayFormat WeekDayDisplayFormat() const { return FWeekDayDisplayFormat; }
  void SetWeekDayDisplayFormat(TfcxWeekDayDisplayFormat AValue);
  TfcxQuarterDisplayFormat QuarterDisplayFormat() const { return FQuarterDisplayFormat; }
  void SetQuarterDisplayFormat(TfcxQuarterDisplayFormat AValue);
  TfcxWeekNumberDisplayFormat WeekNumberDisplayFormat() const { return FWeekNumberDisplayFormat; }
  void SetWeekNumberDisplayFormat(TfcxWeekNumberDisplayFormat AValue);
  // Fired once after a setter, SetDefaults, Assign or a read of XML that changed a value.
  void SetOnChange(TfcxFormatChangeEvent AValue) { FOnChange = std::move(AValue); }

  void Assign(const TfcxDatePathFormat& ASource);
  bool operator==(const TfcxDatePathFormat& AOther) const;

  // Writes "QuarterDisplayFormat", "WeekDayDisplayFormat", "WeekNumberDisplayFormat" and
  // "MonthDisplayFormat" (value names) on AItem.
  void ToXML(TrpXMLItem& AItem) const;
  // Reads them only when AItem has no "Version" or "Version" is 1; a missing attribute or an
  // unknown name keeps the current value.
  void FromXML(const TrpXMLItem& AItem);

 private:
  template <class E>
  void Set(E& AField, E AValue);
  void Changed();

  TfcxMonthDisplayFormat FMonthDisplayFormat = mdf_Long;
  TfcxWeekDayDisplayFormat FWeekDayDisplayFormat = wddf_Long;
  TfcxQuarterDisplayFormat FQuarterDisplayFormat = qdf_System;
  TfcxWeekNumberDisplayFormat FWeekNumberDisplayFormat = wndf_System;
  TfcxFormatChangeEvent FOnChange;
};

// A display format: a type format and a date path format.
class TfcxFormat {
 public:
  // Owns both parts and forwards their change events to OnChange (the parts' SetOnChange is then
  // this format's own).
  TfcxFormat();
  // Shares ASharedDatePath, which must outlive this format; its change event stays with its owner,
  // so only type format changes reach OnChange.
  explicit TfcxFormat(TfcxDatePathFormat& ASharedDatePath);
  TfcxFormat(const TfcxFormat&) = delete;
  TfcxFormat& operator=(const TfcxFormat&) = delete;

  TfcxTypeFormat& TypeFormat() { return FTypeFormat; }
  const TfcxTypeFormat& TypeFormat() const { return FTypeFormat; }
  TfcxDatePathFormat& DatePathFormat() { return *FDatePathFormat; }
  const TfcxDatePathFormat& DatePathFormat() const { return *FDatePathFormat; }
  void SetOnChange(TfcxFormatChangeEvent AValue) { FOnChange = std::move(AValue); }

  // Copies both parts (into the shared date path format when this format shares one); OnChange
  // fires once.
  void Assign(const TfcxFormat& ASource);
  // Equal when both parts are equal; a missing other format is never equal.
  bool IsEqual(const TfcxFormat* AOther) const;
  bool operator==(const TfcxFormat& AOther) const { return IsEqual(&AOther); }

  // The display text of AValue. Null gives ADataTypeProcessor's null caption, or an empty text
  // without one; a text value or fkText gives the plain text of the value; otherwise the kind's
  // formatting, falling back to the plain text when that fails (never raises for a scalar value).
  TfcxString FormatData(const rtl::Variant& AValue,
                        const IfcxNullCaption* ADataTypeProcessor = nullptr) const;
  // The caption of a date part value: month and weekday names (the weekday counted 1 = Monday when
  // AISOWeekDays, else 1 = Sunday), quarter texts, week numbers (below 54: previous year, 100 + n:
  // week n, 200 and above: week 1 of the next year), "Custom format not assigned" for the custom
  // display formats; other parts as a decimal number. Raises rtl::EConvertError for a month outside
  // 1..12 or a weekday outside 1..7 shown by name.
  TfcxString FormatDatePath(int AValue, TfcxDateType ADateType, bool AISOWeekDays) const;
  // The value as a decimal number.
  TfcxString FormatTimePath(int AValue, TfcxTimeType ATimeType) const;

  // The attributes of both parts, type format first.
  void ToXML(TrpXMLItem& AItem) const;
  void FromXML(const TrpXMLItem& AItem);

 private:
  void Changed();

  TfcxTypeFormat FTypeFormat;
  std::unique_ptr<TfcxDatePathFormat> FOwnedDatePath;
  TfcxDatePathFormat* FDatePathFormat;
  TfcxFormatChangeEvent FOnChange;
  bool FAssigning = false;
  bool FChangedWhileAssigning = false;
};

// Formats AValue with the decimal separator of the type format that names the custom format.
using TfcxCustomFormatFunction =
    std::function<TfcxString(const rtl::Variant& AValue, const TfcxString& ADecSeparator)>;

struct TfcxCustomFormat {
  TfcxString Name;
  TfcxString Caption;
  TfcxString DecSeparator;
  TfcxCustomFormatFunction Function;
};

// The named custom formats; a type format of kind fkCustom names its entry by FormatStr.
class TfcxCustomFormats {
 public:
  TfcxCustomFormats();
  TfcxCustomFormats(const TfcxCustomFormats&) = delete;
  TfcxCustomFormats& operator=(const TfcxCustomFormats&) = delete;

  // Updates the entry named AName or appends one; returns its index. Raises std::invalid_argument
  // for an empty AFunction.
  int AddFormat(std::string_view AName, std::string_view ACaption, std::string_view ADecSeparator,
                TfcxCustomFormatFunction AFunction);
  // The index of the entry named exactly AName (case matters), or -1.
  int FindFormat(std::string_view AName) const;
  int Count() const { return FList.Count(); }
  // Requires 0 <= AIndex < Count(); raises rtl::EListError otherwise.
  const TfcxCustomFormat& Items(int AIndex) const { return *FList.Get(AIndex); }

 private:
  TfcxList<TfcxCustomFormat> FList;
};

// The process-wide registry, created on first use; the system registers no entries of its own.
TfcxCustomFormats& fcxGetCustomFormats();
