/*
 * Builds and reads the source fields of a cube, each pairing a properties object with the data
 * field it reads through. Changing a field's kind swaps the whole properties object, and the
 * field's own pointer to the data field must follow it. Initialising starts at a field's data
 * field and goes down through the attributes in its split property. Data fields get their data set
 * through a callback at the time of use, so it may be assigned or changed after they are built.
 * The kind-specific getters test the properties by dynamic_cast and give a neutral answer for
 * other kinds.
 */
#include "cube_store/source/fcxSourceField.h"

#include "cube_store/source/fcxDataSet.h"
#include "cube_store/source/fcxDataSource.h"
#include "platform/base/rtlExceptions.h"

// ---- TfcxSplitProperty ----

TfcxSplitProperty::TfcxSplitProperty(TfcxDataSource* ADataSource, TfcxSourceField* AOwnerField)
    : FDataSource(ADataSource),
      FAttributes(std::make_unique<TfcxSourceFields>(ADataSource, AOwnerField)) {
  // Without a data source there are no defaults to copy, and both path sets stay as
  // default-constructed.
  if (ADataSource != nullptr) {
    SetDateSplitPaths(ADataSource->DefaultDateSplitPaths());
    SetTimeSplitPaths(ADataSource->DefaultTimeSplitPaths());
  }
}

// Defined here because the header only forward-declares TfcxSourceFields at that point, and
// unique_ptr needs the complete type to delete it.
TfcxSplitProperty::~TfcxSplitProperty() = default;

void TfcxSplitProperty::SetDateSplitPaths(TfcxDateTypes AValue) {
  AValue.Exclude(odt_None);
  FDateSplitPaths = AValue;
}

void TfcxSplitProperty::SetTimeSplitPaths(TfcxTimeTypes AValue) {
  AValue.Exclude(ott_None);
  FTimeSplitPaths = AValue;
}

// ---- TfcxSourceFieldProperties ----

namespace {

// The callback holds the data source, not its current data set, so a later change of data set is
// seen. The data source must therefore outlive the callback.
TfcxGetDataSet MainDataSetOf(TfcxSourceField& ASourceField) {
  TfcxDataSource* LDataSource = ASourceField.DataSource();
  return [LDataSource]() -> TfcxDataSet* {
    return LDataSource == nullptr ? nullptr : LDataSource->DataSet();
  };
}

}  // namespace

TfcxSourceFieldProperties::TfcxSourceFieldProperties(TfcxSourceField& ASourceField)
    : FSourceField(ASourceField),
      FSplitProperty(std::make_unique<TfcxSplitProperty>(ASourceField.DataSource(), &ASourceField)) {}

TfcxSourceFieldProperties::~TfcxSourceFieldProperties() = default;

bool TfcxSourceFieldProperties::InitField() {
  if (!DataField().Init()) return false;
  TfcxSourceFields& LAttributes = FSplitProperty->Attributes();
  // Attribute results are dropped on purpose of the return value: a failing attribute does not
  // fail its master. When the master's own data field fails, its attributes are not reached at
  // all.
  for (int I = 0; I < LAttributes.Count(); ++I)
    LAttributes.Items(I).SourceFieldProperties().InitField();
  return true;
}

bool TfcxSourceFieldProperties::Test(TfcxString&, bool) { return true; }

// ---- reference kinds ----

TfcxReferenceSourceFieldProperties::TfcxReferenceSourceFieldProperties(
    TfcxSourceField& ASourceField)
    : TfcxReferenceSourceFieldProperties(ASourceField, MainDataSetOf(ASourceField)) {}

TfcxReferenceSourceFieldProperties::TfcxReferenceSourceFieldProperties(
    TfcxSourceField& ASourceField, TfcxGetDataSet AGetDataSet)
    : TfcxSourceFieldProperties(ASourceField),
      FDataField(std::make_unique<TfcxMainReferenceDataField>(std::move(AGetDataSet))) {
  // SetSaved does nothing in this class, so the flag, false in the base, has to be set through
  // StoreSaved.
  StoreSaved(true);
}

TfcxReferenceSourceFieldProperties::~TfcxReferenceSourceFieldProperties() = default;

TfcxDataSet* TfcxReferenceSourceFieldProperties::DataSet() const {
  TfcxDataSource* LDataSource = SourceField().DataSource();
  return LDataSource == nullptr ? nullptr : LDataSource->DataSet();
}

bool TfcxReferenceSourceFieldProperties::Test(TfcxString& AErrorMessage,
                                              bool ASkipFieldsWithError) {
  TfcxString LMessage;
  if (FDataField->Test("", LMessage)) return true;
  // Whatever it was bound to may be gone with the column.
  FDataField->Unbind();
  // The data field is already unbound here; skipping only turns the failure into a pass and drops
  // its message.
  if (ASkipFieldsWithError) return true;
  AErrorMessage += LMessage;
  return false;
}

// Both data fields read FDataSet through this object, so SetDataSet takes effect without
// rebuilding them. The callbacks hold a bare pointer to the object, which must stay at its
// address.
TfcxReferenceAttributeSFProperties::TfcxReferenceAttributeSFProperties(
    TfcxSourceField& ASourceField)
    : TfcxReferenceSourceFieldProperties(ASourceField, [this] { return FDataSet; }),
      FIdField(std::make_unique<TfcxAddonReferenceDataField>([this] { return FDataSet; })) {}

TfcxReferenceAttributeSFProperties::~TfcxReferenceAttributeSFProperties() = default;

void TfcxReferenceAttributeSFProperties::SetDataSet(TfcxDataSet* AValue) {
  if (AValue == FDataSet) return;
  FDataSet = AValue;
  TfcxDataSource* LDataSource = SourceField().DataSource();
  if (AValue != nullptr && LDataSource != nullptr) LDataSource->FreeNotification(AValue);
}

bool TfcxReferenceAttributeSFProperties::InitField() {
  const TfcxDataSource* LDataSource = SourceField().DataSource();
  // Null counts as a match below: with no data source and no adapter both pointers are null, so a
  // failed key does not stop the initialisation.
  const TfcxDataSet* LMainAdapter = LDataSource == nullptr ? nullptr : LDataSource->DataSet();
  // A lookup adapter is joined through the key; values read from the main rows need none.
  if (!FIdField->Init() && FDataSet != LMainAdapter) {
    DataField().Unbind();
    return false;
  }
  // Goes on to the data field and then to any attributes nested under this one.
  return TfcxReferenceSourceFieldProperties::InitField();
}

bool TfcxReferenceAttributeSFProperties::Test(TfcxString&, bool) { return true; }

// ---- custom, date and time ----

TfcxCustomSourceFieldProperties::TfcxCustomSourceFieldProperties(TfcxSourceField& ASourceField)
    : TfcxSourceFieldProperties(ASourceField),
      FDataField(std::make_unique<TfcxMainCustomDataField>(MainDataSetOf(ASourceField),
                                                           ASourceField.DataSource())) {}

TfcxCustomSourceFieldProperties::~TfcxCustomSourceFieldProperties() = default;

TfcxDateSourceFieldProperties::TfcxDateSourceFieldProperties(TfcxSourceField& ASourceField)
    : TfcxSourceFieldProperties(ASourceField),
      FDataField(std::make_unique<TfcxMainDateDataField>(MainDataSetOf(ASourceField))) {}

TfcxDateSourceFieldProperties::~TfcxDateSourceFieldProperties() = default;

TfcxTimeSourceFieldProperties::TfcxTimeSourceFieldProperties(TfcxSourceField& ASourceField)
    : TfcxSourceFieldProperties(ASourceField),
      FDataField(std::make_unique<TfcxMainTimeDataField>(MainDataSetOf(ASourceField))) {}

TfcxTimeSourceFieldProperties::~TfcxTimeSourceFieldProperties() = default;

// ---- TfcxSourceField ----

TfcxSourceField::TfcxSourceField(TfcxSourceFields& ACollection)
    : FCollection(ACollection),
      FProperties(std::make_unique<TfcxCustomSourceFieldProperties>(*this)),
      FDataField(&FProperties->DataField()) {}

TfcxSourceField::~TfcxSourceField() = default;

// A split property passes its owner field as the master, so a null master marks the top
// collection.
bool TfcxSourceField::IsTopLevel() const { return FCollection.MasterField() == nullptr; }

TfcxDataSource* TfcxSourceField::DataSource() const { return FCollection.DataSource(); }

void TfcxSourceField::SetSourceFieldType(TfcxAttributeType AValue) {
  // Setting the current kind again keeps the properties, with their data field and attributes.
  if (AValue == FSourceFieldType) return;
  if (IsTopLevel() && (AValue == fcxsft_Date || AValue == fcxsft_Time)) return;
  std::unique_ptr<TfcxSourceFieldProperties> LProperties;
  switch (AValue) {
    case fcxsft_Reference:
      if (IsTopLevel())
        LProperties = std::make_unique<TfcxReferenceSourceFieldProperties>(*this);
      else
        LProperties = std::make_unique<TfcxReferenceAttributeSFProperties>(*this);
      break;
    case fcxsft_Custom:
      LProperties = std::make_unique<TfcxCustomSourceFieldProperties>(*this);
      break;
    case fcxsft_Date:
      LProperties = std::make_unique<TfcxDateSourceFieldProperties>(*this);
      break;
    case fcxsft_Time:
      LProperties = std::make_unique<TfcxTimeSourceFieldProperties>(*this);
      break;
  }
  // Taken before the move, which leaves LProperties empty.
  FDataField = &LProperties->DataField();
  // Destroys the old properties, so references to their data field, split property or attributes
  // dangle from here on. Captions, split paths and the like are not carried over.
  FProperties = std::move(LProperties);
  FSourceFieldType = AValue;
}

TfcxString TfcxSourceField::DisplayName() const {
  // Indexed by the enum value, so the order must match TfcxAttributeType.
  static constexpr const char* CKinds[] = {" (Reference)", " (Custom)", " (Date)", " (Time)"};
  return SourceFieldName() + CKinds[FSourceFieldType];
}

bool TfcxSourceField::LoadAllValues() const {
  const auto* LField = dynamic_cast<const TfcxMainReferenceDataField*>(FDataField);
  return LField != nullptr && LField->LoadAllValues();
}

const void* TfcxSourceField::ReferenceDataSet() const {
  const auto* LProperties = dynamic_cast<const TfcxReferenceSourceFieldProperties*>(FProperties.get());
  // The virtual call gives a top-level field the data source's adapter and an attribute its own.
  return LProperties == nullptr ? nullptr : LProperties->DataSet();
}

TfcxDateTypes TfcxSourceField::DateSplitPaths() const {
  return FProperties->SplitProperty().DateSplitPaths();
}

TfcxTimeTypes TfcxSourceField::TimeSplitPaths() const {
  return FProperties->SplitProperty().TimeSplitPaths();
}

int TfcxSourceField::AttributeCount() const {
  return FProperties->SplitProperty().Attributes().Count();
}

TfcxSourceField* TfcxSourceField::Attribute(int AIndex) const {
  return &FProperties->SplitProperty().Attributes().Items(AIndex);
}

IfcxCubeDataSet* TfcxSourceField::LookupRows() const {
  const auto* LProperties = dynamic_cast<const TfcxReferenceAttributeSFProperties*>(FProperties.get());
  // Unlike ReferenceDataSet, this gives nullptr for a top-level reference field, since the cast
  // asks for the attribute class.
  return LProperties == nullptr ? nullptr : LProperties->DataSet();
}

TfcxDataType TfcxSourceField::IdValueDataType() const {
  const auto* LProperties = dynamic_cast<const TfcxReferenceAttributeSFProperties*>(FProperties.get());
  return LProperties == nullptr ? fcdt_NotImplemented : LProperties->IdField().ValueDataType();
}

bool TfcxSourceField::GetIdData(TfcxRawValue& ARaw) {
  auto* LProperties = dynamic_cast<TfcxReferenceAttributeSFProperties*>(FProperties.get());
  if (LProperties == nullptr) {
    // Cleared so that a value left in ARaw from an earlier read is not taken for a key.
    ARaw.Assigned = false;
    return false;
  }
  return LProperties->IdField().GetData(ARaw);
}

// ---- TfcxSourceFields ----

TfcxSourceFields::TfcxSourceFields(TfcxDataSource* ADataSource, TfcxSourceField* AMasterField)
    : FDataSource(ADataSource), FMasterField(AMasterField) {}

TfcxSourceFields::~TfcxSourceFields() = default;

TfcxSourceField& TfcxSourceFields::Items(int AIndex) const {
  if (AIndex < 0 || AIndex >= Count())
    throw rtl::EListError("List index out of bounds (" + std::to_string(AIndex) + ")");
  return *FItems[AIndex];
}

TfcxSourceField& TfcxSourceFields::Add() {
  // Fields are held by pointer, so growth of the vector does not move them and references to
  // earlier ones stay valid.
  FItems.push_back(std::make_unique<TfcxSourceField>(*this));
  return *FItems.back();
}

void TfcxSourceFields::Delete(int AIndex) {
  // Called only for its range check, which raises before erase could get a bad iterator.
  Items(AIndex);
  // Later fields move down one index: after Delete(1) on three fields, the former item 2 is
  // Items(1).
  FItems.erase(FItems.begin() + AIndex);
}

void TfcxSourceFields::Clear() { FItems.clear(); }

TfcxSourceField* TfcxSourceFields::GetFieldByName(std::string_view AName) const {
  // With duplicate names the lowest index wins. Names are fetched anew on each search, so a
  // renamed field is found at once.
  for (const auto& LItem : FItems)
    if (fcxCompareText(LItem->SourceFieldName(), AName) == 0) return LItem.get();
  return nullptr;
}
