/*
 * Works out where the measures pseudo-field stands among the fields of a page or axis region, maps
 * regions to change sets, and writes and reads the region's field list. Loading replaces the whole
 * list and checks each field against this list and the slice's other regions before adding it.
 */
#include "slice_engine/slice/fcxFieldsContainer.h"

#include <memory>

#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxSlice.h"

TfcxFieldsContainer::TfcxFieldsContainer(TfcxSlice* ASlice, TfcxRegionOfField ARegion)
    : TfcxSliceContainer(ASlice, ARegion), FFields(this) {}

TfcxFieldsContainer::~TfcxFieldsContainer() = default;

int TfcxFieldsContainer::GetMeasuresPosition() const {
  const TfcxMeasuresContainer* LMeasures =
      Slice() != nullptr ? Slice()->MeasuresContainer() : nullptr;
  if (LMeasures == nullptr || LMeasures->Container() != this) return -1;
  const int LPosition = LMeasures->Position();
  const int LCount = FFields.Count();
  // With 3 fields, a stored position of -1 or 5 gives 3, behind the last field, while 0 to 3 are
  // returned as they are.
  return LPosition < 0 || LPosition > LCount ? LCount : LPosition;
}

int TfcxFieldsContainer::GetLevelCount() const { return FFields.Count(); }

bool TfcxFieldsContainer::ContainField(const TfcxSliceField* ASliceField) const {
  return FFields.IndexOfSliceField(ASliceField) >= 0;
}

// Differs from StructureChangeOfRegion of a region field in the page case only: chs_Page here,
// chs_CapPage there.
TfcxChangesInSlice TfcxFieldsContainer::RegionChangeOfRegion(TfcxRegionOfField ARegion) {
  switch (ARegion) {
    case rf_Page: return {chs_Page};
    case rf_CapXAx: return {chs_CapXAxis};
    case rf_CapYAx: return {chs_CapYAxis};
    case rf_CapFacts: return {chs_CapMeasures};
    default: return {};
  }
}

void TfcxFieldsContainer::SaveToXML(TrpXMLItem& AItem) const {
  TfcxSliceContainer::SaveToXML(AItem);
  TrpXMLItem& LFields = AItem.Add("fields");
  for (int I = 0; I < FFields.Count(); ++I) FFields[I]->SaveToXML(LFields.Add());
}

void TfcxFieldsContainer::LoadFromXML(const TrpXMLItem& AItem) {
  TfcxSliceContainer::LoadFromXML(AItem);
  // Emptied before the search for "fields", so an element without that child leaves the region
  // empty.
  FFields.Clear();
  const TrpXMLItem* LFields = AItem.FindChild("fields");
  if (LFields == nullptr) return;
  for (int I = 0; I < LFields->Count(); ++I) {
    auto LField = std::make_unique<TfcxAxisField>(&FFields);
    if (!LField->LoadFromXML(LFields->Items(I))) continue;
    // A slice field stands in one region at most, also when a document lists it twice.
    TfcxRegionOfField LRegion = rf_None;
    // ContainField also works without a slice and sees the fields added earlier in this loop. On
    // continue the unique_ptr frees the rejected field, which was never in the list.
    if (ContainField(LField->SliceField()) ||
        (Slice() != nullptr && Slice()->FindSliceFieldInRegions(LField->SliceField(), LRegion) >= 0))
      continue;
    FFields.Add(std::move(LField));
  }
}
