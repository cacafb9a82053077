/*
 * Keeps the values of a font and reports changes to them. The setters share one compare-and-store
 * step, so OnChange runs only when a value differs and after its field holds the new one. The size
 * has no field of its own: it is computed from the height.
 */
#include "slice_engine/highlight/fcxFont.h"

#include "cube_store/base/fcxMulDiv.h"

TfcxFont::TfcxFont() = default;

template <class T>
void TfcxFont::Store(T& AField, const T& AValue) {
  if (AField == AValue) return;
  AField = AValue;
  Changed();
}

void TfcxFont::Changed() {
  if (OnChange) OnChange(this);
}

void TfcxFont::SetName(const std::string& AValue) { Store(FName, AValue); }
int TfcxFont::Size() const { return -fcxMulDiv(FHeight, 72, PixelsPerInch); }
// 8 points give 8 x 96 / 72 = 10.67, stored as -11, which reads back as 8.25, rounded to 8. Height
// -10 also reads as 8, so writing a size back can move the height.
void TfcxFont::SetSize(int AValue) { SetHeight(-fcxMulDiv(AValue, PixelsPerInch, 72)); }
void TfcxFont::SetHeight(int AValue) { Store(FHeight, AValue); }
void TfcxFont::SetColor(TColor AValue) { Store(FColor, AValue); }
void TfcxFont::SetCharset(int AValue) { Store(FCharset, AValue); }
void TfcxFont::SetPitch(TFontPitch AValue) { Store(FPitch, AValue); }
void TfcxFont::SetStyle(TFontStyles AValue) { Store(FStyle, AValue); }

void TfcxFont::Assign(const TfcxFont& ASource) {
  if (&ASource == this) return;
  // Compared before the fields are overwritten; the handler runs after the last copy, so it sees
  // the complete new font.
  const bool LDiffers = !IsEqual(ASource) || FColor != ASource.FColor;
  FName = ASource.FName;
  FHeight = ASource.FHeight;
  FColor = ASource.FColor;
  FCharset = ASource.FCharset;
  FPitch = ASource.FPitch;
  FStyle = ASource.FStyle;
  if (LDiffers) Changed();
}

bool TfcxFont::IsEqual(const TfcxFont& AOther) const {
  // The size follows from the height, so comparing the height compares both.
  return FName == AOther.FName && FHeight == AOther.FHeight && FStyle == AOther.FStyle &&
         FPitch == AOther.FPitch && FCharset == AOther.FCharset;
}
