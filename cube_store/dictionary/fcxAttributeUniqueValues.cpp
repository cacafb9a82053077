/*
 * Finds or adds the attribute entry that belongs to a master value and keeps it in a per-position
 * link array. ComputeValue only returns the entry; the attributes manager stores it with SetLink,
 * usually while the dictionary is loading. A value that is absent or does not convert ends as the
 * null entry. In streams a link is the index of its entry, with -1 for none: ReadLinksFromStream
 * checks the indexes, then LoadLinks sets them for a whole load, while AppendLinks maps them
 * through the temporary lists of both dictionaries.
 */
#include "cube_store/dictionary/fcxAttributeUniqueValues.h"

#include "cube_store/base/fcxError.h"
#include "cube_store/base/fcxStreams.h"
#include "cube_store/cube/fcxCube.h"
#include "cube_store/cube/fcxCubeField.h"
#include "cube_store/cube/fcxDataLoader.h"
#include "cube_store/dictionary/fcxSplitManager.h"
#include "cube_store/source/fcxCubeDataSource.h"
#include "platform/base/rtlDateTime.h"

// Goes through a Variant, which holds the value while ARaw is overwritten. Callers use ARaw only
// after true.
bool fcxConvertRaw(TfcxRawValue& ARaw, TfcxDataType AFrom, TfcxDataType ATo) {
  if (AFrom == ATo) return true;
  const rtl::Variant LValue = fcxDataTypeProcessorClass(AFrom).PointerAsVariant(ARaw);
  try {
    return fcxVariantToRaw(LValue, ATo, ARaw);
  } catch (const rtl::Exception&) {
    // A failed conversion is an ordinary result here: ComputeValue turns it into the null entry,
    // and a lookup pass treats the row's key as unknown, so one odd value does not end a load.
    return false;
  }
}

TfcxAttributeUniqueValues::TfcxAttributeUniqueValues(IfcxUVField& AField,
                                                     TfcxBaseUniqueValues& ABaseUniqueValues,
                                                     TfcxAttributeType AAttributeType,
                                                     bool AWithCustomCaption)
    : TfcxBaseUniqueValues(AField, nullptr, AWithCustomCaption),
      FBaseUniqueValues(ABaseUniqueValues),
      FAttributeType(AAttributeType),
      FLinks(fcxNoUV) {
  FBaseUniqueValues.RegisterPerValueArray(FLinks);
}

TfcxAttributeUniqueValues::~TfcxAttributeUniqueValues() {
  // The master holds a reference to the member FLinks, so the array has to be unregistered before
  // it is destroyed.
  FBaseUniqueValues.UnregisterPerValueArray(FLinks);
  FBaseUniqueValues.SplitManager().ForgetAttribute(*this);
}

// A position outside the array reads as unlinked, and SetLink ignores such a position, so neither
// raises.
TfcxCommonUV TfcxAttributeUniqueValues::Link(int APosition) const {
  const auto& LItems = FLinks.Items();
  return APosition >= 0 && static_cast<size_t>(APosition) < LItems.size() ? LItems[APosition]
                                                                          : fcxNoUV;
}

void TfcxAttributeUniqueValues::SetLink(int APosition, TfcxCommonUV AEntry) {
  auto& LItems = FLinks.Items();
  if (APosition >= 0 && static_cast<size_t>(APosition) < LItems.size()) LItems[APosition] = AEntry;
}

// The index is taken from the entry at each call, so it follows a renumbering of the attribute's
// values without the links being touched.
int TfcxAttributeUniqueValues::LinkIndex(int APosition) const {
  const TfcxCommonUV LEntry = Link(APosition);
  return LEntry == fcxNoUV ? -1 : DataTypeProcessor().GetIndex(LEntry);
}

IfcxCubeSourceField* TfcxAttributeUniqueValues::DataField() const {
  auto* LField = dynamic_cast<TfcxCommonField*>(&fcField());
  auto* LLoader = LField != nullptr ? dynamic_cast<TfcxDSDataLoader*>(LField->DataLoader()) : nullptr;
  return LLoader != nullptr ? &LLoader->SourceField() : nullptr;
}

// A raw value without Assigned set stands for null.
TfcxCommonUV TfcxAttributeUniqueValues::NullEntry() {
  TfcxCommonUV LEntry = fcxNoUV;
  AddNewValue(TfcxRawValue(), LEntry);
  return LEntry;
}

TfcxCommonUV TfcxAttributeUniqueValues::ComputeValue(int APosition) {
  // A null master value has a null attribute whatever the type, and no source is read for it.
  // Position -1, which a lookup pass uses for its current row, skips this test.
  if (APosition >= 0 && FBaseUniqueValues.IsNull(APosition)) return NullEntry();
  TfcxCommonUV LEntry = fcxNoUV;
  switch (FAttributeType) {
    case fcxsft_Reference: {
      TfcxRawValue LRaw;
      IfcxCubeSourceField* LSource = DataField();
      if (LSource == nullptr || !LSource->GetData(LRaw) ||
          !fcxConvertRaw(LRaw, LSource->ValueDataType(), DataType()))
        return NullEntry();
      AddNewValue(LRaw, LEntry);
      return LEntry;
    }
    // The cube is asked by master field name, attribute name and master value; no answer, or one
    // that cannot be added as this attribute's type, gives the null entry.
    case fcxsft_Custom: {
      auto* LField = dynamic_cast<TfcxCommonField*>(&fcField());
      TfcxCube* LCube = LField != nullptr ? LField->Cube() : nullptr;
      rtl::Variant LValue;
      if (LCube == nullptr ||
          !LCube->GetCustomAttributeValue(FBaseUniqueValues.fcField().CubeFieldName(),
                                          AttributeName(),
                                          FBaseUniqueValues.ValueAsVariantByIndex(APosition),
                                          LValue) ||
          !AddNewVarValue(LValue, LEntry))
        return NullEntry();
      return LEntry;
    }
    case fcxsft_Date:
    case fcxsft_Time: {
      // The master value as a date-time, then the part the attribute keeps.
      rtl::Variant LValue = FBaseUniqueValues.ValueAsVariantByIndex(APosition);
      // Only the day or the time of day is kept, so 09:00 and 17:00 of one day share a date entry
      // but have two time entries. A master value that cannot be read as a date-time raises and
      // becomes null.
      try {
        const double LDateTime = LValue.AsDouble();
        const rtl::TTimeStamp LStamp = rtl::DateTimeToTimeStamp(LDateTime);
        TfcxRawValue LRaw;
        LRaw.Assigned = true;
        LRaw.Int = FAttributeType == fcxsft_Date ? LStamp.Date : LStamp.Time;
        AddNewValue(LRaw, LEntry);
      } catch (const rtl::Exception&) {
        return NullEntry();
      }
      return LEntry;
    }
  }
  return NullEntry();
}

// The number of links is not written; the reader takes it from the master's values, so both must
// go through the same positions in the same order.
void TfcxAttributeUniqueValues::SaveLinksToStream(rtl::TStream& AStream) const {
  const int LCount = FBaseUniqueValues.Count();
  for (int P = 0; P < LCount; ++P) fcxWriteInteger(AStream, LinkIndex(P));
}

std::vector<int32_t> TfcxAttributeUniqueValues::ReadLinksFromStream(rtl::TStream& AStream,
                                                                    int AValueCount) {
  // Links follow the master's block: its values of this load or append are known.
  const int LCount =
      FBaseUniqueValues.TempCount() > 0 ? FBaseUniqueValues.TempCount() : FBaseUniqueValues.Count();
  // Each link takes 4 bytes, and the check comes before the vector is sized: with 11 bytes left,
  // 11 / 4 = 2, so 3 links raise an error.
  if (LCount > AStream.Remaining() / 4)
    fcxRaiseError(0, {"Corrupted attribute links of \"" + AttributeName() + "\": " +
                          std::to_string(LCount) + " links exceed the data"});
  std::vector<int32_t> LLinks(static_cast<size_t>(LCount));
  for (int32_t& LLink : LLinks) {
    LLink = fcxReadInteger(AStream);
    // LoadLinks passes these numbers to UValue without a further check, so anything but -1 or an
    // index below AValueCount has to stop here.
    if (LLink < -1 || LLink >= AValueCount)
      fcxRaiseError(0, {"Corrupted attribute links of \"" + AttributeName() + "\": link " +
                            std::to_string(LLink)});
  }
  return LLinks;
}

void TfcxAttributeUniqueValues::LoadLinks(const std::vector<int32_t>& ALinks) {
  ClearLinks();
  // With links {2, -1, 0}, position 0 gets UValue(2), position 1 stays empty and position 2 gets
  // UValue(0). The attribute's values must be in place first.
  for (size_t P = 0; P < ALinks.size(); ++P)
    SetLink(static_cast<int>(P), ALinks[P] < 0 ? fcxNoUV : UValue(ALinks[P]));
}

// The numbers in ALinks count the appended block's values, not the positions of the dictionaries.
// If ALinks[0] is 1 and the master entry LMasterTemp[0] now has index 7, position 7 is linked to
// LTemp[1]. A link of -1 leaves what the position had.
void TfcxAttributeUniqueValues::AppendLinks(const std::vector<int32_t>& ALinks) {
  const auto LMasterTemp = FBaseUniqueValues.TempList();
  const auto LTemp = TempList();
  const TfcxDataTypeProcessor& LMaster = FBaseUniqueValues.DataTypeProcessor();
  for (size_t J = 0; J < ALinks.size() && J < LMasterTemp.size(); ++J) {
    if (ALinks[J] < 0 || static_cast<size_t>(ALinks[J]) >= LTemp.size()) continue;
    if (LMasterTemp[J] == fcxNoUV) continue;
    SetLink(LMaster.GetIndex(LMasterTemp[J]), LTemp[ALinks[J]]);
  }
}
