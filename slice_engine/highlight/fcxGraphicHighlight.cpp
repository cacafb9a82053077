/*
 * Joins a highlight rule to the cell style it owns. Every change the style reports reaches
 * StyleChanged, which passes it on as a change of the rule. Copying and loading run between
 * BeginUpdate and EndUpdate and handle the style and the inherited settings separately.
 */
#include "slice_engine/highlight/fcxGraphicHighlight.h"

#include "cube_store/base/fcxTypes.h"
#include "platform/base/rpStringResources.h"
#include "platform/xml/rpXML.h"

TfcxGraphicHighlight::TfcxGraphicHighlight(TfcxCustomHighlights* ACollection)
    : TfcxCustomHighlight(ACollection), FStyle(std::make_unique<TfcxCustomThemeStyle>()) {
  // The handler captures this, which holds as the style belongs to the rule. StyleChanged is
  // virtual, so an override in a derived rule hears the change.
  FStyle->OnChange = [this](TfcxCustomThemeStyle*) { StyleChanged(); };
}

TfcxGraphicHighlight::~TfcxGraphicHighlight() = default;

void TfcxGraphicHighlight::SetStyle(const TfcxCustomThemeStyle& AStyle) { FStyle->Assign(AStyle); }

void TfcxGraphicHighlight::Assign(const TfcxCustomHighlight& ASource) {
  BeginUpdate();
  // The destructor calls EndUpdate, so the update closes on an exception as well as on a normal
  // return.
  struct TEnd {
    TfcxGraphicHighlight* Rule;
    ~TEnd() { Rule->EndUpdate(); }
  } LEnd{this};
  // A source of another class leaves the style alone; its base settings are still copied.
  if (const auto* LGraphic = dynamic_cast<const TfcxGraphicHighlight*>(&ASource))
    FStyle->Assign(*LGraphic->FStyle);
  TfcxCustomHighlight::Assign(ASource);
}

void TfcxGraphicHighlight::StyleChanged() { Changed(); }

void TfcxGraphicHighlight::DrawExample(TfcxCanvas& ACanvas, const TfcxRect& ARect) {
  if (FStyle->GradientDirection() != tgdNone || FStyle->FillColor() != clNone)
    FStyle->DrawBackground(ACanvas, ARect);
  else
    ACanvas.FillRect(ARect, clWindow);
  ACanvas.DrawText(ARect, fcxGetResources().Get("sExample"), FStyle->Font(), FStyle->TextColor(),
                   rtl::taCenter);
}

void TfcxGraphicHighlight::DrawValue(TfcxCanvas&, int, bool&, bool&, const TfcxMeasureCell&,
                                     TfcxRect&) {}

// This is the rule's own style, not a copy: changing it through the reference changes the rule.
TfcxCustomThemeStyle& TfcxGraphicHighlight::GetStyleFor(const TfcxMeasureCell&) { return *FStyle; }

void TfcxGraphicHighlight::SaveToXML(TrpXMLItem& AItem) const {
  TfcxCustomHighlight::SaveToXML(AItem);
  FStyle->SaveToXML(AItem.Add("STYLE"));
}

void TfcxGraphicHighlight::LoadFromXML(const TrpXMLItem& AItem) {
  BeginUpdate();
  struct TEnd {
    TfcxGraphicHighlight* Rule;
    ~TEnd() { Rule->EndUpdate(); }
  } LEnd{this};
  TfcxCustomHighlight::LoadFromXML(AItem);
  // A rule saved without style keeps its own (the style's defaults).
  if (const TrpXMLItem* LStyle = AItem.FindChild("STYLE")) FStyle->LoadFromXML(*LStyle);
}
