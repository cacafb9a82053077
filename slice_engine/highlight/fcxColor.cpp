/*
 * Turns a stored colour into plain RGB, looking system colours up in a fixed table.
 */
#include "slice_engine/highlight/fcxColor.h"

#include <array>

namespace {

// The Windows 10 defaults of the system colours 0..30, as $RRGGBB.
constexpr std::array<uint32_t, 31> CSystemColors = {
    0xC8C8C8, 0x000000, 0x99B4D1, 0xBFCDDB, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
    0x000000, 0x000000, 0xB4B4B4, 0xF4F7FC, 0xABABAB, 0x0078D7, 0xFFFFFF, 0xF0F0F0,
    0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
    0xFFFFE1, 0x000000, 0x0066CC, 0xB9D1EA, 0xD7E4F2, 0x3399FF, 0xF0F0F0};

}  // namespace

TColor fcxColorToRGB(TColor AColor) {
  // Tested first: with its high byte merely cleared, clNone would come out white.
  if (AColor == clNone || AColor == clDefault) return clBlack;
  const uint32_t LValue = static_cast<uint32_t>(AColor);
  if ((LValue & 0xFF000000u) == 0xFF000000u) {
    const uint32_t LIndex = LValue & 0xFFu;
    if (LIndex >= CSystemColors.size()) return clBlack;
    const uint32_t LRgb = CSystemColors[LIndex];
    // The table's byte order is turned round: entry 13, 0x0078D7, becomes 0xD77800. fcxRGB masks
    // off the higher bits.
    return fcxRGB(static_cast<int>(LRgb >> 16), static_cast<int>(LRgb >> 8),
                  static_cast<int>(LRgb));
  }
  return static_cast<TColor>(LValue & 0x00FFFFFFu);
}
