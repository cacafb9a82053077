/*
 * Describes the sample classes to the global class registry, so that streaming code can reach
 * their properties by name. Each chain binds property names to getters and setters, and the
 * defaults it states repeat the member initializers in the header, so the two must be changed
 * together. TPanel and THidden name TWidget as their parent and are registered after it.
 */
#include "SampleClasses.h"

#include "platform/streaming/rtlClassRegistry.h"

namespace sample {

void RegisterSampleClasses() {
  rtl::TClassRegistry& registry = rtl::TClassRegistry::Global();
  registry.Register<TFont>("TFont")
      .Property("Name", &TFont::Name, &TFont::SetName)
      .Default(std::string("Sans"))
      .Property("Size", &TFont::Size, &TFont::SetSize)
      .Default(int64_t{8});
  registry.Register<rtl::TCollectionOf<TParam>>("TParams");
  // Neither property is given a default here, unlike those of TFont.
  registry.Register<TParam>("TParam")
      .Property("Name", &TParam::Name, &TParam::SetName)
      .Property("Value", &TParam::Value, &TParam::SetValue);
  // The names listed for Align stand in the order of the TAlign enumerators, so its default of 0
  // is alNone. Value is the one plain property of this class without a default.
  registry.Register<TWidget>("TWidget")
      .Creatable()
      .Property("Tag", &TWidget::Tag, &TWidget::SetTag)
      .Default(int64_t{0})
      .Property("Big", &TWidget::Big, &TWidget::SetBig)
      .Default(int64_t{0})
      .Property("Small", &TWidget::Small, &TWidget::SetSmall)
      .Default(int64_t{0})
      .Property("Ratio", &TWidget::Ratio, &TWidget::SetRatio)
      .Default(0.0)
      .Property("Enabled", &TWidget::Enabled, &TWidget::SetEnabled)
      .Default(true)
      .Property("Caption", &TWidget::Caption, &TWidget::SetCaption)
      .Default(std::string())
      .Enum("Align", &TWidget::Align, &TWidget::SetAlign, {"alNone", "alTop", "alClient"})
      .Default(int64_t{0})
      .Set("Options", &TWidget::Options, &TWidget::SetOptions, {"opSort", "opTotals", "opWrap"})
      .Default(int64_t{0})
      .Property("Value", &TWidget::Value, &TWidget::SetValue)
      .Property("Lines", &TWidget::Lines, &TWidget::SetLines)
      .Default(std::vector<std::string>())
      .Property("Data", &TWidget::Data, &TWidget::SetData)
      .Default(std::vector<uint8_t>())
      .Object("Font", &TWidget::Font)
      .Object("Params", &TWidget::Params);
  registry.Register<TPanel, TWidget>("TPanel")
      .Creatable()
      .Property("Columns", &TPanel::Columns, &TPanel::SetColumns)
      .Default(int64_t{1});
  // Left without Creatable, which sets it apart from TPanel.
  registry.Register<THidden, TWidget>("THidden");
}

}  // namespace sample
