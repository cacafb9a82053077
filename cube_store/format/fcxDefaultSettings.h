// Default settings: the cube's default display formats by group of data types (TfcxDefaultFormat),
// the slice defaults for axes and axis fields, and the process-wide store of the defaults that new
// cubes and slices copy (fcxGetDefaultSettings).
#pragma once

#include "cube_store/base/fcxTypes.h"
#include "cube_store/format/fcxFormats.h"

// Nine display formats that share one date path format.
class TfcxDefaultFormat {
 public:
  // Starts with SetDefaults.
  TfcxDefaultFormat();
  TfcxDefaultFormat(const TfcxDefaultFormat&) = delete;
  TfcxDefaultFormat& operator=(const TfcxDefaultFormat&) = delete;

  // From the user's settings: Date and DateTime the short date format, Time the short time format
  // (all fkDateTime); Float and Percent "%2.2n", Currency "%2.2m", Integer "%g" (fkNumeric);
  // Boolean "False,True" (fkBoolean); Text fkText with an empty format; every decimal separator
  // the user's; the date path format its defaults.
  void SetDefaults();
  void Assign(const TfcxDefaultFormat& ASource);

  TfcxTypeFormat& BooleanFormat() { return FBoolean.TypeFormat(); }
  TfcxTypeFormat& DateFormat() { return FDate.TypeFormat(); }
  TfcxTypeFormat& TimeFormat() { return FTime.TypeFormat(); }
  TfcxTypeFormat& DateTimeFormat() { return FDateTime.TypeFormat(); }
  TfcxTypeFormat& FloatFormat() { return FFloat.TypeFormat(); }
  TfcxTypeFormat& CurrencyFormat() { return FCurrency.TypeFormat(); }
  TfcxTypeFormat& IntegerFormat() { return FInteger.TypeFormat(); }
  TfcxTypeFormat& TextFormat() { return FText.TypeFormat(); }
  TfcxTypeFormat& PercentFormat() { return FPercent.TypeFormat(); }
  TfcxDatePathFormat& DatePathFormat() { return FDatePathFormat; }
  const TfcxDatePathFormat& DatePathFormat() const { return FDatePathFormat; }

  // The format shown for values of ADataType: the integer kinds (Integer, Byte, Word,
  // SmallInteger, LargeInteger) the integer format; DateTime, Date and Time their formats; Double
  // and BCD the float format; Boolean and Currency theirs; every other type the text format.
  TfcxFormat& DefaultFormatByType(TfcxDataType ADataType);
  const TfcxFormat& DefaultFormatByType(TfcxDataType ADataType) const;

  // Fired once after any change of one of the formats or of the date path format, and once after
  // SetDefaults and Assign. The change events of the nine formats belong to this object.
  void SetOnChange(TfcxFormatChangeEvent AValue) { FOnChange = std::move(AValue); }

 private:
  void Changed();

  TfcxDatePathFormat FDatePathFormat;
  TfcxFormat FBoolean{FDatePathFormat};
  TfcxFormat FDate{FDatePathFormat};
  TfcxFormat FTime{FDatePathFormat};
  TfcxFormat FDateTime{FDatePathFormat};
  TfcxFormat FFloat{FDatePathFormat};
  TfcxFormat FCurrency{FDatePathFormat};
  TfcxFormat FInteger{FDatePathFormat};
  TfcxFormat FText{FDatePathFormat};
  TfcxFormat FPercent{FDatePathFormat};
  TfcxFormatChangeEvent FOnChange;
  bool FUpdating = false;

  static constexpr TfcxFormat TfcxDefaultFormat::*kFormats[] = {
      &TfcxDefaultFormat::FBoolean,  &TfcxDefaultFormat::FDate,    &TfcxDefaultFormat::FTime,
      &TfcxDefaultFormat::FDateTime, &TfcxDefaultFormat::FFloat,   &TfcxDefaultFormat::FCurrency,
      &TfcxDefaultFormat::FInteger,  &TfcxDefaultFormat::FText,    &TfcxDefaultFormat::FPercent};
};

class TfcxAxisDefaultSettings {
 public:
  TfcxTotalPosition GrandTotalPosition() const { return FGrandTotalPosition; }
  void SetGrandTotalPosition(TfcxTotalPosition AValue) { FGrandTotalPosition = AValue; }
  TfcxShowTotalAs ShowTotalAs() const { return FShowTotalAs; }
  void SetShowTotalAs(TfcxShowTotalAs AValue) { FShowTotalAs = AValue; }
  void Assign(const TfcxAxisDefaultSettings& ASource) { *this = ASource; }
  bool operator==(const TfcxAxisDefaultSettings&) const = default;

 private:
  TfcxTotalPosition FGrandTotalPosition = fctp_Before;
  TfcxShowTotalAs FShowTotalAs = sta_AsTotal;
};

class TfcxAxisFieldDefaultSettings {
 public:
  TfcxTotalPosition TotalPosition() const { return FTotalPosition; }
  void SetTotalPosition(TfcxTotalPosition AValue) { FTotalPosition = AValue; }
  TfcxSortDirection SortDirection() const { return FSortDirection; }
  void SetSortDirection(TfcxSortDirection AValue) { FSortDirection = AValue; }
  void Assign(const TfcxAxisFieldDefaultSettings& ASource) { *this = ASource; }
  bool operator==(const TfcxAxisFieldDefaultSettings&) const = default;

 private:
  TfcxTotalPosition FTotalPosition = fctp_Before;
  TfcxSortDirection FSortDirection = fcsd_Asc;
};

class TfcxSliceDefaultSettings {
 public:
  TfcxAxisDefaultSettings& XAxisSettings() { return FXAxisSettings; }
  const TfcxAxisDefaultSettings& XAxisSettings() const { return FXAxisSettings; }
  TfcxAxisDefaultSettings& YAxisSettings() { return FYAxisSettings; }
  const TfcxAxisDefaultSettings& YAxisSettings() const { return FYAxisSettings; }
  TfcxAxisFieldDefaultSettings& AxisFieldSettings() { return FAxisFieldSettings; }
  const TfcxAxisFieldDefaultSettings& AxisFieldSettings() const { return FAxisFieldSettings; }
  // Copies the X axis to the X axis, the Y axis to the Y axis and the axis field settings.
  void Assign(const TfcxSliceDefaultSettings& ASource) { *this = ASource; }
  bool operator==(const TfcxSliceDefaultSettings&) const = default;

 private:
  TfcxAxisDefaultSettings FXAxisSettings;
  TfcxAxisDefaultSettings FYAxisSettings;
  TfcxAxisFieldDefaultSettings FAxisFieldSettings;
};

// The defaults that new cubes (Format) and slices (SliceSettings) copy, and the default grid
// sizes in pixels.
class TfcxDefaultSettingsStore {
 public:
  TfcxDefaultSettingsStore() = default;
  TfcxDefaultSettingsStore(const TfcxDefaultSettingsStore&) = delete;
  TfcxDefaultSettingsStore& operator=(const TfcxDefaultSettingsStore&) = delete;

  TfcxDefaultFormat& Format() { return FFormat; }
  TfcxSliceDefaultSettings& SliceSettings() { return FSliceSettings; }
  int RowHeight() const { return FRowHeight; }
  void SetRowHeight(int AValue) { FRowHeight = AValue; }
  int ColWidth() const { return FColWidth; }
  void SetColWidth(int AValue) { FColWidth = AValue; }

 private:
  TfcxDefaultFormat FFormat;
  TfcxSliceDefaultSettings FSliceSettings;
  int FRowHeight = 18;
  int FColWidth = 100;
};

// The process-wide store, created on first use (its formats from the user's settings then).
TfcxDefaultSettingsStore& fcxGetDefaultSettings();
