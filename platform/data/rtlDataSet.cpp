/*
 * Holds the state rules shared by datasets and their fields, while derived classes do the actual
 * opening, moving and reading. Open must come before First and Next, and each move records in FEof
 * whether a row is current. A field read checks that state first: on a row it goes to the derived
 * field, at Eof it gives Null, and on a closed dataset it raises EDatabaseError.
 */
#include "platform/data/rtlDataSet.h"

#include "platform/base/rtlCollation.h"

namespace rtl {

TField::TField(TDataSet& ADataSet, std::string AFieldName, TFieldType ADataType, int ASize,
               int AIndex)
    : FDataSet(ADataSet),
      FFieldName(std::move(AFieldName)),
      FDataType(ADataType),
      FSize(ASize),
      FIndex(AIndex) {}

void TField::RequireActive() const {
  if (!FDataSet.Active()) {
    throw EDatabaseError("Cannot read field '" + FFieldName + "' of a closed dataset");
  }
}

bool TField::IsNull() const {
  if (FDataSet.HasRecord()) return ReadIsNull();
  RequireActive();
  return true;
}

void TField::GetValue(Variant& AOut) const {
  if (FDataSet.HasRecord()) {
    ReadValue(AOut);
    return;
  }
  RequireActive();
  AOut.SetNull();
}

bool TField::GetCell(TFieldCell& AOut) const {
  if (FDataSet.HasRecord()) return ReadCell(AOut);
  RequireActive();
  AOut.Kind = TFieldCell::fcNull;
  return true;
}

Variant TField::Value() const {
  Variant result;
  GetValue(result);
  return result;
}

void TDataSet::SetActive(bool AActive) {
  if (AActive) {
    Open();
  } else {
    Close();
  }
}

void TDataSet::Open() {
  if (FActive) return;
  // FActive is set only after DoOpen returns, so an exception leaves the dataset closed.
  FEof = !DoOpen();
  FActive = true;
}

void TDataSet::Close() {
  if (!FActive) return;
  // The state changes before DoClose, so the dataset counts as closed even if that call raises.
  FActive = false;
  FEof = true;
  DoClose();
}

void TDataSet::CheckActive() const {
  if (!FActive) throw EDatabaseError("Cannot perform this operation on a closed dataset");
}

void TDataSet::First() {
  CheckActive();
  // A failed move leaves no current row rather than a stale one.
  FEof = true;
  FEof = !DoFirst();
}

void TDataSet::Next() {
  CheckActive();
  if (FEof) return;
  // As in First, an exception from DoNext leaves the dataset at Eof.
  FEof = true;
  FEof = !DoNext();
}

TField* TDataSet::Fields(int AIndex) const {
  if (AIndex < 0 || AIndex >= FieldCount()) {
    throw EListError("Field index out of range (" + std::to_string(AIndex) + ")");
  }
  return FFields[AIndex].get();
}

TField* TDataSet::FindField(std::string_view AName) const {
  for (const auto& field : FFields) {
    // A linear search, so callers reading many rows do better to keep the pointer while the fields
    // exist.
    if (CompareText(field->FieldName(), AName) == 0) return field.get();
  }
  return nullptr;
}

TField& TDataSet::FieldByName(std::string_view AName) const {
  TField* field = FindField(AName);
  if (field == nullptr) throw EDatabaseError("Field '" + std::string(AName) + "' not found");
  return *field;
}

std::vector<std::string> TDataSet::GetFieldNames() const {
  std::vector<std::string> result;
  result.reserve(FFields.size());
  for (const auto& field : FFields) result.push_back(field->FieldName());
  return result;
}

}  // namespace rtl
