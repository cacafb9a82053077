// "Dimensions" of formulas: the page fields, then the Y levels, then the X levels of the slice,
// by index, name or caption, and per dimension its value and caption at the current cell. A
// page dimension has no value at a cell: Null and an empty caption.
#pragma once

#include <memory>

#include "cube_store/base/fcxTypes.h"
#include "slice_engine/script/fcxScriptItems.h"

class TfcxAxisContainer;
class TDimensions;

class TDimension : public TRegionFieldItem {
 public:
  // ARegion is rf_Page, rf_CapXAx or rf_CapYAx; ALevel the field's tree level on its axis (-1 on
  // the page).
  TDimension(TfcxSlice* ASlice, const TfcxString& AName, TfcxRegionOfField ARegion, int ALevel,
             TfcxAxisTreeLevelType ALevelType, TDimensions* AOwner);

  TfcxRegionOfField Region() const { return FRegion; }
  int Level() const { return FLevel; }
  TfcxAxisTreeLevelType LevelType() const { return FLevelType; }

  TfcxString GetCaption() const override;
  // The value of the current cell's ancestor at this level: Empty on a total above the level.
  rtl::Variant GetCurrentValue() const override;
  TfcxString GetCurrentCaption() const override;
  // On a level with groups whose next level shows the same field: that sub-group level (made
  // once, owned); nullptr otherwise.
  TDimension* SubGroup();

 private:
  const TfcxAxisContainer* Axis() const;
  // The current cell's ancestor at this level: false on a total above it.
  bool Ancestor(int& AIndex) const;

  TfcxRegionOfField FRegion;
  int FLevel;
  TfcxAxisTreeLevelType FLevelType;
  std::unique_ptr<TDimension> FSubGroup;
};

class TDimensions : public TScriptItems {
 public:
  explicit TDimensions(TfcxSlice* ASlice) : TScriptItems(ASlice) {}

  // Page fields plus the levels of the Y and the X axis.
  int GetCount() const override;
  // Over the page fields, then the Y levels, then the X levels; nullptr outside 0..Count-1.
  TDimension* Items(int AIndex);
  // The cached dimension of that name, else the first page field, Y level or X level whose field
  // has that name (fcxCompareText); nullptr when none.
  TDimension* ItemByName(const TfcxString& AName);
  TDimension* ItemByCaption(const TfcxString& ACaption);
  // The dimension at that tree level of the axis; its SubGroup on a sub-group level.
  TDimension* XAxisItems(int AIndex);
  TDimension* YAxisItems(int AIndex);

  bool IsTotalByCol() const { return TotalOnX; }
  bool IsTotalByRow() const { return TotalOnY; }
  int XAxisLevelsCount() const;
  int YAxisLevelsCount() const;

 private:
  TDimension* AxisItem(const TfcxAxisContainer& AAxis, int AIndex);
};

std::unique_ptr<TDimensions> fcxCreateDimensions(TfcxSlice* ASlice);
