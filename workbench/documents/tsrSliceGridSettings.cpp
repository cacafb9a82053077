/*
 * Binds the grid settings' getter and setter pairs to property names in the global class registry,
 * each with a default.
 */
#include "workbench/documents/tsrSliceGridSettings.h"

#include "platform/streaming/rtlClassRegistry.h"

void RegisterSliceGridSettingsClass() {
  using T = TtsrSliceGridSettings;
  // Each default repeats the field's initialiser in the header, so the two have to change
  // together.
  rtl::TClassRegistry::Global()
      .Register<T>("TtsrSliceGridSettings")
      .Property("Color", &T::Color, &T::SetColor)
      .Default(int64_t{tsrClWindow})
      .Property("ShowCaptionZone", &T::ShowCaptionZone, &T::SetShowCaptionZone)
      .Default(true)
      .Property("HeaderAreaColor", &T::HeaderAreaColor, &T::SetHeaderAreaColor)
      .Default(int64_t{tsrClNone})
      .Property("HeaderCellsColor", &T::HeaderCellsColor, &T::SetHeaderCellsColor)
      .Default(int64_t{tsrClNone})
      .Property("DefaultColWidth", &T::DefaultColWidth, &T::SetDefaultColWidth)
      .Default(int64_t{0});
}
