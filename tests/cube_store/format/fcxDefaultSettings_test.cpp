/*
 * Checks what a newly built settings object holds and how it resets, copies and reports changes.
 * The default formats are taken from the process-wide user settings, so a test that wants other
 * values must set those before it builds a TfcxDefaultFormat or calls SetDefaults. A format can be
 * reached by its accessor or by data type; both routes lead to the same objects, and these share
 * one date path format. Slice settings are tested on their own, and the last test reads the single
 * store that fcxGetDefaultSettings returns.
 */
#include "cube_store/format/fcxDefaultSettings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Settings unlike the English defaults, so that every value read from them can be told apart.
rtl::TFormatSettings GermanLike() {
  // Starting from the English settings keeps the fields not named here, such as the month names,
  // at known values.
  rtl::TFormatSettings LSettings = rtl::TFormatSettings::EnglishUS();
  LSettings.DecimalSeparator = ",";
  LSettings.ThousandSeparator = ".";
  LSettings.ShortDateFormat = "dd.MM.yyyy";
  LSettings.ShortTimeFormat = "HH:mm";
  return LSettings;
}

// rtl::UserFormatSettings() is shared by the whole process, so the English settings are put back
// after each test, even one that stopped at a failed ASSERT. Without this the German-like
// separators would leak into the next test.
class DefaultSettings : public ::testing::Test {
 protected:
  void TearDown() override { rtl::UserFormatSettings() = rtl::TFormatSettings::EnglishUS(); }
};

using TPick = std::function<TfcxTypeFormat&(TfcxDefaultFormat&)>;

}  // namespace

TEST_F(DefaultSettings, SetDefaultsFromTheUserSettings) {
  // Must come before LFormats is built: its constructor already reads the user settings, which the
  // "as created" round checks.
  rtl::UserFormatSettings() = GermanLike();
  TfcxDefaultFormat LFormats;
  // Pick returns a reference into LFormats, so the loop can read a format and then change it in
  // place. The DateTime row expects the short date pattern alone, with no time part.
  const struct {
    const char* Name;
    TPick Pick;
    TfcxFormatKind Kind;
    std::string FormatStr;
  } LCases[] = {
      {"Date", [](TfcxDefaultFormat& F) -> TfcxTypeFormat& { return F.DateFormat(); }, fkDateTime,
       "dd.MM.yyyy"},
      {"Time", [](TfcxDefaultFormat& F) -> TfcxTypeFormat& { return F.TimeFormat(); }, fkDateTime,
       "HH:mm"},
      {"DateTime", [](TfcxDefaultFormat& F) -> TfcxTypeFormat& { return F.DateTimeFormat(); },
       fkDateTime, "dd.MM.yyyy"},
      {"Float", [](TfcxDefaultFormat& F) -> TfcxTypeFormat& { return F.FloatFormat(); },
       fkNumeric, "%2.2n"},
      {"Currency", [](TfcxDefaultFormat& F) -> TfcxTypeFormat& { return F.CurrencyFormat(); },
       fkNumeric, "%2.2m"},
      {"Integer", [](TfcxDefaultFormat& F) -> TfcxTypeFormat& { return F.IntegerFormat(); },
       fkNumeric, "%g"},
      {"Boolean", [](TfcxDefaultFormat& F) -> TfcxTypeFormat& { return F.BooleanFormat(); },
       fkBoolean, "False,True"},
      {"Text", [](TfcxDefaultFormat& F) -> TfcxTypeFormat& { return F.TextFormat(); }, fkText,
       ""},
      {"Percent", [](TfcxDefaultFormat& F) -> TfcxTypeFormat& { return F.PercentFormat(); },
       fkNumeric, "%2.2n"},
  };
  // Each case is checked as created, and again after the formats were changed and reset.
  for (int LRound = 0; LRound < 2; ++LRound) {
    for (const auto& LCase : LCases) {
      SCOPED_TRACE(std::string(LCase.Name) + (LRound ? " after SetDefaults" : " as created"));
      TfcxTypeFormat& LFormat = LCase.Pick(LFormats);
      EXPECT_EQ(LFormat.Kind(), LCase.Kind);
      EXPECT_EQ(LFormat.FormatStr(), LCase.FormatStr);
      EXPECT_EQ(LFormat.DecSeparator(), ",");
      // None of these values is a default, so the next round fails if SetDefaults skips a
      // property. They also show that the nine formats are separate objects: if two accessors
      // returned the same one, the later case would read "changed".
      LFormat.SetKind(fkCustom);
      LFormat.SetFormatStr("changed");
      LFormat.SetDecSeparator("x");
    }
    // No Pick reaches the date path format, so it is changed and checked separately.
    LFormats.DatePathFormat().SetMonthDisplayFormat(mdf_Custom);
    LFormats.SetDefaults();
    EXPECT_EQ(LFormats.DatePathFormat().MonthDisplayFormat(), mdf_Long);
  }
  EXPECT_EQ(LFormats.FloatFormat().DecSeparator(), ",");
  // The thousand separator comes from the user settings and the decimal separator from the format,
  // which gives "1." before 234 and ",50" after it.
  EXPECT_EQ(LFormats.DefaultFormatByType(fcdt_Double).FormatData(1234.5), "1.234,50");
  // Dates count days from 30 December 1899, so 45356 is 5 March 2024.
  EXPECT_EQ(LFormats.DefaultFormatByType(fcdt_Date).FormatData(rtl::Variant::FromDate(45356.0)),
            "05.03.2024");
}

TEST_F(DefaultSettings, DefaultFormatByTypeForEveryDataType) {
  TfcxDefaultFormat LFormats;
  TfcxDefaultFormat& F = LFormats;
  const struct {
    TfcxDataType Type;
    // Rows hold addresses because contents would not be enough: the float and percent formats, for
    // example, have equal defaults.
    const TfcxTypeFormat* Expected;
  } LCases[] = {
      {fcdt_Error, &F.TextFormat()},          {fcdt_NotImplemented, &F.TextFormat()},
      {fcdt_Integer, &F.IntegerFormat()},     {fcdt_Byte, &F.IntegerFormat()},
      {fcdt_Word, &F.IntegerFormat()},        {fcdt_DateTime, &F.DateTimeFormat()},
      {fcdt_Date, &F.DateFormat()},           {fcdt_Time, &F.TimeFormat()},
      {fcdt_SmallInteger, &F.IntegerFormat()}, {fcdt_LargeInteger, &F.IntegerFormat()},
      {fcdt_Double, &F.FloatFormat()},        {fcdt_BCD, &F.FloatFormat()},
      {fcdt_String, &F.TextFormat()},         {fcdt_WideString, &F.TextFormat()},
      {fcdt_Boolean, &F.BooleanFormat()},     {fcdt_Currency, &F.CurrencyFormat()},
      {fcdt_TimeStamp, &F.TextFormat()},      {fcdt_Single, &F.TextFormat()},
      {fcdt_ShortInteger, &F.TextFormat()},
  };
  // A data type added to the enum without a row here stops the test.
  ASSERT_EQ(std::size(LCases), size_t(TfcxEnumNames<TfcxDataType>::Count));
  for (const auto& LCase : LCases) {
    SCOPED_TRACE(std::string(TfcxEnumNames<TfcxDataType>::Name(LCase.Type)));
    TfcxFormat& LFormat = LFormats.DefaultFormatByType(LCase.Type);
    EXPECT_EQ(&LFormat.TypeFormat(), LCase.Expected);
    // All nine share the one date path format.
    EXPECT_EQ(&LFormat.DatePathFormat(), &LFormats.DatePathFormat());
    // The const overload must hand out the same object, not a copy.
    const TfcxDefaultFormat& LConst = LFormats;
    EXPECT_EQ(&LConst.DefaultFormatByType(LCase.Type), &LFormat);
  }
  // The change is made through the owner and read through the integer format: month 3 becomes
  // "Mar" instead of "March".
  LFormats.DatePathFormat().SetMonthDisplayFormat(mdf_Short);
  EXPECT_EQ(LFormats.DefaultFormatByType(fcdt_Integer).FormatDatePath(3, odt_Month, false), "Mar");
}

TEST_F(DefaultSettings, AssignAndChangeEvents) {
  TfcxDefaultFormat LSource;
  LSource.FloatFormat().SetFormatStr("#,##0.000");
  LSource.BooleanFormat().SetFormatStr("No,Yes");
  LSource.DatePathFormat().SetWeekNumberDisplayFormat(wndf_Custom);

  TfcxDefaultFormat LTarget;
  int LEvents = 0;
  // Set after construction and before Assign, so only the copying is counted; three differing
  // parts must still give one event.
  LTarget.SetOnChange([&] { ++LEvents; });
  LTarget.Assign(LSource);
  EXPECT_EQ(LEvents, 1);
  EXPECT_EQ(LTarget.FloatFormat().FormatStr(), "#,##0.000");
  EXPECT_EQ(LTarget.BooleanFormat().FormatStr(), "No,Yes");
  EXPECT_EQ(LTarget.DatePathFormat().WeekNumberDisplayFormat(), wndf_Custom);
  EXPECT_TRUE(LTarget.DefaultFormatByType(fcdt_Double) == LSource.DefaultFormatByType(fcdt_Double));

  // The counter is not cleared again below, so the expected totals grow by one with each call.
  LEvents = 0;
  LTarget.CurrencyFormat().SetFormatStr("%2.0m");
  EXPECT_EQ(LEvents, 1);
  LTarget.DatePathFormat().SetQuarterDisplayFormat(qdf_Custom);
  EXPECT_EQ(LEvents, 2);
  // Resets all the formats but reports once, as Assign does.
  LTarget.SetDefaults();
  EXPECT_EQ(LEvents, 3);
  EXPECT_EQ(LTarget.CurrencyFormat().FormatStr(), "%2.2m");
}

TEST_F(DefaultSettings, SliceSettings) {
  TfcxSliceDefaultSettings LSettings;
  EXPECT_EQ(LSettings.XAxisSettings().GrandTotalPosition(), fctp_Before);
  EXPECT_EQ(LSettings.XAxisSettings().ShowTotalAs(), sta_AsTotal);
  EXPECT_EQ(LSettings.YAxisSettings().GrandTotalPosition(), fctp_Before);
  EXPECT_EQ(LSettings.YAxisSettings().ShowTotalAs(), sta_AsTotal);
  EXPECT_EQ(LSettings.AxisFieldSettings().TotalPosition(), fctp_Before);
  EXPECT_EQ(LSettings.AxisFieldSettings().SortDirection(), fcsd_Asc);

  TfcxSliceDefaultSettings LSource;
  // The two axes get different values, so an Assign that mixed them up would be noticed.
  // ShowTotalAs of the X axis stays at its default to show that the Y axis value does not spill
  // over.
  LSource.XAxisSettings().SetGrandTotalPosition(fctp_After);
  LSource.YAxisSettings().SetGrandTotalPosition(fctp_Hide);
  LSource.YAxisSettings().SetShowTotalAs(sta_AsParentValue);
  LSource.AxisFieldSettings().SetTotalPosition(fctp_Hide);
  LSource.AxisFieldSettings().SetSortDirection(fcsd_Desc);
  LSettings.Assign(LSource);
  EXPECT_EQ(LSettings.XAxisSettings().GrandTotalPosition(), fctp_After);
  EXPECT_EQ(LSettings.XAxisSettings().ShowTotalAs(), sta_AsTotal);
  EXPECT_EQ(LSettings.YAxisSettings().GrandTotalPosition(), fctp_Hide);
  EXPECT_EQ(LSettings.YAxisSettings().ShowTotalAs(), sta_AsParentValue);
  EXPECT_EQ(LSettings.AxisFieldSettings().TotalPosition(), fctp_Hide);
  EXPECT_EQ(LSettings.AxisFieldSettings().SortDirection(), fcsd_Desc);
}

TEST_F(DefaultSettings, ProcessWideStore) {
  TfcxDefaultSettingsStore& LStore = fcxGetDefaultSettings();
  EXPECT_EQ(&LStore, &fcxGetDefaultSettings());
  // These checks need an unchanged store that took its formats from English user settings, so a
  // test that alters the store in this process must restore it.
  EXPECT_EQ(LStore.RowHeight(), 18);
  EXPECT_EQ(LStore.ColWidth(), 100);
  EXPECT_EQ(LStore.Format().FloatFormat().FormatStr(), "%2.2n");
  EXPECT_EQ(LStore.Format().DateFormat().FormatStr(), "M/d/yyyy");
  EXPECT_TRUE(LStore.SliceSettings() == TfcxSliceDefaultSettings());
}
