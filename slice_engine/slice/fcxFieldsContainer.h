// The base of the page and axis containers: the region's field list (axis fields, owned) and the
// region API, which adds a slice field to the region, moves it between and within regions, removes
// it, and places the measures pseudo-field, asking and telling the slice's region events. Every
// change runs inside a slice change bracket. Refusals by the before-events return false (or -1
// for the measures) and leave the regions unchanged.
#pragma once

#include "slice_engine/axis/fcxAxisField.h"
#include "slice_engine/slice/fcxSliceContainer.h"

class TfcxFieldsContainer : public TfcxSliceContainer {
 public:
  // An empty field list.
  TfcxFieldsContainer(TfcxSlice* ASlice, TfcxRegionOfField ARegion);
  ~TfcxFieldsContainer() override;

  TfcxAxisFields& Fields() { return FFields; }
  const TfcxAxisFields& Fields() const { return FFields; }

  int MeasuresLevel() const { return GetMeasuresLevel(); }
  int MeasuresLevelVisibleIndex() const { return GetMeasuresLevelVisibleIndex(); }
  int MeasuresPosition() const { return GetMeasuresPosition(); }
  int LevelCount() const { return GetLevelCount(); }

  virtual int GetMeasuresLevel() const = 0;
  virtual int GetMeasuresLevelVisibleIndex() const = 0;
  // -1 when the measures pseudo-field stands in another container; else its position, or the
  // field count when the position is -1 or beyond the count.
  virtual int GetMeasuresPosition() const;
  // The number of fields.
  virtual int GetLevelCount() const;

  // ASliceField stands in this region.
  bool ContainField(const TfcxSliceField* ASliceField) const;

  // Region API. The events are not asked or fired while the slice is loading.
  // Places ASliceField at AIndex (ABeforeMeasures: before the measures when they stand at
  // AIndex), taking it out of the page, X or Y region that holds it; a new field gets ACaption
  // (empty: the slice field's caption) and AName (empty: its field name). False for nullptr or
  // when OnBeforeAddSliceFieldToRegion refuses.
  bool AddSliceFieldToRegion(TfcxSliceField* ASliceField, int AIndex, bool ABeforeMeasures,
                             const TfcxString& ACaption = {}, const TfcxString& AName = {});
  // ALevel counts the measures pseudo-level.
  bool InsertAtLevel(TfcxSliceField* ASliceField, int ALevel, const TfcxString& ACaption = {},
                     const TfcxString& AName = {});
  // Moves the measures here at AIndex; the new measures position (0 when it is -1), or -1 when
  // refused.
  int InsertMeasuresField(int AIndex);
  int AddMeasuresField();
  int InsertMeasuresAtLevel(int ALevel);
  // From the page region nothing (false); from another region the measures move to position 0 of
  // the page region; true unless refused.
  bool DeleteMeasuresField();
  // False when the field is not here.
  bool RemoveSliceField(const TfcxSliceField* ASliceField);
  // Deletes (frees) the field at AIndex. False when AIndex is not in 0..Count-1 or
  // OnBeforeRemoveSliceFieldFromRegion refuses; no bracket is opened then.
  bool RemoveField(int AIndex);

  // The change set of a field entering or leaving a region: page chs_Page, X chs_CapXAxis, Y
  // chs_CapYAxis, measures chs_CapMeasures; empty for rf_None.
  static TfcxChangesInSlice RegionChangeOfRegion(TfcxRegionOfField ARegion);

  // The base element, then a child "fields" with one "field" per region field.
  void SaveToXML(TrpXMLItem& AItem) const override;
  // The base element; empties the field list; then one axis field per child of the first
  // "fields" child, in order. A field that fails to load, or whose slice field already stands in
  // the page, X or Y region, is discarded. Never changes AItem.
  void LoadFromXML(const TrpXMLItem& AItem) override;

 private:
  TfcxAxisFields FFields;
};
