// The base of the highlight rules that colour the cells they accept: it owns the rule's cell
// style and draws the rule's sample. A change of the style is a change of the rule.
#pragma once

#include <memory>

#include "slice_engine/highlight/fcxCanvas.h"
#include "slice_engine/highlight/fcxCustomHighlight.h"
#include "slice_engine/highlight/fcxCustomThemeStyle.h"

class TfcxGraphicHighlight : public TfcxCustomHighlight {
 public:
  // A new style without owner (all colours clNone, tgdNone) whose changes StyleChanged hears.
  explicit TfcxGraphicHighlight(TfcxCustomHighlights* ACollection);
  ~TfcxGraphicHighlight() override;

  TfcxCustomThemeStyle& Style() { return *FStyle; }
  const TfcxCustomThemeStyle& Style() const { return *FStyle; }
  // The rule's style takes over AStyle's settings.
  void SetStyle(const TfcxCustomThemeStyle& AStyle);

  // Copies the style when ASource is a graphic rule, then the base settings.
  void Assign(const TfcxCustomHighlight& ASource) override;

  // The style's change handler: reports a change of the rule.
  virtual void StyleChanged();
  // The style's background when it has a gradient or a fill colour, else a plain fill in the
  // window colour; then the engine text "sExample" centred in the style's font and text colour.
  virtual void DrawExample(TfcxCanvas& ACanvas, const TfcxRect& ARect);
  // Draws what the rule draws inside a cell it accepted (ARect the cell's rectangle, AScale the
  // zoom in percent) and clears the flags of what the view must leave out. Nothing in the base.
  virtual void DrawValue(TfcxCanvas& ACanvas, int AScale, bool& ACanDrawText, bool& ACanDrawImage,
                         const TfcxMeasureCell& ACell, TfcxRect& ARect);
  // The style for an accepted cell: the rule's style in the base.
  virtual TfcxCustomThemeStyle& GetStyleFor(const TfcxMeasureCell& ACell);

  // The rule attributes, then a "STYLE" child written by the style.
  void SaveToXML(TrpXMLItem& AItem) const override;
  // The rule attributes, then the first child "STYLE" read by the style; without one the
  // style keeps its settings.
  void LoadFromXML(const TrpXMLItem& AItem) override;

 private:
  std::unique_ptr<TfcxCustomThemeStyle> FStyle;
};
