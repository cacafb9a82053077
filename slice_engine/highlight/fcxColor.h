// Colours as the views store them (TColor): $00BBGGRR for a plain colour, $FF0000nn for system
// colour nn, clNone ($1FFFFFFF) for "not set". The engine resolves system colours through the
// standard Windows defaults; a view may paint them its own way.
#pragma once

#include <cstdint>

using TColor = int32_t;

constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000u);
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;
constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clNavy = 0x800000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowText = clSystemColor | 8;

constexpr TColor fcxRGB(int ARed, int AGreen, int ABlue) {
  return static_cast<TColor>((ARed & 0xFF) | ((AGreen & 0xFF) << 8) | ((ABlue & 0xFF) << 16));
}
constexpr int fcxGetRValue(TColor AColor) { return AColor & 0xFF; }
constexpr int fcxGetGValue(TColor AColor) { return (AColor >> 8) & 0xFF; }
constexpr int fcxGetBValue(TColor AColor) { return (AColor >> 16) & 0xFF; }

// The plain RGB colour AColor stands for: system colours by the default table (an unknown one
// is black), plain colours with their high byte cleared. clNone and clDefault give black.
TColor fcxColorToRGB(TColor AColor);
