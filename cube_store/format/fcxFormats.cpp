/*
 * Turns cube values and date parts into display text and keeps the settings that decide how.
 * FormatData sends a value to a parsed form of the type format, cached until the format changes or
 * the regional settings it uses differ; what that form cannot format is shown as plain text. Date
 * parts take their names from the regional settings or the resources instead. Changes travel
 * upward as events, from the type and date path formats to the TfcxFormat listening to them and on
 * to its own listener. Custom formats are found by name in a process-wide registry.
 */
#include "cube_store/format/fcxFormats.h"

#include <stdexcept>

#include "cube_store/format/fcxCompiledFormat.h"
#include "platform/base/rtlConvert.h"
#include "platform/base/rtlExceptions.h"

namespace {

constexpr std::string_view kCustomNotAssigned = "Custom format not assigned";

// Format elements of other versions are left alone rather than misread.
bool IsReadableVersion(const TrpXMLItem& AItem) {
  // An item without a version counts as readable.
  return !AItem.PropExists("Version") || AItem.GetPropAsInteger("Version", 0) == 1;
}

// A missing property leaves AValue as it was, so callers pass in the current setting.
template <class E>
void ReadEnum(const TrpXMLItem& AItem, std::string_view AName, E& AValue) {
  if (AItem.PropExists(AName)) TfcxEnumNames<E>::TryParse(AItem.GetProp(AName), AValue);
}

template <class E>
void WriteEnum(TrpXMLItem& AItem, std::string_view AName, E AValue) {
  AItem.SetProp(AName, TfcxEnumNames<E>::Name(AValue));
}

void Fire(const TfcxFormatChangeEvent& AEvent) {
  if (!AEvent) return;
  const TfcxFormatChangeEvent LEvent = AEvent;  // the handler may replace the event
  LEvent();
}

// A text is returned as stored; other values are converted under the given regional settings.
TfcxString PlainText(const rtl::Variant& AValue, const rtl::TFormatSettings& ASettings) {
  if (AValue.VarType() == rtl::varString) return AValue.RawString();
  return AValue.AsString(ASettings);
}

// The 0-based index of a name shown for a 1-based part value.
size_t NameIndex(int AValue, int ACount, std::string_view APart) {
  // Checked before the caller indexes a name array: month 12 gives index 11, while 0 and 13 raise.
  if (AValue < 1 || AValue > ACount)
    throw rtl::EConvertError(std::string(APart) + " " + rtl::IntToStr(AValue) +
                             " is out of range 1.." + rtl::IntToStr(ACount));
  return static_cast<size_t>(AValue - 1);
}

}  // namespace

// TfcxTypeFormat

TfcxTypeFormat::TfcxTypeFormat() : FDecSeparator(rtl::UserFormatSettings().DecimalSeparator) {}

// Defined where TfcxCompiledTypeFormat is a complete type, which deleting the cached form
// requires.
TfcxTypeFormat::~TfcxTypeFormat() = default;

void TfcxTypeFormat::SetKind(TfcxFormatKind AValue) {
  // An equal value keeps the parsed form and fires no event; the other setters do the same.
  if (AValue == FKind) return;
  FKind = AValue;
  Changed();
}

void TfcxTypeFormat::SetFormatStr(std::string_view AValue) {
  if (AValue == FFormatStr) return;
  FFormatStr = AValue;
  Changed();
}

void TfcxTypeFormat::SetDecSeparator(std::string_view AValue) {
  if (AValue == FDecSeparator) return;
  FDecSeparator = AValue;
  Changed();
}

// Copies the three settings only; the listener and the parsed form stay each object's own. It
// reports a change even for an equal source or for itself, unlike TfcxDatePathFormat::Assign.
void TfcxTypeFormat::Assign(const TfcxTypeFormat& ASource) {
  if (&ASource != this) {
    FKind = ASource.FKind;
    FFormatStr = ASource.FFormatStr;
    FDecSeparator = ASource.FDecSeparator;
  }
  Changed();
}

bool TfcxTypeFormat::operator==(const TfcxTypeFormat& AOther) const {
  return FKind == AOther.FKind && FFormatStr == AOther.FFormatStr &&
         FDecSeparator == AOther.FDecSeparator;
}

void TfcxTypeFormat::ToXML(TrpXMLItem& AItem) const {
  AItem.SetProp("decimal_separator", FDecSeparator);
  AItem.SetProp("format_str", FFormatStr);
  WriteEnum(AItem, "kind", FKind);
}

void TfcxTypeFormat::FromXML(const TrpXMLItem& AItem) {
  if (!IsReadableVersion(AItem)) return;
  // The fields are written directly, not through the setters, so the whole read gives one event.
  // Missing properties keep their current values.
  if (AItem.PropExists("decimal_separator")) FDecSeparator = AItem.GetProp("decimal_separator");
  if (AItem.PropExists("format_str")) FFormatStr = AItem.GetProp("format_str");
  ReadEnum(AItem, "kind", FKind);
  Changed();
}

void TfcxTypeFormat::Changed() {
  // Dropped before the event, so that a handler that formats a value already gets the new format.
  // Matches compares regional settings only and would not notice a new kind or format string.
  FCompiled.reset();
  Fire(FOnChange);
}

// Const, yet it may replace FCompiled: the reference holds only until the next change of the
// format or a call with settings that no longer match. A malformed format string is kept as a
// failing form that matches any settings, so it is not parsed again for each value.
const TfcxCompiledTypeFormat& TfcxTypeFormat::Compiled(
    const rtl::TFormatSettings& ASettings) const {
  if (!FCompiled || !FCompiled->Matches(ASettings))
    FCompiled = std::make_unique<TfcxCompiledTypeFormat>(FKind, FFormatStr, FDecSeparator,
                                                         ASettings);
  return *FCompiled;
}

// TfcxDatePathFormat

void TfcxDatePathFormat::SetDefaults() {
  TfcxDatePathFormat LDefaults;
  Assign(LDefaults);
}

template <class E>
void TfcxDatePathFormat::Set(E& AField, E AValue) {
  if (AField == AValue) return;
  AField = AValue;
  Changed();
}

void TfcxDatePathFormat::SetMonthDisplayFormat(TfcxMonthDisplayFormat AValue) {
  Set(FMonthDisplayFormat, AValue);
}

void TfcxDatePathFormat::SetWeekDayDisplayFormat(TfcxWeekDayDisplayFormat AValue) {
  Set(FWeekDayDisplayFormat, AValue);
}

void TfcxDatePathFormat::SetQuarterDisplayFormat(TfcxQuarterDisplayFormat AValue) {
  Set(FQuarterDisplayFormat, AValue);
}

void TfcxDatePathFormat::SetWeekNumberDisplayFormat(TfcxWeekNumberDisplayFormat AValue) {
  Set(FWeekNumberDisplayFormat, AValue);
}

void TfcxDatePathFormat::Assign(const TfcxDatePathFormat& ASource) {
  // Equal settings, and so also self-assignment, end here without an event.
  if (*this == ASource) return;
  FMonthDisplayFormat = ASource.FMonthDisplayFormat;
  FWeekDayDisplayFormat = ASource.FWeekDayDisplayFormat;
  FQuarterDisplayFormat = ASource.FQuarterDisplayFormat;
  FWeekNumberDisplayFormat = ASource.FWeekNumberDisplayFormat;
  Changed();
}

bool TfcxDatePathFormat::operator==(const TfcxDatePathFormat& AOther) const {
  return FMonthDisplayFormat == AOther.FMonthDisplayFormat &&
         FWeekDayDisplayFormat == AOther.FWeekDayDisplayFormat &&
         FQuarterDisplayFormat == AOther.FQuarterDisplayFormat &&
         FWeekNumberDisplayFormat == AOther.FWeekNumberDisplayFormat;
}

void TfcxDatePathFormat::ToXML(TrpXMLItem& AItem) const {
  WriteEnum(AItem, "QuarterDisplayFormat", FQuarterDisplayFormat);
  WriteEnum(AItem, "WeekDayDisplayFormat", FWeekDayDisplayFormat);
  WriteEnum(AItem, "WeekNumberDisplayFormat", FWeekNumberDisplayFormat);
  WriteEnum(AItem, "MonthDisplayFormat", FMonthDisplayFormat);
}

void TfcxDatePathFormat::FromXML(const TrpXMLItem& AItem) {
  if (!IsReadableVersion(AItem)) return;
  // Read into a copy that has no listener, then assigned: one event for all four settings, and
  // none if nothing differs.
  TfcxDatePathFormat LRead;
  LRead.Assign(*this);
  ReadEnum(AItem, "QuarterDisplayFormat", LRead.FQuarterDisplayFormat);
  ReadEnum(AItem, "WeekDayDisplayFormat", LRead.FWeekDayDisplayFormat);
  ReadEnum(AItem, "WeekNumberDisplayFormat", LRead.FWeekNumberDisplayFormat);
  ReadEnum(AItem, "MonthDisplayFormat", LRead.FMonthDisplayFormat);
  Assign(LRead);
}

void TfcxDatePathFormat::Changed() { Fire(FOnChange); }

// TfcxFormat

TfcxFormat::TfcxFormat()
    : FOwnedDatePath(std::make_unique<TfcxDatePathFormat>()),
      FDatePathFormat(FOwnedDatePath.get()) {
  FTypeFormat.SetOnChange([this] { Changed(); });
  FOwnedDatePath->SetOnChange([this] { Changed(); });
}

// Does not subscribe to the shared format: it has one event slot, which belongs to its owner. The
// shared format must outlive this object.
TfcxFormat::TfcxFormat(TfcxDatePathFormat& ASharedDatePath) : FDatePathFormat(&ASharedDatePath) {
  FTypeFormat.SetOnChange([this] { Changed(); });
}

void TfcxFormat::Assign(const TfcxFormat& ASource) {
  // Both parts report to Changed; the listeners hear of the whole copy once.
  FAssigning = true;
  FChangedWhileAssigning = false;
  FTypeFormat.Assign(ASource.FTypeFormat);
  // With a shared date path format this changes what every format sharing it shows, and the event
  // goes to that format's owner, not to Changed here.
  FDatePathFormat->Assign(*ASource.FDatePathFormat);
  FAssigning = false;
  if (FChangedWhileAssigning) Fire(FOnChange);
}

// Date path formats are compared by value, so a format that owns one can equal a format that
// shares one.
bool TfcxFormat::IsEqual(const TfcxFormat* AOther) const {
  return AOther != nullptr && FTypeFormat == AOther->FTypeFormat &&
         *FDatePathFormat == *AOther->FDatePathFormat;
}

TfcxString TfcxFormat::FormatData(const rtl::Variant& AValue,
                                  const IfcxNullCaption* ADataTypeProcessor) const {
  if (AValue.IsNull()) return ADataTypeProcessor ? ADataTypeProcessor->NullCaption() : TfcxString();
  const rtl::TFormatSettings& LSettings = rtl::UserFormatSettings();
  // Texts skip the format even when it is numeric. With "%2.2n" and the separators "," and ".",
  // the number 1234.5 becomes "1,234.50", but the text "1234.5" stays as it is.
  if (AValue.IsStr() || FTypeFormat.Kind() == fkText) return PlainText(AValue, LSettings);
  TfcxString LResult;
  if (FTypeFormat.Compiled(LSettings).TryApply(AValue, LResult)) return LResult;
  return PlainText(AValue, LSettings);
}

TfcxString TfcxFormat::FormatDatePath(int AValue, TfcxDateType ADateType,
                                      bool AISOWeekDays) const {
  const rtl::TFormatSettings& LSettings = rtl::UserFormatSettings();
  switch (ADateType) {
    case odt_Month:
      switch (FDatePathFormat->MonthDisplayFormat()) {
        case mdf_Long:
          return LSettings.LongMonthNames[NameIndex(AValue, 12, "Month")];
        case mdf_Short:
          return LSettings.ShortMonthNames[NameIndex(AValue, 12, "Month")];
        default:
          return TfcxString(kCustomNotAssigned);
      }
    case odt_DayOfWeek: {
      const TfcxWeekDayDisplayFormat LFormat = FDatePathFormat->WeekDayDisplayFormat();
      if (LFormat != wddf_Long && LFormat != wddf_Short) return TfcxString(kCustomNotAssigned);
      // Needed for its range check even when the ISO line replaces the index: 8 % 7 is 1 and would
      // pass as Monday.
      size_t LDay = NameIndex(AValue, 7, "Day of week");
      // The name arrays start with Sunday. ISO day 1 (Monday) gives index 1 and day 7 gives 0;
      // without ISO numbering, day 1 is Sunday at index 0.
      if (AISOWeekDays) LDay = static_cast<size_t>(AValue % 7);  // 7 = Sunday comes first
      return LFormat == wddf_Long ? LSettings.LongDayNames[LDay] : LSettings.ShortDayNames[LDay];
    }
    case odt_Quarter:
      if (FDatePathFormat->QuarterDisplayFormat() != qdf_System)
        return TfcxString(kCustomNotAssigned);
      // Quarter 3 reads the resource "SQuarter_3"; the value is not range-checked here.
      return fcxGetResources().Get("SQuarter_" + rtl::IntToStr(AValue));
    case odt_WeekNumber:
      if (FDatePathFormat->WeekNumberDisplayFormat() != wndf_System)
        return TfcxString(kCustomNotAssigned);
      // The value carries the year as well as the week: 52 shows as "52 (Prev Year)", 105 as "5",
      // and anything from 200 up as "1 (Next Year)".
      if (AValue < 54) return rtl::IntToStr(AValue) + " (Prev Year)";
      if (AValue < 200) return rtl::IntToStr(AValue - 100);
      return "1 (Next Year)";
    default:
      return rtl::IntToStr(AValue);
  }
}

TfcxString TfcxFormat::FormatTimePath(int AValue, TfcxTimeType /*ATimeType*/) const {
  return rtl::IntToStr(AValue);
}

void TfcxFormat::ToXML(TrpXMLItem& AItem) const {
  // Both parts write to the same item, so their property names must stay distinct.
  FTypeFormat.ToXML(AItem);
  FDatePathFormat->ToXML(AItem);
}

// FAssigning is not set here, so the listener can hear twice: once for the type format and once
// for an owned date path format that changed.
void TfcxFormat::FromXML(const TrpXMLItem& AItem) {
  FTypeFormat.FromXML(AItem);
  FDatePathFormat->FromXML(AItem);
}

void TfcxFormat::Changed() {
  if (FAssigning)
    FChangedWhileAssigning = true;
  else
    Fire(FOnChange);
}

// TfcxCustomFormats

TfcxCustomFormats::TfcxCustomFormats() { FList.SetAutoFree(true); }

int TfcxCustomFormats::AddFormat(std::string_view AName, std::string_view ACaption,
                                 std::string_view ADecSeparator,
                                 TfcxCustomFormatFunction AFunction) {
  // Checked first, so a refused call leaves the registry unchanged.
  if (!AFunction) throw std::invalid_argument("A custom format needs a formatting function");
  int LIndex = FindFormat(AName);
  // A known name keeps its index and has its caption, separator and function replaced; a new one
  // is appended with its name and filled in below.
  if (LIndex < 0) {
    auto LEntry = std::make_unique<TfcxCustomFormat>();
    LEntry->Name = AName;
    LIndex = FList.Add(std::move(LEntry));
  }
  TfcxCustomFormat& LEntry = *FList.Get(LIndex);
  LEntry.Caption = ACaption;
  LEntry.DecSeparator = ADecSeparator;
  LEntry.Function = std::move(AFunction);
  return LIndex;
}

// TfcxCompiledTypeFormat::TryApply searches here for each value, so a format registered or
// replaced later takes effect without a new parsed form.
int TfcxCustomFormats::FindFormat(std::string_view AName) const {
  for (int I = 0; I < FList.Count(); ++I)
    if (FList.Get(I)->Name == AName) return I;
  return -1;
}

TfcxCustomFormats& fcxGetCustomFormats() {
  static TfcxCustomFormats LRegistry;
  return LRegistry;
}
