/*
 * Keeps a flat column list over a cube's field tree, plus a second list of fields used in an
 * index. Update rebuilds the columns from the cube, matching old to new by name, and the lookups
 * then scan linearly by field pointer, visible position or name. Columns refer to fields the cube
 * owns, so Update must run again after the cube replaces its fields and before those pointers are
 * used.
 */
#include "cube_store/cube/fcxCubeDataColumns.h"

#include <algorithm>
#include <limits>

#include "cube_store/base/fcxMulDiv.h"
#include "cube_store/cube/fcxCube.h"
#include "cube_store/cube/fcxFields.h"

namespace {

// Depth first: a parent precedes its sub-fields, which fixes the column order.
void AppendFields(const TfcxFields& AFields, std::vector<TfcxCommonField*>& AResult) {
  for (int I = 0; I < AFields.Count(); ++I) {
    TfcxCommonField* LField = AFields.GetItem(I);
    AResult.push_back(LField);
    if (LField->Fields() != nullptr) AppendFields(*LField->Fields(), AResult);
  }
}

}  // namespace

// A negative count empties the list. Resizing may move the items, so column pointers obtained
// earlier become invalid.
void TfcxCubeDataColumns::SetCount(int ACount) { FItems.resize(std::max(ACount, 0)); }

int TfcxCubeDataColumns::VisibleCount() const {
  return static_cast<int>(std::count_if(FItems.begin(), FItems.end(),
                                        [](const TfcxCubeDataColumn& C) { return C.Visible; }));
}

TfcxCubeDataColumn* TfcxCubeDataColumns::GetFieldItem(const TfcxCommonField* AField) {
  for (TfcxCubeDataColumn& LColumn : FItems)
    if (LColumn.Field == AField) return &LColumn;
  return nullptr;
}

const TfcxCubeDataColumn* TfcxCubeDataColumns::GetVisItem(int AIndex) const {
  if (AIndex < 0) return nullptr;
  // The index drops only on visible columns. With visibility yes, no, yes and AIndex 1, the first
  // lowers it to 0, the second is skipped and the third is returned.
  for (const TfcxCubeDataColumn& LColumn : FItems)
    if (LColumn.Visible && AIndex-- == 0) return &LColumn;
  return nullptr;
}

int TfcxCubeDataColumns::GetVisibleIndex(const TfcxString& ACubeFieldName) const {
  int LIndex = 0;
  for (const TfcxCubeDataColumn& LColumn : FItems) {
    if (!LColumn.Visible) continue;
    if (LColumn.Field != nullptr && fcxCompareText(LColumn.Field->CubeFieldName(), ACubeFieldName) == 0)
      return LIndex;
    // Visible columns without a field still count, keeping positions in step with GetVisItem.
    ++LIndex;
  }
  return -1;
}

void TfcxCubeDataColumns::Update(const TfcxCube* ACube) {
  std::vector<TfcxString> LHidden;
  std::vector<TfcxCubeDataColumn> LSorting;
  // Reads the stored FieldName, not Field, since the old field may already be freed. Only
  // visibility and sorting carry over; fields with new names start visible.
  for (const TfcxCubeDataColumn& LColumn : FItems) {
    if (!LColumn.Visible) LHidden.push_back(LColumn.FieldName);
    if (LColumn.SortIndex != -1) LSorting.push_back(LColumn);
  }
  FItems.clear();
  if (ACube == nullptr) return;
  std::vector<TfcxCommonField*> LFields;
  AppendFields(ACube->Fields(), LFields);
  FItems.reserve(LFields.size());
  for (TfcxCommonField* LField : LFields) {
    TfcxCubeDataColumn LColumn;
    LColumn.Field = LField;
    LColumn.FieldName = LField->CubeFieldName();
    const auto LSame = [&](const TfcxString& AName) {
      return fcxCompareText(AName, LColumn.FieldName) == 0;
    };
    LColumn.Visible = std::none_of(LHidden.begin(), LHidden.end(), LSame);
    for (const TfcxCubeDataColumn& LSorted : LSorting)
      if (LSame(LSorted.FieldName)) {
        LColumn.SortIndex = LSorted.SortIndex;
        LColumn.SortDirection = LSorted.SortDirection;
        break;
      }
    FItems.push_back(std::move(LColumn));
  }
}

void TfcxCubeDataColumns::ScaleWidths(int AM, int AD) {
  // A zero divisor leaves widths unchanged. For example, 144 over 96 turns 100 into 150.
  if (AM == AD || AD == 0) return;
  for (TfcxCubeDataColumn& LColumn : FItems) LColumn.Width = fcxMulDiv(LColumn.Width, AM, AD);
}

void TfcxCubeFieldsInIndex::SetCount(int ACount) { FItems.resize(std::max(ACount, 0)); }

TfcxCubeFieldInIndex* TfcxCubeFieldsInIndex::GetFieldItem(const TfcxCommonField* AField) {
  const int LIndex = GetFieldItemIndex(AField);
  return LIndex < 0 ? nullptr : &FItems[LIndex];
}

int TfcxCubeFieldsInIndex::GetFieldItemIndex(const TfcxCommonField* AField) const {
  // Compares pointers, not names; the first match wins.
  for (size_t I = 0; I < FItems.size(); ++I)
    if (FItems[I].CubeField == AField) return static_cast<int>(I);
  return -1;
}
