/*
 * Saves and loads the chart settings as component text and registers their published properties.
 * Ordinary settings are registered with their getter and setter, and the fields of the chart
 * parameters through ParamProperty, which reaches them by member pointer.
 * RegisterChartSettingsClass belongs before any streaming, as the published properties are made
 * known there.
 */
#include "workbench/documents/tsrChartSettings.h"

#include <string_view>
#include <vector>

#include "cube_store/base/fcxEnum.h"
#include "platform/streaming/rtlClassRegistry.h"
#include "platform/streaming/rtlFormReader.h"
#include "platform/streaming/rtlFormWriter.h"
#include "workbench/documents/tsrGlobal.h"

namespace {

template <class E>
std::vector<std::string> EnumNames() {
  // The position of a name serves as its enum value in ParamProperty, so the order matters.
  std::vector<std::string> names;
  for (std::string_view name : TfcxEnumNames<E>::Names) names.emplace_back(name);
  return names;
}

// A property of the chart data parameters.
template <typename V>
rtl::TPropertyInfo ParamProperty(std::string AName, V TfcxChartParam::*AMember,
                                 std::vector<std::string> ANames = {}) {
  rtl::TPropertyInfo info;
  info.Name = std::move(AName);
  // An empty name list makes an integer property from 0 to INT32_MAX. With names it is an enum
  // from 0 to the count less one: three names would allow 0 to 2.
  info.Kind = ANames.empty() ? rtl::TPropertyKind::pkInteger : rtl::TPropertyKind::pkEnum;
  if (ANames.empty()) {
    info.Min = 0;
    info.Max = INT32_MAX;
  } else {
    info.Min = 0;
    info.Max = static_cast<int64_t>(ANames.size()) - 1;
  }
  info.Names = std::move(ANames);
  // Taken from a fresh TfcxChartParam, so the default follows that struct's own initial values.
  info.Default = int64_t{static_cast<int64_t>(TfcxChartParam().*AMember)};
  // The cast is unchecked, so these properties may be registered for TtsrChartSettings only. The
  // member pointer is captured by value because the lambda outlives this call.
  info.Get = [AMember](const rtl::TPersistent& AObject) -> rtl::TPropertyValue {
    return static_cast<int64_t>(static_cast<const TtsrChartSettings&>(AObject).ChartParam().*
                                AMember);
  };
  info.Set = [AMember](rtl::TPersistent& AObject, const rtl::TPropertyValue& AValue) {
    static_cast<TtsrChartSettings&>(AObject).ChartParam().*AMember =
        static_cast<V>(std::get<int64_t>(AValue));
  };
  return info;
}

}  // namespace

void TtsrChartSettings::SaveToStream(rtl::TStream& AStream) {
  const std::string text = rtl::WriteComponentText(*this);
  AStream.WriteBuffer(text.data(), text.size());
}

void TtsrChartSettings::LoadFromStream(rtl::TStream& AStream) {
  // A stream that was just written stands at its end. Loading starts at 0 and takes the whole
  // stream, so it must hold nothing but the settings.
  AStream.SetPosition(0);
  std::string text(static_cast<size_t>(AStream.Size()), '\0');
  AStream.ReadBuffer(text.data(), text.size());
  // Read into a new object first: if the text cannot be read and an exception passes, this object
  // keeps its settings.
  TtsrChartSettings read;
  rtl::ReadComponentText(text, read);
  CopyPublishedProperties(read, *this);
}

void RegisterChartSettingsClass() {
  using T = TtsrChartSettings;
  auto builder = rtl::TClassRegistry::Global().Register<T>("TtsrChartSettings");
  // Each Default belongs to the property named just before it, so the two must be moved together.
  builder.Property("Active", &T::Active, &T::SetActive)
      .Default(false)
      .Enum("SeriesType", &T::SeriesType, &T::SetSeriesType,
            {"cstBar", "cstHorizBar", "cstLine", "cstArea", "cstPie", "cstPoint"})
      .Default(int64_t{cstBar})
      .Property("Title", &T::Title, &T::SetTitle)
      .Default(std::string())
      .Property("View3D", &T::View3D, &T::SetView3D)
      .Default(true)
      .Property("Border", &T::Border, &T::SetBorder)
      .Default(true)
      .Property("Color", &T::Color, &T::SetColor)
      .Default(int64_t{tsrClWindow})
      .Property("Legend", &T::Legend, &T::SetLegend)
      .Default(true)
      .Property("Labels", &T::Labels, &T::SetLabels)
      .Default(false);
  // These fields have no getter and setter of their own; they live in the struct behind
  // ChartParam() and are therefore added one by one.
  builder.Add(ParamProperty("TypeChartData", &TfcxChartParam::TypeChartData,
                            EnumNames<TfcxTypeChartData>()));
  builder.Add(
      ParamProperty("SeriesAxis", &TfcxChartParam::SeriesAxis, EnumNames<TfcxAxisRegion>()));
  builder.Add(ParamProperty("SeriesFieldCount", &TfcxChartParam::SeriesFieldCount));
  builder.Add(ParamProperty("CategoriesAxis", &TfcxChartParam::CategoriesAxis,
                            EnumNames<TfcxAxisRegion>()));
  builder.Add(ParamProperty("CategoriesFieldCount", &TfcxChartParam::CategoriesFieldCount));
  builder.Add(ParamProperty("MeasureFieldIndex", &TfcxChartParam::MeasureFieldIndex));
}
