/*
 * Runs a table of display formats through the conversion to Excel format codes and compares the
 * resulting text. The cases cover numbers, dates, quoted literals and the kinds or formats that
 * fall back to "General".
 */
#include "controls/export/fcxExcelNumberFormat.h"

#include <gtest/gtest.h>

namespace {

TEST(fcxExcelNumberFormatTest, DisplayFormatsBecomeExcelFormatCodes) {
  rtl::TFormatSettings LSettings = rtl::TFormatSettings::EnglishUS();
  // These settings differ from the US ones so that the cases show they are used. Currency format 3
  // puts the symbol after the amount with a space, and the "/" in a date format stands for the
  // separator, here a dot, while a "-" stays as written.
  LSettings.CurrencyString = "EUR";
  LSettings.CurrencyFormat = 3;
  LSettings.DateSeparator = ".";
  LSettings.ShortDateFormat = "dd/mm/yyyy";
  LSettings.LongTimeFormat = "hh:nn:ss";
  const struct {
    TfcxFormatKind Kind;
    const char* Format;
    const char* Excel;
  } CCases[] = {
      {fkNumeric, "%2.2n", "#,##0.00"},
      {fkNumeric, "%n", "#,##0.00"},
      {fkNumeric, "%.0n", "#,##0"},
      {fkNumeric, "%2.3f", "0.000"},
      {fkNumeric, "%d", "0"},
      {fkNumeric, "%g", "General"},
      {fkNumeric, "%2.2m", "#,##0.00 \"EUR\""},
      {fkNumeric, "%.3e", "0.00E+00"},
      {fkNumeric, "%2.1f kg", "0.0\" kg\""},
      {fkNumeric, "%2.1f%%", "0.0\"%\""},
      {fkNumeric, "#,##0.00;(#,##0.00);'zero'", "#,##0.00;(#,##0.00);\"zero\""},
      {fkNumeric, "no conversion", "General"},
      {fkDateTime, "dd/mm/yyyy", "dd.mm.yyyy"},
      {fkDateTime, "yyyy-mm-dd hh:nn", "yyyy-mm-dd hh:mm"},
      {fkDateTime, "ddddd", "dd.mm.yyyy"},
      {fkDateTime, "c", "dd.mm.yyyy hh:mm:ss"},
      {fkDateTime, "h:nn ampm", "h:mm AM/PM"},
      {fkDateTime, "mmmm yyyy 'week'", "mmmm yyyy \"week\""},
      {fkDateTime, "hh:nn:ss.zzz", "hh:mm:ss.000"},
      {fkText, "%2.2n", "General"},
      {fkBoolean, "False,True", "General"},
  };
  for (const auto& C : CCases)
    EXPECT_EQ(fcxExcelNumberFormat(C.Kind, C.Format, LSettings), C.Excel) << C.Format;
}

}  // namespace
