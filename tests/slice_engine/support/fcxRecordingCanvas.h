// A canvas that records each call as one line of text, and an icon list of a fixed size, for the
// drawing tests of styles and highlight rules. Text extents are fixed: 6 pixels a character,
// 13 pixels high. Colours are written as $ and six (or eight) hex digits.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "cube_store/base/fcxEnum.h"
#include "slice_engine/highlight/fcxCanvas.h"
#include "slice_engine/highlight/fcxFont.h"

class TfcxTestIconList : public TfcxIconList {
 public:
  TfcxTestIconList(int ACount = 52, int AWidth = 16, int AHeight = 16)
      : FCount(ACount), FWidth(AWidth), FHeight(AHeight) {}
  int Count() const override { return FCount; }
  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }

 private:
  int FCount, FWidth, FHeight;
};

class TfcxRecordingCanvas : public TfcxCanvas {
 public:
  // Nothing here empties the list, so a test that draws twice must clear it in between to see only
  // the second run.
  std::vector<std::string> Calls;

  static std::string ColorText(TColor AColor) {
    char LBuffer[16];
    // The 06 is a minimum width: 0xFF gives $0000FF, while a value with its top byte set, such as
    // 0xFF000010, keeps all eight digits.
    std::snprintf(LBuffer, sizeof LBuffer, "$%06X", static_cast<unsigned>(AColor));
    return LBuffer;
  }
  static std::string RectText(const TfcxRect& R) {
    return std::to_string(R.Left) + "," + std::to_string(R.Top) + "," + std::to_string(R.Right) +
           "," + std::to_string(R.Bottom);
  }

  void FillRect(const TfcxRect& ARect, TColor AColor) override {
    Calls.push_back("FillRect(" + RectText(ARect) + "," + ColorText(AColor) + ")");
  }
  void GradientFill(const TfcxRect& ARect, TColor AFromColor, TColor AToColor,
                    TfcxThemeGradientDirection ADirection) override {
    Calls.push_back("GradientFill(" + RectText(ARect) + "," + ColorText(AFromColor) + "," +
                    ColorText(AToColor) + "," +
                    std::string(TfcxEnumNames<TfcxThemeGradientDirection>::Name(ADirection)) +
                    ")");
  }
  void FrameRect(const TfcxRect& ARect, TColor AColor) override {
    Calls.push_back("FrameRect(" + RectText(ARect) + "," + ColorText(AColor) + ")");
  }
  void Line(int AX1, int AY1, int AX2, int AY2, TColor AColor, TfcxPenStyle AStyle) override {
    Calls.push_back("Line(" + RectText({AX1, AY1, AX2, AY2}) + "," + ColorText(AColor) + "," +
                    std::string(TfcxEnumNames<TfcxPenStyle>::Name(AStyle)) + ")");
  }
  void DrawText(const TfcxRect& ARect, const std::string& AText, const TfcxFont& AFont,
                TColor AColor, rtl::TAlignment AAlignment) override {
    // The text is not escaped, and of the font only name and height are written, so other font
    // differences don't show.
    Calls.push_back("DrawText(" + RectText(ARect) + ",\"" + AText + "\"," + AFont.Name() + "," +
                    std::to_string(AFont.Height()) + "," + ColorText(AColor) + "," +
                    std::string(TfcxEnumNames<rtl::TAlignment>::Name(AAlignment)) + ")");
  }
  int TextWidth(const TfcxFont&, const std::string& AText) override {
    // Counts bytes, not characters: "abc" gives 18, but a two-byte UTF-8 letter gives 12.
    return 6 * static_cast<int>(AText.size());
  }
  int TextHeight(const TfcxFont&, const std::string&) override { return 13; }
  // The icon list is left out of the entry, so only the index identifies the icon.
  void DrawIcon(const TfcxIconList&, int AIndex, int AX, int AY, int AScale) override {
    Calls.push_back("DrawIcon(" + std::to_string(AIndex) + "," + std::to_string(AX) + "," +
                    std::to_string(AY) + "," + std::to_string(AScale) + ")");
  }
};
