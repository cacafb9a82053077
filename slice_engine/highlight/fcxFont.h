// The description of a font as styles and highlight rules keep it: name, size in points, pixel
// height, colour, character set, pitch and style. The height and the size describe one value:
// setting either sets the other at PixelsPerInch (96). The painter of the views turns it into a
// real font.
#pragma once

#include <functional>
#include <string>

#include "cube_store/base/fcxEnum.h"
#include "cube_store/base/fcxSet.h"
#include "slice_engine/highlight/fcxColor.h"

FCX_ENUM(TFontStyle, fsBold, fsItalic, fsUnderline, fsStrikeOut);
FCX_ENUM(TFontPitch, fpDefault, fpVariable, fpFixed);
using TFontStyles = TfcxSet<TFontStyle>;

// The character set a new font has.
constexpr int DEFAULT_CHARSET = 1;

class TfcxFont {
 public:
  static constexpr int PixelsPerInch = 96;

  // "Tahoma", 8 points (height -11), clWindowText, DEFAULT_CHARSET, fpDefault, no style.
  TfcxFont();
  TfcxFont(const TfcxFont&) = delete;
  TfcxFont& operator=(const TfcxFont&) = delete;

  // Each setter stores a different value and fires OnChange; an equal value changes nothing.
  const std::string& Name() const { return FName; }
  void SetName(const std::string& AValue);
  // Points: -Height x 72 / PixelsPerInch, rounded.
  int Size() const;
  // Height := -(ASize x PixelsPerInch / 72), rounded half away from zero.
  void SetSize(int AValue);
  // Pixels; negative values give the character height without the internal leading.
  int Height() const { return FHeight; }
  void SetHeight(int AValue);
  TColor Color() const { return FColor; }
  void SetColor(TColor AValue);
  int Charset() const { return FCharset; }
  void SetCharset(int AValue);
  TFontPitch Pitch() const { return FPitch; }
  void SetPitch(TFontPitch AValue);
  TFontStyles Style() const { return FStyle; }
  void SetStyle(TFontStyles AValue);

  // Takes over every value of ASource, firing OnChange once when something differed.
  void Assign(const TfcxFont& ASource);
  // The same name, size, style, height, pitch and character set (the colour does not count).
  bool IsEqual(const TfcxFont& AOther) const;

  std::function<void(TfcxFont* Sender)> OnChange;

 private:
  template <class T>
  void Store(T& AField, const T& AValue);
  void Changed();

  std::string FName = "Tahoma";
  int FHeight = -11;
  TColor FColor = clWindowText;
  int FCharset = DEFAULT_CHARSET;
  TFontPitch FPitch = fpDefault;
  TFontStyles FStyle;
};

