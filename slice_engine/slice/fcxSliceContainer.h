// The base of every region object of a slice (page container, the two axis containers, the
// measures container): it knows its slice, its region and the alignment of the region's caption.
// The slice owns its containers; a container does not own its slice.
#pragma once

#include <string_view>

#include "cube_store/base/fcxTypes.h"
#include "platform/xml/rpXML.h"

class TfcxSlice;

class TfcxSliceContainer {
 public:
  // The caption alignment starts as taLeftJustify.
  TfcxSliceContainer(TfcxSlice* ASlice, TfcxRegionOfField ARegion);
  virtual ~TfcxSliceContainer();
  TfcxSliceContainer(const TfcxSliceContainer&) = delete;
  TfcxSliceContainer& operator=(const TfcxSliceContainer&) = delete;

  TfcxSlice* Slice() const { return FSlice; }
  // rf_Page, rf_CapXAx, rf_CapYAx or rf_CapFacts.
  TfcxRegionOfField Region() const { return FRegion; }
  // For the slice exchanging its axes: the container keeps its content and takes the other region.
  void SetRegion(TfcxRegionOfField AValue) { FRegion = AValue; }

  rtl::TAlignment Alignment() const { return FAlignment; }
  // When the value differs: a slice change bracket closed with the caption-width change of the
  // region (chs_CapPageWidth, chs_CapXWidth, chs_CapYWidth; the measures container reports that
  // of the container in which the measures stand; any other region an empty set).
  void SetAlignment(rtl::TAlignment AValue);

  // Names AItem after the region ("page_fields", "xaxis_fields", "yaxis_fields",
  // "measure_fields") and writes the attribute "alignment" (value name).
  virtual void SaveToXML(TrpXMLItem& AItem) const;
  // "alignment": missing or empty gives taLeftJustify; a name that is no alignment keeps the
  // current one. Never changes AItem.
  virtual void LoadFromXML(const TrpXMLItem& AItem);

  // The element name of a region container; empty for rf_None.
  static std::string_view XMLNameOfRegion(TfcxRegionOfField ARegion);
  // The caption-width change of a region: chs_CapPageWidth, chs_CapXWidth, chs_CapYWidth; empty
  // for the measures and rf_None.
  static TfcxChangesInSlice CaptionWidthChangeOfRegion(TfcxRegionOfField ARegion);

 private:
  TfcxSlice* FSlice;
  TfcxRegionOfField FRegion;
  rtl::TAlignment FAlignment = rtl::taLeftJustify;
};
