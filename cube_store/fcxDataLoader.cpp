/*
 * Makes the dictionaries of cube fields and turns incoming values into dictionary entries during a
 * load. A data source field takes one of two paths: ReadValue keeps a row's value in a batch slot
 * and InsertValue later turns it into an entry, or, once BindColumn has returned true,
 * InsertColumnValues gathers a whole batch from the dataset's column view. On either path a
 * missing value travels on as an unassigned raw value or a set null flag. Calculated fields ask
 * their value getter instead, and stream fields leave the record slot alone.
 */
#include "cube_store/fcxDataLoader.h"

#include "cube_store/fcxBaseUniqueValues.h"
#include "cube_store/fcxCube.h"
#include "cube_store/fcxCubeDataSource.h"
#include "cube_store/fcxCubeField.h"
#include "cube_store/fcxDataField.h"
#include "cube_store/fcxFields.h"
#include "cube_store/fcxSourceField.h"
#include "cube_store/fcxSplitManager.h"

namespace {

// An attribute field's dictionary comes from its master's split machinery; a plain one serves
// every other field.
std::unique_ptr<TfcxBaseUniqueValues> NewUniqueValues(TfcxCommonUVField& AField,
                                                      bool AWithCustomCaption) {
  // An attribute field whose master has no splits falls through to the plain dictionary below.
  if (auto* LAttribute = dynamic_cast<TfcxAttributeField*>(&AField)) {
    if (IfcxFieldSplits* LSplits = LAttribute->MasterField()->Splits())
      return LSplits->CreateAttributeUniqueValues(*LAttribute);
  }
  return std::make_unique<TfcxBaseUniqueValues>(AField, nullptr, AWithCustomCaption);
}

TfcxCommonUV AddValue(TfcxCommonUVField& AField, const TfcxRawValue& ARaw) {
  TfcxCommonUV LEntry = fcxNoUV;
  AField.UniqueValues()->AddNewValue(ARaw, LEntry);
  return LEntry;
}

// The dataset field a source field reads its values from as they stand: that of a reference
// field bound to a dataset of the dataset interface.
const rtl::TField* DirectColumn(IfcxCubeSourceField& ASource) {
  // The casts double as tests: any other kind of source or data field gives nullptr, which keeps
  // the field on the row by row path. Initialised is asked before GetDataField, so an unbound
  // source field is not asked for its data field.
  auto* LSource = dynamic_cast<TfcxSourceField*>(&ASource);
  if (LSource == nullptr || !LSource->Initialised()) return nullptr;
  auto* LData = dynamic_cast<const TfcxReferenceDataField*>(&LSource->GetDataField());
  return LData != nullptr ? LData->Field() : nullptr;
}

// The view kind that holds the values of a data type as the source fields deliver them (the raw
// value's Int, Float or Text); cvNone for the other types.
rtl::TColumnView::TKind ViewKindOf(TfcxDataType AType) {
  // Dates, times and the other types missing here give cvNone, so BindColumn refuses them and they
  // are read through ReadValue.
  switch (AType) {
    case fcdt_Integer:
    case fcdt_SmallInteger:
    case fcdt_ShortInteger:
    case fcdt_LargeInteger:
    case fcdt_Byte:
    case fcdt_Word: return rtl::TColumnView::cvInt;
    case fcdt_Double: return rtl::TColumnView::cvFloat;
    case fcdt_String: return rtl::TColumnView::cvText;
    default: return rtl::TColumnView::cvNone;
  }
}

}  // namespace

// ---- TfcxDSDataLoader ----

TfcxDSDataLoader::TfcxDSDataLoader(TfcxCommonUVField& AField, IfcxCubeSourceField& ASourceField)
    : TfcxCommonDataLoader(AField), FSourceField(&ASourceField) {}

void TfcxDSDataLoader::SetSourceField(IfcxCubeSourceField& ASourceField) {
  FSourceField = &ASourceField;
}

void TfcxDSDataLoader::PrepareField() {
  TfcxCommonUVField& LField = Field();
  TfcxBaseUniqueValues* LValues = LField.UniqueValues();
  if (LValues == nullptr) return;
  // A date and time field passes through both blocks below; a pure date takes just the first and a
  // pure time just the second.
  if (IfcxFieldSplits* LSplits = LField.Splits()) {
    const TfcxDataType LType = LField.DataType();
    if (LType == fcdt_DateTime || LType == fcdt_Date || LType == fcdt_TimeStamp) {
      const TfcxDateTypes LParts = FSourceField->DateSplitPaths();
      try {
        LSplits->SetUseDateSplit(!LParts.Empty());
      } catch (const std::exception&) {
        // The field loads without date parts.
      }
      // Asks the splits again rather than testing LParts, because the switch may have thrown;
      // paths are set only where splitting is really on.
      if (LSplits->UseDateSplit()) LSplits->SetDatePaths(LParts);
    }
    if (LType == fcdt_DateTime || LType == fcdt_Time || LType == fcdt_TimeStamp) {
      const TfcxTimeTypes LParts = FSourceField->TimeSplitPaths();
      try {
        LSplits->SetUseTimeSplit(!LParts.Empty());
      } catch (const std::exception&) {
        // The field loads without time parts.
      }
      if (LSplits->UseTimeSplit()) LSplits->SetTimePaths(LParts);
    }
    for (int I = 0; I < FSourceField->AttributeCount(); ++I)
      LSplits->AddSourceAttribute(*FSourceField->Attribute(I));
  }
  // Outside the splits block, since a field without splits can have caption and order attributes
  // too.
  LValues->SetCaptionSourceAttribute(FSourceField->CaptionSourceAttribute());
  LValues->SetOrderSourceAttribute(FSourceField->OrderSourceAttribute());
}

std::unique_ptr<TfcxBaseUniqueValues> TfcxDSDataLoader::CreateUniqueValues() {
  return NewUniqueValues(Field(), FSourceField->WithCustomCaption());
}

TfcxCommonUV TfcxDSDataLoader::LoadValue(int, TfcxSourceRecord*) {
  // Slot 0 serves as scratch space here, so a value that ReadValue left there for a later
  // InsertValue is overwritten.
  ReadValue(0);
  return InsertValue(0);
}

void TfcxDSDataLoader::ReadValue(int ASlot) {
  // Sized on first use, so a loader that stays on the column path never allocates these slots.
  if (FBatch.empty()) FBatch.resize(fcxLoadBatchSize);
  TfcxRawValue& LTarget = FBatch[ASlot];
  const TfcxDataType LFrom = FSourceField->ValueDataType();
  const TfcxDataType LTo = Field().DataType();
  if (LFrom == LTo) {
    // The slot still holds the value of an earlier batch, so a failed read must clear Assigned or
    // that old value would be inserted again for this row.
    if (!FSourceField->GetData(LTarget)) LTarget.Assigned = false;
    return;
  }
  // The source delivers another type: through a variant into the field's type.
  if (!FSourceField->GetData(FRead)) {
    LTarget.Assigned = false;
    return;
  }
  // The clock starts after GetData, so ConvertTime counts the conversion alone and not the
  // reading. A value that cannot be converted becomes a null instead of stopping the load.
  const uint32_t LStart = fcxGetTickCount();
  const rtl::Variant LValue = fcxDataTypeProcessorClass(LFrom).PointerAsVariant(FRead);
  if (!fcxDataTypeProcessorClass(LTo).ToPointer(LValue, LTarget)) LTarget.Assigned = false;
  if (TfcxCube* LCube = Field().Cube()) LCube->TimeStat().ConvertTime += fcxGetTickCount() - LStart;
}

TfcxCommonUV TfcxDSDataLoader::InsertValue(int ASlot) { return AddValue(Field(), FBatch[ASlot]); }

bool TfcxDSDataLoader::BindColumn() {
  // Cleared first, so that after a refusal ColumnDataSet returns nullptr instead of the dataset of
  // an earlier binding.
  FColumn = nullptr;
  FColumnKind = rtl::TColumnView::cvNone;
  const TfcxDataType LType = Field().DataType();
  if (FSourceField->ValueDataType() != LType || Field().UniqueValues() == nullptr) return false;
  const rtl::TField* LColumn = DirectColumn(*FSourceField);
  const rtl::TColumnView::TKind LKind = ViewKindOf(LType);
  // The view must hold the field's own kind of value: an integer field over a column whose view is
  // cvFloat is refused, because this path does no conversion.
  if (LColumn == nullptr || LKind == rtl::TColumnView::cvNone || LColumn->ColumnView().Kind != LKind)
    return false;
  FColumn = LColumn;
  FColumnKind = LKind;
  return true;
}

// The view is taken anew for each batch: rows added to the dataset meanwhile may have moved its
// arrays.
void TfcxDSDataLoader::InsertColumnValues(std::span<const int64_t> ARows, TfcxCommonUV* AEntries) {
  const rtl::TColumnView LView = FColumn->ColumnView();
  const int LCount = static_cast<int>(ARows.size());
  // The four buffers grow together and never shrink, so the size of FNulls stands for all of them.
  if (FNulls.size() < ARows.size()) {
    FNulls.resize(ARows.size());
    FInts.resize(ARows.size());
    FFloats.resize(ARows.size());
    FTexts.resize(ARows.size());
  }
  TfcxValueBatch LBatch;
  LBatch.Count = LCount;
  LBatch.Nulls = FNulls.data();
  // A view that no longer has the kind BindColumn saw makes the whole batch null, which keeps the
  // code below from reading an array of another type.
  const bool LSameKind = LView.Kind == FColumnKind;
  for (int I = 0; I < LCount; ++I) {
    const int64_t R = ARows[I];
    // The range tests must precede IsNull, which would otherwise be asked about a row outside the
    // view. With a Count of 3, rows -1 and 3 become nulls and row 2 is looked up.
    FNulls[I] = !LSameKind || R < 0 || R >= LView.Count || LView.IsNull(R);
  }
  switch (FColumnKind) {
    case rtl::TColumnView::cvInt:
      LBatch.Kind = TfcxValueBatch::vbInt;
      LBatch.Ints = FInts.data();
      // Null rows get a filler and skip the array access, as their row position may lie outside
      // the view.
      for (int I = 0; I < LCount; ++I) FInts[I] = FNulls[I] ? 0 : LView.Ints[ARows[I]];
      break;
    case rtl::TColumnView::cvFloat:
      LBatch.Kind = TfcxValueBatch::vbFloat;
      LBatch.Floats = FFloats.data();
      for (int I = 0; I < LCount; ++I) FFloats[I] = FNulls[I] ? 0 : LView.Floats[ARows[I]];
      break;
    default:
      LBatch.Kind = TfcxValueBatch::vbText;
      LBatch.Texts = FTexts.data();
      // These are views of the texts, not copies, so they must be used up by AddNewValues below
      // before the dataset changes.
      for (int I = 0; I < LCount; ++I)
        FTexts[I] = FNulls[I] ? std::string_view() : LView.Text(ARows[I]);
      break;
  }
  // AEntries needs room for as many entries as ARows has rows.
  Field().UniqueValues()->AddNewValues(LBatch, AEntries);
}

void TfcxDSDataLoader::RebindSourceField() {
  TfcxCommonUVField& LField = Field();
  TfcxBaseUniqueValues* LValues = LField.UniqueValues();
  if (LValues == nullptr || LField.Fields() == nullptr) return;
  for (int I = 0; I < FSourceField->AttributeCount(); ++I) {
    IfcxCubeSourceField& LSource = *FSourceField->Attribute(I);
    // The source attribute is matched by cube field name to an index in the split manager, and
    // that index then finds the sub-field; names unknown to the dictionary are passed over.
    const int LAttribute = LValues->SplitManager().FindAttribute(LSource.CubeFieldName());
    if (LAttribute < 0) continue;
    TfcxAttributeField* LAttributeField = nullptr;
    for (TfcxCommonField* LSubField : *LField.Fields()) {
      auto* LCandidate = dynamic_cast<TfcxAttributeField*>(LSubField);
      if (LCandidate != nullptr && LCandidate->AttributeIndex() == LAttribute)
        LAttributeField = LCandidate;
    }
    // A sub-field whose type differs from the new source's keeps its present binding, since its
    // dictionary holds values of the old type.
    if (LAttributeField == nullptr || LAttributeField->UniqueValues() == nullptr ||
        LAttributeField->DataType() != LSource.CubeFieldType())
      continue;
    LAttributeField->AssignSourceField(LSource);
    TfcxBaseUniqueValues& LAttributeValues = *LAttributeField->UniqueValues();
    if (!LAttributeValues.OrderSourceAttribute().empty()) LAttributeValues.BuildIndexList();
    // Goes down one level, so attributes of attributes are bound as well.
    LAttributeField->DataLoader()->RebindSourceField();
  }
}

// ---- TfcxStreamDataLoader ----

std::unique_ptr<TfcxBaseUniqueValues> TfcxStreamDataLoader::CreateUniqueValues() {
  return NewUniqueValues(Field(), false);
}

TfcxCommonUV TfcxStreamDataLoader::LoadValue(int, TfcxSourceRecord*) { return fcxNoUV; }

// ---- TfcxCalcDataLoader ----

std::unique_ptr<TfcxBaseUniqueValues> TfcxCalcDataLoader::CreateUniqueValues() {
  return std::make_unique<TfcxBaseUniqueValues>(Field(), nullptr, false);
}

TfcxCommonUV TfcxCalcDataLoader::LoadValue(int, TfcxSourceRecord* ASourceRecord) {
  // Both are members reused from record to record; without this reset, a getter that gives no
  // value would repeat the previous record's value.
  FValue.Clear();
  FRaw.Assigned = false;
  const auto* LField = dynamic_cast<const TfcxCalcField*>(&Field());
  // The getter runs only when there is a record to read, and its result is converted only when it
  // returns true. In every other case FRaw stays unassigned and is added as a null.
  if (LField != nullptr && LField->ValueGetter() && ASourceRecord != nullptr &&
      LField->ValueGetter()(*ASourceRecord, FValue))
    fcxVariantToRaw(FValue, Field().DataType(), FRaw);
  return AddValue(Field(), FRaw);
}
