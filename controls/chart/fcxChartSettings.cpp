/*
 * Compares chart settings, picks series colours and turns settings into XML attributes and back.
 * Loading starts from a default TfcxChartSettings and overwrites a field only where the item has
 * the attribute; text the helpers cannot accept ends in RaiseBadChartValue. The stream functions
 * use the same pair on the root item of a document. An attribute must be spelled alike in saving
 * and loading, or its setting falls back to the default without an error.
 */
#include "controls/chart/fcxChartSettings.h"

#include <array>
#include <cstdio>
#include <string_view>

#include "cube_store/base/fcxError.h"
#include "platform/xml/rpXML.h"

namespace {

// Distinct on white and for the common forms of colour blindness, in the order series take them.
constexpr std::array<uint32_t, 10> kChartPalette = {0x4E79A7, 0xF28E2B, 0xE15759, 0x76B7B2,
                                                    0x59A14F, 0xEDC948, 0xB07AA1, 0xFF9DA7,
                                                    0x9C755F, 0xBAB0AC};

// Being noreturn, it can stand as the last branch of a choice that must give a value, as for
// LDigit in ParseChartColor.
[[noreturn]] void RaiseBadChartValue(std::string_view AName, const std::string& AText) {
  fcxRaiseError(0, {"the chart setting \"" + std::string(AName) + "\" cannot be \"" + AText + "\""});
}

// Eight chars hold the hash, six digits and the terminator; the mask drops the bits above 24 so
// that the text fits.
std::string ChartColorText(uint32_t AColor) {
  char LText[8];
  std::snprintf(LText, sizeof LText, "#%06X", static_cast<unsigned>(AColor & 0xFFFFFF));
  return LText;
}

uint32_t ParseChartColor(std::string_view AName, const std::string& AText) {
  if (AText.size() != 7 || AText[0] != '#') RaiseBadChartValue(AName, AText);
  uint32_t LColor = 0;
  for (size_t I = 1; I < AText.size(); ++I) {
    const char C = AText[I];
    int LDigit;
    if (C >= '0' && C <= '9') LDigit = C - '0';
    else if (C >= 'a' && C <= 'f') LDigit = C - 'a' + 10;
    else if (C >= 'A' && C <= 'F') LDigit = C - 'A' + 10;
    else RaiseBadChartValue(AName, AText);
    // Each digit moves the earlier ones up four bits: "#0000FF" gives 15 at the first F and 15 *
    // 16 + 15 = 255 at the second.
    LColor = LColor * 16 + static_cast<uint32_t>(LDigit);
  }
  return LColor;
}

template <class E>
void ReadChartEnum(const TrpXMLItem& AItem, std::string_view AName, E& AValue) {
  if (!AItem.PropExists(AName)) return;
  const std::string LText = AItem.GetProp(AName);
  if (!TfcxEnumNames<E>::TryParse(LText, AValue)) RaiseBadChartValue(AName, LText);
}

void ReadChartCount(const TrpXMLItem& AItem, std::string_view AName, int32_t& AValue) {
  if (!AItem.PropExists(AName)) return;
  const std::string LText = AItem.GetProp(AName);
  const int LValue = AItem.GetPropAsInteger(AName, -1);
  // The fallback of -1 makes a failed conversion count as negative. The digits test also turns
  // away signs and spaces, whatever the conversion makes of them.
  if (LValue < 0 || LText.empty() || LText.find_first_not_of("0123456789") != std::string::npos)
    RaiseBadChartValue(AName, LText);
  AValue = LValue;
}

void ReadChartBool(const TrpXMLItem& AItem, std::string_view AName, bool& AValue) {
  // The current value goes in as the fallback, so an absent attribute leaves the default standing.
  AValue = AItem.GetPropAsBoolean(AName, AValue);
}

}  // namespace

bool fcxSameChartParam(const TfcxChartParam& A, const TfcxChartParam& B) {
  return A.TypeChartData == B.TypeChartData && A.SeriesAxis == B.SeriesAxis &&
         A.SeriesFieldCount == B.SeriesFieldCount && A.CategoriesAxis == B.CategoriesAxis &&
         A.CategoriesFieldCount == B.CategoriesFieldCount &&
         A.MeasureFieldIndex == B.MeasureFieldIndex;
}

// Compares field by field: a field added to the struct must be added here too, or settings that
// differ only in it count as equal.
bool TfcxChartSettings::operator==(const TfcxChartSettings& AOther) const {
  return fcxSameChartParam(Param, AOther.Param) && SeriesType == AOther.SeriesType &&
         Title == AOther.Title && LegendVisible == AOther.LegendVisible &&
         LabelsVisible == AOther.LabelsVisible && Border == AOther.Border &&
         BackgroundColor == AOther.BackgroundColor && SeriesColors == AOther.SeriesColors;
}

// A negative index counts as 0. The palette is indexed by the series number itself, not by the
// distance past the custom colours, and wraps: with two custom colours, series 2 takes palette
// entry 2, and so does series 12, as 12 % 10 = 2.
uint32_t fcxChartSeriesColor(const TfcxChartSettings& ASettings, int ASeries) {
  if (ASeries < 0) ASeries = 0;
  if (static_cast<size_t>(ASeries) < ASettings.SeriesColors.size())
    return ASettings.SeriesColors[ASeries];
  return kChartPalette[static_cast<size_t>(ASeries) % kChartPalette.size()];
}

void fcxSaveChartSettings(const TfcxChartSettings& ASettings, TrpXMLItem& AItem) {
  AItem.SetName("chart");
  AItem.SetPropAsInteger("version", 1);
  const TfcxChartParam& LParam = ASettings.Param;
  AItem.SetProp("typechartdata", TfcxEnumNames<TfcxTypeChartData>::Name(LParam.TypeChartData));
  AItem.SetProp("seriesaxis", TfcxEnumNames<TfcxAxisRegion>::Name(LParam.SeriesAxis));
  AItem.SetPropAsInteger("seriesfieldcount", LParam.SeriesFieldCount);
  AItem.SetProp("categoriesaxis", TfcxEnumNames<TfcxAxisRegion>::Name(LParam.CategoriesAxis));
  AItem.SetPropAsInteger("categoriesfieldcount", LParam.CategoriesFieldCount);
  AItem.SetPropAsInteger("measurefieldindex", LParam.MeasureFieldIndex);
  AItem.SetProp("seriestype", TfcxEnumNames<TfcxChartSeriesType>::Name(ASettings.SeriesType));
  AItem.SetProp("title", ASettings.Title);
  AItem.SetPropAsBoolean("legend", ASettings.LegendVisible);
  AItem.SetPropAsBoolean("labels", ASettings.LabelsVisible);
  AItem.SetPropAsBoolean("border", ASettings.Border);
  AItem.SetProp("color", ChartColorText(ASettings.BackgroundColor));
  std::string LColors;
  // The comma goes before each colour but the first, as in "#4E79A7,#F28E2B"; without colours the
  // attribute is empty and loads as an empty list.
  for (uint32_t LColor : ASettings.SeriesColors) LColors += (LColors.empty() ? "" : ",") + ChartColorText(LColor);
  AItem.SetProp("seriescolors", LColors);
}

TfcxChartSettings fcxLoadChartSettings(const TrpXMLItem& AItem) {
  TfcxChartSettings LSettings;
  TfcxChartParam& LParam = LSettings.Param;
  ReadChartEnum(AItem, "typechartdata", LParam.TypeChartData);
  ReadChartEnum(AItem, "seriesaxis", LParam.SeriesAxis);
  ReadChartCount(AItem, "seriesfieldcount", LParam.SeriesFieldCount);
  ReadChartEnum(AItem, "categoriesaxis", LParam.CategoriesAxis);
  ReadChartCount(AItem, "categoriesfieldcount", LParam.CategoriesFieldCount);
  ReadChartCount(AItem, "measurefieldindex", LParam.MeasureFieldIndex);
  ReadChartEnum(AItem, "seriestype", LSettings.SeriesType);
  if (AItem.PropExists("title")) LSettings.Title = AItem.GetProp("title");
  ReadChartBool(AItem, "legend", LSettings.LegendVisible);
  ReadChartBool(AItem, "labels", LSettings.LabelsVisible);
  ReadChartBool(AItem, "border", LSettings.Border);
  if (AItem.PropExists("color")) LSettings.BackgroundColor = ParseChartColor("color", AItem.GetProp("color"));
  if (AItem.PropExists("seriescolors")) {
    const std::string LText = AItem.GetProp("seriescolors");
    // Two colours make a text of 15 characters: the first pass cuts 0 to 7 and moves on to 8, the
    // second finds no comma, ends at 15 and moves to 16, which stops the loop. An empty entry
    // between two commas fails in ParseChartColor.
    for (size_t LStart = 0; LStart < LText.size();) {
      size_t LEnd = LText.find(',', LStart);
      if (LEnd == std::string::npos) LEnd = LText.size();
      LSettings.SeriesColors.push_back(ParseChartColor("seriescolors", LText.substr(LStart, LEnd - LStart)));
      LStart = LEnd + 1;
    }
  }
  return LSettings;
}

void fcxSaveChartSettingsToStream(const TfcxChartSettings& ASettings, rtl::TStream& AStream) {
  TrpXMLDocument LDocument;
  fcxSaveChartSettings(ASettings, LDocument.Root());
  LDocument.SaveToStream(AStream);
}

TfcxChartSettings fcxLoadChartSettingsFromStream(rtl::TStream& AStream) {
  TrpXMLDocument LDocument;
  LDocument.LoadFromStream(AStream);
  // Checked first because an attribute that is absent is no error: a foreign document could
  // otherwise load as plain defaults.
  if (!rpXMLSameName(LDocument.Root().Name(), "chart"))
    fcxRaiseError(0, {"the chart settings begin with \"" + LDocument.Root().Name() + "\", not \"chart\""});
  return fcxLoadChartSettings(LDocument.Root());
}
