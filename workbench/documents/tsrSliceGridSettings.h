// The display settings of a cube document's pivot grid, kept by the document without a widget:
// the grid view binds to them when it exists, and the document's text form stores them inline.
#pragma once

#include <cstdint>

#include "platform/base/rtlPersistent.h"

// Colours are platform colour values; clNone means "not set".
inline constexpr int32_t tsrClNone = 0x1FFFFFFF;
inline constexpr int32_t tsrClWindow = static_cast<int32_t>(0xFF000005);

class TtsrSliceGridSettings : public rtl::TPersistent {
 public:
  int32_t Color() const { return FColor; }
  void SetColor(int32_t AValue) { FColor = AValue; }
  bool ShowCaptionZone() const { return FShowCaptionZone; }
  void SetShowCaptionZone(bool AValue) { FShowCaptionZone = AValue; }
  // The fill colours of the header area and of the header cells; tsrClNone leaves the style's.
  int32_t HeaderAreaColor() const { return FHeaderAreaColor; }
  void SetHeaderAreaColor(int32_t AValue) { FHeaderAreaColor = AValue; }
  int32_t HeaderCellsColor() const { return FHeaderCellsColor; }
  void SetHeaderCellsColor(int32_t AValue) { FHeaderCellsColor = AValue; }
  // 0 means the grid's default.
  int32_t DefaultColWidth() const { return FDefaultColWidth; }
  void SetDefaultColWidth(int32_t AValue) { FDefaultColWidth = AValue; }

 private:
  int32_t FColor = tsrClWindow;
  bool FShowCaptionZone = true;
  int32_t FHeaderAreaColor = tsrClNone;
  int32_t FHeaderCellsColor = tsrClNone;
  int32_t FDefaultColWidth = 0;
};

// Registers the class with the class registry; registering again replaces the entry.
void RegisterSliceGridSettingsClass();
