/*
 * Lays the field and measure buttons out from left to right in the grid's areas and maps points
 * back to buttons, to drop places and to moves in the slice. Build keeps the address of the layout
 * and refills the button list; hit tests, drop places and marks read that list, while a move goes
 * through the layout to the region's container. So Build has to run first, and the layout has to
 * outlive the use of its buttons. Within an area the list order is the order on screen, and
 * counting places depends on that.
 */
#include "controls/grid/fcxSliceGridFieldAreas.h"

#include <algorithm>

#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/measure/fcxMeasureField.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxPageContainer.h"
#include "slice_engine/slice/fcxSlice.h"
#include "slice_engine/slice/fcxSliceField.h"

namespace {

QString GridButtonText(const TfcxString& AText) { return QString::fromStdString(AText); }

}  // namespace

// The measure area and the headers have no region, so they give nullptr like a missing layout or
// slice; Move turns that into a refusal.
TfcxFieldsContainer* TfcxSliceGridFieldAreas::ContainerOf(const TfcxSliceGridLayout* ALayout,
                                                          TfcxGridZone AArea) {
  TfcxSlice* LSlice = ALayout != nullptr ? ALayout->Slice() : nullptr;
  if (LSlice == nullptr) return nullptr;
  switch (AArea) {
    case TfcxGridZone::PageArea: return LSlice->PageContainer();
    case TfcxGridZone::ColumnArea: return LSlice->XAxisContainer();
    case TfcxGridZone::RowArea: return LSlice->YAxisContainer();
    default: return nullptr;
  }
}

// Room for the text and a pad on each side, or with the arrow a third pad and two thirds of the
// button height. With a pad of 4, a height of 18 and a text of 50 this makes 58 without arrow and
// 50 + 12 + 12 = 74 with it. The scaled minimum widens short captions.
int TfcxSliceGridFieldAreas::ButtonWidth(const TfcxSliceGridLayout& ALayout, const QString& ACaption,
                                         bool AArrow, const TTextWidth& ATextWidth) {
  const int LPad = ALayout.Scaled(4);
  if (!AArrow) return std::max(ATextWidth(ACaption) + 2 * LPad, ALayout.Scaled(40));
  return std::max(ATextWidth(ACaption) + 3 * LPad + ALayout.ButtonHeight() * 2 / 3,
                  ALayout.Scaled(48));
}

// Adds up the same steps by which AddRegion advances X, so the two have to change together or the
// buttons no longer fit the width. Two fields of 74 with a pad of 4 need 4 + 78 + 78 = 160.
int TfcxSliceGridFieldAreas::RowAreaWidth(const TfcxSliceGridLayout& ALayout,
                                          const TTextWidth& ATextWidth) {
  TfcxFieldsContainer* LRows = ContainerOf(&ALayout, TfcxGridZone::RowArea);
  if (LRows == nullptr) return 0;
  const int LPad = ALayout.Scaled(4);
  int W = LPad;
  for (int I = 0; I < LRows->Fields().Count(); ++I)
    W += ButtonWidth(ALayout, GridButtonText(LRows->Fields()[I]->Caption()), true, ATextWidth) + LPad;
  if (LRows->MeasuresPosition() >= 0)
    W += ButtonWidth(ALayout, GridButtonText(ALayout.Slice()->MeasuresContainer()->Caption()), false,
                     ATextWidth) +
         LPad;
  return W;
}

QRect TfcxSliceGridFieldAreas::Band(TfcxGridZone AArea) const {
  switch (AArea) {
    case TfcxGridZone::PageArea: return FLayout->PageAreaRect();
    case TfcxGridZone::ColumnArea: return FLayout->ColumnAreaRect();
    case TfcxGridZone::RowArea: return FLayout->RowAreaRect();
    case TfcxGridZone::MeasureArea: return FLayout->MeasureAreaRect();
    default: return {};
  }
}

void TfcxSliceGridFieldAreas::Build(const TfcxSliceGridLayout& ALayout,
                                    const TTextWidth& ATextWidth) {
  // Set before the slice test: without slice the list is empty, but the drop methods can still
  // read the bands.
  FLayout = &ALayout;
  FButtons.clear();
  TfcxSlice* LSlice = ALayout.Slice();
  if (LSlice == nullptr) return;
  // AddRegion uses the container unchecked, so it may be given just the zones that ContainerOf
  // maps to one.
  for (TfcxGridZone LArea : {TfcxGridZone::PageArea, TfcxGridZone::ColumnArea, TfcxGridZone::RowArea})
    AddRegion(LArea, Band(LArea), ATextWidth);
  const TfcxMeasuresContainer& LMeasures = *LSlice->MeasuresContainer();
  const QRect LBand = ALayout.MeasureAreaRect();
  const int LPad = ALayout.Scaled(4);
  const int LHeight = ALayout.ButtonHeight();
  int X = LBand.left() + LPad;
  for (int V = 0; V < LMeasures.VisibleCount(); ++V) {
    const TfcxMeasureField* LMeasure = LMeasures.GetVisibleMeasures(V);
    if (LMeasure == nullptr) continue;
    TfcxGridFieldButton B;
    B.Area = TfcxGridZone::MeasureArea;
    B.Kind = TfcxGridButtonKind::Measure;
    // V counts visible measures, whereas the button carries the measure's own index.
    B.Index = LMeasure->Index();
    B.Caption = GridButtonText(LMeasure->Caption());
    const int W = ButtonWidth(ALayout, B.Caption, false, ATextWidth);
    B.Rect = QRect(X, LBand.top() + (LBand.height() - LHeight) / 2, W, LHeight);
    X += W + LPad;
    FButtons.push_back(B);
  }
}

void TfcxSliceGridFieldAreas::AddRegion(TfcxGridZone AArea, const QRect& ABand,
                                        const TTextWidth& ATextWidth) {
  TfcxFieldsContainer* LContainer = ContainerOf(AArea);
  const TfcxMeasuresContainer& LMeasures = *FLayout->Slice()->MeasuresContainer();
  const int LMeasuresAt = LContainer->MeasuresPosition();
  const int LCount = LContainer->Fields().Count();
  const int LPad = FLayout->Scaled(4);
  const int LHeight = FLayout->ButtonHeight();
  const int LArrow = LHeight * 2 / 3;
  const int Y = ABand.top() + (ABand.height() - LHeight) / 2;
  int X = ABand.left() + LPad;
  // Runs one step past the last field so that measures standing behind all fields still get their
  // button. With two fields and the measures at 1 the order is field 0, measures, field 1; a
  // negative position matches no step.
  for (int I = 0; I <= LCount; ++I) {
    if (I == LMeasuresAt) {
      TfcxGridFieldButton B;
      B.Area = AArea;
      B.Kind = TfcxGridButtonKind::Measures;
      B.Index = LMeasuresAt;
      B.Caption = GridButtonText(LMeasures.Caption());
      const int W = ButtonWidth(*FLayout, B.Caption, false, ATextWidth);
      B.Rect = QRect(X, Y, W, LHeight);
      X += W + LPad;
      FButtons.push_back(B);
    }
    if (I == LCount) break;
    TfcxAxisField* LField = LContainer->Fields()[I];
    TfcxGridFieldButton B;
    B.Area = AArea;
    B.Kind = TfcxGridButtonKind::Field;
    B.Index = I;
    B.RegionField = LField;
    B.SliceField = LField->SliceField();
    B.Caption = GridButtonText(LField->Caption());
    B.Filtered = B.SliceField != nullptr && B.SliceField->UVFilterActive();
    B.Collapsed = AArea != TfcxGridZone::PageArea && B.SliceField != nullptr &&
                  B.SliceField->Collapsed();
    const int W = ButtonWidth(*FLayout, B.Caption, true, ATextWidth);
    B.Rect = QRect(X, Y, W, LHeight);
    // QRect::right() is left + width - 1. A button at 100 with width 74, arrow 12 and pad 4 ends
    // at 173, so the arrow spans 159 to 172, over the full height.
    B.ArrowRect = QRect(B.Rect.right() - LArrow - LPad / 2, Y, LArrow + LPad / 2, LHeight);
    X += W + LPad;
    FButtons.push_back(B);
  }
}

const TfcxGridFieldButton* TfcxSliceGridFieldAreas::ButtonAt(QPoint APoint) const {
  for (const TfcxGridFieldButton& B : FButtons)
    if (B.Rect.contains(APoint)) return &B;
  return nullptr;
}

int TfcxSliceGridFieldAreas::ButtonsIn(TfcxGridZone AArea) const {
  return static_cast<int>(std::count_if(FButtons.begin(), FButtons.end(),
                                        [&](const TfcxGridFieldButton& B) { return B.Area == AArea; }));
}

bool TfcxSliceGridFieldAreas::DropPlace(QPoint APoint, TfcxGridZone& AArea, int& APlace) const {
  if (FLayout == nullptr) return false;
  AArea = TfcxGridZone::None;
  if (FLayout->PageAreaRect().contains(APoint))
    AArea = TfcxGridZone::PageArea;
  else if (FLayout->ColumnAreaRect().contains(APoint) || FLayout->XHeaderRect().contains(APoint))
    AArea = TfcxGridZone::ColumnArea;
  else if (FLayout->RowAreaRect().contains(APoint) || FLayout->YHeaderRect().contains(APoint))
    AArea = TfcxGridZone::RowArea;
  if (AArea == TfcxGridZone::None) return false;
  APlace = 0;
  // A button counts once the point has passed its centre: with centres at 50 and 130, x = 100
  // gives place 1.
  for (const TfcxGridFieldButton& B : FButtons)
    if (B.Area == AArea && B.Rect.center().x() < APoint.x()) ++APlace;
  return true;
}

QRect TfcxSliceGridFieldAreas::DropMark(TfcxGridZone AArea, int APlace) const {
  const QRect LBand = Band(AArea);
  int X = LBand.left() + 1;
  int LSeen = 0;
  for (const TfcxGridFieldButton& B : FButtons) {
    if (B.Area != AArea) continue;
    if (LSeen == APlace) {
      X = B.Rect.left() - FLayout->Scaled(3);
      break;
    }
    // Remembers the spot behind the last button seen, which is used when APlace equals the button
    // count.
    X = B.Rect.right() + FLayout->Scaled(2);
    ++LSeen;
  }
  return QRect(X, LBand.top() + 2, 2, std::max(LBand.height() - 4, 1));
}

bool TfcxSliceGridFieldAreas::Move(const TfcxGridFieldButton& AButton, TfcxGridZone AArea,
                                   int APlace) const {
  TfcxFieldsContainer* LTarget = ContainerOf(AArea);
  if (LTarget == nullptr || AButton.Kind == TfcxGridButtonKind::Measure) return false;
  APlace = std::clamp(APlace, 0, ButtonsIn(AArea));
  // Places count the measures button; field indexes do not.
  const int LMeasuresAt = LTarget->MeasuresPosition();
  // With the measures at 1, places 1 and 2 both give field index 1; LBeforeMeasures below tells
  // the two sides apart.
  const bool LAfterMeasures = LMeasuresAt >= 0 && LMeasuresAt < APlace;
  int LIndex = APlace - (LAfterMeasures ? 1 : 0);
  if (AButton.Kind == TfcxGridButtonKind::Measures) {
    // The places just before and just after the button both mean where it already stands.
    if (AButton.Area == AArea && (APlace == AButton.Index || APlace == AButton.Index + 1))
      return false;
    return LTarget->InsertMeasuresField(LIndex) >= 0;
  }
  if (AButton.SliceField == nullptr) return false;
  // Without measures, field 0 dropped at place 2 of A, B, C goes to index 1, which gives B, A, C.
  if (AButton.Area == AArea) {
    // The field leaves its place first: later places move up by one.
    if (AButton.Index < LIndex) --LIndex;
  }
  const bool LBeforeMeasures = LMeasuresAt >= 0 && APlace <= LMeasuresAt;
  return LTarget->AddSliceFieldToRegion(AButton.SliceField, LIndex, LBeforeMeasures);
}
