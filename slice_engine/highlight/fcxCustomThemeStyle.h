// The visual style of one kind of cell: text, fill and gradient colours, the gradient direction
// and a font. A highlight rule owns its style without owner; the style collections of the views
// own theirs and hear of their changes through TfcxThemeStyleOwner. The style owns its font and
// listens to it. Stored as the "STYLE" element with a "FONT" child.
#pragma once

#include <functional>
#include <memory>

#include "cube_store/base/fcxTypes.h"
#include "slice_engine/highlight/fcxCanvas.h"
#include "slice_engine/highlight/fcxColor.h"
#include "slice_engine/highlight/fcxFont.h"

class TfcxCustomThemeStyle;
class TrpXMLItem;

// A style collection of the views as its styles see it.
class TfcxThemeStyleOwner {
 public:
  virtual ~TfcxThemeStyleOwner() = default;
  // AStyle changed (after the change).
  virtual void StyleChanged(TfcxCustomThemeStyle* AStyle) = 0;
  // The collection stops taking its fonts from its control.
  virtual void StopUsingParentFont() = 0;
  // The component the collection belongs to is being loaded.
  virtual bool OwnerLoading() const = 0;
  // The font of the control the collection belongs to; nullptr when it belongs to none.
  virtual const TfcxFont* ControlFont() const = 0;
};

class TfcxCustomThemeStyle {
 public:
  // Index -1, all colours clNone, tgdNone, a new font (8 points, height -11 at 96 dpi).
  explicit TfcxCustomThemeStyle(TfcxThemeStyleOwner* AOwner = nullptr);
  virtual ~TfcxCustomThemeStyle();
  TfcxCustomThemeStyle(const TfcxCustomThemeStyle&) = delete;
  TfcxCustomThemeStyle& operator=(const TfcxCustomThemeStyle&) = delete;

  TfcxThemeStyleOwner* Owner() const { return FOwner; }
  // The position in the owner collection, -1 without owner; the collection sets it.
  int Index() const { return FIndex; }
  void SetIndex(int AValue) { FIndex = AValue; }

  // The setters store a different value and call Changed; an equal value changes nothing.
  TColor TextColor() const { return FTextColor; }
  void SetTextColor(TColor AValue);
  TColor FillColor() const { return FFillColor; }
  virtual void SetFillColor(TColor AValue);
  TColor GradientColor() const { return FGradientColor; }
  virtual void SetGradientColor(TColor AValue);
  TfcxThemeGradientDirection GradientDirection() const { return FGradientDirection; }
  void SetGradientDirection(TfcxThemeGradientDirection AValue);
  // Changes made through the font itself call Changed (an owner that is not loading first stops
  // using its parent font).
  TfcxFont& Font() { return *FFont; }
  const TfcxFont& Font() const { return *FFont; }
  // Nothing for an equal font; else the font takes over AFont, an owner stops using its parent
  // font, and Changed.
  virtual void SetFont(const TfcxFont& AFont);

  // Tells the owner, then fires OnChange.
  virtual void Changed();
  // Copies colours, direction and font into ATarget (its font handler silent), then ATarget
  // calls Changed.
  void AssignTo(TfcxCustomThemeStyle& ATarget) const;
  void Assign(const TfcxCustomThemeStyle& ASource) { ASource.AssignTo(*this); }
  // The same colours, direction and an equal font (TfcxFont::IsEqual).
  virtual bool IsEqual(const TfcxCustomThemeStyle& AStyle) const;
  // Overlays AStyle: its colours other than clNone, its direction other than tgdNone, and its
  // font styles added to this font's; Changed when anything was taken.
  virtual void MergeWith(const TfcxCustomThemeStyle& AStyle);
  // Sets the four values without notification; AUseOwnerFont with an owner that belongs to a
  // control also takes that control's font (silently).
  void Update(TColor AFillColor, TColor AGradientColor, bool AUseOwnerFont,
              TfcxThemeGradientDirection AGradientDirection, TColor ATextColor);
  // Font height := height x AMultiplier / ADivisor (rounded), silently; then Changed. Nothing
  // for ADivisor 0.
  void ScaleFont(int AMultiplier, int ADivisor);
  // A gradient from the fill to the gradient colour in the style's direction, or with tgdNone a
  // plain fill in the fill colour.
  void DrawBackground(TfcxCanvas& ACanvas, const TfcxRect& ARect) const;

  // Writes the attributes "TextColor", "FillColor", "GradientColor", "GradientDirection" and a
  // child "FONT" onto AItem, which is renamed "STYLE".
  virtual void SaveToXML(TrpXMLItem& AItem) const;
  // Nothing unless AItem is named "STYLE" (any case). Colours and direction through the setters
  // (a missing attribute, or a direction outside the enumeration, keeps the current value); the
  // first child "FONT" (exactly so named) sets charset, colour, height, name, pitch, size and
  // style in that order, a missing attribute keeping its value. Without such a child the font
  // stays as it is. Never changes AItem.
  virtual void LoadFromXML(const TrpXMLItem& AItem);

  std::function<void(TfcxCustomThemeStyle* Sender)> OnChange;

 private:
  void FontChanged();
  template <class T>
  void Store(T& AField, const T& AValue);

  TfcxThemeStyleOwner* FOwner;
  TfcxThemeGradientDirection FGradientDirection = tgdNone;
  int FIndex = -1;
  std::unique_ptr<TfcxFont> FFont;
  TColor FFillColor = clNone;
  TColor FGradientColor = clNone;
  TColor FTextColor = clNone;
  // Set while the style changes its font itself, so the font's handler stays quiet.
  bool FFontSilent = false;
};
