// The field buttons of the grid's page, column, row and measure areas: one per field of the
// page, X and Y regions, with the measures pseudo-field at its place among them, and one per
// visible measure in the measure area; where a dragged button would land, and the move that a
// drop makes in the slice. Buttons refer to slice fields, valid until the slice changes; build
// them again after every change.
#pragma once

#include <QRect>
#include <QString>
#include <functional>
#include <vector>

#include "controls/grid/fcxSliceGridLayout.h"

class TfcxAxisField;
class TfcxFieldsContainer;
class TfcxSliceField;

enum class TfcxGridButtonKind { Field, Measures, Measure };

struct TfcxGridFieldButton {
  TfcxGridZone Area = TfcxGridZone::None;
  TfcxGridButtonKind Kind = TfcxGridButtonKind::Field;
  // The field's index in its region (Field), the measures' position (Measures), the measure's
  // index (Measure).
  int Index = -1;
  // The region field and its dimension of a Field button; nullptr otherwise.
  TfcxAxisField* RegionField = nullptr;
  TfcxSliceField* SliceField = nullptr;
  QString Caption;
  QRect Rect;
  // The arrow that opens the field's popup (Field buttons only).
  QRect ArrowRect;
  // The field filters its values, or (on an axis) its whole level is collapsed.
  bool Filtered = false;
  bool Collapsed = false;
};

class TfcxSliceGridFieldAreas {
 public:
  using TTextWidth = std::function<int(const QString& AText)>;

  // The buttons of the layout's slice in the layout's area bands; none without slice.
  void Build(const TfcxSliceGridLayout& ALayout, const TTextWidth& ATextWidth);
  const std::vector<TfcxGridFieldButton>& Buttons() const { return FButtons; }
  // The width the row area's buttons need at the layout's zoom, for the layout's row header.
  static int RowAreaWidth(const TfcxSliceGridLayout& ALayout, const TTextWidth& ATextWidth);
  // nullptr when no button lies under APoint.
  const TfcxGridFieldButton* ButtonAt(QPoint APoint) const;

  // The area a drop at APoint goes to (page, column or row; the headers count as their field
  // areas) and the place among its buttons (0 before the first, the button count after the
  // last); false elsewhere.
  bool DropPlace(QPoint APoint, TfcxGridZone& AArea, int& APlace) const;
  // Where the mark of a drop place is drawn: a thin upright rectangle.
  QRect DropMark(TfcxGridZone AArea, int APlace) const;
  // Moves the button's field (the measures for the Measures button) into AArea at APlace in the
  // slice of the last Build. False, changing nothing, for a measure button, an area without
  // region, or when the slice refuses.
  bool Move(const TfcxGridFieldButton& AButton, TfcxGridZone AArea, int APlace) const;

 private:
  static TfcxFieldsContainer* ContainerOf(const TfcxSliceGridLayout* ALayout, TfcxGridZone AArea);
  TfcxFieldsContainer* ContainerOf(TfcxGridZone AArea) const { return ContainerOf(FLayout, AArea); }
  // The width of a button with ACaption; AArrow: with the popup arrow.
  static int ButtonWidth(const TfcxSliceGridLayout& ALayout, const QString& ACaption, bool AArrow,
                         const TTextWidth& ATextWidth);
  void AddRegion(TfcxGridZone AArea, const QRect& ABand, const TTextWidth& ATextWidth);
  QRect Band(TfcxGridZone AArea) const;
  int ButtonsIn(TfcxGridZone AArea) const;

  const TfcxSliceGridLayout* FLayout = nullptr;
  std::vector<TfcxGridFieldButton> FButtons;
};
