// The highlight rule that grades every numeric cell by its value within its group: a two- or
// three-colour scale (the cell's fill colour interpolated between the bound colours), a data bar
// drawn in the cell, or an icon of an icon set (fcxHighlightIconSets.h) chosen by thresholds. The
// bounds and thresholds come from the group statistics of the rule's collection along its scan
// direction; a rule outside a collection sees 0 for every statistic. The image list is the
// views'; the rule refers to it and draws no icon without one.
#pragma once

#include <string_view>
#include <vector>

#include "slice_engine/highlight/fcxGraphicHighlight.h"

// One icon of an icon set: its image, and the threshold the cell value must reach (GreaterEqual:
// V >= threshold, else V > threshold) for the icon to be chosen.
struct TfcxIconRule {
  int ImageIndex = 0;
  bool GreaterEqual = true;
  double Value = 0;
  TfcxContinuousHighlightValue ValueType = chvPercent;

  bool operator==(const TfcxIconRule&) const = default;
};

class TfcxContinuousHighlight : public TfcxGraphicHighlight {
 public:
  static constexpr std::string_view CClassName = "TfcxContinuousHighlight";

  // A two-colour scale from red (group minimum) to green (group maximum), mid 50th percentile in
  // yellow; bars in red with a red frame, gradient, an automatic black axis; icon set 0.
  explicit TfcxContinuousHighlight(TfcxCustomHighlights* ACollection);
  TfcxHighlightClass ClassType() const override { return fcxHighlightClass<TfcxContinuousHighlight>(); }

  // ---- settings; the setters store a different value and report a change ----
  TfcxContinuousHighlightKind Kind() const { return FKind; }
  void SetKind(TfcxContinuousHighlightKind AValue) { Store(FKind, AValue); }
  double MinValue() const { return FMinValue; }
  void SetMinValue(double AValue) { Store(FMinValue, AValue); }
  double MaxValue() const { return FMaxValue; }
  void SetMaxValue(double AValue) { Store(FMaxValue, AValue); }
  double MidValue() const { return FMidValue; }
  void SetMidValue(double AValue) { Store(FMidValue, AValue); }
  TfcxContinuousHighlightValue MinValueType() const { return FMinValueType; }
  void SetMinValueType(TfcxContinuousHighlightValue AValue) { Store(FMinValueType, AValue); }
  TfcxContinuousHighlightValue MaxValueType() const { return FMaxValueType; }
  void SetMaxValueType(TfcxContinuousHighlightValue AValue) { Store(FMaxValueType, AValue); }
  TfcxContinuousHighlightValue MidValueType() const { return FMidValueType; }
  void SetMidValueType(TfcxContinuousHighlightValue AValue) { Store(FMidValueType, AValue); }
  TColor MinValueColor() const { return FMinValueColor; }
  void SetMinValueColor(TColor AValue) { Store(FMinValueColor, AValue); }
  TColor MaxValueColor() const { return FMaxValueColor; }
  void SetMaxValueColor(TColor AValue) { Store(FMaxValueColor, AValue); }
  TColor MidValueColor() const { return FMidValueColor; }
  void SetMidValueColor(TColor AValue) { Store(FMidValueColor, AValue); }
  // The bar colour is the minimum colour.
  TColor BarColor() const { return FMinValueColor; }
  void SetBarColor(TColor AValue) { SetMinValueColor(AValue); }
  // The bar colour while the negative bar colour is clNone.
  TColor NegativeBarColor() const;
  bool NegativeBarColorIsEmpty() const { return FNegativeBarColor == clNone; }
  void SetNegativeBarColor(TColor AValue) { Store(FNegativeBarColor, AValue); }
  // clNone: bars have no frame.
  TColor FrameColor() const { return FFrameColor; }
  void SetFrameColor(TColor AValue) { Store(FFrameColor, AValue); }
  // The frame colour while the negative frame colour is clNone.
  TColor NegativeFrameColor() const;
  bool NegativeFrameColorIsEmpty() const { return FNegativeFrameColor == clNone; }
  void SetNegativeFrameColor(TColor AValue) { Store(FNegativeFrameColor, AValue); }
  TfcxContinuousHighlightBarAxisPosition BarAxisPosition() const { return FBarAxisPosition; }
  void SetBarAxisPosition(TfcxContinuousHighlightBarAxisPosition AValue) {
    Store(FBarAxisPosition, AValue);
  }
  // clNone: the axis is not drawn.
  TColor BarAxisColor() const { return FBarAxisColor; }
  void SetBarAxisColor(TColor AValue) { Store(FBarAxisColor, AValue); }
  bool GradientDraw() const { return FGradientDraw; }
  void SetGradientDraw(bool AValue) { Store(FGradientDraw, AValue); }
  bool ShowCellValue() const { return FShowCellValue; }
  void SetShowCellValue(bool AValue) { Store(FShowCellValue, AValue); }

  // ---- icons ----
  int IconSet() const { return FIconSet; }
  // When it differs: selects set AValue, whose N icons become the icon rules: icon i shows the
  // set's i-th image from i x (100 div N) percent of the range on (chvPercent, GreaterEqual).
  // Raises rtl::EListError outside the icon sets.
  void SetIconSet(int AValue);
  int ImageCount() const { return static_cast<int>(FIcons.size()); }
  const TfcxIconRule& Icon(int AIcon) const;
  // The icon accessors raise rtl::EListError "List index out of bounds (%d)" outside
  // 0 .. ImageCount() - 1; the setters report a change when the value differs.
  int GetImageIndex(int AIcon) const { return Icon(AIcon).ImageIndex; }
  void SetImageIndex(int AIcon, int AValue);
  double GetImageValue(int AIcon) const { return Icon(AIcon).Value; }
  void SetImageValue(int AIcon, double AValue);
  TfcxContinuousHighlightValue GetImageValueType(int AIcon) const { return Icon(AIcon).ValueType; }
  void SetImageValueType(int AIcon, TfcxContinuousHighlightValue AValue);
  bool GetImageValueGE(int AIcon) const { return Icon(AIcon).GreaterEqual; }
  void SetImageValueGE(int AIcon, bool AValue);
  // In one update: the image indexes in reverse order; thresholds, types and tests stay.
  void ImageReverseOrder();
  // The editor text of icon AIcon: "if value" for the last icon, else "if < x" ("<=" when the
  // next icon's test is not GreaterEqual; x the next icon's value), with " and" after it for
  // every icon but the first. Raises rtl::EListError outside the icons.
  TfcxString GetImageInfo(int AIcon) const;
  // The views' image list of highlight icons (not owned); nullptr draws no icon.
  const TfcxIconList* ImageList() const { return FImageList; }
  void SetImageList(const TfcxIconList* AValue) { FImageList = AValue; }

  // ---- the rule ----
  void Assign(const TfcxCustomHighlight& ASource) override;
  TfcxString GetCaptionForEditor() const override;
  // Bars and icons are drawn by the rule.
  bool CustomDrawn() const override { return FKind == chkBarChart || FKind == chkIconSet; }
  bool HideValue() const override { return !FShowCellValue; }
  TfcxString AsString() const override;
  // Numeric values only: not Empty, Null, texts or other non-numbers.
  bool AcceptCell(const TfcxMeasureCell& ACell) override;
  // The scale sets the style's fill colour itself, so its changes are no change of the rule.
  void StyleChanged() override {}
  // The colour scales: the style with the cell's fill colour (written silently); the other kinds:
  // the style as it is.
  TfcxCustomThemeStyle& GetStyleFor(const TfcxMeasureCell& ACell) override;
  // Bars: within ARect, from the left edge (or from the axis, see the .cpp); icons: the chosen
  // icon at the left edge, vertically centred, ARect's left edge moving past it. Without
  // ShowCellValue the view is told to leave the text and the image out.
  void DrawValue(TfcxCanvas& ACanvas, int AScale, bool& ACanDrawText, bool& ACanDrawImage,
                 const TfcxMeasureCell& ACell, TfcxRect& ARect) override;
  // The rule's sample: the scale as a gradient, a framed bar, or the icons side by side.
  void DrawExample(TfcxCanvas& ACanvas, const TfcxRect& ARect) override;
  // The icons of set AIndex side by side, 3 pixels apart, from 5 pixels right of ARect's left
  // edge, vertically centred; nothing without image list or for a set outside the list.
  void DrawIconSet(TfcxCanvas& ACanvas, const TfcxRect& ARect, int AIndex) const;

  // The rule and its style, the attributes of the scale, bar and icons and an "ICONSET" child
  // with one "ICON" child per icon.
  void SaveToXML(TrpXMLItem& AItem) const override;
  // A missing attribute keeps the setting, but for "NegativeBarColor" and "NegativeFrameColor"
  // (clNone), "BarAxisPosition" (chbNone) and "BarAxisColor" (0). Value types read their
  // "ByRow"/"ByCol" variants as the plain type, an unknown text as chvNumber; an unknown kind
  // keeps the kind. The icon set from the "ICONSET" child's "Value" (0 when missing or outside
  // the sets) with its default icons, then each icon from the child at its position when that
  // child is named "ICON"; an image index outside the image list keeps the set's image.
  void LoadFromXML(const TrpXMLItem& AItem) override;

 private:
  struct TBounds {
    double Min = 0;
    double Max = 0;
  };

  double Statistic(const TfcxMeasureCell& ACell, TfcxHighlightAggregate AAggregate) const;
  double Percent(const TfcxMeasureCell& ACell, double APercent) const;
  double Percentile(const TfcxMeasureCell& ACell, double APercentile) const;
  // The minimum or maximum of the cell: chvBound gives the group's ABoundAggregate (haMin, haMax).
  double Bound(const TfcxMeasureCell& ACell, TfcxContinuousHighlightValue AType, double AValue,
               TfcxHighlightAggregate ABoundAggregate) const;
  // The middle: MidValue itself for chvNumber and chvBound.
  double MidBound(const TfcxMeasureCell& ACell) const;
  TBounds Bounds(const TfcxMeasureCell& ACell) const;
  // The icon the cell value selects.
  int ChooseIcon(const TfcxMeasureCell& ACell, double AValue) const;
  // Resets the icon rules to those of set AValue (which must exist).
  void SelectIconSet(int AValue);
  TfcxIconRule& IconToChange(int AIcon);
  void DrawBar(TfcxCanvas& ACanvas, const TfcxMeasureCell& ACell, const TfcxRect& ARect) const;
  void DrawIcon(TfcxCanvas& ACanvas, int AScale, const TfcxMeasureCell& ACell,
                TfcxRect& ARect) const;
  // Frame and fill of a bar in ARect.
  void FillBar(TfcxCanvas& ACanvas, TfcxRect ARect, bool ANegative, bool AReversed) const;

  TColor FBarAxisColor = clBlack;
  TfcxContinuousHighlightBarAxisPosition FBarAxisPosition = chbAuto;
  TfcxContinuousHighlightKind FKind = chkTwoColorScale;
  double FMidValue = 50;
  double FMaxValue = 0;
  double FMinValue = 0;
  TfcxContinuousHighlightValue FMinValueType = chvBound;
  TfcxContinuousHighlightValue FMaxValueType = chvBound;
  TfcxContinuousHighlightValue FMidValueType = chvPercentile;
  TColor FMidValueColor = 0x00FFFF;
  TColor FMinValueColor = 0x0000FF;
  TColor FMaxValueColor = 0x008000;
  bool FShowCellValue = true;
  bool FGradientDraw = true;
  TColor FNegativeBarColor = 0x0000FF;
  TColor FFrameColor = 0x0000FF;
  TColor FNegativeFrameColor = 0x0000FF;
  int FIconSet = 0;
  std::vector<TfcxIconRule> FIcons;
  const TfcxIconList* FImageList = nullptr;
};

// The colour between AFrom and ATo at AT (0..1), per red, green and blue component of their RGB
// values: c1 + round((c2 - c1) x AT), rounding half to even; a plain RGB colour. NaN counts as 0.
TColor fcxInterpolateColor(TColor AFrom, TColor ATo, double AT);
