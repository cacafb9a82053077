/*
 * Keeps the caption alignment of a slice region and moves it to and from XML. Loading ends in
 * SetAlignment, so a layout being read notifies the slice just as a direct change does. The two
 * static switches turn a region into its element name and into the change that SetAlignment
 * reports.
 */
#include "slice_engine/slice/fcxSliceContainer.h"

#include "cube_store/component/fcxComponent.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxFieldsContainer.h"
#include "slice_engine/slice/fcxSlice.h"

TfcxSliceContainer::TfcxSliceContainer(TfcxSlice* ASlice, TfcxRegionOfField ARegion)
    : FSlice(ASlice), FRegion(ARegion) {}

TfcxSliceContainer::~TfcxSliceContainer() = default;

std::string_view TfcxSliceContainer::XMLNameOfRegion(TfcxRegionOfField ARegion) {
  switch (ARegion) {
    case rf_Page: return "page_fields";
    case rf_CapXAx: return "xaxis_fields";
    case rf_CapYAx: return "yaxis_fields";
    case rf_CapFacts: return "measure_fields";
    default: return {};
  }
}

TfcxChangesInSlice TfcxSliceContainer::CaptionWidthChangeOfRegion(TfcxRegionOfField ARegion) {
  switch (ARegion) {
    case rf_Page: return {chs_CapPageWidth};
    case rf_CapXAx: return {chs_CapXWidth};
    case rf_CapYAx: return {chs_CapYWidth};
    default: return {};
  }
}

void TfcxSliceContainer::SetAlignment(rtl::TAlignment AValue) {
  if (AValue == FAlignment) return;
  if (FSlice == nullptr) {
    FAlignment = AValue;
    return;
  }
  // The measures caption is drawn in the region where the measures stand.
  TfcxRegionOfField LRegion = FRegion;
  // With the measures placed in no container LRegion becomes rf_None, and the bracket closes with
  // an empty set.
  if (LRegion == rf_CapFacts) {
    const TfcxFieldsContainer* LHost = FSlice->MeasuresContainer()->Container();
    LRegion = LHost != nullptr ? LHost->Region() : rf_None;
  }
  const TfcxChangesInSlice LChanges = CaptionWidthChangeOfRegion(LRegion);
  FSlice->StartChange();
  TfcxStopChangeGuard LGuard([&] { FSlice->ApplyChanges(LChanges); });
  FAlignment = AValue;
}

void TfcxSliceContainer::SaveToXML(TrpXMLItem& AItem) const {
  AItem.SetName(std::string(XMLNameOfRegion(FRegion)));
  AItem.SetProp("alignment", TfcxEnumNames<rtl::TAlignment>::Name(FAlignment));
}

void TfcxSliceContainer::LoadFromXML(const TrpXMLItem& AItem) {
  const std::string LText = AItem.GetProp("alignment");
  rtl::TAlignment LAlignment = rtl::taLeftJustify;
  // Missing text keeps the left default set above. An unknown name falls back to the current
  // alignment, which SetAlignment then drops as unchanged, without opening a bracket.
  if (!LText.empty() && !TfcxEnumNames<rtl::TAlignment>::TryParse(LText, LAlignment))
    LAlignment = FAlignment;
  SetAlignment(LAlignment);
}
