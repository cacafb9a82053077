#include "cube_store/cube/fcxDataLoader.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "cube_store/base/fcxWorkerTeam.h"
#include "cube_store/cube/fcxCube.h"
#include "cube_store/cube/fcxCubeField.h"
#include "cube_store/cube/fcxFields.h"
#include "cube_store/cube/fcxSourceHolder.h"
#include "cube_store/dictionary/fcxBaseUniqueValues.h"
#include "cube_store/dictionary/fcxSplitManager.h"
#include "cube_store/source/fcxCubeDataSource.h"
#include "cube_store/source/fcxDataField.h"
#include "cube_store/source/fcxSourceField.h"
#include "platform/base/rtlBcd.h"

namespace {

// An attribute field's dictionary comes from its master's split machinery; a plain one serves
// every other field.
std::unique_ptr<TfcxBaseUniqueValues> NewUniqueValues(TfcxCommonUVField& AField,
                                                      bool AWithCustomCaption) {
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
  auto* LSource = dynamic_cast<TfcxSourceField*>(&ASource);
  if (LSource == nullptr || !LSource->Initialised()) return nullptr;
  auto* LData = dynamic_cast<const TfcxReferenceDataField*>(&LSource->GetDataField());
  return LData != nullptr ? LData->Field() : nullptr;
}

// The view kind that holds the values of a data type as the source fields deliver them (the raw
// value's Int, Float or Text); cvNone for the other types.
rtl::TColumnView::TKind ViewKindOf(TfcxDataType AType) {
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

// Collecting pays for loads of this many rows on, whose values are at least half distinct.
constexpr int64_t CCollectFrom = 1 << 17;
// The values of the view that judge it.
constexpr int64_t CCollectSample = 1 << 16;
constexpr uint64_t CZeroKey = uint64_t{1} << 63;  // fcxFloatOrderKey of both zeros
constexpr uint64_t CNaNKey = ~uint64_t{0};

// The batch kind whose values are the raw member a data type's processor reads; false for the
// types whose values are no integer, float or 8-bit text.
bool BatchKindOf(TfcxDataType AType, TfcxValueBatch::TKind& AKind) {
  switch (AType) {
    case fcdt_Integer:
    case fcdt_Byte:
    case fcdt_Word:
    case fcdt_Date:
    case fcdt_Time:
    case fcdt_SmallInteger:
    case fcdt_LargeInteger:
    case fcdt_ShortInteger:
    case fcdt_Boolean: AKind = TfcxValueBatch::vbInt; return true;
    case fcdt_DateTime:
    case fcdt_Double:
    case fcdt_Currency:
    case fcdt_Single: AKind = TfcxValueBatch::vbFloat; return true;
    case fcdt_String: AKind = TfcxValueBatch::vbText; return true;
    default: return false;
  }
}

// An integer that a double does not hold exactly in every case.
bool BeyondDoubleIntegers(int64_t AValue) {
  constexpr int64_t CExact = int64_t{1} << 53;
  return AValue > CExact || AValue < -CExact;
}

int64_t UnfitCount(const IfcxCubeSourceField& ASource) {
  const TfcxUnfitValues* LUnfit = ASource.UnfitValues();
  return LUnfit == nullptr ? 0 : LUnfit->Count;
}

// AOut receives ARaw, of type AFrom, as a value of the wider type ATo: numbers as their shortest
// text that reads back as the same number. False for a value that ATo cannot hold (a Double beyond
// the BCD's digits), which becomes a null.
bool WidenRaw(const TfcxRawValue& ARaw, TfcxDataType AFrom, TfcxDataType ATo, TfcxRawValue& AOut) {
  AOut.Assigned = ARaw.Assigned;
  if (!ARaw.Assigned) return true;
  if (AFrom == ATo) {
    AOut = ARaw;
  } else if (ATo == fcdt_Double) {
    AOut.Float = static_cast<double>(ARaw.Int);
  } else if (ATo == fcdt_BCD) {
    if (AFrom != fcdt_Double) {
      AOut.Bcd = rtl::IntegerToBcd(ARaw.Int);
      return true;
    }
    try {
      AOut.Bcd = rtl::DoubleToBcd(ARaw.Float);
    } catch (const rtl::EConvertError&) {
      AOut.Assigned = false;
      return false;
    }
  } else if (fcxTypeWidens(AFrom, fcdt_Double)) {
    AOut.Text = std::to_string(ARaw.Int);
  } else if (AFrom == fcdt_Double || AFrom == fcdt_Single) {
    char LText[32];
    const auto LEnd = std::to_chars(LText, LText + sizeof LText, ARaw.Float);
    AOut.Text.assign(LText, LEnd.ptr);
  } else {
    AOut.Text = fcxVariantText(fcxDataTypeProcessorClass(AFrom).PointerAsVariant(ARaw));
  }
  return true;
}

}  // namespace

// ---- TfcxDSDataLoader ----

TfcxDSDataLoader::TfcxDSDataLoader(TfcxCommonUVField& AField, IfcxCubeSourceField& ASourceField)
    : TfcxCommonDataLoader(AField), FSourceField(&ASourceField),
      FUnfitSeen(UnfitCount(ASourceField)) {}

void TfcxDSDataLoader::SetSourceField(IfcxCubeSourceField& ASourceField) {
  FSourceField = &ASourceField;
  FUnfitSeen = UnfitCount(ASourceField);
}

void TfcxDSDataLoader::PrepareField() {
  TfcxCommonUVField& LField = Field();
  TfcxBaseUniqueValues* LValues = LField.UniqueValues();
  if (LValues == nullptr) return;
  if (IfcxFieldSplits* LSplits = LField.Splits()) {
    const TfcxDataType LType = LField.DataType();
    if (LType == fcdt_DateTime || LType == fcdt_Date || LType == fcdt_TimeStamp) {
      const TfcxDateTypes LParts = FSourceField->DateSplitPaths();
      try {
        LSplits->SetUseDateSplit(!LParts.Empty());
      } catch (const std::exception&) {
        // The field loads without date parts.
      }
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
  LValues->SetCaptionSourceAttribute(FSourceField->CaptionSourceAttribute());
  LValues->SetOrderSourceAttribute(FSourceField->OrderSourceAttribute());
}

std::unique_ptr<TfcxBaseUniqueValues> TfcxDSDataLoader::CreateUniqueValues() {
  return NewUniqueValues(Field(), FSourceField->WithCustomCaption());
}

TfcxCommonUV TfcxDSDataLoader::LoadValue(int ARow, TfcxSourceRecord*) {
  TfcxRawValue LValue;
  ReadRaw(LValue, ARow);
  return AddValue(Field(), LValue);
}

// The type the source delivers is asked again after a value was read: the value may have widened
// its column.
void TfcxDSDataLoader::ReadRaw(TfcxRawValue& ATarget, int ARecord) {
  const TfcxDataType LTo = Field().DataType();
  const bool LSame = FSourceField->ValueDataType() == LTo;
  TfcxRawValue& LRead = LSame ? ATarget : FRead;
  if (!FSourceField->GetData(LRead)) {
    ATarget.Assigned = false;
    NoteUnfit(ARecord);
    return;
  }
  const TfcxDataType LFrom = FSourceField->ValueDataType();
  if (LFrom == LTo) {
    if (!LSame) std::swap(ATarget, FRead);
    return;
  }
  if (LSame) FRead = ATarget;
  // A follow-up dataset's integer that a Double field cannot hold exactly widens it to BCD.
  if (FWidening && LTo == fcdt_Double && LFrom != fcdt_Double && fcxTypeWidens(LFrom, fcdt_BCD) &&
      BeyondDoubleIntegers(FRead.Int) && (FWider.empty() || FWiderType == fcdt_BCD)) {
    FWiderType = fcdt_BCD;
    FWider.push_back({ARecord, LFrom, FRead});
    ATarget.Assigned = false;
    return;
  }
  if (KeepWider(FRead, LFrom, ARecord)) {
    ATarget.Assigned = false;
    return;
  }
  // The source delivers another type: through a variant into the field's type.
  const uint32_t LStart = fcxGetTickCount();
  const rtl::Variant LValue = fcxDataTypeProcessorClass(LFrom).PointerAsVariant(FRead);
  if (FSourceField->CubeFieldType() == LFrom && fcxTypeWidens(LTo, LFrom)) {
    // The column widened where the field cannot (an append): the field's type cannot hold it.
    ATarget.Assigned = false;
    ReportNulled(fcxVariantText(LValue), ARecord);
  } else if (!fcxDataTypeProcessorClass(LTo).ToPointer(LValue, ATarget)) {
    ATarget.Assigned = false;
    if (!LValue.IsEmptyOrNull()) ReportNulled(fcxVariantText(LValue), ARecord);
  }
  if (TfcxCube* LCube = Field().Cube()) LCube->TimeStat().ConvertTime += fcxGetTickCount() - LStart;
}

bool TfcxDSDataLoader::KeepWider(const TfcxRawValue& ARaw, TfcxDataType AType, int ARecord) {
  const TfcxDataType LTarget = FWider.empty() ? Field().DataType() : FWiderType;
  if (!FWidening || FSourceField->CubeFieldType() != AType ||
      !(AType == LTarget || fcxTypeWidens(LTarget, AType)) ||
      !fcxTypeWidens(Field().DataType(), AType))
    return false;
  FWiderType = AType;
  FWider.push_back({ARecord, AType, ARaw});
  return true;
}

void TfcxDSDataLoader::NoteUnfit(int ARecord) {
  const TfcxUnfitValues* LUnfit = FSourceField->UnfitValues();
  if (LUnfit == nullptr || LUnfit->Count == FUnfitSeen) return;
  FUnfitSeen = LUnfit->Count;
  ReportNulled(LUnfit->Last, ARecord);
}

void TfcxDSDataLoader::ReportNulled(std::string_view AValue, int ARecord) {
  if (TfcxCube* LCube = Field().Cube())
    LCube->LoadReport().AddNulled(Field().CubeFieldName(), AValue, ARecord);
}

// The records hold entries of the old dictionary; each entry that a record holds is made in the
// new one once, so values no record holds (the null a wider value's slot took) are not carried.
void TfcxDSDataLoader::Widen(TfcxSourceHolder& AHolder, int ASlot) {
  TfcxCommonUVField& LField = Field();
  const TfcxDataType LFrom = LField.DataType();
  const std::unique_ptr<TfcxBaseUniqueValues> LOld = LField.TakeUniqueValues();
  // Integers beyond 2^53 are no doubles: a field holding one widens to BCD instead (a follow-up
  // dataset's float column knows nothing of the integers an earlier one delivered).
  if (FWiderType == fcdt_Double && LFrom != fcdt_Double) {
    for (TfcxCommonUV E = 0; E < static_cast<TfcxCommonUV>(LOld->DataTypeProcessor().EntryCount());
         ++E) {
      if (E == LOld->NullValue()) continue;
      const rtl::Variant LValue = LOld->ValueAsVariant(E);
      if (!LValue.IsEmptyOrNull() && BeyondDoubleIntegers(LValue.AsInt64())) {
        FWiderType = fcdt_BCD;
        break;
      }
    }
  }
  LField.SetLoadDataType(FWiderType);
  LField.PrepareField();
  TfcxBaseUniqueValues& LNew = *LField.UniqueValues();
  LNew.SetLoading(true);
  const size_t LOldCount = static_cast<size_t>(LOld->DataTypeProcessor().EntryCount());
  std::vector<TfcxCommonUV> LMap(LOldCount, fcxNoUV);
  std::vector<bool> LLost(LOldCount, false);  // old entries the wider type cannot hold
  TfcxRawValue LOldRaw, LNewRaw;
  const auto LReportLost = [&](const TfcxRawValue& ARaw, TfcxDataType AType, int ARecord) {
    ReportNulled(fcxVariantText(fcxDataTypeProcessorClass(AType).PointerAsVariant(ARaw)), ARecord);
  };
  const auto LMapped = [&](TfcxCommonUV AEntry, int ARecord) {
    TfcxCommonUV& LEntry = LMap[AEntry];
    if (LEntry == fcxNoUV) {
      LOldRaw.Assigned = false;
      if (AEntry != LOld->NullValue())
        fcxVariantToRaw(LOld->ValueAsVariant(AEntry), LFrom, LOldRaw);
      LLost[AEntry] = !WidenRaw(LOldRaw, LFrom, FWiderType, LNewRaw);
      LNew.AddNewValue(LNewRaw, LEntry);
    }
    if (LLost[AEntry]) {
      fcxVariantToRaw(LOld->ValueAsVariant(AEntry), LFrom, LOldRaw);
      LReportLost(LOldRaw, LFrom, ARecord);
    }
    return LEntry;
  };
  size_t LWider = 0;
  for (int R = 0; R < AHolder.RecordsCount(); ++R) {
    TfcxCommonUV LEntry;
    if (LWider < FWider.size() && FWider[LWider].Record == R) {
      const TWider& LValue = FWider[LWider++];
      if (!WidenRaw(LValue.Value, LValue.Type, FWiderType, LNewRaw))
        LReportLost(LValue.Value, LValue.Type, R);
      LNew.AddNewValue(LNewRaw, LEntry);
    } else {
      LEntry = LMapped(AHolder.GetEntry(R, ASlot), R);
    }
    AHolder.SetEntry(R, ASlot, LEntry);
  }
  FWider.clear();
}

void TfcxDSDataLoader::TRowBatch::Resize(size_t ACount) {
  Nulls.resize(ACount);
  Ints.resize(ACount);
  Floats.resize(ACount);
  TextStarts.resize(ACount);
  TextSizes.resize(ACount);
}

// Cells are read as the source field's reading would take them (TfcxReferenceDataField::GetData),
// without its calls in between: a reference to a dataset field, no conversion, a batch kind.
void TfcxDSDataLoader::BindCells() {
  FCellColumn = nullptr;
  TfcxValueBatch::TKind LKind;
  if (FSourceField->ValueDataType() == Field().DataType() &&
      BatchKindOf(Field().DataType(), LKind))
    FCellColumn = DirectColumn(*FSourceField);
}

bool TfcxDSDataLoader::PackCell(size_t ASlot) {
  rtl::TFieldCell LCell;
  const TfcxDataType LType = Field().DataType();
  try {
    if (!FCellColumn->GetCell(LCell) || !fcxCellIsRaw(LCell, FCellColumn->DataType(), LType))
      return false;
  } catch (const rtl::Exception&) {
    // The source field reads it again: a value the dataset cannot deliver is a null it counts.
    return false;
  }
  FRows.Nulls[ASlot] = LCell.Kind == rtl::TFieldCell::fcNull;
  switch (LCell.Kind) {
    case rtl::TFieldCell::fcInt: FRows.Ints[ASlot] = LCell.Int; break;
    case rtl::TFieldCell::fcFloat: FRows.Floats[ASlot] = LCell.Float; break;
    case rtl::TFieldCell::fcText:
      FRows.TextStarts[ASlot] = static_cast<uint32_t>(FRows.Chars.size());
      FRows.TextSizes[ASlot] = static_cast<uint32_t>(LCell.Text.size());
      FRows.Chars += LCell.Text;
      break;
    case rtl::TFieldCell::fcNull: break;
  }
  return true;
}

void TfcxDSDataLoader::ReadValue(int ASlot, int ARecord) {
  const size_t LSlot = static_cast<size_t>(ASlot);
  TfcxValueBatch::TKind LKind;
  if (!BatchKindOf(Field().DataType(), LKind)) {
    if (LSlot >= FBatch.size())
      FBatch.resize(std::max<size_t>({fcxLoadBatchSize, 2 * FBatch.size(), LSlot + 1}));
    ReadRaw(FBatch[LSlot], ARecord);
    return;
  }
  if (LSlot >= FRows.Nulls.size())
    FRows.Resize(std::max<size_t>({fcxLoadBatchSize, 2 * FRows.Nulls.size(), LSlot + 1}));
  if (LSlot == 0) FRows.Chars.clear();
  if (FCellColumn != nullptr && PackCell(LSlot)) return;
  // The value passes through a raw value that stays in the caches.
  ReadRaw(FValue, ARecord);
  FRows.Nulls[LSlot] = !FValue.Assigned;
  if (!FValue.Assigned) return;
  switch (LKind) {
    case TfcxValueBatch::vbInt: FRows.Ints[LSlot] = FValue.Int; break;
    case TfcxValueBatch::vbFloat: FRows.Floats[LSlot] = FValue.Float; break;
    default:
      FRows.TextStarts[LSlot] = static_cast<uint32_t>(FRows.Chars.size());
      FRows.TextSizes[LSlot] = static_cast<uint32_t>(FValue.Text.size());
      FRows.Chars += FValue.Text;
      break;
  }
}

void TfcxDSDataLoader::TakeBatch() {
  FBatch.swap(FTaken);
  std::swap(FRows, FTakenRows);
}

void TfcxDSDataLoader::InsertTakenRows(int ACount, int AFirstRecord, TfcxSourceHolder& AHolder,
                                       int ASlot) {
  const size_t LCount = static_cast<size_t>(ACount);
  if (FEntries.size() < LCount) FEntries.resize(LCount);
  TfcxValueBatch LBatch;
  if (!BatchKindOf(Field().DataType(), LBatch.Kind)) {
    for (size_t I = 0; I < LCount; ++I) FEntries[I] = AddValue(Field(), FTaken[I]);
  } else {
    LBatch.Count = ACount;
    LBatch.Nulls = FTakenRows.Nulls.data();
    LBatch.Ints = FTakenRows.Ints.data();
    LBatch.Floats = FTakenRows.Floats.data();
    if (LBatch.Kind == TfcxValueBatch::vbText) {
      ResizeGathered(LCount);
      for (size_t I = 0; I < LCount; ++I)
        FTexts[I] = FTakenRows.Nulls[I]
                        ? std::string_view()
                        : std::string_view(FTakenRows.Chars.data() + FTakenRows.TextStarts[I],
                                           FTakenRows.TextSizes[I]);
      LBatch.Texts = FTexts.data();
    }
    Field().UniqueValues()->AddNewValues(LBatch, FEntries.data());
  }
  AHolder.SetEntries(AFirstRecord, ASlot, {FEntries.data(), LCount});
}

// A large batch is inserted in parts, so that the values gathered for a part stay in the caches
// and the dictionary's sample of the first values sees its two halves.
void TfcxDSDataLoader::InsertColumnRows(std::span<const int64_t> ARows, int AFirstRecord,
                                        TfcxSourceHolder& AHolder, int ASlot) {
  if (FCollecting) {
    CollectColumnValues(ARows, AFirstRecord);
    return;
  }
  constexpr size_t CPart = 4096;
  if (FEntries.size() < std::min(CPart, ARows.size()))
    FEntries.resize(std::min(CPart, ARows.size()));
  for (size_t LDone = 0; LDone < ARows.size(); LDone += CPart) {
    const size_t LCount = std::min(CPart, ARows.size() - LDone);
    InsertColumnValues(ARows.subspan(LDone, LCount), FEntries.data());
    AHolder.SetEntries(AFirstRecord + static_cast<int>(LDone), ASlot, {FEntries.data(), LCount});
  }
}

// The slots are set, and the dictionary filled, in the order of the values at the end; touched
// now, while the load runs side by side, their memory is not first met then.
void TfcxDSDataLoader::PrepareCollected(int AFirstRecord, int ACount) {
  FHolder->ClearEntries(AFirstRecord, FSlot, ACount);
  FPreparedRows += static_cast<size_t>(ACount);
  const size_t LTo = std::min(FExpectedDistinct, FPreparedRows + 1);
  if (LTo > FPrefaulted) {
    Field().UniqueValues()->PrefaultValues(FPrefaulted, LTo);
    FPrefaulted = LTo;
  }
}

void TfcxDSDataLoader::ResizeGathered(size_t ACount) {
  if (FNulls.size() >= ACount) return;
  FNulls.resize(ACount);
  FInts.resize(ACount);
  FFloats.resize(ACount);
  FTexts.resize(ACount);
}

// A column that is collected and no longer read by the column path has its values made entries
// at once; later values go through the dictionary's index.
bool TfcxDSDataLoader::BindColumn() {
  FColumn = nullptr;
  FColumnKind = rtl::TColumnView::cvNone;
  const TfcxDataType LType = Field().DataType();
  const rtl::TField* LColumn = DirectColumn(*FSourceField);
  const rtl::TColumnView::TKind LKind = ViewKindOf(LType);
  if (FSourceField->ValueDataType() == LType && Field().UniqueValues() != nullptr &&
      LColumn != nullptr && LKind != rtl::TColumnView::cvNone &&
      LColumn->ColumnView().Kind == LKind) {
    FColumn = LColumn;
    FColumnKind = LKind;
    return true;
  }
  if (FCollecting) FinishColumn();
  return false;
}

void TfcxDSDataLoader::PlanColumn(int64_t ARows, TfcxSourceHolder& AHolder, int ASlot) {
  FHolder = &AHolder;
  FSlot = ASlot;
  TfcxBaseUniqueValues& LValues = *Field().UniqueValues();
  const bool LCandidate = FColumn != nullptr && FColumnKind != rtl::TColumnView::cvText &&
                          ARows >= CCollectFrom && LValues.Count() == 0 &&
                          (Field().Splits() == nullptr || !Field().Splits()->ReadsCurrentRow());
  const double LDistinct = LCandidate ? DistinctToExpect(ARows) : 0;
  FCollecting = LCandidate && LDistinct >= 0.5 * static_cast<double>(ARows);
  if (!FCollecting) {
    LValues.ExpectValues(ARows);
    return;
  }
  FCollected.reserve(static_cast<size_t>(ARows));
  // One more for a null entry.
  FExpectedDistinct = static_cast<size_t>(LDistinct) + 1;
  FPrefaulted = FPreparedRows = 0;
  LValues.ReserveValues(FExpectedDistinct);
}

double TfcxDSDataLoader::DistinctToExpect(int64_t ARows) const {
  const rtl::TColumnView LView = FColumn->ColumnView();
  const int64_t LFrom = std::max<int64_t>(0, FColumn->DataSet().RowPosition());
  if (LView.Kind != FColumnKind || LView.Count - LFrom < CCollectSample) return 0;
  // The keys go into an open-addressing set a quarter full; a slot holds key + 1, so the NaN key
  // (all bits) is counted apart.
  TfcxLargeArray<uint64_t> LSet;
  LSet.resize(static_cast<size_t>(4 * CCollectSample));
  const size_t LMask = LSet.size() - 1;
  int64_t LDistinct[2] = {0, 0};
  bool LNaN = false;
  for (int64_t I = 0; I < CCollectSample; ++I) {
    const int64_t R = LFrom + I;
    if (LView.IsNull(R)) continue;
    const uint64_t LKey = FColumnKind == rtl::TColumnView::cvInt
                              ? fcxIntOrderKey(LView.Ints[R])
                              : fcxFloatOrderKey(LView.Floats[R]);
    bool LNew;
    if (LKey == CNaNKey) {
      LNew = !LNaN;
      LNaN = true;
    } else {
      size_t P = (LKey * 0x9E3779B97F4A7C15ULL) >> 40 & LMask;
      while (LSet[P] != 0 && LSet[P] != LKey + 1) P = (P + 1) & LMask;
      LNew = LSet[P] == 0;
      LSet[P] = LKey + 1;
    }
    if (LNew) ++LDistinct[I < CCollectSample / 2 ? 0 : 1];
  }
  return TfcxBaseUniqueValues::ExpectedDistinct(LDistinct[0], LDistinct[0] + LDistinct[1],
                                                CCollectSample, ARows);
}

void TfcxDSDataLoader::CollectColumnValues(std::span<const int64_t> ARows, int AFirstRecord) {
  const rtl::TColumnView LView = FColumn->ColumnView();
  const bool LSameKind = LView.Kind == FColumnKind;
  for (size_t I = 0; I < ARows.size(); ++I) {
    const int64_t R = ARows[I];
    const int32_t LRecord = AFirstRecord + static_cast<int32_t>(I);
    if (!LSameKind || R < 0 || R >= LView.Count || LView.IsNull(R)) {
      FNullRecords.push_back(LRecord);
      continue;
    }
    uint64_t LKey;
    if (FColumnKind == rtl::TColumnView::cvInt) {
      LKey = fcxIntOrderKey(LView.Ints[R]);
    } else {
      const double LValue = LView.Floats[R];
      LKey = fcxFloatOrderKey(LValue);
      if (LKey == CZeroKey && !FHasZero) {
        FHasZero = true;
        FZero = LValue;
      } else if (LKey == CNaNKey && !FHasNaN) {
        FHasNaN = true;
        FNaN = LValue;
      }
    }
    FCollected.push_back({LKey, static_cast<uint32_t>(LRecord)});
  }
  SortRuns(false);
}

// Runs fit the caches when sorted, so collecting costs no second array the size of the column and
// the sorting is spread over the load.
void TfcxDSDataLoader::SortRuns(bool ALast) {
  constexpr size_t CRun = size_t{1} << 18;
  for (;;) {
    const size_t LStart = FRunEnds.empty() ? 0 : FRunEnds.back();
    const size_t LSize = std::min(CRun, FCollected.size() - LStart);
    if (LSize == 0 || (LSize < CRun && !ALast)) return;
    fcxRadixSortRange(FCollected.data() + LStart, LSize, FRunScratch);
    FRunEnds.push_back(LStart + LSize);
  }
}

void TfcxDSDataLoader::FinishColumn() {
  MergeColumn(&TfcxWorkerTeam::RunShared);
  for (int R = 0; R < MergedRuns(); ++R) FillRun(R);
  EndColumn();
}

namespace {

// Merges sorted runs of items by a tournament of their heads; a tie goes to the earlier run, so
// that the items of equal keys come in run order. More runs are read at once than the hardware
// follows: the heads are fetched ahead.
class TRunMerger {
 public:
  // Run R is the items [AFrom[R], ATo[R]) of AItems.
  TRunMerger(TfcxKeyedItem* AItems, std::vector<size_t> AFrom, std::vector<size_t> ATo)
      : FItems(AItems), FRuns(AFrom.size()), FPos(std::move(AFrom)), FEnd(std::move(ATo)),
        FHead(FRuns), FDone(FRuns), FTree(std::max<size_t>(FRuns, 1), CNone) {
    for (size_t R = 0; R < FRuns; ++R) LoadHead(R);
    for (size_t R = 0; R < FRuns; ++R) Play(R, true);
  }

  // AVisit(item) for every item in merged order; the item may be changed, its run having moved on.
  template <class F>
  void Merge(F&& AVisit) {
    while (FRuns > 0 && !FDone[FTree[0]]) {
      const size_t LRun = FTree[0];
      TfcxKeyedItem& LItem = FItems[FPos[LRun]++];
      LoadHead(LRun);
      Play(LRun, false);
      AVisit(LItem);
    }
  }

 private:
  static constexpr size_t CAhead = 8;
  static constexpr size_t CNone = ~size_t{0};

  // A done run comes last, also after the NaN key, which is all ones.
  void LoadHead(size_t R) {
    FDone[R] = FPos[R] == FEnd[R];
    FHead[R] = FDone[R] ? ~uint64_t{0} : FItems[FPos[R]].Key;
    if (FPos[R] + CAhead < FEnd[R]) fcxPrefetch(&FItems[FPos[R] + CAhead]);
  }
  bool Before(size_t A, size_t B) const {
    if (FHead[A] != FHead[B]) return FHead[A] < FHead[B];
    return FDone[A] != FDone[B] ? FDone[B] != 0 : A < B;
  }
  // FTree[0] is the winner, FTree[1 ..] the losers of the inner nodes; leaf R is node FRuns + R.
  void Play(size_t AWinner, bool AFilling) {
    for (size_t LNode = (AWinner + FRuns) / 2; LNode > 0; LNode /= 2) {
      if (AFilling && FTree[LNode] == CNone) {
        FTree[LNode] = AWinner;
        return;
      }
      if (Before(FTree[LNode], AWinner)) std::swap(FTree[LNode], AWinner);
    }
    FTree[0] = AWinner;
  }

  TfcxKeyedItem* FItems;
  size_t FRuns;
  std::vector<size_t> FPos, FEnd;
  std::vector<uint64_t> FHead;
  std::vector<uint8_t> FDone;
  std::vector<size_t> FTree;
};

// Merges are cut into parts of about this many items.
constexpr size_t CMergePart = size_t{1} << 16;
constexpr size_t CSamplesPerPart = 16;

}  // namespace

// The runs are in record order, so the records of equal values come in order, as an insertion
// row by row would have them. The merge is cut into parts by key ranges, whose bounds are drawn
// from a sample of every run: the parts are merged side by side, once to count their distinct
// values, so that each knows the entries its values take, and once more to set the values and
// to replace each item's key by its entry. Written in the runs' order, the entries reach the
// record slots run by run (FillRun), each run's records lying close together.
void TfcxDSDataLoader::MergeColumn(const TfcxRunTasks& ARunTasks) {
  FCollecting = false;
  TfcxBaseUniqueValues& LValues = *Field().UniqueValues();
  if (!FNullRecords.empty()) {
    TfcxCommonUV LNull = fcxNoUV;
    LValues.AddNewValue(TfcxRawValue(), LNull);
    for (const int32_t LRecord : FNullRecords) FHolder->SetEntry(LRecord, FSlot, LNull);
  }
  SortRuns(true);
  FRunScratch = {};
  const size_t LRuns = FRunEnds.size();
  std::vector<size_t> LStart(LRuns, 0);
  for (size_t R = 1; R < LRuns; ++R) LStart[R] = FRunEnds[R - 1];
  const size_t LItems = FCollected.size();
  const size_t LParts = std::max<size_t>(1, std::min<size_t>(LItems / CMergePart, 256));

  // Part P holds the keys from LSplit[P - 1] (inclusive) to LSplit[P] (exclusive).
  std::vector<uint64_t> LSample;
  for (size_t R = 0; R < LRuns; ++R) {
    const size_t LSize = FRunEnds[R] - LStart[R];
    const size_t LTake = std::min(LSize, LParts * CSamplesPerPart * LSize / std::max<size_t>(LItems, 1) + 1);
    // Copies of the keys: push_back takes a reference, and a packed key may lie unaligned.
    for (size_t I = 0; I < LTake; ++I)
      LSample.push_back(static_cast<uint64_t>(FCollected[LStart[R] + I * LSize / LTake].Key));
  }
  std::sort(LSample.begin(), LSample.end());
  std::vector<uint64_t> LSplit(LParts - 1);
  for (size_t P = 1; P < LParts; ++P) LSplit[P - 1] = LSample[P * LSample.size() / LParts];
  // LBound[P][R]: where part P starts in run R.
  std::vector<std::vector<size_t>> LBound(LParts + 1, LStart);
  LBound[LParts].assign(FRunEnds.begin(), FRunEnds.end());
  for (size_t P = 1; P < LParts; ++P)
    for (size_t R = 0; R < LRuns; ++R)
      LBound[P][R] = static_cast<size_t>(
          std::lower_bound(FCollected.begin() + LStart[R], FCollected.begin() + FRunEnds[R],
                           LSplit[P - 1],
                           [](const TfcxKeyedItem& A, uint64_t K) { return A.Key < K; }) -
          FCollected.begin());
  const auto LMerger = [&](size_t P) {
    return TRunMerger(FCollected.data(), LBound[P], LBound[P + 1]);
  };

  std::vector<size_t> LDistinct(LParts + 1, 0);
  ARunTasks(static_cast<int>(LParts), [&](int P) {
    size_t LCount = 0;
    bool LFirst = true;
    uint64_t LLastKey = 0;
    LMerger(static_cast<size_t>(P)).Merge([&](const TfcxKeyedItem& AItem) {
      if (LFirst || AItem.Key != LLastKey) ++LCount;
      LFirst = false;
      LLastKey = AItem.Key;
    });
    LDistinct[static_cast<size_t>(P) + 1] = LCount;
  });
  for (size_t P = 1; P <= LParts; ++P) LDistinct[P] += LDistinct[P - 1];
  const TfcxCommonUV LFirstEntry = LValues.AddDistinctValues(LDistinct[LParts]);
  // The runs fill the slots side by side: the column is wide enough for every entry before.
  FHolder->WidenFor(FSlot, LFirstEntry + static_cast<TfcxCommonUV>(LDistinct[LParts]));

  ARunTasks(static_cast<int>(LParts), [&](int P) {
    TfcxRawValue LRaw;
    LRaw.Assigned = true;
    TfcxCommonUV LEntry = LFirstEntry + static_cast<TfcxCommonUV>(LDistinct[static_cast<size_t>(P)]);
    bool LFirst = true;
    uint64_t LLastKey = 0;
    LMerger(static_cast<size_t>(P)).Merge([&](TfcxKeyedItem& AItem) {
      if (LFirst || AItem.Key != LLastKey) {
        if (!LFirst) ++LEntry;
        if (FColumnKind == rtl::TColumnView::cvInt)
          LRaw.Int = fcxIntOfOrderKey(AItem.Key);
        else
          LRaw.Float = AItem.Key == CZeroKey  ? FZero
                       : AItem.Key == CNaNKey ? FNaN
                                              : fcxFloatOfOrderKey(AItem.Key);
        LValues.SetDistinctValue(LEntry, LRaw);
        LFirst = false;
        LLastKey = AItem.Key;
      }
      AItem.Key = LEntry;
    });
  });
}

void TfcxDSDataLoader::FillRun(int ARun) {
  const size_t LFrom = ARun == 0 ? 0 : FRunEnds[static_cast<size_t>(ARun) - 1];
  const size_t LTo = FRunEnds[static_cast<size_t>(ARun)];
  for (size_t I = LFrom; I < LTo; ++I)
    FHolder->SetEntry(static_cast<int>(FCollected[I].Item), FSlot,
                      static_cast<TfcxCommonUV>(FCollected[I].Key));
}

void TfcxDSDataLoader::EndColumn() {
  FRunEnds = {};
  FCollected = {};
  FNullRecords = {};
  FHasZero = FHasNaN = false;
}

// The view is taken anew for each batch: rows added to the dataset meanwhile may have moved its
// arrays. Rows one after another within the view, none of them null, are read from the view itself.
void TfcxDSDataLoader::InsertColumnValues(std::span<const int64_t> ARows, TfcxCommonUV* AEntries) {
  const rtl::TColumnView LView = FColumn->ColumnView();
  const int LCount = static_cast<int>(ARows.size());
  TfcxValueBatch LBatch;
  LBatch.Count = LCount;
  const bool LSameKind = LView.Kind == FColumnKind;
  if (LSameKind && IsPlainRun(LView, ARows)) {
    const int64_t LFirst = ARows[0];
    switch (FColumnKind) {
      case rtl::TColumnView::cvInt:
        LBatch.Kind = TfcxValueBatch::vbInt;
        LBatch.Ints = LView.Ints + LFirst;
        break;
      case rtl::TColumnView::cvFloat:
        LBatch.Kind = TfcxValueBatch::vbFloat;
        LBatch.Floats = LView.Floats + LFirst;
        break;
      default:
        ResizeGathered(ARows.size());
        LBatch.Kind = TfcxValueBatch::vbText;
        LBatch.Texts = FTexts.data();
        for (int I = 0; I < LCount; ++I) FTexts[I] = LView.Text(LFirst + I);
        break;
    }
    Field().UniqueValues()->AddNewValues(LBatch, AEntries);
    return;
  }
  ResizeGathered(ARows.size());
  LBatch.Nulls = FNulls.data();
  for (int I = 0; I < LCount; ++I) {
    const int64_t R = ARows[I];
    FNulls[I] = !LSameKind || R < 0 || R >= LView.Count || LView.IsNull(R);
  }
  switch (FColumnKind) {
    case rtl::TColumnView::cvInt:
      LBatch.Kind = TfcxValueBatch::vbInt;
      LBatch.Ints = FInts.data();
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
      for (int I = 0; I < LCount; ++I)
        FTexts[I] = FNulls[I] ? std::string_view() : LView.Text(ARows[I]);
      break;
  }
  Field().UniqueValues()->AddNewValues(LBatch, AEntries);
}

bool TfcxDSDataLoader::IsPlainRun(const rtl::TColumnView& AView, std::span<const int64_t> ARows) {
  if (ARows.empty()) return false;
  const int64_t LFirst = ARows[0], LLast = LFirst + static_cast<int64_t>(ARows.size()) - 1;
  if (LFirst < 0 || LLast >= AView.Count) return false;
  for (size_t I = 1; I < ARows.size(); ++I)
    if (ARows[I] != LFirst + static_cast<int64_t>(I)) return false;
  // The null bits of the run, a word at a time.
  for (int64_t LWord = LFirst >> 6; LWord <= LLast >> 6; ++LWord) {
    uint64_t LBits = AView.Nulls[LWord];
    if (LWord == LFirst >> 6) LBits &= ~uint64_t{0} << (LFirst & 63);
    if (LWord == LLast >> 6 && (LLast & 63) != 63) LBits &= (uint64_t{1} << ((LLast & 63) + 1)) - 1;
    if (LBits != 0) return false;
  }
  return true;
}

void TfcxDSDataLoader::RebindSourceField() {
  TfcxCommonUVField& LField = Field();
  TfcxBaseUniqueValues* LValues = LField.UniqueValues();
  if (LValues == nullptr || LField.Fields() == nullptr) return;
  for (int I = 0; I < FSourceField->AttributeCount(); ++I) {
    IfcxCubeSourceField& LSource = *FSourceField->Attribute(I);
    const int LAttribute = LValues->SplitManager().FindAttribute(LSource.CubeFieldName());
    if (LAttribute < 0) continue;
    TfcxAttributeField* LAttributeField = nullptr;
    for (TfcxCommonField* LSubField : *LField.Fields()) {
      auto* LCandidate = dynamic_cast<TfcxAttributeField*>(LSubField);
      if (LCandidate != nullptr && LCandidate->AttributeIndex() == LAttribute)
        LAttributeField = LCandidate;
    }
    if (LAttributeField == nullptr || LAttributeField->UniqueValues() == nullptr ||
        LAttributeField->DataType() != LSource.CubeFieldType())
      continue;
    LAttributeField->AssignSourceField(LSource);
    TfcxBaseUniqueValues& LAttributeValues = *LAttributeField->UniqueValues();
    if (!LAttributeValues.OrderSourceAttribute().empty()) LAttributeValues.BuildIndexList();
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
  FValue.Clear();
  FRaw.Assigned = false;
  const auto* LField = dynamic_cast<const TfcxCalcField*>(&Field());
  if (LField != nullptr && LField->ValueGetter() && ASourceRecord != nullptr &&
      LField->ValueGetter()(*ASourceRecord, FValue))
    fcxVariantToRaw(FValue, Field().DataType(), FRaw);
  return AddValue(Field(), FRaw);
}
