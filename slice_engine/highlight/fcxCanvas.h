// The surface highlight rules and styles draw on, so that the engine needs no drawing library:
// plain and gradient fills, frames, lines, text and icons from an icon list. The views implement
// it on their painter; tests record the calls. Coordinates are pixels, rectangles exclude their
// right and bottom edges.
#pragma once

#include <string>

#include "cube_store/base/fcxTypes.h"
#include "platform/base/rtlAlignment.h"
#include "slice_engine/highlight/fcxColor.h"

class TfcxFont;

struct TfcxRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;

  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  // The rectangle grown by ADx on the left and right and ADy on the top and bottom (negative
  // values shrink it).
  TfcxRect Inflated(int ADx, int ADy) const {
    return {Left - ADx, Top - ADy, Right + ADx, Bottom + ADy};
  }
  bool operator==(const TfcxRect&) const = default;
};

FCX_ENUM(TfcxPenStyle, psSolid, psDash);

// The views' image list of highlight icons, all of one size.
class TfcxIconList {
 public:
  virtual ~TfcxIconList() = default;
  virtual int Count() const = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
};

class TfcxCanvas {
 public:
  virtual ~TfcxCanvas() = default;

  // A solid fill in AColor (clNone: nothing is painted).
  virtual void FillRect(const TfcxRect& ARect, TColor AColor) = 0;
  // A gradient from AFromColor to AToColor in one of the 13 kinds tgdHorizontal .. tgdCenter;
  // tgdNone fills the rectangle with AFromColor.
  virtual void GradientFill(const TfcxRect& ARect, TColor AFromColor, TColor AToColor,
                            TfcxThemeGradientDirection ADirection) = 0;
  // A one-pixel frame on the inside of ARect.
  virtual void FrameRect(const TfcxRect& ARect, TColor AColor) = 0;
  // A one-pixel line from (AX1, AY1) to (AX2, AY2), the end point excluded.
  virtual void Line(int AX1, int AY1, int AX2, int AY2, TColor AColor, TfcxPenStyle AStyle) = 0;
  // One line of text in AFont, clipped to ARect, aligned horizontally by AAlignment and centred
  // vertically, on a clear background; AColor clNone: the font's colour.
  virtual void DrawText(const TfcxRect& ARect, const std::string& AText, const TfcxFont& AFont,
                        TColor AColor, rtl::TAlignment AAlignment) = 0;
  // Pixel extent of AText in AFont.
  virtual int TextWidth(const TfcxFont& AFont, const std::string& AText) = 0;
  virtual int TextHeight(const TfcxFont& AFont, const std::string& AText) = 0;
  // Icon AIndex of AList with its top left corner at (AX, AY), at AScale percent of its size
  // (100 = as it is). An index outside the list draws nothing.
  virtual void DrawIcon(const TfcxIconList& AList, int AIndex, int AX, int AY, int AScale) = 0;
};
