/*
 * Marks a numeric measure cell by a two or three colour scale, a bar or an icon, depending on
 * where its value lies between bounds. The bounds are fixed numbers or are requested from the
 * owning collection for the cell at hand. Colour scales go through GetStyleFor, which rewrites the
 * fill of the style; bars and icons go through DrawValue, which paints on the canvas and may
 * suppress the cell's text. FIconSet and FIcons belong together, since selecting a set rebuilds
 * the icon rules. Loading groups its changes between BeginUpdate and EndUpdate.
 */
#include "slice_engine/highlight/fcxContinuousHighlight.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "cube_store/base/fcxEnum.h"
#include "platform/base/rtlExceptions.h"
#include "platform/format/rtlFormat.h"
#include "platform/xml/rpXML.h"
#include "slice_engine/highlight/fcxHighlightIconSets.h"
#include "slice_engine/measure/fcxDisplayAs.h"
#include "slice_engine/slice/fcxSlice.h"

namespace {

[[noreturn]] void ListIndexError(int AIndex) {
  throw rtl::EListError("List index out of bounds (" + std::to_string(AIndex) + ")");
}

// Rounding as the platform's Round: half to even. A value beyond the int range (a NaN bound)
// gives 0.
int RoundHalfEven(double AValue) {
  // With the default rounding mode 2.5 gives 2 and 3.5 gives 4. The range is tested on the double,
  // because casting a value that does not fit an int is undefined; a NaN fails both comparisons.
  const double LRounded = std::nearbyint(AValue);
  return LRounded >= -2147483648.0 && LRounded <= 2147483647.0 ? static_cast<int>(LRounded) : 0;
}

// Works in both directions: from 100 to 200 at 0.25 gives 125, from 200 to 100 gives 175. AT is
// expected within 0..1.
int Component(int AFrom, int ATo, double AT) { return AFrom + RoundHalfEven((ATo - AFrom) * AT); }

// The "ByRow" and "ByCol" forms are older names of the same types.
TfcxContinuousHighlightValue ValueTypeFromText(const std::string& AText) {
  if (AText == "chvBound" || AText == "chvBoundByRow" || AText == "chvBoundByCol") return chvBound;
  if (AText == "chvPercent" || AText == "chvPercentByRow" || AText == "chvPercentByCol")
    return chvPercent;
  if (AText == "chvPercentile" || AText == "chvPercentileByRow" || AText == "chvPercentileByCol")
    return chvPercentile;
  // Unknown text counts as a plain number.
  return chvNumber;
}

void ReadValueType(const TrpXMLItem& AItem, std::string_view AName,
                   TfcxContinuousHighlightValue& AValue) {
  // A missing property leaves AValue alone, so the caller's preset holds; parsing an empty text
  // instead would turn it into chvNumber.
  if (AItem.PropExists(AName)) AValue = ValueTypeFromText(AItem.GetProp(AName));
}

std::string_view AxisPositionName(TfcxContinuousHighlightBarAxisPosition AValue) {
  switch (AValue) {
    case chbAuto:
      return "Auto";
    case chbMiddle:
      return "Middle";
    default:
      return "None";
  }
}

TfcxContinuousHighlightBarAxisPosition AxisPositionFromText(const std::string& AText) {
  if (AText == "Auto") return chbAuto;
  if (AText == "Middle") return chbMiddle;
  // The reverse of AxisPositionName; text other than its two special names means no axis.
  return chbNone;
}

}  // namespace

TColor fcxInterpolateColor(TColor AFrom, TColor ATo, double AT) {
  // A NaN position counts as the start, so the result is AFrom.
  if (std::isnan(AT)) AT = 0;
  // Both ends become plain RGB before the channels are mixed, since a system colour holds an index
  // there. Black to white at 0.5 gives 127.5 per channel, rounded to 128.
  const TColor LFrom = fcxColorToRGB(AFrom), LTo = fcxColorToRGB(ATo);
  return fcxRGB(Component(fcxGetRValue(LFrom), fcxGetRValue(LTo), AT),
                Component(fcxGetGValue(LFrom), fcxGetGValue(LTo), AT),
                Component(fcxGetBValue(LFrom), fcxGetBValue(LTo), AT));
}

TfcxContinuousHighlight::TfcxContinuousHighlight(TfcxCustomHighlights* ACollection)
    : TfcxGraphicHighlight(ACollection) {
  // Fills FIcons from the first set, so a new rule starts with icons and thresholds that match
  // FIconSet.
  SelectIconSet(0);
}

TColor TfcxContinuousHighlight::NegativeBarColor() const {
  // clNone means that negative bars share the colour of the positive ones, including later changes
  // to it.
  return FNegativeBarColor == clNone ? BarColor() : FNegativeBarColor;
}

TColor TfcxContinuousHighlight::NegativeFrameColor() const {
  return FNegativeFrameColor == clNone ? FFrameColor : FNegativeFrameColor;
}

// ---- icons ----

void TfcxContinuousHighlight::SelectIconSet(int AValue) {
  // Expects a valid set index, which the callers check, and sends no change notice; that too is
  // left to them.
  const std::span<const int> LImages = fcxContinuousHighlightIconSets().Items(AValue);
  const int LCount = static_cast<int>(LImages.size());
  FIconSet = AValue;
  // Replaces the rules completely, so images, thresholds and types set by hand are lost.
  FIcons.assign(LCount, TfcxIconRule());
  for (int I = 0; I < LCount; ++I) {
    FIcons[I].ImageIndex = LImages[I];
    // Spreads the thresholds evenly in whole steps: 3 icons get 0, 33, 66 and 5 get 0, 20, 40, 60,
    // 80. An empty set does not enter the loop, so LCount is not 0 here.
    FIcons[I].Value = I * (100 / LCount);
  }
}

void TfcxContinuousHighlight::SetIconSet(int AValue) {
  // Choosing the current set again does nothing, so rules edited by hand survive.
  if (AValue == FIconSet) return;
  if (AValue < 0 || AValue >= fcxContinuousHighlightIconSets().Count()) ListIndexError(AValue);
  SelectIconSet(AValue);
  Changed();
}

const TfcxIconRule& TfcxContinuousHighlight::Icon(int AIcon) const {
  if (AIcon < 0 || AIcon >= ImageCount()) ListIndexError(AIcon);
  return FIcons[AIcon];
}

TfcxIconRule& TfcxContinuousHighlight::IconToChange(int AIcon) {
  if (AIcon < 0 || AIcon >= ImageCount()) ListIndexError(AIcon);
  // Hands out a writable rule without a change notice; the setters below pass its fields to Store
  // for the assignment.
  return FIcons[AIcon];
}

void TfcxContinuousHighlight::SetImageIndex(int AIcon, int AValue) {
  Store(IconToChange(AIcon).ImageIndex, AValue);
}

void TfcxContinuousHighlight::SetImageValue(int AIcon, double AValue) {
  Store(IconToChange(AIcon).Value, AValue);
}

void TfcxContinuousHighlight::SetImageValueType(int AIcon, TfcxContinuousHighlightValue AValue) {
  Store(IconToChange(AIcon).ValueType, AValue);
}

void TfcxContinuousHighlight::SetImageValueGE(int AIcon, bool AValue) {
  Store(IconToChange(AIcon).GreaterEqual, AValue);
}

void TfcxContinuousHighlight::ImageReverseOrder() {
  // Swaps the images from both ends towards the middle and leaves thresholds, types and
  // comparisons in place: images 1, 2, 3 become 3, 2, 1 over the same limits. The pair makes one
  // update of the separate setter calls.
  BeginUpdate();
  for (int I = 0, J = ImageCount() - 1; I < J; ++I, --J) {
    const int LFirst = FIcons[I].ImageIndex;
    SetImageIndex(I, FIcons[J].ImageIndex);
    SetImageIndex(J, LFirst);
  }
  EndUpdate();
}

TfcxString TfcxContinuousHighlight::GetImageInfo(int AIcon) const {
  // Called for its range check alone; the returned rule is not used.
  Icon(AIcon);
  TrpStringResources& LTexts = fcxGetResources();
  // The last icon has no upper limit, so its text names none.
  if (AIcon == ImageCount() - 1) return LTexts.Get("sIfValue");
  // An icon applies as long as the next one does not, so its text quotes the next icon's threshold
  // with the opposite comparison: a next rule of >= 66 reads here as < 66.
  const TfcxIconRule& LNext = FIcons[AIcon + 1];
  TfcxString LText = rtl::Format(LTexts.Get("sIfValue1"),
                                 {rtl::Variant(LNext.GreaterEqual ? "<" : "<="), LNext.Value});
  // Icons above the first also have a lower limit, hence the joining word at the end.
  if (AIcon > 0) LText += " " + LTexts.Get("sAnd");
  return LText;
}

// ---- the rule ----

void TfcxContinuousHighlight::Assign(const TfcxCustomHighlight& ASource) {
  // A source of another type passes on just what the base class copies. Fields are written
  // directly rather than through the setters, and the image list is shared, not duplicated. A new
  // field has to be added here as well as in the XML methods.
  if (const auto* LSource = dynamic_cast<const TfcxContinuousHighlight*>(&ASource)) {
    FBarAxisColor = LSource->FBarAxisColor;
    FBarAxisPosition = LSource->FBarAxisPosition;
    FKind = LSource->FKind;
    FMidValue = LSource->FMidValue;
    FMaxValue = LSource->FMaxValue;
    FMinValue = LSource->FMinValue;
    FMinValueType = LSource->FMinValueType;
    FMaxValueType = LSource->FMaxValueType;
    FMidValueType = LSource->FMidValueType;
    FMidValueColor = LSource->FMidValueColor;
    FMinValueColor = LSource->FMinValueColor;
    FMaxValueColor = LSource->FMaxValueColor;
    FShowCellValue = LSource->FShowCellValue;
    FGradientDraw = LSource->FGradientDraw;
    FNegativeBarColor = LSource->FNegativeBarColor;
    FFrameColor = LSource->FFrameColor;
    FNegativeFrameColor = LSource->FNegativeFrameColor;
    FIconSet = LSource->FIconSet;
    FIcons = LSource->FIcons;
    FImageList = LSource->FImageList;
  }
  TfcxGraphicHighlight::Assign(ASource);
}

TfcxString TfcxContinuousHighlight::GetCaptionForEditor() const {
  return fcxGetResources().Get("sContinuousHighlightCaption");
}

TfcxString TfcxContinuousHighlight::AsString() const {
  // Indexed by FKind, so the keys must stay in the order of the enumeration.
  static constexpr std::string_view kKeys[] = {"sTwoColorScale", "sThreeColorScale", "sBarChart",
                                               "sIconSet"};
  return fcxGetResources().Get(kKeys[FKind]);
}

bool TfcxContinuousHighlight::AcceptCell(const TfcxMeasureCell& ACell) {
  // The drawing and style methods read the value as a real number, so other cells are turned away
  // here.
  return ACell.Value.IsNumeric();
}

// ---- bounds ----

double TfcxContinuousHighlight::Statistic(const TfcxMeasureCell& ACell,
                                          TfcxHighlightAggregate AAggregate) const {
  // A rule outside a collection has no cells to evaluate, so its statistics are 0; Percent and
  // Percentile do the same.
  return Collection() ? Collection()->RequestAggregate(ACell, AAggregate, ScanDirection()) : 0;
}

double TfcxContinuousHighlight::Percent(const TfcxMeasureCell& ACell, double APercent) const {
  return Collection() ? Collection()->RequestPercent(ACell, ScanDirection(), APercent) : 0;
}

double TfcxContinuousHighlight::Percentile(const TfcxMeasureCell& ACell,
                                           double APercentile) const {
  return Collection() ? Collection()->RequestPercentile(ACell, ScanDirection(), APercentile) : 0;
}

double TfcxContinuousHighlight::Bound(const TfcxMeasureCell& ACell,
                                      TfcxContinuousHighlightValue AType, double AValue,
                                      TfcxHighlightAggregate ABoundAggregate) const {
  // The meaning of AValue depends on the type: ignored for chvBound, which asks for the aggregate,
  // an argument for percent and percentile, and the bound itself otherwise.
  switch (AType) {
    case chvBound:
      return Statistic(ACell, ABoundAggregate);
    case chvPercent:
      return Percent(ACell, AValue);
    case chvPercentile:
      return Percentile(ACell, AValue);
    default:
      return AValue;
  }
}

double TfcxContinuousHighlight::MidBound(const TfcxMeasureCell& ACell) const {
  // There is no aggregate for a middle, so chvBound falls through to the stored number.
  switch (FMidValueType) {
    case chvPercent:
      return Percent(ACell, FMidValue);
    case chvPercentile:
      return Percentile(ACell, FMidValue);
    default:
      return FMidValue;
  }
}

TfcxContinuousHighlight::TBounds TfcxContinuousHighlight::Bounds(
    const TfcxMeasureCell& ACell) const {
  // The two ends differ in the aggregate that chvBound asks for: the minimum for one, the maximum
  // for the other.
  return {Bound(ACell, FMinValueType, FMinValue, haMin),
          Bound(ACell, FMaxValueType, FMaxValue, haMax)};
}

// ---- colour scales ----

TfcxCustomThemeStyle& TfcxContinuousHighlight::GetStyleFor(const TfcxMeasureCell& ACell) {
  TfcxCustomThemeStyle& LStyle = Style();
  // Bars and icons are drawn in DrawValue, so they leave the style untouched.
  if (FKind != chkTwoColorScale && FKind != chkThreeColorScale) return LStyle;
  const double V = fcxCellValueAsReal(ACell.Value);
  const TBounds LBounds = Bounds(ACell);
  TColor LFill;
  // Handling both ends first means that below this point Min < V < Max, so the divisor Max - Min
  // is positive. When the bounds coincide, one of these two branches takes the value.
  if (V >= LBounds.Max) {
    LFill = FMaxValueColor;
  } else if (V <= LBounds.Min) {
    LFill = FMinValueColor;
  } else if (FKind == chkTwoColorScale) {
    // With bounds 0 and 200, a value of 50 lies at 0.25 of the way between the two colours.
    LFill = fcxInterpolateColor(FMinValueColor, FMaxValueColor,
                                (V - LBounds.Min) / (LBounds.Max - LBounds.Min));
  } else {
    // The middle may lie anywhere, but the branches keep each divisor positive: V < LMid implies
    // Min < LMid, and V > LMid implies LMid < Max. With bounds 0 and 200 and a middle of 50, a
    // value of 80 lies at 30 / 150 = 0.2 of the upper half.
    const double LMid = MidBound(ACell);
    if (V == LMid)
      LFill = FMidValueColor;
    else if (V < LMid)
      LFill = fcxInterpolateColor(FMinValueColor, FMidValueColor,
                                  (V - LBounds.Min) / (LMid - LBounds.Min));
    else
      LFill = fcxInterpolateColor(FMidValueColor, FMaxValueColor,
                                  (V - LMid) / (LBounds.Max - LMid));
  }
  // Passes the gradient colour, direction and text colour back as they were. The style is changed
  // in place, so the fill holds for this cell and must be used before the next call.
  LStyle.Update(LFill, LStyle.GradientColor(), false, LStyle.GradientDirection(),
                LStyle.TextColor());
  return LStyle;
}

// ---- drawing ----

void TfcxContinuousHighlight::DrawValue(TfcxCanvas& ACanvas, int AScale, bool& ACanDrawText,
                                        bool& ACanDrawImage, const TfcxMeasureCell& ACell,
                                        TfcxRect& ARect) {
  // Colour scales and an icon rule without an image list draw nothing here and return early, so
  // the text stays visible.
  if (FKind == chkBarChart)
    DrawBar(ACanvas, ACell, ARect);
  else if (FKind == chkIconSet && FImageList != nullptr)
    DrawIcon(ACanvas, AScale, ACell, ARect);
  else
    return;
  // The flags are cleared but not set to true, which leaves a refusal made by the caller in force.
  if (!FShowCellValue) {
    ACanDrawText = false;
    ACanDrawImage = false;
  }
}

void TfcxContinuousHighlight::FillBar(TfcxCanvas& ACanvas, TfcxRect ARect, bool ANegative,
                                      bool AReversed) const {
  const TColor LFrame = ANegative ? NegativeFrameColor() : FFrameColor;
  if (LFrame != clNone) {
    ACanvas.FrameRect(ARect, LFrame);
    // The frame takes the outermost pixel on each side, so the fill moves in by one. ARect is a
    // copy, and the caller's rectangle stays as it is.
    ARect = ARect.Inflated(-1, -1);
  }
  const TColor LColor = ANegative ? NegativeBarColor() : BarColor();
  // With a gradient, the full colour sits where the bar starts and fades to white at its tip. A
  // bar growing leftwards from the axis starts at its right edge, hence the swapped colours.
  if (!FGradientDraw) {
    ACanvas.FillRect(ARect, LColor);
    return;
  }
  // The bar colour's hue and saturation at full luminance is white.
  if (AReversed)
    ACanvas.GradientFill(ARect, clWhite, LColor, tgdHorizontal);
  else
    ACanvas.GradientFill(ARect, LColor, clWhite, tgdHorizontal);
}

// The bar area is the cell, or with an axis the part right of the axis line (positive values)
// or left of it (negative values). A bar is at least P (a tenth of the cell, halved with an
// axis) wide and fills its area at the far bound; a negative bar with an axis grows leftwards
// from the axis.
void TfcxContinuousHighlight::DrawBar(TfcxCanvas& ACanvas, const TfcxMeasureCell& ACell,
                                      const TfcxRect& ARect) const {
  TBounds LBounds = Bounds(ACell);
  const double V = fcxCellValueAsReal(ACell.Value);
  int W = ARect.Width();
  int P = W / 10;
  // The automatic axis appears when the bounds lie on both sides of zero, which also keeps the
  // divisor Max - Min below from being 0.
  const bool LAxis = FBarAxisPosition == chbMiddle ||
                     (FBarAxisPosition == chbAuto && LBounds.Min < 0 && 0 < LBounds.Max);
  int LAreaLeft = ARect.Left, LAreaRight = ARect.Right;
  const bool LNegative = V < 0;
  if (LAxis) {
    // Reserves the minimum bar width on both sides of the axis. In a cell 100 wide, P is 5 and W
    // is 90; bounds -50 and 100 put zero at 90 * 50 / 150 = 30, so the axis stands at 35.
    P /= 2;
    W -= 2 * P;
    int A = FBarAxisPosition == chbMiddle
                ? W / 2
                : RoundHalfEven(W * (0 - LBounds.Min) / (LBounds.Max - LBounds.Min));
    A += P;
    const int LAxisX = ARect.Left + A;
    int LBarStart = LAxisX;
    if (FBarAxisColor != clNone) {
      ACanvas.Line(LAxisX, ARect.Top, LAxisX, ARect.Bottom, FBarAxisColor, psDash);
      // The axis line fills one pixel column, so positive bars start after it. Negative bars end
      // at LAxisX, which their rectangle excludes.
      ++LBarStart;
    }
    // With an axis, a bar measures the distance from zero, so the bound on the other side is
    // replaced by 0. Zero itself goes to the positive side.
    if (LNegative) {
      LBounds.Max = 0;
      LAreaRight = LAxisX;
    } else {
      LBounds.Min = 0;
      LAreaLeft = LBarStart;
    }
    // In a very narrow cell the axis line can use up the whole area, so the width is kept from
    // going negative.
    W = std::max(0, LAreaRight - LAreaLeft);
  }
  // The minimum width is set aside here and added back to the rectangle. The lambda captures W by
  // value, so it must follow this line.
  W -= P;
  const auto LLength = [W](double AFrom, double ATo, double AValue) {
    return RoundHalfEven(W * (AValue - AFrom) / (ATo - AFrom));
  };
  // Values at or beyond a bound get 0 or the full W without a division, so LLength sees just
  // values strictly between two different bounds. Continuing the example, 50 has W = 64 - 5 = 59
  // and L = 29.5, rounded to 30, which makes a bar of 35.
  int L;
  if (LNegative && LAxis)
    L = V >= LBounds.Max ? 0 : V > LBounds.Min ? LLength(LBounds.Max, LBounds.Min, V) : W;
  else
    L = V <= LBounds.Min ? 0 : V < LBounds.Max ? LLength(LBounds.Min, LBounds.Max, V) : W;
  // W is negative when the area is narrower than P; the bar then keeps its minimum width.
  L = std::max(L, 0);
  TfcxRect LBar{LAreaLeft, ARect.Top, LAreaLeft + L + P, ARect.Bottom};
  if (LNegative && LAxis) {
    // Anchored at the axis and extended to the left: for -25 in the example L is 30 * 25 / 50 =
    // 15, so the bar runs from 15 to 35.
    LBar.Left = LAreaRight - L - P;
    LBar.Right = LAreaRight;
  }
  // Without an axis a negative bar still takes the negative colours, but it grows from the left
  // and its gradient is not reversed.
  FillBar(ACanvas, LBar, LNegative, LNegative && LAxis);
}

int TfcxContinuousHighlight::ChooseIcon(const TfcxMeasureCell& ACell, double AValue) const {
  // The highest matching rule wins, so thresholds are expected to rise with the index. With 0, 33,
  // 66 as plain numbers, a value of 50 fails at 66 and stops at icon 1.
  for (int I = ImageCount() - 1; I >= 1; --I) {
    const TfcxIconRule& LIcon = FIcons[I];
    double T;
    switch (LIcon.ValueType) {
      case chvBound:
        // Compares with the largest value in the scan range; the rule's own number is not used.
        T = Statistic(ACell, haMax);
        break;
      case chvPercent:
        T = Percent(ACell, LIcon.Value);
        break;
      case chvPercentile:
        T = Percentile(ACell, LIcon.Value);
        break;
      default:
        T = LIcon.Value;
        break;
    }
    if (LIcon.GreaterEqual ? AValue >= T : AValue > T) return I;
  }
  // Icon 0 catches what is left over, so its own threshold is not consulted.
  return 0;
}

void TfcxContinuousHighlight::DrawIcon(TfcxCanvas& ACanvas, int AScale,
                                       const TfcxMeasureCell& ACell, TfcxRect& ARect) const {
  // Without icons there is no rule to look up, and the text keeps the full rectangle.
  if (ImageCount() == 0) return;
  const int LIcon = ChooseIcon(ACell, fcxCellValueAsReal(ACell.Value));
  int LWidth = FImageList->Width(), LHeight = FImageList->Height();
  if (AScale != 100) {
    // Scaled in whole pixels, rounded down: 16 at 150 percent gives 24. These sizes serve for
    // layout, while the canvas gets the percentage itself.
    LWidth = LWidth * AScale / 100;
    LHeight = LHeight * AScale / 100;
  }
  ACanvas.DrawIcon(*FImageList, FIcons[LIcon].ImageIndex, ARect.Left,
                   ARect.Top + (ARect.Height() - LHeight) / 2, AScale);
  // Moves the caller's left edge past the icon, so that what is drawn next does not cover it.
  ARect.Left += LWidth;
}

void TfcxContinuousHighlight::DrawExample(TfcxCanvas& ACanvas, const TfcxRect& ARect) {
  switch (FKind) {
    case chkTwoColorScale:
      ACanvas.GradientFill(ARect, FMinValueColor, FMaxValueColor, tgdHorizontal);
      break;
    case chkThreeColorScale: {
      // Both halves share this edge; as rectangles exclude their right side, they meet without a
      // gap or overlap.
      const int LMiddle = ARect.Left + ARect.Width() / 2;
      ACanvas.GradientFill({ARect.Left, ARect.Top, LMiddle, ARect.Bottom}, FMinValueColor,
                           FMidValueColor, tgdHorizontal);
      ACanvas.GradientFill({LMiddle, ARect.Top, ARect.Right, ARect.Bottom}, FMidValueColor,
                           FMaxValueColor, tgdHorizontal);
      break;
    }
    case chkBarChart:
      ACanvas.FrameRect(ARect, clGray);
      // Two pixels in from the grey frame: one for the frame, one as a gap. The sample is a full
      // positive bar.
      FillBar(ACanvas, ARect.Inflated(-2, -2), false, false);
      break;
    case chkIconSet: {
      if (FImageList == nullptr) break;
      int X = ARect.Left;
      const int Y = ARect.Top + (ARect.Height() - FImageList->Height()) / 2;
      // Shows the current rules, so changed or reversed images appear in the sample, at full size
      // and 3 pixels apart.
      for (const TfcxIconRule& LIcon : FIcons) {
        ACanvas.DrawIcon(*FImageList, LIcon.ImageIndex, X, Y, 100);
        X += FImageList->Width() + 3;
      }
      break;
    }
  }
}

void TfcxContinuousHighlight::DrawIconSet(TfcxCanvas& ACanvas, const TfcxRect& ARect,
                                          int AIndex) const {
  const TfcxContinuousHighlightIconSets& LSets = fcxContinuousHighlightIconSets();
  // Previews a set without selecting it, so a bad index draws nothing, where SetIconSet would
  // throw. The images come from the set's definition, not from FIcons.
  if (FImageList == nullptr || AIndex < 0 || AIndex >= LSets.Count()) return;
  int X = ARect.Left + 5;
  const int Y = ARect.Top + (ARect.Height() - FImageList->Height()) / 2;
  for (const int LImage : LSets.Items(AIndex)) {
    ACanvas.DrawIcon(*FImageList, LImage, X, Y, 100);
    X += FImageList->Width() + 3;
  }
}

// ---- XML ----

void TfcxContinuousHighlight::SaveToXML(TrpXMLItem& AItem) const {
  TfcxGraphicHighlight::SaveToXML(AItem);
  AItem.SetProp("Kind", TfcxEnumNames<TfcxContinuousHighlightKind>::Name(FKind));
  AItem.SetPropAsFloat("MinValue", FMinValue);
  AItem.SetPropAsFloat("MaxValue", FMaxValue);
  AItem.SetPropAsFloat("MidValue", FMidValue);
  using TValueNames = TfcxEnumNames<TfcxContinuousHighlightValue>;
  AItem.SetProp("MinValueType", TValueNames::Name(FMinValueType));
  AItem.SetProp("MaxValueType", TValueNames::Name(FMaxValueType));
  AItem.SetProp("MidValueType", TValueNames::Name(FMidValueType));
  AItem.SetPropAsInteger("MinValueColor", FMinValueColor);
  AItem.SetPropAsInteger("MaxValueColor", FMaxValueColor);
  AItem.SetPropAsInteger("MidValueColor", FMidValueColor);
  AItem.SetPropAsBoolean("GradientDraw", FGradientDraw);
  AItem.SetPropAsInteger("NegativeBarColor", FNegativeBarColor);
  AItem.SetPropAsInteger("NegativeFrameColor", FNegativeFrameColor);
  AItem.SetPropAsInteger("FrameColor", FFrameColor);
  AItem.SetProp("BarAxisPosition", AxisPositionName(FBarAxisPosition));
  AItem.SetPropAsInteger("BarAxisColor", FBarAxisColor);
  AItem.SetPropAsBoolean("ShowCellValue", FShowCellValue);
  // The icon rules are written in order and without a number, because loading matches them by
  // position.
  TrpXMLItem& LSet = AItem.Add("ICONSET");
  LSet.SetPropAsInteger("Value", FIconSet);
  for (const TfcxIconRule& LIcon : FIcons) {
    TrpXMLItem& LItem = LSet.Add("ICON");
    LItem.SetPropAsInteger("ImageIndex", LIcon.ImageIndex);
    LItem.SetPropAsFloat("ImageValue", LIcon.Value);
    LItem.SetProp("ImageValueType", TValueNames::Name(LIcon.ValueType));
    LItem.SetPropAsBoolean("ImageValueGE", LIcon.GreaterEqual);
  }
}

void TfcxContinuousHighlight::LoadFromXML(const TrpXMLItem& AItem) {
  BeginUpdate();
  TfcxGraphicHighlight::LoadFromXML(AItem);
  // Preset with the current kind, which stays when the text is not a known name.
  TfcxContinuousHighlightKind LKind = FKind;
  if (TfcxEnumNames<TfcxContinuousHighlightKind>::TryParse(AItem.GetProp("Kind"), LKind))
    SetKind(LKind);
  // The current value is passed as the default for a missing property.
  SetMinValue(AItem.GetPropAsFloat("MinValue", FMinValue));
  SetMaxValue(AItem.GetPropAsFloat("MaxValue", FMaxValue));
  SetMidValue(AItem.GetPropAsFloat("MidValue", FMidValue));
  TfcxContinuousHighlightValue LMinType = FMinValueType, LMaxType = FMaxValueType,
                               LMidType = FMidValueType;
  ReadValueType(AItem, "MinValueType", LMinType);
  ReadValueType(AItem, "MaxValueType", LMaxType);
  ReadValueType(AItem, "MidValueType", LMidType);
  SetMinValueType(LMinType);
  SetMaxValueType(LMaxType);
  SetMidValueType(LMidType);
  SetMinValueColor(AItem.GetPropAsInteger("MinValueColor", FMinValueColor));
  SetMaxValueColor(AItem.GetPropAsInteger("MaxValueColor", FMaxValueColor));
  SetMidValueColor(AItem.GetPropAsInteger("MidValueColor", FMidValueColor));
  SetGradientDraw(AItem.GetPropAsBoolean("GradientDraw", FGradientDraw));
  // Unlike the colours above, a missing negative colour is reset to clNone, so negative bars
  // follow the positive colours instead of keeping an earlier setting.
  SetNegativeBarColor(AItem.GetPropAsInteger("NegativeBarColor", clNone));
  SetNegativeFrameColor(AItem.GetPropAsInteger("NegativeFrameColor", clNone));
  SetFrameColor(AItem.GetPropAsInteger("FrameColor", FFrameColor));
  SetBarAxisPosition(AxisPositionFromText(AItem.GetProp("BarAxisPosition")));
  SetBarAxisColor(AItem.GetPropAsInteger("BarAxisColor", 0));
  SetShowCellValue(AItem.GetPropAsBoolean("ShowCellValue", FShowCellValue));

  const TrpXMLItem* LSet = AItem.FindChild("ICONSET");
  // A missing or out-of-range set falls back to the first one, because SelectIconSet does not
  // check its index.
  int LIndex = LSet ? LSet->GetPropAsInteger("Value", 0) : 0;
  if (LIndex < 0 || LIndex >= fcxContinuousHighlightIconSets().Count()) LIndex = 0;
  // The icon rules are changed directly below, past the setters, so the old state is kept to find
  // out at the end whether a change has to be announced.
  const std::vector<TfcxIconRule> LBefore = FIcons;
  const int LSetBefore = FIconSet;
  // Must come before the loop: it sizes FIcons and supplies the defaults for icons or properties
  // that are not stored.
  SelectIconSet(LIndex);
  for (int I = 0; LSet && I < ImageCount() && I < LSet->Count(); ++I) {
    const TrpXMLItem& LItem = LSet->Items(I);
    // A child of another name is skipped but uses up its position, so the rule at that index keeps
    // the set's default.
    if (LItem.Name() != "ICON") continue;
    TfcxIconRule& LIcon = FIcons[I];
    const int LImage = LItem.GetPropAsInteger("ImageIndex", LIcon.ImageIndex);
    // An image number outside the known icons is ignored in favour of the set's own image.
    if (LImage >= 0 && LImage < fcxHighlightIconCount) LIcon.ImageIndex = LImage;
    LIcon.Value = LItem.GetPropAsFloat("ImageValue", LIcon.Value);
    ReadValueType(LItem, "ImageValueType", LIcon.ValueType);
    LIcon.GreaterEqual = LItem.GetPropAsBoolean("ImageValueGE", LIcon.GreaterEqual);
  }
  // Reports the icon changes together, and not at all when loading restored the same rules and
  // set.
  if (FIcons != LBefore || FIconSet != LSetBefore) Changed();
  EndUpdate();
}
