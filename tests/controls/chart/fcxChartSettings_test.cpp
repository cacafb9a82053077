/*
 * Checks how chart settings are written to XML and read back, and which colour a series gets.
 * Changed builds settings that differ from the defaults in one respect, and ThroughXMLText sends
 * them through document text and a second document. The other tests feed hand-made items to the
 * loader, to fix what it does with missing and with malformed attributes.
 */
#include "controls/chart/fcxChartSettings.h"

#include <gtest/gtest.h>

#include <string>

#include "cube_store/base/fcxError.h"
#include "platform/xml/rpXML.h"

namespace {

TfcxChartSettings Changed(const std::function<void(TfcxChartSettings&)>& AChange) {
  TfcxChartSettings LSettings;
  AChange(LSettings);
  return LSettings;
}

// Goes through a string instead of handing over the item tree, so escaping and parsing are
// exercised too. The title with markup characters, a line break and a tab depends on this.
TfcxChartSettings ThroughXMLText(const TfcxChartSettings& ASettings) {
  TrpXMLDocument LDocument;
  fcxSaveChartSettings(ASettings, LDocument.Root());
  TrpXMLDocument LRead;
  LRead.LoadFromString(LDocument.SaveToString());
  return fcxLoadChartSettings(LRead.Root());
}

// Every setting survives its XML text, one changed at a time.
TEST(fcxChartSettingsTest, EverySettingRoundTrips) {
  // The first case is the defaults themselves. The colour 0x0A0B0C needs its leading zero written
  // out: with five digits it would be refused, as "#12345" is below.
  const TfcxChartSettings LCases[] = {
      TfcxChartSettings(),
      Changed([](auto& S) { S.Param = {tcd_ByAxisAxis, ar_ColAxis, 2, ar_RowAxis, 3, 4}; }),
      Changed([](auto& S) { S.Param = {tcd_ByMeasuresAxis, ar_RowAxis, 1, ar_ColAxis, 0, 0}; }),
      Changed([](auto& S) { S.SeriesType = fcst_HorizBar; }),
      Changed([](auto& S) { S.SeriesType = fcst_Pie; }),
      Changed([](auto& S) { S.Title = "Q1 <sales> & \"returns\"\n\tby 'region'"; }),
      Changed([](auto& S) { S.LegendVisible = false; }),
      Changed([](auto& S) { S.LabelsVisible = true; }),
      Changed([](auto& S) { S.Border = false; }),
      Changed([](auto& S) { S.BackgroundColor = 0x0A0B0C; }),
      Changed([](auto& S) { S.SeriesColors = {0x000000, 0xFFFFFF, 0x123456}; }),
  };
  for (const TfcxChartSettings& LSettings : LCases) EXPECT_EQ(ThroughXMLText(LSettings), LSettings);
}

TEST(fcxChartSettingsTest, MissingAttributesKeepTheDefaults) {
  TrpXMLItem LItem("chart");
  LItem.SetProp("seriestype", "fcst_Line");
  TfcxChartSettings LExpected;
  LExpected.SeriesType = fcst_Line;
  EXPECT_EQ(fcxLoadChartSettings(LItem), LExpected);
}

TEST(fcxChartSettingsTest, BadValuesAreRefused) {
  // Among these are a number with trailing text, a negative count, a colour with too few digits,
  // one with digits that are not hexadecimal, and a list with a gap between two good colours.
  const std::pair<const char*, const char*> LBad[] = {
      {"seriestype", "fcst_Radar"}, {"typechartdata", "7"},         {"seriesaxis", "ar_Page"},
      {"seriesfieldcount", "-1"},   {"categoriesfieldcount", "2x"}, {"measurefieldindex", ""},
      {"color", "red"},             {"color", "#12345"},            {"seriescolors", "#123456,,#000000"},
      {"seriescolors", "#GG0000"},
  };
  for (const auto& [LName, LValue] : LBad) {
    SCOPED_TRACE(std::string(LName) + "=" + LValue);
    TrpXMLItem LItem("chart");
    // The item carries just this one attribute. Missing ones fall back to defaults, so an
    // exception can only come from the bad value.
    LItem.SetProp(LName, LValue);
    EXPECT_THROW(fcxLoadChartSettings(LItem), EfcError);
  }
}

TEST(fcxChartSettingsTest, SeriesColoursFallBackOnThePalette) {
  TfcxChartSettings LSettings;
  // Taken before any own colour is set, so that the last check can show index 1 unchanged.
  const uint32_t LDefault1 = fcxChartSeriesColor(LSettings, 1);
  EXPECT_NE(fcxChartSeriesColor(LSettings, 0), LDefault1);
  // The palette repeats: index 10 gives the colour of index 0 again.
  EXPECT_EQ(fcxChartSeriesColor(LSettings, 10), fcxChartSeriesColor(LSettings, 0));
  LSettings.SeriesColors = {0x010203};
  EXPECT_EQ(fcxChartSeriesColor(LSettings, 0), 0x010203u);
  EXPECT_EQ(fcxChartSeriesColor(LSettings, 1), LDefault1);
}

}  // namespace
