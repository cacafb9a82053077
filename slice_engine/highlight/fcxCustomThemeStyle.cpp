/*
 * Keeps one cell style and turns edits to it into change notifications. The colour setters pass
 * through Store, which drops equal values, while whole-style operations write the fields directly
 * and call Changed at most once, at the end. The font reports its own edits through a handler, so
 * those operations raise FFontSilent around font work to avoid a second notification. Update
 * notifies nobody, and LoadFromXML uses the setters and the unsilenced font, so one load can
 * notify several times.
 */
#include "slice_engine/highlight/fcxCustomThemeStyle.h"

#include "cube_store/base/fcxEnum.h"
#include "cube_store/base/fcxMulDiv.h"
#include "platform/xml/rpXML.h"

namespace {

// Runs a font change without the style's font handler reacting to it.
class TSilentFont {
 public:
  // The old flag is kept so that nested guards work: an inner one restores true and the outer
  // silence lasts.
  explicit TSilentFont(bool& AFlag) : FFlag(AFlag), FOld(AFlag) { FFlag = true; }
  ~TSilentFont() { FFlag = FOld; }
  TSilentFont(const TSilentFont&) = delete;
  TSilentFont& operator=(const TSilentFont&) = delete;

 private:
  bool& FFlag;
  bool FOld;
};

}  // namespace

TfcxCustomThemeStyle::TfcxCustomThemeStyle(TfcxThemeStyleOwner* AOwner)
    : FOwner(AOwner), FFont(std::make_unique<TfcxFont>()) {
  // Capturing this is sound because the style can't be copied or moved and owns the font that
  // holds the handler.
  FFont->OnChange = [this](TfcxFont*) { FontChanged(); };
}

TfcxCustomThemeStyle::~TfcxCustomThemeStyle() = default;

template <class T>
void TfcxCustomThemeStyle::Store(T& AField, const T& AValue) {
  if (AField == AValue) return;
  AField = AValue;
  Changed();
}

void TfcxCustomThemeStyle::SetTextColor(TColor AValue) { Store(FTextColor, AValue); }
// Virtual, but AssignTo, MergeWith and Update write the field directly, so an override sees only
// direct calls and LoadFromXML.
void TfcxCustomThemeStyle::SetFillColor(TColor AValue) { Store(FFillColor, AValue); }
void TfcxCustomThemeStyle::SetGradientColor(TColor AValue) { Store(FGradientColor, AValue); }
void TfcxCustomThemeStyle::SetGradientDirection(TfcxThemeGradientDirection AValue) {
  Store(FGradientDirection, AValue);
}

void TfcxCustomThemeStyle::SetFont(const TfcxFont& AFont) {
  // An equal font also leaves the owner on its parent font.
  if (FFont->IsEqual(AFont)) return;
  {
    // The block ends the silence before Changed runs, so a font edit made by a listener is still
    // reported.
    TSilentFont LSilent(FFontSilent);
    FFont->Assign(AFont);
  }
  if (FOwner != nullptr) FOwner->StopUsingParentFont();
  Changed();
}

void TfcxCustomThemeStyle::FontChanged() {
  if (FFontSilent) return;
  // While the owner loads, a font edit still reaches Changed but leaves the parent font in use.
  if (FOwner != nullptr && !FOwner->OwnerLoading()) FOwner->StopUsingParentFont();
  Changed();
}

void TfcxCustomThemeStyle::Changed() {
  if (FOwner != nullptr) FOwner->StyleChanged(this);
  // Tested first because calling an empty std::function throws.
  if (OnChange) OnChange(this);
}

void TfcxCustomThemeStyle::AssignTo(TfcxCustomThemeStyle& ATarget) const {
  if (&ATarget == this) return;
  // Owner, index and OnChange are not copied, so the target keeps its place in its own collection.
  ATarget.FFillColor = FFillColor;
  ATarget.FTextColor = FTextColor;
  ATarget.FGradientColor = FGradientColor;
  ATarget.FGradientDirection = FGradientDirection;
  {
    // The guard takes the target's flag, since it is the target's font that would report.
    TSilentFont LSilent(ATarget.FFontSilent);
    ATarget.FFont->Assign(*FFont);
  }
  ATarget.Changed();
}

bool TfcxCustomThemeStyle::IsEqual(const TfcxCustomThemeStyle& AStyle) const {
  return FFillColor == AStyle.FFillColor && FTextColor == AStyle.FTextColor &&
         FGradientColor == AStyle.FGradientColor &&
         FGradientDirection == AStyle.FGradientDirection && FFont->IsEqual(*AStyle.FFont);
}

void TfcxCustomThemeStyle::MergeWith(const TfcxCustomThemeStyle& AStyle) {
  bool LTaken = false;
  auto LTake = [&LTaken](TColor& AField, TColor AValue) {
    // clNone means "not set", so an overlay can't clear a colour. LTaken is set even when the
    // value taken equals the current one.
    if (AValue == clNone) return;
    AField = AValue;
    LTaken = true;
  };
  LTake(FFillColor, AStyle.FFillColor);
  LTake(FTextColor, AStyle.FTextColor);
  LTake(FGradientColor, AStyle.FGradientColor);
  if (AStyle.FGradientDirection != tgdNone) {
    FGradientDirection = AStyle.FGradientDirection;
    LTaken = true;
  }
  // Only missing styles are added and none is removed: bold overlaid with bold and italic gives
  // LAdded = italic. The overlay's font name, size and colour are ignored.
  const TFontStyles LAdded = AStyle.FFont->Style() - FFont->Style();
  if (!LAdded.Empty()) {
    TSilentFont LSilent(FFontSilent);
    FFont->SetStyle(FFont->Style() | LAdded);
    LTaken = true;
  }
  if (LTaken) Changed();
}

void TfcxCustomThemeStyle::Update(TColor AFillColor, TColor AGradientColor, bool AUseOwnerFont,
                                  TfcxThemeGradientDirection AGradientDirection,
                                  TColor ATextColor) {
  // No Changed follows, so a caller that needs listeners to know must notify them itself.
  FFillColor = AFillColor;
  FGradientColor = AGradientColor;
  FGradientDirection = AGradientDirection;
  FTextColor = ATextColor;
  if (AUseOwnerFont && FOwner != nullptr && FOwner->ControlFont() != nullptr) {
    TSilentFont LSilent(FFontSilent);
    FFont->Assign(*FOwner->ControlFont());
  }
}

void TfcxCustomThemeStyle::ScaleFont(int AMultiplier, int ADivisor) {
  if (ADivisor == 0) return;
  {
    TSilentFont LSilent(FFontSilent);
    // Height -11 scaled by 120/96 gives -13.75, stored as -14; further scaling starts from the
    // rounded height.
    FFont->SetHeight(fcxMulDiv(FFont->Height(), AMultiplier, ADivisor));
  }
  Changed();
}

void TfcxCustomThemeStyle::DrawBackground(TfcxCanvas& ACanvas, const TfcxRect& ARect) const {
  // The direction alone decides; with tgdNone the gradient colour has no effect.
  if (FGradientDirection != tgdNone)
    ACanvas.GradientFill(ARect, FFillColor, FGradientColor, FGradientDirection);
  else
    ACanvas.FillRect(ARect, FFillColor);
}

void TfcxCustomThemeStyle::SaveToXML(TrpXMLItem& AItem) const {
  AItem.SetName("STYLE");
  AItem.SetPropAsInteger("TextColor", FTextColor);
  AItem.SetPropAsInteger("FillColor", FFillColor);
  AItem.SetPropAsInteger("GradientColor", FGradientColor);
  AItem.SetPropAsInteger("GradientDirection", FGradientDirection);
  TrpXMLItem& LFont = AItem.Add("FONT");
  LFont.SetPropAsInteger("Charset", FFont->Charset());
  LFont.SetPropAsInteger("Color", FFont->Color());
  LFont.SetPropAsInteger("Height", FFont->Height());
  LFont.SetProp("Name", FFont->Name());
  LFont.SetPropAsInteger("Pitch", FFont->Pitch());
  LFont.SetPropAsInteger("Size", FFont->Size());
  LFont.SetPropAsInteger("Style", static_cast<int>(FFont->Style().Bits()));
}

void TfcxCustomThemeStyle::LoadFromXML(const TrpXMLItem& AItem) {
  if (!rpXMLSameName(AItem.Name(), "STYLE")) return;
  // The current value serves as default, so a missing attribute reaches Store as an equal value
  // and notifies nobody.
  SetTextColor(AItem.GetPropAsInteger("TextColor", FTextColor));
  SetFillColor(AItem.GetPropAsInteger("FillColor", FFillColor));
  SetGradientColor(AItem.GetPropAsInteger("GradientColor", FGradientColor));
  const int LDirection = AItem.GetPropAsInteger("GradientDirection", FGradientDirection);
  // Checked before the cast, so a stored number outside 0..Count-1 never becomes an enumeration
  // value.
  if (LDirection >= 0 && LDirection < TfcxEnumNames<TfcxThemeGradientDirection>::Count)
    SetGradientDirection(static_cast<TfcxThemeGradientDirection>(LDirection));

  const TrpXMLItem* LFont = AItem.FindChild("FONT");
  // Colours and direction are already applied when this returns.
  if (LFont == nullptr || LFont->Name() != "FONT") return;
  FFont->SetCharset(LFont->GetPropAsInteger("Charset", FFont->Charset()));
  FFont->SetColor(LFont->GetPropAsInteger("Color", FFont->Color()));
  FFont->SetHeight(LFont->GetPropAsInteger("Height", FFont->Height()));
  if (LFont->PropExists("Name")) FFont->SetName(LFont->GetProp("Name"));
  const int LPitch = LFont->GetPropAsInteger("Pitch", FFont->Pitch());
  if (LPitch >= 0 && LPitch < TfcxEnumNames<TFontPitch>::Count)
    FFont->SetPitch(static_cast<TFontPitch>(LPitch));
  // Comes after Height, so Size has the last word if both are stored; without the attribute
  // SetSize isn't called and the loaded height stands.
  if (LFont->PropExists("Size")) FFont->SetSize(LFont->GetPropAsInteger("Size", FFont->Size()));
  const int LStyle = LFont->GetPropAsInteger("Style", static_cast<int>(FFont->Style().Bits()));
  // The mask drops unknown bits; a stored -1 widens to all ones and leaves exactly the bits of
  // Mask.
  FFont->SetStyle(TFontStyles::FromBits(static_cast<uint64_t>(LStyle) & TFontStyles::Mask));
}
