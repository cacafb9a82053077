// The columns of a raw-data view over cube records (one per cube field and sub-field, in the
// field tree's pre-order, some hidden, some sorting) and the sort keys derived from them. Both
// lists own their items and refer to the cube's fields, which stay the cube's.
#pragma once

#include <cstdint>
#include <vector>

#include "cube_store/base/fcxTypes.h"

class TfcxCommonField;
class TfcxCube;

struct TfcxCubeDataColumn {
  int32_t Width = 0;
  TfcxCommonField* Field = nullptr;
  bool Visible = true;
  // Position among the sort keys; -1: the column does not sort.
  int32_t SortIndex = -1;
  TfcxSortDirection SortDirection = fcsd_Asc;
  // The field's CubeFieldName when the column was made: Update matches columns to fields by it,
  // since a cube makes its fields anew when it opens again.
  TfcxString FieldName;
};

class TfcxCubeDataColumns {
 public:
  TfcxCubeDataColumns() = default;
  TfcxCubeDataColumns(const TfcxCubeDataColumns&) = delete;
  TfcxCubeDataColumns& operator=(const TfcxCubeDataColumns&) = delete;

  void Clear() { FItems.clear(); }
  void Assign(const TfcxCubeDataColumns& ASource) { FItems = ASource.FItems; }
  int Count() const { return static_cast<int>(FItems.size()); }
  // New columns take the defaults of TfcxCubeDataColumn.
  void SetCount(int ACount);
  int VisibleCount() const;
  // Unchecked: requires 0 <= AIndex < Count().
  TfcxCubeDataColumn* GetAbsItem(int AIndex) { return &FItems[AIndex]; }
  const TfcxCubeDataColumn* GetAbsItem(int AIndex) const { return &FItems[AIndex]; }
  // The column of AField; nullptr when none.
  TfcxCubeDataColumn* GetFieldItem(const TfcxCommonField* AField);
  // The AIndex-th visible column; nullptr when there are fewer.
  const TfcxCubeDataColumn* GetVisItem(int AIndex) const;
  // The position among the visible columns of the first visible one whose field's CubeFieldName
  // equals ACubeFieldName (fcxCompareText); -1 when none.
  int GetVisibleIndex(const TfcxString& ACubeFieldName) const;
  // One column per field of ACube's field tree (nullptr: none), in pre-order, widths 0; a field
  // whose column was hidden stays hidden and one whose column sorted keeps its sort index and
  // direction (fields matched by name, fcxCompareText). Columns of fields that are gone are
  // dropped.
  void Update(const TfcxCube* ACube);
  // Width := Width * AM / AD rounded to the nearest integer (halves away from zero) over 64 bits;
  // a result beyond the 32-bit range is clamped. Nothing changes when AM = AD or AD = 0.
  void ScaleWidths(int AM, int AD);

 private:
  std::vector<TfcxCubeDataColumn> FItems;
};

struct TfcxCubeFieldInIndex {
  TfcxCommonField* CubeField = nullptr;
  TfcxSortDirection SortDirection = fcsd_Asc;
};

// The sort keys in priority order; an entry without field takes no part in comparing.
class TfcxCubeFieldsInIndex {
 public:
  TfcxCubeFieldsInIndex() = default;
  TfcxCubeFieldsInIndex(const TfcxCubeFieldsInIndex&) = delete;
  TfcxCubeFieldsInIndex& operator=(const TfcxCubeFieldsInIndex&) = delete;

  void Clear() { FItems.clear(); }
  void Assign(const TfcxCubeFieldsInIndex& ASource) { FItems = ASource.FItems; }
  int Count() const { return static_cast<int>(FItems.size()); }
  // New entries take the defaults of TfcxCubeFieldInIndex.
  void SetCount(int ACount);
  // Unchecked: requires 0 <= AIndex < Count().
  TfcxCubeFieldInIndex* GetItem(int AIndex) { return &FItems[AIndex]; }
  const TfcxCubeFieldInIndex* GetItem(int AIndex) const { return &FItems[AIndex]; }
  // nullptr (-1) when no entry has AField.
  TfcxCubeFieldInIndex* GetFieldItem(const TfcxCommonField* AField);
  int GetFieldItemIndex(const TfcxCommonField* AField) const;

 private:
  std::vector<TfcxCubeFieldInIndex> FItems;
};

